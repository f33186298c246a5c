// SPDX-License-Identifier: GPL-3.0-or-later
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

// Date and Time are read and written in this section, both for the settings file and for a
// project.
const QString kSection = QStringLiteral("Configuration");

}  // namespace

TDateTimeGroup::TDateTimeGroup(TStation& station, QWidget* parent)
    : QGroupBox(QStringLiteral("Дата и время"), parent), station_(station) {
  setObjectName("DateTimeGroup");
  // The Russian locale gives the picker its genitive month names.
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // The pickers tell screen readers the date and time they show.
  InstallAccessibility();

  // The picker starts at today until a file or a reading sets it.
  datePicker_ = new QDateEdit(QDate::currentDate(), this);
  datePicker_->setObjectName("DatePicker");
  datePicker_->setLocale(russian);
  // The long date: "9 мая 2024 г.".
  datePicker_->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
  datePicker_->setDateRange(ClockFirstDate(), ClockLastDate());
  datePicker_->setCalendarPopup(true);
  datePicker_->setAccessibleName(QStringLiteral("Дата"));
  auto* dateLabel = new QLabel(QStringLiteral("Дата:"), this);
  dateLabel->setObjectName("DatePickerLabel");
  dateLabel->setBuddy(datePicker_);

  timePicker_ = new QTimeEdit(QTime::currentTime(), this);
  timePicker_->setObjectName("TimePicker");
  timePicker_->setLocale(russian);
  timePicker_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  timePicker_->setAccessibleName(QStringLiteral("Время"));
  auto* timeLabel = new QLabel(QStringLiteral("Время:"), this);
  timeLabel->setObjectName("TimePickerLabel");
  timeLabel->setBuddy(timePicker_);

  readDT_ = new QPushButton(QStringLiteral("Считать   "), this);
  readDT_->setObjectName("ReadDT");
  readDT_->setToolTip(QStringLiteral("Считать дату и время из прибора"));
  // Captions the page's other groups share; the names say what each acts on.
  readDT_->setAccessibleName(QStringLiteral("Считать дату и время"));
  writeDT_ = new QPushButton(QStringLiteral("   Записать"), this);
  writeDT_->setObjectName("WriteDT");
  writeDT_->setToolTip(QStringLiteral("Записать в прибор дату и время, указанные выше"));
  writeDT_->setAccessibleName(QStringLiteral("Записать дату и время"));
  writeSystemDT_ = new QPushButton(QStringLiteral("   Записать дату и время системы"), this);
  writeSystemDT_->setObjectName("WriteSystemDT");
  writeSystemDT_->setToolTip(
      QStringLiteral("Записать в прибор текущие дату и время, установленные в Вашей системе"));

  // The buttons beside the pickers, the long one below: the group stays
  // low enough for the page's left column at 800 x 600.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 4, 8, 6);
  grid->setVerticalSpacing(4);
  grid->addWidget(dateLabel, 0, 0);
  grid->addWidget(datePicker_, 0, 1);
  grid->addWidget(readDT_, 0, 2);
  grid->addWidget(timeLabel, 1, 0);
  grid->addWidget(timePicker_, 1, 1);
  grid->addWidget(writeDT_, 1, 2);
  grid->addWidget(writeSystemDT_, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  // dateChanged and timeChanged fire for any new value, including one set from code. So loading
  // settings or a reading also marks the project changed when the shown value differs.
  const auto changed = [this] { station_.ProjectChange(); };
  connect(datePicker_, &QDateEdit::dateChanged, this, changed);
  connect(timePicker_, &QTimeEdit::timeChanged, this, changed);

  connect(readDT_, &QPushButton::clicked, this, [this] { ReadDTClick(); });
  connect(writeDT_, &QPushButton::clicked, this, [this] { WriteDTClick(); });
  connect(writeSystemDT_, &QPushButton::clicked, this, [this] { WriteSystemDTClick(); });
}

// For example, 9 May 2024 gives "09.05.2024".
QString TDateTimeGroup::DateText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// The hour has no leading zero, so 9:05:03 gives "9:05:03" and 14:07:30 gives "14:07:30".
QString TDateTimeGroup::TimeText(const QTime& time) { return time.toString(QStringLiteral("H:mm:ss")); }

QDate TDateTimeGroup::ParseDateText(const QString& text) {
  const QString t = text.trimmed();
  // The program's own form first, then the short dates other computers
  // write: two-digit years (20xx), the American month first, ISO.
  for (const char* format : {"d.M.yyyy", "d.M.yy", "M/d/yyyy", "yyyy-M-d"}) {
    QDate date = QDate::fromString(t, QString::fromLatin1(format));
    // Qt reads a two-digit year as 19xx. Only the format ending in a bare "yy" is moved on by 100
    // years: "09.05.24" is parsed as 1924-05-09 and becomes 2024-05-09. A four-digit 1999 is left
    // alone.
    if (date.isValid() && date.year() < 2000 && QString::fromLatin1(format).endsWith("yy") &&
        !QString::fromLatin1(format).endsWith("yyyy"))
      date = date.addYears(100);
    if (date.isValid()) return date;
  }
  // Last the ISO form is tried. If nothing matches, the date is invalid, and ReadSettings replaces
  // it with today.
  return QDate::fromString(t, Qt::ISODate);
}

QTime TDateTimeGroup::ParseTimeText(const QString& text) {
  const QString t = text.trimmed();
  // "h:m:s AP" turns "2:07:30 PM" into 14:07:30. "H:m" takes times without seconds and sets the
  // seconds to 0.
  for (const char* format : {"H:m:s", "h:m:s AP", "h:m:s ap", "H:m"}) {
    const QTime time = QTime::fromString(t, QString::fromLatin1(format));
    if (time.isValid()) return time;
  }
  return QTime::fromString(t, Qt::ISODate);
}

void TDateTimeGroup::ReadSettings(const TIniFile& ini) {
  // A missing key reads as an empty string. That parses as invalid and so gives today.
  const QDate date = ParseDateText(ini.ReadString(kSection, "Date", QString()));
  // A date outside the picker's range shows at its nearer end.
  datePicker_->setDate(date.isValid() ? date : QDate::currentDate());
  const QTime time = ParseTimeText(ini.ReadString(kSection, "Time", QString()));
  timePicker_->setTime(time.isValid() ? time : QTime::currentTime());
}

void TDateTimeGroup::WriteSettings(TIniFile& ini) const {
  ini.WriteString(kSection, "Date", DateText(datePicker_->date()));
  ini.WriteString(kSection, "Time", TimeText(timePicker_->time()));
}

// The && chain stops at the first failed write, so Time is not written when Date fails.
bool TDateTimeGroup::WriteProjectKeys(TIniFile& ini) const {
  return ini.WriteString(kSection, "Date", DateText(datePicker_->date())) &&
         ini.WriteString(kSection, "Time", TimeText(timePicker_->time()));
}

QDate TDateTimeGroup::Date() const { return datePicker_->date(); }

QTime TDateTimeGroup::Time() const { return timePicker_->time(); }

void TDateTimeGroup::SetDate(const QDate& date) { datePicker_->setDate(date); }

void TDateTimeGroup::SetTime(const QTime& time) { timePicker_->setTime(time); }

// Read comes first, then write, then the system write, in the order used for locking.
TExchangeControlList TDateTimeGroup::ExchangeControls() const {
  return {{readDT_, {}}, {writeDT_, {}}, {writeSystemDT_, {}}};
}
