// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive_csv.h"

#include "instrument/sensor_names.h"

namespace {

// Off and Error get their own words; Value leaves the switch and is written as "ok".
QString StateText(const Archive::TChannelEntry& channel) {
  switch (Archive::ReadingOf(channel)) {
    case Archive::TReading::Off: return QStringLiteral("off");
    case Archive::TReading::Error: return QStringLiteral("error");
    case Archive::TReading::Value: break;
  }
  return QStringLiteral("ok");
}

// Quotes a field only when it holds a comma, a double quote, CR or LF, and doubles the quotes
// inside: a"b becomes "a""b". Plain text comes back as it is.
QString CsvField(const QString& field) {
  static const QString special = QStringLiteral(",\"\r\n");
  bool quoted = false;
  for (const QChar c : field) quoted = quoted || special.contains(c);
  if (!quoted) return field;
  QString text = field;
  text.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QByteArray CsvLine(const QStringList& fields) {
  QStringList cells;
  cells.reserve(fields.size());
  for (const QString& f : fields) cells << CsvField(f);
  // The cells are joined by commas and converted to UTF-8. Each line ends with a bare LF, never
  // CRLF.
  return cells.join(QLatin1Char(',')).toUtf8() + '\n';
}

QString LocalTimeText(const QDateTime& moment) {
  const QDateTime local = moment.toLocalTime();
  // Re-expressing the local time at a fixed offset equal to its own makes the ISO text end with
  // that offset, e.g. "-04:00". This tells apart the two passes of a repeated autumn hour.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QStringList ArchiveCsvHeader() {
  QStringList header = {QStringLiteral("record"), QStringLiteral("page"), QStringLiteral("place"),
                        QStringLiteral("object"), QStringLiteral("timestamp")};
  // Channels 1 and 2 each add the same six columns, so the header has 5 + 2 × 6 = 17 columns.
  for (int ch = 1; ch <= 2; ++ch) {
    const QString prefix = QStringLiteral("ch%1_").arg(ch);
    for (const char* field : {"state", "value", "unit", "sensor_code", "sensor", "sensor_number"})
      header << prefix + QLatin1String(field);
  }
  return header;
}

QStringList ArchiveCsvRow(int n, const Archive::TRecord& record) {
  const QDateTime stamp = Archive::Timestamp(record);
  QStringList row = {QString::number(n), QString::number(Archive::PageOf(n)), QString::number(Archive::PlaceInPage(n)),
                     Archive::ObjectName(record),
                     stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) : QString()};
  // Each channel adds six cells in the header's order, so the row's length follows the number of
  // channels the record holds.
  for (const Archive::TChannelEntry& channel : record.channels) {
    row << StateText(channel) << Archive::ValueText(channel) << UnitNames::Name(channel.Unit())
        << QString::number(channel.sensorCode) << SensorNames::Name(channel.sensorCode)
        << QString::number(channel.sensorNumber);
  }
  return row;
}
