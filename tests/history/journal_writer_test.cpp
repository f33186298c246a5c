// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's writer thread against a history that does not take the
// rows: a file or table locked by another program (the rows wait, bounded,
// and what is left at the stop is kept and written at the next start), a
// server whose backend stops answering (its statement cut at the deadline,
// the rows going on another connection, a stop honoured), and a connection
// lost just after a commit (made anew, nothing lost). The tests wait for
// what the writer has done, never for a time.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "history/journal_writer.h"
#include "journal_fixture.h"

using namespace testing_history;

namespace {

// Waits until `done` holds; the bound only keeps a broken writer from
// hanging the suite.
bool WaitFor(const std::function<bool()>& done) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A proxy between the history and the server that drops the first
// connection right after the server has answered its first COMMIT: the
// commit went through, the connection is gone.
class TCommitDropper {
 public:
  TCommitDropper() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TCommitDropper() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  bool Dropped() const { return dropped_; }

 private:
  static int Upstream() {
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host && *host && *host != '/' ? host : "127.0.0.1", port && *port ? port : "5432", &hints,
                      &found) != 0)
      return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!connected) ::close(fd);
    return connected ? fd : -1;
  }

  // Messages of one direction: a type byte and a length (the client's
  // first message, the start-up, has no type byte).
  struct TStream {
    QByteArray buffer;
    bool typed;
    // Each whole message's type and body, as they complete.
    template <class F>
    void Feed(const char* data, ssize_t size, F&& each) {
      buffer.append(data, size);
      for (;;) {
        const int head = typed ? 5 : 4;
        if (buffer.size() < head) return;
        const uchar* p = reinterpret_cast<const uchar*>(buffer.constData()) + (typed ? 1 : 0);
        const qint64 length = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        const qint64 whole = length + (typed ? 1 : 0);
        if (buffer.size() < whole) return;
        each(typed ? buffer[0] : '\0', buffer.mid(head, whole - head));
        buffer.remove(0, whole);
        typed = true;
      }
    }
  };

  void Serve() {
    while (!stop_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = Upstream();
      if (server < 0) {
        ::close(client);
        continue;
      }
      const bool drop = !dropped_;
      std::thread([this, client, server, drop] { Pass(client, server, drop); }).detach();
    }
  }

  void Pass(int client, int server, bool drop) {
    TStream fromClient{{}, false}, fromServer{{}, true};
    bool commitSent = false, cut = false;
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char data[65536];
    while (!cut && ::poll(fds, 2, 200) >= 0) {
      if (stop_) break;
      if (fds[0].revents != 0) {
        const ssize_t n = ::read(client, data, sizeof data);
        if (n <= 0 || ::write(server, data, n) != n) break;
        if (drop)
          fromClient.Feed(data, n, [&](char type, const QByteArray& body) {
            if (type == 'Q' && body.startsWith("COMMIT")) commitSent = true;
          });
      }
      if (fds[1].revents != 0) {
        const ssize_t n = ::read(server, data, sizeof data);
        if (n <= 0 || ::write(client, data, n) != n) break;
        if (drop)
          fromServer.Feed(data, n, [&](char type, const QByteArray&) {
            // The answer to the COMMIT has reached the client: now the line dies.
            if (type == 'Z' && commitSent) cut = true;
          });
      }
    }
    if (cut) dropped_ = true;
    ::close(client);
    ::close(server);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false}, dropped_{false};
  std::thread thread_;
};

class WriterTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    // Unwritten rows are kept beside the local history: the test's own folder.
    ASSERT_TRUE(data.isValid());
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
  }
  void TearDown() override {
    for (const pid_t pid : stopped) kill(pid, SIGCONT);
    unsetenv("XDG_DATA_HOME");
    JournalTest::TearDown();
  }

  // The location with a name of its own on the server, so that its backend
  // can be found among the suite's.
  History::TLocation Named(const QString& name) const {
    History::TLocation named = location;
    named.conninfo += QStringLiteral(" application_name=") + name;
    return named;
  }
  // Stops the backend of the connection named `name` (SIGSTOP): it keeps its
  // connection and answers nothing.
  bool StopBackend(const QString& name) {
    const QVariant pid = Scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1'").arg(name));
    if (!pid.isValid() || kill(static_cast<pid_t>(pid.toLongLong()), SIGSTOP) != 0) return false;
    stopped.push_back(static_cast<pid_t>(pid.toLongLong()));
    return true;
  }
  QString UniqueName() const {
    static int counter = 0;
    return QStringLiteral("vks_writer_%1_%2").arg(::getpid()).arg(++counter);
  }
  QStringList Unwritten() const { return QDir(History::UnwrittenFolder()).entryList(QDir::Files); }
  // The run as the next start sees it, after it has written what was kept.
  History::TRun NextStart(qint64 id) {
    History::TMeasurementJournal next;
    EXPECT_TRUE(next.Open(location)) << next.ErrorText().toStdString();
    QList<History::TRun> marked;
    EXPECT_TRUE(next.MarkInterrupted(&marked)) << next.ErrorText().toStdString();
    History::TRun run;
    EXPECT_TRUE(next.RunOf(id, &run)) << next.ErrorText().toStdString();
    return run;
  }

  QTemporaryDir data;
  std::vector<pid_t> stopped;
};

TEST_P(WriterTest, RowsTheHistoryDoesNotTakeWaitAndAreWrittenAtTheNextStart) {
  QString told = QStringLiteral("not told");
  History::TJournalWriter writer([&told](const History::TRun&, const QString& failure) { told = failure; }, 300);
  History::TRun run = LoggerRun();
  writer.Begin(location, run);
  QString error;
  ASSERT_TRUE(writer.WaitBegun(&run, &error, 20000)) << error.toStdString();
  writer.Append(Row(1000, 1.5, 2.5));
  ASSERT_TRUE(WaitFor([&] { return CommittedRows() == 1; }));

  // Another program holds the table: the rows wait, and the writer says why.
  const QString holderName = QStringLiteral("holder");
  {
    QSqlDatabase holder = QSqlDatabase::addDatabase(GetParam() == "postgresql" ? QStringLiteral("QPSQL")
                                                                               : QStringLiteral("QSQLITE"),
                                                    holderName);
    if (GetParam() == "postgresql")
      holder.setConnectOptions(location.conninfo);
    else
      holder.setDatabaseName(location.file);
    ASSERT_TRUE(holder.open());
    QSqlQuery hold(holder);
    ASSERT_TRUE(GetParam() == "postgresql"
                    ? hold.exec(QStringLiteral("BEGIN")) &&
                          hold.exec(QStringLiteral("LOCK TABLE history_run_rows IN EXCLUSIVE MODE"))
                    : hold.exec(QStringLiteral("BEGIN IMMEDIATE")))
        << hold.lastError().text().toStdString();
    for (int i = 2; i <= 4; ++i) writer.Append(Row(i * 1000, i, -i));
    ASSERT_TRUE(WaitFor([&] { return !writer.State().failure.isEmpty(); }));
    EXPECT_EQ(writer.State().waiting, 3);
    writer.End(History::TRunEnd::Stopped);
    // The run's end cannot be written either: the rows and the end are kept.
    ASSERT_TRUE(WaitFor([&] { return writer.Pending() == 0; }));
    EXPECT_TRUE(told.contains(QStringLiteral("будут записаны в историю при следующем запуске"))) << told.toStdString();
    QString saved;
    EXPECT_TRUE(writer.Stop(300, &error, &saved)) << error.toStdString();
    EXPECT_EQ(Unwritten().size(), 1);
    hold.exec(QStringLiteral("ROLLBACK"));
  }
  QSqlDatabase::removeDatabase(holderName);
  EXPECT_EQ(CommittedRows(), 1);

  const History::TRun next = NextStart(run.id);
  EXPECT_EQ(next.end, History::TRunEnd::Stopped);
  EXPECT_EQ(next.rows, 4);
  EXPECT_EQ(CommittedRows(), 4);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT ch2 FROM history_run_rows WHERE seq = 4")).toDouble(), -4.0);
  EXPECT_TRUE(Unwritten().isEmpty());
}

TEST_P(WriterTest, RowsWaitingInMemoryAreBounded) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the bound is the journal's own";
  History::TMeasurementJournal journal({}, 4);
  ASSERT_TRUE(journal.Open(location));
  History::TRun run = LoggerRun();
  ASSERT_TRUE(journal.Begin(&run));
  journal.HoldCommits(true);
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(journal.Append(Row(i * 1000, i, i)));
  EXPECT_LE(journal.RowsWaiting(), 4);
  EXPECT_EQ(journal.RowsDropped() + journal.RowsWaiting(), 10);
  ASSERT_TRUE(journal.End(History::TRunEnd::Stopped));
  // The newest are kept, under their own numbers.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT MAX(seq) FROM history_run_rows")).toInt(), 10);
}

