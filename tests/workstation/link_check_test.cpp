// SPDX-License-Identifier: GPL-3.0-or-later
// The link check with and without a sender, and the frame's initial state.
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include "controls.h"
#include "exchange/icons.h"
#include "window_fixture.h"

// The fixture builds a fresh window in init and tears it down in cleanup, so each data row of
// Outcomes starts from the same link state with no boxes or requests recorded.
class LinkCheckTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  // Checks the window as set up: its title, minimum size, the six page captions with their padding
  // spaces, the exchange controls in locking order and the toolbar icons, then what a change of a
  // stored field does to the project flag and the caption.
  void FrameAtRest() {
    TMainWindow& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("АРМ ВКС-4250"));
    QCOMPARE(w.minimumSize(), QSize(800, 600));
    const QStringList captions = {"   Настройка связи   ", "   Градуировка   ", "   Подстройка   ",
                                  "   Конфигурирование   ", "   Измерение   ", "   Архив   "};
    QCOMPARE(w.Pages->count(), 6);
    for (int i = 0; i < 6; ++i) QCOMPARE(w.Pages->tabText(i), captions[i]);
    // The exchange controls in the order of locking.
    QStringList names;
    for (QWidget* c : w.ExchangeControls()) names << c->objectName();
    // Of the 38 controls only slices are checked: the first seven, positions 19 to 23 (the start
    // of measurement and channel 1's controls), and the last.
    QCOMPARE(names.size(), 38);
    QCOMPARE(names.mid(0, 7), QStringList({"StartSearch", "StopSearch", "CheckLink", "ReadDT", "WriteDT",
                                           "WriteSystemDT", "ReadConf"}));
    QCOMPARE(names.mid(19, 5), QStringList({"StartMeasurement", "CMRead1", "CMWrite1", "CMSampleValue1",
                                            "CMMeasuredValue1"}));
    QCOMPARE(names.last(), QStringLiteral("ACh2Def"));
    // Each toolbar image index from 0 to Count - 1 must give a non-null icon.
    for (int i = 0; i < ToolBarImages::Count; ++i) QVERIFY(!ToolBarImages::Icon(i).isNull());
    // A change of a stored field marks the project and leaves the caption.
    Shell().ProjectModified = false;
    // Index -1 clears the port choice; that alone must set ProjectModified, reset just before,
    // while the title stays the same.
    Control<QComboBox>(w.Connection, "COM")->setCurrentIndex(-1);
    QVERIFY(Shell().ProjectModified);
    QCOMPARE(w.windowTitle(), QStringLiteral("АРМ ВКС-4250"));
  }

  // Each row gives the fault set on the simulator, the expected exchange result (0 or a negative
  // code), the first panel's text or "unchanged", and the single box as title|text.
  void Outcomes_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("box");
    QTest::newRow("linked") << "" << 0 << "Есть связь" << "ИНФОРМАЦИЯ|Связь с прибором установлена";
    QTest::newRow("no instrument")
        << "silent" << -14 << "Нет связи!"
        << "ПРЕДУПРЕЖДЕНИЕ|Не удалось установить связь с прибором (-14):\rОшибка при приеме данных из "
           "COM-порта";
    QTest::newRow("another model") << "model54" << 0 << "Нет связи!"
                                   << "ПРЕДУПРЕЖДЕНИЕ|Ответивший прибор не является ВКС-4250";
    // An answer from address 2 fails with -101 while the first panel still reads "Есть связь".
    QTest::newRow("address 2") << "address2" << -101 << "Есть связь"
                               << "ОШИБКА|Ошибка при работе с COM-портом (-101):\rОтветил другой прибор";
    // An answer came, garbled: the link state stays as it was.
    QTest::newRow("garbled answer") << "checksum" << -19 << "unchanged"
                                    << "ОШИБКА|Ошибка при работе с COM-портом (-19):\rОшибка контрольной суммы прибора";
    // No instrument can be reached through a port that is not there.
    QTest::newRow("missing port") << "missing" << -4 << "Нет связи!"
                                  << "ОШИБКА|Ошибка при работе с COM-портом (-4):\rCOM-порт отсутствует";
  }
  void Outcomes() {
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(QString, panel);
    QFETCH(QString, box);
    TMainWindow& w = *f.window;
    if (fault == "silent") f.simulator().SetSilent(true);
    if (fault == "model54") f.simulator().SetModelCode("54");
    if (fault == "address2") f.simulator().SetAnswerAddress(2);
    if (fault == "checksum") f.simulator().SetBadChecksum(true);
    // COM200 is not published by this fixture; it is chosen as the last item and the link is
    // marked up first, so the expected "Нет связи!" shows the check taking the link down.
    if (fault == "missing") {
      Control<QComboBox>(w.Connection, "COM")->addItem("COM200");
      Control<QComboBox>(w.Connection, "COM")->setCurrentIndex(Control<QComboBox>(w.Connection, "COM")->count() - 1);
      w.SetLinkUp(true);
    }
    // Kept for the garbled row, whose panel must equal what it showed before the check.
    const QString before = w.Panel(0);
    w.CheckLinkClick(Control<QPushButton>(w.Connection, "CheckLink"));
    QCOMPARE(int(w.ExchangeResult()), result);
    QCOMPARE(w.Panel(0), panel == "unchanged" ? before : panel);
    QCOMPARE(f.Boxes(), QStringList{box});
    // Whatever the outcome, the exchange panel ends at "Нет обмена" and the third panel is empty.
    QCOMPARE(w.Panel(1), QStringLiteral("Нет обмена"));
    QCOMPARE(w.Panel(2), QString());
    // Only a full success checks the requests: "0:", then "11:263;0;1;1".
    if (result == 0 && panel == "Есть связь")
      QCOMPARE(f.Requests(), QStringList({"0:", "11:263;0;1;1"}));

    // Without a sender the same check is silent.
    f.dialogs.Clear();
    // The boxes were cleared just before, so an empty list proves a check with a null sender shows
    // none, while its result code matches the first check's.
    w.CheckLinkClick(nullptr);
    QCOMPARE(int(w.ExchangeResult()), result);
    QVERIFY(f.Boxes().isEmpty());
  }
};

QTEST_MAIN(LinkCheckTest)
#include "link_check_test.moc"
