// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument search over a range of ports.
#include <QFile>
#include <QProgressBar>
#include <QPushButton>

#include "controls.h"
#include "window_fixture.h"

// Each test lays out the ports with Ports, runs a search over a range of positions with Search,
// then checks the Devices list, the message boxes and, through Idle, the state the window is left
// in.
class SearchTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  // Publishes the instrument under more names and refills the lists.
  void Ports(const QStringList& names) {
    // COM1 is skipped, and so is any name whose node already exists in the port folder, so only
    // missing names are published.
    for (const QString& n : names)
      if (n != "COM1" && !QFile::exists(f.ports().path() + "/" + n)) QVERIFY(f.simulator().Publish(f.ports().path().toStdString(), n.toStdString()));
    // All three lists get the same names, so a position given to Search means the same port in
    // each, e.g. positions 3 and 1 over COM1 to COM4 are COM4 and COM2.
    for (QComboBox* list : {Control<QComboBox>(f.window->Connection, "COM"), Control<QComboBox>(f.window->Connection, "SearchCOMStart"), Control<QComboBox>(f.window->Connection, "SearchCOMFinish")}) {
      list->clear();
      list->addItems(names);
    }
  }
  void Search(int first, int last) {
    Control<QComboBox>(f.window->Connection, "SearchCOMStart")->setCurrentIndex(first);
    Control<QComboBox>(f.window->Connection, "SearchCOMFinish")->setCurrentIndex(last);
    f.window->Connection->StartSearchClick();
    // Checks that the search worker really started before WaitForWorkers gives it up to 30 seconds
    // to end.
    QVERIFY(Shell().SearchThread.Busy());
    QVERIFY(TWorker::WaitForWorkers(30000));
  }
  QStringList Found() const {
    QStringList items;
    // The Devices list is where the search puts what it found, in the order it found it.
    for (int i = 0; i < Control<QComboBox>(f.window->Connection, "Devices")->count(); ++i) items << Control<QComboBox>(f.window->Connection, "Devices")->itemText(i);
    return items;
  }
  // This is the state every search must leave, whether it found something, failed on an error or
  // was stopped.
  void Idle() {
    TMainWindow& w = *f.window;
    QVERIFY(!Control<QPushButton>(w.Connection, "StartSearch")->isHidden());
    QVERIFY(Control<QPushButton>(w.Connection, "StopSearch")->isHidden());
    QVERIFY(Control<QProgressBar>(w.Connection, "Progress")->isHidden());
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().SearchThread.Busy());
    QCOMPARE(w.Panel(1), QStringLiteral("Нет обмена"));
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void FoundOnOnePort() {
    Ports({"COM1"});
    Search(0, 0);
    QCOMPARE(Found(), QStringList{"COM1"});
    QCOMPARE(f.Boxes(), QStringList{"Результат поиска|Найдено ВКС-4250: 1"});
    Idle();
  }

  void AnotherModelIsNotFound() {
    Ports({"COM1"});
    // The instrument still answers, but with another model code, so it is not counted.
    f.simulator().SetModelCode("54");
    Search(0, 0);
    QVERIFY(Found().isEmpty());
    QCOMPARE(f.Boxes(), QStringList{"Результат поиска|ВКС-4250 не найдено"});
    Idle();
  }

  void RangeDownwards() {
    Ports({"COM1", "COM2", "COM3", "COM4"});
    Search(3, 1);
    // Positions 3, 2 and 1, in that order.
    QCOMPARE(Found(), QStringList({"COM4", "COM3", "COM2"}));
    QCOMPARE(f.Boxes(), QStringList{"Результат поиска|Найдено ВКС-4250: 3"});
    // The bar counts the ports of the range: three ports give the range 1 to 3.
    QCOMPARE(Control<QProgressBar>(f.window->Connection, "Progress")->minimum(), 1);
    QCOMPARE(Control<QProgressBar>(f.window->Connection, "Progress")->maximum(), 3);
    Idle();
  }

  void BusyPortEndsTheSearch() {
    // COM2 is another line, held by another program.
    vks4250::VirtualInstrument other;
    QVERIFY(other.Start());
    QVERIFY(other.Publish(f.ports().path().toStdString(), "COM2"));
    Ports({"COM1", "COM2", "COM3"});
    // The holder opens COM2 before the search, so the search finds that port busy; error -5 ends
    // it there, and COM3 is never asked.
    LW_HANDLE holder = EX_CreateCOM();
    QCOMPARE(EX_OpenCOM(holder, "COM2"), 0);
    Search(0, 2);
    // The holder is closed only after Search returns, because COM2 must stay held for the whole
    // search.
    EX_CloseCOM(holder);
    EX_FreeCOM(&holder);
    QCOMPARE(Found(), QStringList{"COM1"});
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка при работе с COM-портом (-5)\rCOM-порт занят другой "
                                    "программой"});
    Idle();
  }

  void StopBeforeTheNextPort() {
    Ports({"COM1", "COM2", "COM3", "COM4"});
    // The stop arrives while the first port is being asked.
    f.simulator().SetObserver([this](const vks4250::LoggedRequest&, const std::string&) {
      f.OnWindowThread([] {
        Shell().SearchThread.Terminate();
      });
    });
    Search(0, 3);
    // The observer is cleared so that it does not stop anything later in the test.
    f.simulator().SetObserver(nullptr);
    QCOMPARE(f.simulator().Requests().size(), std::size_t(1));
    QVERIFY(f.Boxes().isEmpty());
    Idle();
  }

  void DevicesSelectsThePort() {
    TMainWindow& w = *f.window;
    Ports({"COM1", "COM2"});
    Control<QComboBox>(w.Connection, "Devices")->clear();
    Control<QComboBox>(w.Connection, "Devices")->addItems({"COM2", "COM7"});
    Control<QComboBox>(w.Connection, "Devices")->setCurrentIndex(0);
    // DevicesSelect selects the chosen device's name in the COM list; COM7 is not in that list, so
    // the index becomes -1.
    w.Connection->DevicesSelect();
    QCOMPARE(Control<QComboBox>(w.Connection, "COM")->currentText(), QStringLiteral("COM2"));
    Control<QComboBox>(w.Connection, "Devices")->setCurrentIndex(1);
    w.Connection->DevicesSelect();
    QCOMPARE(Control<QComboBox>(w.Connection, "COM")->currentIndex(), -1);
  }
};

QTEST_MAIN(SearchTest)
#include "search_test.moc"