TEST_P(WriterTest, ABackendThatStopsAnsweringIsCutAndTheRowsGoOnAnotherConnection) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a server's backend";
  const QString name = UniqueName();
  History::TJournalWriter writer({}, 300);
  History::TRun run = LoggerRun();
  writer.Begin(Named(name), run);
  QString error;
  ASSERT_TRUE(writer.WaitBegun(&run, &error, 20000)) << error.toStdString();
  writer.Append(Row(1000, 1, 1));
  ASSERT_TRUE(WaitFor([&] { return CommittedRows() == 1; }));
  if (!StopBackend(name)) GTEST_SKIP() << "the server's processes cannot be signalled here";
  for (int i = 2; i <= 4; ++i) writer.Append(Row(i * 1000, i, i));
  ASSERT_TRUE(WaitFor([&] { return CommittedRows() == 4; }));
  writer.End(History::TRunEnd::Stopped);
  ASSERT_TRUE(WaitFor([&] { return writer.Pending() == 0; }));
  QString saved;
  EXPECT_TRUE(writer.Stop(1000, &error, &saved)) << error.toStdString();
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_EQ(Scalar(QStringLiteral("SELECT ending FROM history_runs WHERE id = %1").arg(run.id)).toString(),
            QStringLiteral("stopped"));
}

TEST_P(WriterTest, AStopIsHonouredWhileTheServerHangsAndNothingIsLost) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a server's backend";
  const QString name = UniqueName();
  // A deadline far longer than the stop's: the stop cuts the statement.
  History::TJournalWriter writer({}, 600'000);
  History::TRun run = LoggerRun();
  writer.Begin(Named(name), run);
  QString error;
  ASSERT_TRUE(writer.WaitBegun(&run, &error, 20000)) << error.toStdString();
  if (!StopBackend(name)) GTEST_SKIP() << "the server's processes cannot be signalled here";
  for (int i = 1; i <= 3; ++i) writer.Append(Row(i * 1000, i, i));
  // The commit is under way and hangs.
  ASSERT_TRUE(WaitFor([&] { return writer.State().waiting == 3; }));
  writer.End(History::TRunEnd::Stopped);
  QString saved;
  EXPECT_TRUE(writer.Stop(500, &error, &saved)) << error.toStdString();
  EXPECT_FALSE(saved.isEmpty());
  for (const pid_t pid : stopped) kill(pid, SIGCONT);
  stopped.clear();

  const History::TRun next = NextStart(run.id);
  EXPECT_EQ(next.end, History::TRunEnd::Stopped);
  EXPECT_EQ(CommittedRows(), 3);
  EXPECT_TRUE(Unwritten().isEmpty());
}

TEST_P(WriterTest, AConnectionLostJustAfterACommitIsMadeAnew) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "a server's connection";
  TCommitDropper proxy;
  ASSERT_NE(proxy.Port(), 0);
  History::TLocation through = location;
  through.conninfo += QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable").arg(proxy.Port());
  History::TJournalWriter writer;
  History::TRun run = LoggerRun();
  writer.Begin(through, run);
  QString error;
  ASSERT_TRUE(writer.WaitBegun(&run, &error, 20000)) << error.toStdString();
  writer.Append(Row(1000, 1, 1));
  ASSERT_TRUE(WaitFor([&] { return proxy.Dropped(); }));
  for (int i = 2; i <= 4; ++i) writer.Append(Row(i * 1000, i, i));
  ASSERT_TRUE(WaitFor([&] { return CommittedRows() == 4; }));
  writer.End(History::TRunEnd::Stopped);
  ASSERT_TRUE(WaitFor([&] { return writer.Pending() == 0; }));
  EXPECT_TRUE(writer.Stop(1000, &error)) << error.toStdString();
  EXPECT_EQ(Scalar(QStringLiteral("SELECT ending FROM history_runs WHERE id = %1").arg(run.id)).toString(),
            QStringLiteral("stopped"));
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param) { return param.param; });

}  // namespace
