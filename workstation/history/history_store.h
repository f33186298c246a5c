// SPDX-License-Identifier: GPL-3.0-or-later
// The history of archive records: every record the instrument ever gave,
// in a local SQLite file or on a laboratory's PostgreSQL server, with the
// downloads that brought them and the instruments seen.
//
//   THistoryStore store;
//   if (!store.Open(History::LocationOf(settingsDatabase))) show(store.ErrorText());
//   History::TStoreCounts counts;
//   if (!store.StoreDownload(download, records, &counts)) note(store.ErrorText());
//
// A record's identity is its 32 bytes: a record read again is stored once.
// The clearing's blank record (Archive::BlankRecordHex) is never stored; a
// record whose CRC does not match is stored and flagged. A download is one
// transaction: it is in the history whole or not at all.
//
// No call throws or waits without end: every failure (no file, a file of
// another program or a damaged one, locked, read-only, a full disk, the
// server down) makes the call return false with a Russian sentence in
// ErrorText(). A file that is not a history of this program is refused and
// left as it is. A store is used on the thread that opened it.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "history_types.h"

namespace History {

// Where the history lives.
struct TLocation {
  enum class TKind { File, Server };
  TKind kind = TKind::File;
  QString file;      // the SQLite file
  QString conninfo;  // libpq's connection options ("service=lab")
  QString name;      // what messages call it: the file's path or the service
};
// The local file: $XDG_DATA_HOME/VKS4250ARM/history.sqlite, else
// ~/.local/share/VKS4250ARM/history.sqlite.
QString DefaultFile();
TLocation FileLocation(const QString& path);
// A libpq connection string (tests, tools); passwords belong in libpq's
// password file, never in the program's settings.
TLocation ServerLocation(const QString& conninfo);
// The settings' choice ([History] Database=): empty means the local file,
// anything else names a libpq service (pg_service.conf). False, with the
// reason in `error`, for a value that is no service name.
bool LocationOf(const QString& database, TLocation* location, QString* error);

// The schema this program writes; a history of a later schema is refused.
inline constexpr int kSchemaVersion = 6;

// What a store is opened for. Reading never changes the history: a local
// file is opened read-only (one on a read-only share or of another user
// included), a missing one reads as an empty history and is not made, a
// history of an earlier schema is read as it is (every table of an earlier
// version keeps its meaning later), a server's session is read-only.
// Writing makes a missing file, brings an earlier schema up to date and
// refuses a damaged file; a history that cannot be written is opened for
// reading all the same, and what would write into it fails with "... открыт
// только для чтения".
enum class TAccess { Write, Read };

class THistoryStore {
 public:
  THistoryStore();
  ~THistoryStore();
  THistoryStore(const THistoryStore&) = delete;
  THistoryStore& operator=(const THistoryStore&) = delete;

  // Opens (and for writing creates or brings up to date) the history. A new
  // local file is made whole under a temporary name and then given its
  // name. For writing, a local file is checked for damage first
  // (PRAGMA quick_check: about a second for a million records, so once in a
  // process for each state of the file; the store's own writes keep it
  // checked) and checked again before a download when another program has
  // changed it since.
  bool Open(const TLocation& location, TAccess access = TAccess::Write);
  void Close();
  bool IsOpen() const;
  // Open for reading only: asked so, or a history this program cannot write.
  bool IsReadOnly() const;
  const TLocation& Location() const { return location_; }
  // The reason of the last failure, a Russian sentence.
  const QString& ErrorText() const { return error_; }
  // Cuts short what the store is doing now, called from another thread
  // while the store stays open on its own: a server's connection is shut
  // (the statement under way fails at once; the connection is made anew
  // later), a file's statement is interrupted and its wait for another
  // program's lock ends. Asked for on the store's thread before each piece
  // of work it may cut; empty while closed; valid until the store is closed
  // or opened again.
  std::function<void()> Canceller() const;
  // The server's connection is gone (cut, or closed by the server): the
  // next statement would fail without trying.
  bool ConnectionLost() const;

  // Stores the records of one download: each 32 bytes as read, or their 64
  // hexadecimal digits; `positions` (optional, same length) their numbers in
  // the archive (else 1, 2, ...). One transaction. An import whose
  // `fileHash` was taken before stores nothing (counts.alreadyImported).
  bool StoreDownload(const TDownload& download, const QList<QByteArray>& records, TStoreCounts* counts,
                     const QList<int>& positions = {});
  // Rows rebuilt from an archive workbook's cells (history_import.h): a row
  // that shows what a stored record shows is known; a record read later as
  // bytes takes the place of a rebuilt one that shows the same, with the
  // instrument it was read from (a rebuilt row of the very bytes takes that
  // instrument too), and the hours' summaries follow.
  bool StoreRebuilt(const TDownload& download, const QList<QByteArray>& records, const QList<int>& positions,
                    TStoreCounts* counts);

  // The downloads, newest first.
  bool Downloads(QList<TDownloadRow>* rows);
  // The instruments' numbers seen, and the object names stored, sorted.
  bool Instruments(QList<int>* numbers);
  bool Objects(QStringList* names);

  // The records of a selection in time order (records without a valid time
  // first): how many, and `count` of them from `offset` on, for a table
  // model that fetches what it shows. An offset is found through the hours'
  // counts, so a place deep in a million records costs what the first does.
  bool Count(const TFilter& filter, qint64* count);
  bool Rows(const TFilter& filter, qint64 offset, int count, QList<THistoryRow>* rows);
  // The `count` records of the selection that follow `after` (a row it gave
  // back) in its order: the next page, found by the row's time and id.
  bool RowsAfter(const TFilter& filter, const THistoryRow& after, int count, QList<THistoryRow>* rows);
  // Every record of a selection in time order, one at a time, without
  // holding them all; `take` returns false to stop (then true is returned).
  bool ForEach(const TFilter& filter, const std::function<bool(const THistoryRow&)>& take);

  // The chart of a period: [filter.from, filter.to) (both needed) cut in
  // `buckets` equal slices, the least and greatest value of each channel in
  // each.
  bool Envelope(const TFilter& filter, int buckets, QList<TEnvelopeBucket>* envelope);
  // Count, least, greatest and mean value of each channel, and the gaps in
  // the times of its records longer than `periodSeconds`.
  bool Statistics(const TFilter& filter, int periodSeconds, std::array<TChannelStatistics, 2>* channels);

  // A selection as CSV (the columns of vks4250 archive --csv) or as the
  // archive workbook, each written whole under a temporary name and renamed
  // into place (an existing file is replaced).
  bool ExportCsv(const TFilter& filter, const QString& path);
  bool ExportWorkbook(const TFilter& filter, const QString& path, const QDate& date = QDate::currentDate());

  // The whole history checked: a local file's every page and index
  // (PRAGMA integrity_check), and on both databases the hours' summaries
  // against the records they sum up. True when the check ran: `problems`
  // then lists what is wrong, in Russian (empty: the history is whole).
  bool Check(QStringList* problems);

  struct TImpl;

 private:
  friend class TMeasurementJournal;
  friend class TAuditTrail;
  friend class TLimitStore;
  bool Fail(const QString& text);
  std::unique_ptr<TImpl> impl_;
  TLocation location_;
  QString error_;
};

}  // namespace History
