// SPDX-License-Identifier: GPL-3.0-or-later
// audit_bench: the audit trail on the local SQLite file (or on the
// PostgreSQL server that VKS_BENCH_PG names as a libpq connection string).
//
// Printed, as median and maximum over the runs:
//   - appending one entry, a transaction of its own (what each operation on
//     an instrument costs);
//   - verifying the whole chain of ENTRIES (default 100,000) entries, read
//     as it streams from the database (target: 1 s).
//
// Usage: audit_bench [ENTRIES]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench_timing.h"
#include "history/audit_trail.h"

namespace {

using namespace bench;

void Check(bool ok, const History::TAuditTrail& trail) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", qPrintable(trail.ErrorText()));
    std::exit(1);
  }
}

// An operation of the kind a desk records: a channel's settings written.
History::TAuditEntry Entry(qint64 k) {
  History::TAuditEntry entry;
  entry.operatorName = QStringLiteral("Иванова О. П.");
  entry.instrument = 4700 + static_cast<int>(k % 7);
  entry.port = QStringLiteral("COM3");
  entry.operation = History::AuditOperationKey(History::TAuditOperation::ChannelWrite);
  entry.changes = {{QStringLiteral("ch1.sensor"), QStringLiteral("Pt100"), QStringLiteral("Тип K")},
                   {QStringLiteral("ch1.class"), QStringLiteral("A"), QString::number(k % 3)}};
  entry.reason = QStringLiteral("перенастройка под печь %1").arg(k % 4);
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const qint64 total = argc > 1 ? std::max(1LL, std::atoll(argv[1])) : 100000;
  QTemporaryDir folder;
  const char* server = std::getenv("VKS_BENCH_PG");
  const History::TLocation location = server != nullptr && *server != '\0'
                                          ? History::ServerLocation(QString::fromUtf8(server))
                                          : History::FileLocation(folder.filePath(QStringLiteral("history.sqlite")));
  History::TAuditTrail trail;
  Check(trail.Open(location), trail);
  std::printf("audit_bench: %s, %lld entries\n",
              location.kind == History::TLocation::TKind::Server ? "PostgreSQL" : "SQLite file",
              static_cast<long long>(total));

  std::vector<double> appends;
  qint64 k = 0;
  for (; k < std::min<qint64>(200, total); ++k) {
    History::TAuditEntry entry = Entry(k);
    appends.push_back(Time([&] { Check(trail.Append(&entry), trail); }));
  }
  Print("append one entry (its own transaction)", appends);

  // The rest in transactions of 10,000, then the whole chain verified.
  const auto fillStart = Clock::now();
  while (k < total) {
    QList<History::TAuditEntry> batch;
    for (; k < total && batch.size() < 10000; ++k) batch << Entry(k);
    Check(trail.AppendAll(&batch), trail);
  }
  std::printf("%-58s %8.1f s\n", "filling the trail", std::chrono::duration<double>(Clock::now() - fillStart).count());

  std::vector<double> verifies;
  History::TAuditVerdict verdict;
  for (int run = 0; run < 5; ++run) verifies.push_back(Time([&] { Check(trail.Verify({}, &verdict), trail); }));
  if (!verdict.whole || verdict.entries < total) {
    std::fprintf(stderr, "the chain does not verify: %s\n", qPrintable(verdict.problem));
    return 1;
  }
  char what[96];
  std::snprintf(what, sizeof what, "verify the chain of %lld entries", static_cast<long long>(verdict.entries));
  Print(what, verifies, "(target 1000 ms)");
  return 0;
}
