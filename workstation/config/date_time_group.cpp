#include "date_time_group.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

#include "instrument/clock_block.h"
#include "platform/accessibility.h"
#include "platform/ini_file.h"
#include "exchange/station.h"

namespace {

const QString kSection = QStringLiteral("Configuration");

}  // namespace

TDateTimeGroup::TDateTimeGroup(TStation& station, QWidget* parent)
    : QGroupBox(QStringLiteral("Дата и время"), parent), station_(station) {
  setObjectName("DateTimeGroup");
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // The pickers tell screen readers the date and time they show.
  InstallAccessibility();

  DatePicker = new QDateEdit(QDate::currentDate(), this);
  DatePicker->setObjectName("DatePicker");
  DatePicker->setLocale(russian);
  // The long date: "9 мая 2024 г.".
  DatePicker->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
  DatePicker->setDateRange(ClockFirstDate(), ClockLastDate());
  DatePicker->setCalendarPopup(true);
  DatePicker->setAccessibleName(QStringLiteral("Дата"));
  auto* dateLabel = new QLabel(QStringLiteral("Дата:"), this);
  dateLabel->setObjectName("DatePickerLabel");
  dateLabel->setBuddy(DatePicker);

  TimePicker = new QTimeEdit(QTime::currentTime(), this);
  TimePicker->setObjectName("TimePicker");
  TimePicker->setLocale(russian);
  TimePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  TimePicker->setAccessibleName(QStringLiteral("Время"));
  auto* timeLabel = new QLabel(QStringLiteral("Время:"), this);
  timeLabel->setObjectName("TimePickerLabel");
  timeLabel->setBuddy(TimePicker);

  ReadDT = new QPushButton(QStringLiteral("Считать   "), this);
  ReadDT->setObjectName("ReadDT");
  ReadDT->setToolTip(QStringLiteral("Считать дату и время из прибора"));
  // Captions the page's other groups share; the names say what each acts on.
  ReadDT->setAccessibleName(QStringLiteral("Считать дату и время"));
  WriteDT = new QPushButton(QStringLiteral("   Записать"), this);
  WriteDT->setObjectName("WriteDT");
  WriteDT->setToolTip(QStringLiteral("Записать в прибор дату и время, указанные выше"));
  WriteDT->setAccessibleName(QStringLiteral("Записать дату и время"));
  WriteSystemDT = new QPushButton(QStringLiteral("   Записать дату и время системы"), this);
  WriteSystemDT->setObjectName("WriteSystemDT");
  WriteSystemDT->setToolTip(
      QStringLiteral("Записать в прибор текущие дату и время, установленные в Вашей системе"));

  // The buttons beside the pickers, the long one below: the group stays
  // low enough for the page's left column at 800 x 600.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 4, 8, 6);
  grid->setVerticalSpacing(4);
  grid->addWidget(dateLabel, 0, 0);
  grid->addWidget(DatePicker, 0, 1);
  grid->addWidget(ReadDT, 0, 2);
  grid->addWidget(timeLabel, 1, 0);
  grid->addWidget(TimePicker, 1, 1);
  grid->addWidget(WriteDT, 1, 2);
  grid->addWidget(WriteSystemDT, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  const auto changed = [this] { station_.ProjectChange(); };
  connect(DatePicker, &QDateEdit::dateChanged, this, changed);
  connect(TimePicker, &QTimeEdit::timeChanged, this, changed);

  for (QWidget* button : {static_cast<QWidget*>(ReadDT), static_cast<QWidget*>(WriteDT),
                          static_cast<QWidget*>(WriteSystemDT)})
    station_.AddExchangeControl(button);

  connect(ReadDT, &QPushButton::clicked, this, [this] { ReadDTClick(); });
  connect(WriteDT, &QPushButton::clicked, this, [this] { WriteDTClick(); });
  connect(WriteSystemDT, &QPushButton::clicked, this, [this] { WriteSystemDTClick(); });
}

QString TDateTimeGroup::DateText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString TDateTimeGroup::TimeText(const QTime& time) { return time.toString(QStringLiteral("H:mm:ss")); }

QDate TDateTimeGroup::ParseDateText(const QString& text) {
  const QString t = text.trimmed();
  // The program's own form first, then the short dates other computers
  // write: two-digit years (20xx), the American month first, ISO.
  for (const char* format : {"d.M.yyyy", "d.M.yy", "M/d/yyyy", "yyyy-M-d"}) {
    QDate date = QDate::fromString(t, QString::fromLatin1(format));
    if (date.isValid() && date.year() < 2000 && QString::fromLatin1(format).endsWith("yy") &&
        !QString::fromLatin1(format).endsWith("yyyy"))
      date = date.addYears(100);
    if (date.isValid()) return date;
  }
  return QDate::fromString(t, Qt::ISODate);
}

QTime TDateTimeGroup::ParseTimeText(const QString& text) {
  const QString t = text.trimmed();
  for (const char* format : {"H:m:s", "h:m:s AP", "h:m:s ap", "H:m"}) {
    const QTime time = QTime::fromString(t, QString::fromLatin1(format));
    if (time.isValid()) return time;
  }
  return QTime::fromString(t, Qt::ISODate);
}

void TDateTimeGroup::ReadSettings(const TIniFile& ini) {
  const QDate date = ParseDateText(ini.ReadString(kSection, "Date", QString()));
  // A date outside the picker's range shows at its nearer end.
  DatePicker->setDate(date.isValid() ? date : QDate::currentDate());
  const QTime time = ParseTimeText(ini.ReadString(kSection, "Time", QString()));
  TimePicker->setTime(time.isValid() ? time : QTime::currentTime());
}

void TDateTimeGroup::WriteSettings(TIniFile& ini) const {
  ini.WriteString(kSection, "Date", DateText(DatePicker->date()));
  ini.WriteString(kSection, "Time", TimeText(TimePicker->time()));
}
