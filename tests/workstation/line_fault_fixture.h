// SPDX-License-Identifier: GPL-3.0-or-later
// The window fixture for faults of the serial line: the virtual instrument
// also published as a port beyond the machine's own devices, so that taking
// its link away leaves the name pointing nowhere (COM1 would fall back to a
// real /dev/ttyS0); a short answer time-out; and the line's faults a test
// needs besides the instrument's own: the port taken by another program,
// the adapter unplugged and plugged in again.
#pragma once

#include <QFile>
#include <QTest>

#include "controls.h"
#include "exchange/exchange.h"
#include "measure/measurement_page.h"
#include "window_fixture.h"

struct TLineFaultFixture : TWindowFixture {
  static inline const QString kPort = QStringLiteral("COM200");
  // The program's answer time-out while these tests run; the instrument's
  // delays are taken well above and well below it.
  static constexpr int kTimeoutMs = 400;

  LW_HANDLE taker = nullptr;

  QString LinkPath() const { return ports().path() + "/" + kPort; }

  // The window with every operation on kPort, the link up and the
  // measurement pauses short; no request or box recorded yet.
  void SetUpOnPort() {
    SetAnswerTimeout(kTimeoutMs);
    SetUp(false);
    std::string error;
    QVERIFY2(simulator().Publish(ports().path().toStdString(), kPort.toStdString(), &error), error.c_str());
    window->FormShow();
    TConnectionPage* c = window->Connection;
    for (QComboBox* list : {Control<QComboBox>(c, "COM"), Control<QComboBox>(c, "SearchCOMStart"),
                             Control<QComboBox>(c, "SearchCOMFinish")}) {
      const int at = list->findText(kPort);
      QVERIFY2(at >= 0, "the port list lacks the instrument's port");
      list->setCurrentIndex(at);
    }
    window->CheckLinkClick(nullptr);
    QCOMPARE(window->Panel(0), QStringLiteral("Есть связь"));
    QCOMPARE(int(window->ExchangeResult()), 0);
    window->Measurement->SetRunPauses(0, 20);
    Shell().ArchiveResumeRecord = 1;
    simulator().ClearRequests();
    dialogs.Clear();
  }

  // No shutdown with its pause and closing write: the port object is freed
  // as it stands (a test of the shutdown has freed it already).
  void TearDownQuickly() {
    if (instrument) simulator().SetObserver(nullptr);
    Release();
    QVERIFY(TWorker::WaitForWorkers(20000));
    if (Shell().ComHandle) {
      EX_CloseCOM(Shell().ComHandle);
      EX_FreeCOM(&Shell().ComHandle);
    }
    TearDown();
    SetAnswerTimeout(Line::kTimeoutMs);
  }

  // Another program holds the port.
  void Take() {
    taker = EX_CreateCOM();
    QCOMPARE(EX_OpenCOM(taker, kPort.toLatin1().constData()), 0);
  }
  void Release() {
    if (!taker) return;
    EX_CloseCOM(taker);
    EX_FreeCOM(&taker);
  }

  // The adapter's device node goes: the name leads nowhere.
  void RemoveLink() { QVERIFY(QFile::remove(LinkPath()) || !QFile::exists(LinkPath())); }
  // It comes back, on a new terminal, under the same name.
  void PlugIn() {
    std::string error;
    if (!simulator().Running()) QVERIFY2(simulator().Reopen(&error), error.c_str());
    QVERIFY2(simulator().Publish(ports().path().toStdString(), kPort.toStdString(), &error), error.c_str());
  }

  // Another opener can take the port: the program holds it no longer.
  static bool PortFree() {
    LW_HANDLE other = EX_CreateCOM();
    const bool opened = EX_OpenCOM(other, kPort.toLatin1().constData()) == 0;
    EX_CloseCOM(other);
    EX_FreeCOM(&other);
    return opened;
  }

  // Every worker slot empty.
  static bool SlotsEmpty() {
    const TShellState& s = Shell();
    return !s.CurrentThread.Busy() && !s.SearchThread.Busy() && !s.MeasuringThread.Busy() &&
           !s.ClearingThread.Busy() && !s.ArchiveTableThread.Busy();
  }

  // The boxes shown, questions left out.
  QStringList Reports() const {
    QStringList boxes;
    for (const auto& m : dialogs.Messages())
      if (m.icon != TMsgIcon::Question) boxes << m.title + "|" + m.text;
    return boxes;
  }
};
