// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250-screenshots: opens the workstation against whatever instrument the
// COM names reach (the virtual one in scripts/screenshots.sh), runs the
// start-up, and saves a picture of every page and form into a folder.
// Usage: vks4250-screenshots OUTPUT_DIR [WIDTHxHEIGHT]
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "archive/archive_page.h"
#include "config/channel_editor.h"
#include "config/configuration_page.h"
#include "exchange/exchange.h"
#include "exchange/shell_state.h"
#include "instrument/archive_record.h"
#include "instrument/parameters.h"
#include "measure/adjustment_page.h"
#include "measure/calibration_page.h"
#include "measure/measurement_page.h"
#include "measure/measurements_model.h"
#include "measure/tab_set.h"
#include "platform/chart_view.h"
#include "platform/scripted_dialogs.h"
#include "platform/spin_edit.h"
#include "platform/string_grid_model.h"
#include "platform/translations.h"
#include "platform/worker.h"
#include "archive/archive_history.h"
#include "history/limit_store.h"
#include "review/alarms_view.h"
#include "review/limit_editor.h"
#include "review/audit_view.h"
#include "review/history_window.h"
#include "review/report_dialog.h"
#include "report/report_pdf.h"
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include "shell/about_box.h"
#include "shell/loader_window.h"
#include "shell/main_window.h"
#include "shell/preferences_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallRussianTranslations(&app);
  if (argc < 2) {
    qWarning("usage: vks4250-screenshots OUTPUT_DIR [WIDTHxHEIGHT]");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QSize size(800, 600);
  if (argc > 2) {
    const QStringList wh = QString::fromLatin1(argv[2]).split('x');
    if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
  }
  const QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());

  // A settings file of its own for every run: each run starts as the first.
  QTemporaryDir settings;
  Shell().ProgramDir = settings.path();
  // The history of archive records too: the pictures' readings stay out of
  // the user's history.
  qputenv("XDG_DATA_HOME", (settings.path() + "/data").toLocal8Bit());
  TMainWindow main;
  TLoaderWindow loader;
  TAboutBox about(&main);
  TPreferencesWindow preferences(&main);
  main.SetForms(&loader, &about, &preferences);
  loader.show();
  loader.grab().save(out + "/loader.png");
  loader.hide();
  main.SetForms(nullptr, &about, &preferences);
  main.SetStartupPause(0);
  main.show();
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!main.Started()) return;
    poll.stop();
    main.resize(size);
    QApplication::processEvents();
    const char* names[] = {"connection", "calibration", "adjustment",
                           "configuration", "measurement", "archive"};
    for (int i = 0; i < main.Pages->count(); ++i) {
      main.Pages->setCurrentIndex(i);
      QApplication::processEvents();
      main.grab().save(out + "/" + names[i] + suffix);
    }
    // Calibration of channel 1's resistance with a reading taken (the sensor
    // class is set to resistance first so that the tab is accepted), and the
    // adjustment at T1 with its reading. No box may stop the pictures.
    {
      TScriptedDialogs quiet;
      TDialogsScope scope(quiet);
      const auto setClass = [&](const char* sensorClass) {
        QByteArray answer;
        if (OpenPort(main.PortName()) == 0)
          ExchangeCommand(Cmd::Write, Param::SensorClass(1).WriteData(sensorClass), answer);
        EX_CloseCOM(Shell().ComHandle);
      };
      setClass("1");
      main.Pages->setCurrentIndex(1);
      main.Calibration->findChild<TTabSet*>("CMeasurementTabs1")->Pick(TCalibrationPage::kResistanceTab);
      main.Calibration->findChild<TSpinEdit*>("CMSampleValue1")->setText("100");
      main.Calibration->findChild<QPushButton*>("CMRead1")->click();
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      main.grab().save(out + "/calibration-read" + suffix);
      setClass("2");
      main.Pages->setCurrentIndex(2);
      main.Adjustment->findChild<TSpinEdit*>("ACh1T1SampleValue")->setText("22.000000");
      main.Adjustment->findChild<QPushButton*>("ACh1T1Read")->click();
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      main.grab().save(out + "/adjustment-read" + suffix);
    }
    // The channel page with a user sensor: a ТП shows both polynomials.
    main.Pages->setCurrentIndex(3);
    auto* channels = main.Configuration->findChild<QTabWidget*>("Channal");
    auto* channel = main.Configuration->findChild<TChannelEditor*>("TabSheet1");
    channels->setCurrentIndex(0);
    channel->SetSensor(16);
    channel->SetUserSensorType(1);
    channel->SetDirectPower(5);
    channel->SetInversePower(3);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    main.grab().save(out + "/configuration-user" + suffix);
    // Channel 2 with a ТС: R0 beside the type, the direct polynomial alone.
    auto* second = main.Configuration->findChild<TChannelEditor*>("TabSheet2");
    channels->setCurrentIndex(1);
    second->SetSensor(16);
    second->SetUserSensorType(0);
    second->SetDirectPower(3);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    main.grab().save(out + "/configuration-user-rtd" + suffix);
    // The measurement page while both channels run (pauses shortened so that
    // enough rows come quickly), and chart 1 as it is printed.
    {
      TMeasurementPage* page = main.Measurement;
      main.Pages->setCurrentIndex(4);
      page->SetChannelUsed(1, true);
      page->SetChannelUsed(2, true);
      page->SetRunPauses(200, 100);
      page->findChild<QPushButton*>("StartMeasurement")->click();
      const auto* rows = page->findChild<TMeasurementsModel*>("MeasurementsModel");
      QElapsedTimer waited;
      waited.start();
      while (rows->RowCount() <= 60 && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
      }
      QApplication::processEvents();
      main.grab().save(out + "/measurement-run" + suffix);
      page->StopMeasurementClick();
      TWorker::WaitForWorkers(10000);
      // A4 landscape at 100 dots an inch, margins of 1 percent.
      QImage sheet(1169, 827, QImage::Format_RGB32);
      sheet.setDotsPerMeterX(3937);
      sheet.setDotsPerMeterY(3937);
      sheet.fill(Qt::white);
      page->findChild<TChartView*>("MeasurementGraph1")->Render(sheet, QRectF(sheet.rect()).adjusted(11.69, 8.27, -11.69, -8.27));
      sheet.save(out + "/measurement-print" + suffix);
    }
    // The archive page after a whole reading, then with both charts of a
    // stretch of the first object's records.
    {
      TArchivePage* page = main.Archive;
      main.Pages->setCurrentIndex(5);
      page->findChild<QPushButton*>("ReadArchive")->click();
      TWorker::WaitForWorkers(120000);
      QApplication::processEvents();
      main.grab().save(out + "/archive-read" + suffix);
      auto* table = page->findChild<TStringGridModel*>("ArchiveModel");
      auto* view = page->findChild<QTableView*>("ArchiveTable");
      view->selectionModel()->select(
          QItemSelection(table->index(59, 0), table->index(255, Archive::kColumns - 1)),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      view->scrollTo(table->index(59, 0), QAbstractItemView::PositionAtTop);
      {
        // A limit set on the charted object, made in the editor: its line
        // on the charts, its excursions in the history.
        view->selectionModel()->setCurrentIndex(table->index(59, 0), QItemSelectionModel::NoUpdate);
        page->findChild<QPushButton*>("ArchiveLimits")->click();
        if (TLimitEditor* editor = main.LimitEditor()) {
          editor->LimitName->setText(QStringLiteral("Камера"));
          editor->LimitUnit->setCurrentText(table->Cell(5, 60).section(QLatin1Char(' '), 1));
          editor->LimitHigh->setText(table->Cell(5, 60).section(QLatin1Char(' '), 0, 0));
          editor->LimitHysteresis->setText(QStringLiteral("0.1"));
          editor->LimitDelay->setText(QStringLiteral("5"));
          editor->LimitNoData->setText(QStringLiteral("30"));
          editor->SaveClick();
          editor->LimitAssigned->setCurrentText(QStringLiteral("Камера"));
          editor->AssignClick();
          for (int i = 0; i < 5; ++i) QApplication::processEvents();
          editor->grab().save(out + "/limits" + suffix);
          editor->close();
        }
      }
      page->findChild<QPushButton*>("MakeGraph")->click();
      TWorker::WaitForWorkers(10000);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      main.grab().save(out + "/archive-charts" + suffix);
      // The history window over what the reading stored: the charts, then
      // the statistics.
      page->HistoryKeeper().WaitIdle(60000);
      {
        // An alarm as the logger raises it on a fridge's channel, returned
        // and acknowledged, and one still on, for the tab of alarms.
        History::TLimitStore limits;
        if (limits.Open(History::FileLocation(History::DefaultFile()))) {
          const qint64 now = QDateTime::currentMSecsSinceEpoch();
          History::TAlarmRecord earlier, later;
          earlier.source = later.source = History::TLimitTarget::Channel(317, 1).Key();
          earlier.setName = later.setName = QStringLiteral("Холодильник");
          earlier.value = 8.7;
          later.value = 9.4;
          earlier.port = later.port = QStringLiteral("COM1");
          QString refusal;
          if (limits.Raise(&earlier, now - 7200000) &&
              limits.Apply(earlier.id, Limits::TAlarmEvent::Clear, now - 6600000, {}, {}, 0, &refusal))
            limits.Apply(earlier.id, Limits::TAlarmEvent::Acknowledge, now - 6000000, QStringLiteral("Иванова О. П."),
                         QStringLiteral("дверь была открыта при загрузке"), 0, &refusal);
          limits.Raise(&later, now - 600000);
        }
      }
      main.MMFileHistoryClick();
      THistoryWindow* history = main.HistoryWindow();
      history->resize(size);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      history->Refresh();
      // The first day of the history: the instrument's own minute records.
      history->PeriodTo->setDate(history->PeriodFrom->date());
      history->ApplyFilterClick();
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      history->grab().save(out + "/history" + suffix);
      history->HistoryTabs->setCurrentIndex(1);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      history->grab().save(out + "/history-statistics" + suffix);
      // The measurement runs of the journal (the run pictured above among them).
      history->HistoryTabs->setCurrentIndex(3);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      history->grab().save(out + "/history-runs" + suffix);
      // The audit trail: the history's own entries, its chain checked.
      history->HistoryTabs->setCurrentWidget(history->AuditView);
      history->AuditView->VerifyClick();
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      history->grab().save(out + "/history-audit" + suffix);
      history->HistoryTabs->setCurrentWidget(history->AlarmsView);
      history->AlarmsView->AlarmsFrom->setDate(history->PeriodFrom->date());
      history->AlarmsView->ApplyClick();
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      history->grab().save(out + "/history-alarms" + suffix);
      // The period report of the charted object on the history's first day,
      // from the history window; its PDF as the documents' sample.
      preferences.ReportLaboratory->setText(QStringLiteral("Лаборатория контроля холодовой цепи"));
      preferences.AuditOperator->setText(QStringLiteral("Иванова О. П."));
      history->HistoryTabs->setCurrentIndex(0);
      history->ObjectFilter->setCurrentText(table->Cell(2, 60));
      history->ApplyFilterClick();
      history->HistoryReportClick();
      if (TReportDialog* report = history->ReportDialog()) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        report->grab().save(out + "/report-dialog" + suffix);
        Report::TReportRequest request;
        Report::TReportData data;
        History::TLocation location = History::FileLocation(History::DefaultFile());
        QString error;
        if (!report->Request(&request, &error) || !Report::GatherReport(location, request, &data, &error) ||
            !Report::WriteReportPdf(data, out + "/report.pdf", &error))
          qWarning("report: %s", qPrintable(error));
        report->close();
      }
      history->close();
    }
    preferences.show();
    QApplication::processEvents();
    preferences.grab().save(out + "/preferences.png");
    preferences.hide();
    about.show();
    QApplication::processEvents();
    about.grab().save(out + "/about.png");
    about.hide();
    // The pictures changed fields; the shutdown must not ask to save them.
    Shell().ProjectModified = false;
    QApplication::quit();
  });
  poll.start();
  // The start-up runs when the window is shown; pictures are taken after it.
  return QApplication::exec();
}
