// SPDX-License-Identifier: GPL-3.0-or-later
// Files saved before the history existed join it: the backup files written
// before a clearing (archive-backup-*.txt: one record a line, 64
// hexadecimal digits) and the archive workbooks this program writes (.xlsx:
// the archive table's cells, rebuilt into records, see record_bytes.h).
// A file is one download; a file taken before (the same bytes) adds
// nothing.
#pragma once

#include <QString>

#include "history_store.h"

namespace History {

// Which kind a file is, by its first bytes: a zip container is a workbook.
bool IsWorkbookFile(const QString& path);

// Imports `path` into `store`. False with a Russian reason in `error` (the
// file's or the store's); nothing of the file is stored then.
bool ImportFile(THistoryStore& store, const QString& path, TStoreCounts* counts, QString* error);

}  // namespace History
