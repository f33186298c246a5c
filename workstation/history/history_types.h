// SPDX-License-Identifier: GPL-3.0-or-later
// What the history of archive records holds and gives back, without the
// database: a download's particulars and counts, a record as stored, the
// selection of a query, a chart's per-pixel envelope and a channel's
// statistics. Times of records are the instrument's clock (wall time without
// zone, kept as UTC so that no summer-time rule moves them); times of
// downloads are the computer's.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>

#include "instrument/archive_record.h"

namespace History {

// Where a download came from. Stored as its word (SourceWord).
enum class TSource {
  Reading,   // the window's archive reading, complete or stopped
  Clearing,  // the records read back before a clearing
  Tool,      // vks4250 archive
  Backup,    // an imported backup file (archive-backup-*.txt)
  Workbook,  // an imported archive workbook (.xlsx)
};
QString SourceWord(TSource source);          // "reading", "clearing", "tool", "backup", "workbook"
bool SourceFromWord(const QString& word, TSource* source);
QString SourceText(TSource source);          // Russian: "чтение архива", ...

// A download to store: when and where it was read.
struct TDownload {
  QDateTime taken;      // the computer's time of the reading (or of the import)
  QString port;         // "COM3"; empty for an import
  int instrument = 0;   // the instrument's number when known, else 0
  TSource source = TSource::Reading;
  QString file;         // the imported file's path; empty for a reading
  QByteArray fileHash;  // the imported file's SHA-256 (an import is taken once)
};

// What storing a download did with its records.
struct TStoreCounts {
  int added = 0;   // records the history did not hold yet
  int known = 0;   // records it held already (their 32 bytes, or for a
                   // workbook's rows what they show)
  int blank = 0;   // the clearing's blank record: never stored
  int badCrc = 0;  // records whose CRC does not match (stored and flagged)
  bool alreadyImported = false;  // an import of a file taken before: nothing done
};

// A stored download, as the list of downloads shows it.
struct TDownloadRow {
  qint64 id = 0;
  QDateTime taken;  // local time
  QString port;
  int instrument = 0;  // 0: not known
  TSource source = TSource::Reading;
  QString file;
  int records = 0;  // records handed over, blanks included
  TStoreCounts counts;
};

// A stored record.
struct THistoryRow {
  qint64 id = 0;
  int position = 0;  // its number in the instrument's archive (1..1024) when first stored
  Archive::TRecord record;
  QByteArray raw;    // its 32 bytes as read (or as rebuilt from a workbook)
  bool crcOk = true;
  bool rebuilt = false;  // rebuilt from a workbook's cells, not read as bytes
  qint64 download = 0;   // the download that first brought it
  int instrument = 0;    // 0: not known
};

// Which records a query takes: all given conditions at once.
struct TFilter {
  QDateTime from;      // record times from (inclusive); invalid: no lower bound
  QDateTime to;        // record times before (exclusive); invalid: no upper bound
  QString object;      // the object name exactly; empty: any
  int instrument = 0;  // the instrument's number; 0: any
  qint64 download = 0; // the download that first brought the records; 0: any

  // Records without a valid time are taken only when neither bound is given.
  bool Bounded() const { return from.isValid() || to.isValid(); }
};

// One pixel column of a chart: the least and greatest value of each channel
// among the records of its time slice (none when the channel has no value
// there).
struct TEnvelopeBucket {
  qint64 records = 0;  // records in the slice, with a value or not
  std::array<bool, 2> has{};
  std::array<double, 2> least{};
  std::array<double, 2> most{};
};

// A stretch between two records holding a value of the channel that is
// longer than the archiving period.
struct TGap {
  QDateTime after;   // the last record before the gap
  QDateTime before;  // the first record after it
  qint64 Seconds() const { return after.secsTo(before); }
};

struct TChannelStatistics {
  qint64 count = 0;  // records with a value of the channel
  double least = 0, most = 0, mean = 0;  // meaningful when count > 0
  qint64 gapCount = 0;                    // all gaps
  qint64 longestGap = 0;                  // seconds; 0 when none
  QList<TGap> gaps;                       // the first kMaxGaps, in time order
};
inline constexpr int kMaxGaps = 1000;

// A record's time as stored (seconds, the instrument's clock read as UTC),
// and back.
qint64 StampOf(const QDateTime& instrumentTime);
QDateTime TimeOfStamp(qint64 stamp);

}  // namespace History
