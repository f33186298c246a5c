// SPDX-License-Identifier: GPL-3.0-or-later
// THistoryKeeper: what the archive page read goes into the history of
// archive records (history/history_store.h), one download a reading and one
// for the records a clearing read back first.
//
// The store works on a thread of its own, after the operation has ended:
// the reading or the clearing never waits for the database, whatever it
// does (locked, read-only, a file of another program, the server down).
// When a download cannot be stored the operator is told once, after the
// operation's own boxes, in a warning that says why; the records stay in
// the table (or in the backup file of the clearing) for a later import.
//
//   keeper->Keep(location, download, records, positions);  // returns at once
//
// The keeper's thread opens the history for each download and closes it
// again: a history is used on the thread that opened it, and a closed one
// holds no lock between readings. Destroying the keeper stores what was
// handed over before its thread ends.
#pragma once

#include <QList>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "history/history_store.h"

class THistoryKeeper : public QObject {
  Q_OBJECT

 public:
  struct TJob {
    History::TLocation location;
    QString locationError;  // the settings name no usable history: nothing is tried
    History::TDownload download;
    QList<QByteArray> records;  // 64 hexadecimal digits (or 32 bytes) each
    QList<int> positions;       // their numbers in the archive
  };
  struct TResult {
    bool stored = false;
    History::TSource source = History::TSource::Reading;
    History::TStoreCounts counts;
    QString error;  // why not, a Russian sentence
  };

  explicit THistoryKeeper(QObject* parent = nullptr);
  ~THistoryKeeper() override;

  // Hands a download to the keeper's thread (user-interface thread).
  void Keep(TJob job);

  // Downloads handed over and not yet stored (or told as not stored).
  int Pending() const { return pending_; }
  // Serves the event loop until nothing is pending; false after
  // `timeoutMs`. For tests and for the shutdown.
  bool WaitIdle(int timeoutMs);

  // The warning's text for a download that could not be stored.
  static QString FailureText(const TResult& result);

 signals:
  // On the user-interface thread, after the warning (when there is one).
  void Stored(const THistoryKeeper::TResult& result);

 private slots:
  // Takes the results the thread has finished (user-interface thread).
  void TakeResults();

 private:
  void Run();
  void Done(const TResult& result);

  // Jobs and results cross the threads under mutex_ only; Qt carries just
  // the wake-up call, so the order is plain to the thread checker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> jobs_;
  std::deque<TResult> results_;
  bool ending_ = false;
  int pending_ = 0;  // user-interface thread only
  std::thread thread_;
};
