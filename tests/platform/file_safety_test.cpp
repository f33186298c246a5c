// SPDX-License-Identifier: GPL-3.0-or-later
// Files survive crashes and full disks: a process killed at any moment
// while it saves leaves the old file or the new one, never a torn one, and
// a save that runs out of room says so and leaves the old file whole. Both
// through the INI files (settings, projects, results files) and the plain
// atomic write (archive copies).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "atomic_file.h"
#include "ini_file.h"

namespace {

// Version k of a large file: its number at the top and at the bottom, and
// enough lines between that a save takes a while.
QByteArray Version(int k, int lines) {
  QByteArray text = "[Data]\r\nVersion=" + QByteArray::number(k) + "\r\n";
  for (int i = 0; i < lines; ++i) text += "Row" + QByteArray::number(i) + "=" + QByteArray::number(k * 7919 + i) + "\r\n";
  return text + "End=" + QByteArray::number(k) + "\r\n";
}

// The version a file holds when it is whole; -1 when it is torn.
int WholeVersion(const QString& path, int lines) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = file.readAll();
  const qsizetype at = text.indexOf("Version=");
  if (at < 0) return -1;
  const int k = text.mid(at + 8, text.indexOf('\r', at) - at - 8).toInt();
  return text == Version(k, lines) ? k : -1;
}

// Leftovers of a save: anything in the folder but the file itself.
QStringList Others(const QString& folder, const QString& name) {
  QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  entries.removeAll(name);
  return entries;
}

}  // namespace

class FileSafetyTest : public QObject {
  Q_OBJECT

 private slots:
  // A child saves version after version, through the INI layer or the plain
  // write, and is killed at a random moment; the file is always whole.
  void KilledWhileSaving_data() {
    QTest::addColumn<bool>("ini");
    QTest::newRow("INI file") << true;
    QTest::newRow("plain file") << false;
  }
  void KilledWhileSaving() {
    QFETCH(bool, ini);
    constexpr int kLines = 5000;  // about 120 KB, a long results file
    QTemporaryDir dir;
    const QString path = dir.filePath("results.vkm");
    QVERIFY(WriteFileAtomically(path, Version(0, kLines)));
    // Kills land anywhere in the first few saves of a child, however fast
    // this machine saves today.
    const auto save = [&](int k) {
      if (ini) {
        TIniFile file(path);
        file.WriteInteger("Data", "Version", k);
        for (int i = 0; i < kLines; ++i) file.WriteInteger("Data", "Row" + QString::number(i), k * 7919 + i);
        file.WriteInteger("Data", "End", k);
        file.UpdateFile();
      } else {
        WriteFileAtomically(path, Version(k, kLines));
      }
    };
    QElapsedTimer timer;
    timer.start();
    save(0);
    const auto longest = static_cast<useconds_t>(3 * std::max<qint64>(timer.nsecsElapsed() / 1000, 1000));
    std::mt19937 random(20261212);
    int seen = 0;
    for (int round = 0; round < 200; ++round) {
      const pid_t child = fork();
      QVERIFY(child >= 0);
      if (child == 0)
        for (int k = 1;; ++k) save(k);
      usleep(std::uniform_int_distribution<useconds_t>(0, longest)(random));
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      const int version = WholeVersion(path, kLines);
      QVERIFY2(version >= 0, qPrintable(QStringLiteral("torn after round %1").arg(round)));
      seen = std::max(seen, version);
    }
    // The child did save: what is on disk is not only the first version.
    QVERIFY(seen > 0);
  }

  // A save that runs out of room (a file size limit stands in for a full
  // disk) fails, leaves the old file as it was and no temporary file.
  void FullDisk_data() {
    QTest::addColumn<bool>("ini");
    QTest::newRow("INI file") << true;
    QTest::newRow("plain file") << false;
  }
  void FullDisk() {
    QFETCH(bool, ini);
    QTemporaryDir dir;
    const QString path = dir.filePath("project.vkp");
    const QByteArray old = Version(1, 10);
    QVERIFY(WriteFileAtomically(path, old));
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      bool saved = false;
      if (ini) {
        TIniFile file(path);
        for (int i = 0; i < 2000; ++i) file.WriteInteger("Data", "Row" + QString::number(i), i);
        saved = file.UpdateFile();
      } else {
        saved = WriteFileAtomically(path, Version(2, 2000));
      }
      _exit(saved ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);  // the save said it failed
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(Others(dir.path(), "project.vkp"), QStringList());
  }
};

QTEST_GUILESS_MAIN(FileSafetyTest)
#include "file_safety_test.moc"
