// SPDX-License-Identifier: GPL-3.0-or-later
// The file system as the history sees it: a new file given its name only
// when no file has it (another program's file there is never replaced, and
// no temporary file is left whatever happened), and a file known again
// through a rename until its contents change.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "file_identity.h"
#include "place_new_file.h"

namespace {

bool WriteBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
  QFile file(path);
  return file.open(mode) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

}  // namespace

Q_DECLARE_METATYPE(TPlacement)

class FileSystemTest : public QObject {
  Q_OBJECT

 private slots:
  void PlaceNewFile_data() {
    QTest::addColumn<QString>("name");      // relative to the folder
    QTest::addColumn<QByteArray>("before");  // what the name holds; null: nothing
    QTest::addColumn<TPlacement>("placement");
    QTest::addColumn<QByteArray>("after");  // what the name holds afterwards
    QTest::newRow("free name") << "history.sqlite" << QByteArray() << TPlacement::Placed << QByteArray("new");
    QTest::newRow("another program's file stays") << "history.sqlite" << QByteArray("theirs") << TPlacement::NameTaken
                                                  << QByteArray("theirs");
    QTest::newRow("folder gone") << "gone/history.sqlite" << QByteArray() << TPlacement::Failed << QByteArray();
  }
  void PlaceNewFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(TPlacement, placement);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString made = dir.filePath(QStringLiteral("history.sqlite.new-1"));
    const QString path = dir.filePath(name);
    QVERIFY(WriteBytes(made, "new"));
    if (!before.isNull()) QVERIFY(WriteBytes(path, before));

    QString error;
    QCOMPARE(::PlaceNewFile(made, path, &error), placement);
    QCOMPARE(error.isEmpty(), placement != TPlacement::Failed);
    QVERIFY(!QFile::exists(made));
    if (after.isNull())
      QVERIFY(!QFile::exists(path));
    else
      QCOMPARE(ReadBytes(path), after);
  }

  void FileIdentity() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("a.sqlite"));
    const QString other = dir.filePath(QStringLiteral("b.sqlite"));
    QVERIFY(WriteBytes(first, "one"));
    QVERIFY(WriteBytes(other, "one"));
    TFileIdentity identity, seen;
    TFileState state, now;
    QVERIFY(FileIdentityOf(first, &identity, &state));
    QCOMPARE(state.size, qint64(3));

    // The same file under another name.
    const QString renamed = dir.filePath(QStringLiteral("c.sqlite"));
    QVERIFY(QFile::rename(first, renamed));
    QVERIFY(FileIdentityOf(renamed, &seen, &now));
    QVERIFY(seen == identity);
    QVERIFY(now == state);

    // Another file of the same contents is another file.
    QVERIFY(FileIdentityOf(other, &seen, &now));
    QVERIFY(seen != identity);

    // Changed contents are a changed state of the same file.
    QVERIFY(WriteBytes(renamed, "two", QIODevice::Append));
    QVERIFY(FileIdentityOf(renamed, &seen, &now));
    QVERIFY(seen == identity);
    QVERIFY(!(now == state));
    QCOMPARE(now.size, qint64(6));

    QVERIFY(!FileIdentityOf(first, &seen, &now));
  }
};

QTEST_GUILESS_MAIN(FileSystemTest)
#include "file_system_test.moc"
