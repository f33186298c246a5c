// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop "open" seam: what each kind of text becomes, and that a test
// sees the request instead of a browser starting.
#include <QTest>

#include "open_seam.h"

namespace {

class OpenSeamTest : public QObject {
  Q_OBJECT

 private slots:
  void urls_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("web address") << "https://example.org/vks" << QUrl("https://example.org/vks");
    QTest::newRow("web address without scheme") << "www.example.org" << QUrl("http://www.example.org");
    QTest::newRow("mail address") << "mailto:lab@example.org" << QUrl("mailto:lab@example.org");
    QTest::newRow("file with Cyrillic and spaces")
        << "/home/lab/Мои проекты/справка.chm" << QUrl::fromLocalFile("/home/lab/Мои проекты/справка.chm");
    // A bare name with no folder is still expected to be treated as a local file.
    QTest::newRow("relative file") << "VKS4250ARM.chm" << QUrl::fromLocalFile("VKS4250ARM.chm");
  }
  void urls() {
    QFETCH(QString, text);
    QFETCH(QUrl, url);
    TRecordingOpenSeam seam;
    // The seam installed before the scope is saved so that, after the scope closes, the test can
    // check it was put back.
    TOpenSeam* before = TOpenSeam::Installed();
    {
      TOpenSeamScope scope(seam);
      QVERIFY(OpenDocument(text));
      // With the recorded seam now failing, OpenDocument must pass that false result on to its
      // caller.
      seam.SetResult(false);
      QVERIFY(!OpenDocument(text));
    }
    QCOMPARE(TOpenSeam::Installed(), before);
    // Both calls reach the recording seam, so the same URL is expected twice, whatever the result
    // was.
    QCOMPARE(seam.Requests(), (QList<QUrl>{url, url}));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(OpenSeamTest)
#include "open_seam_test.moc"
