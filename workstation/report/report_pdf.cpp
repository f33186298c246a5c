// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_pdf.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <cmath>

#include "platform/atomic_file.h"
#include "report_chart.h"
#include "report_page.h"

namespace Report {

namespace {

// Fixed-point with the given decimals, two by default.
QString Number(double value, int decimals = 2) { return QString::number(value, 'f', decimals); }

// Milliseconds are read as UTC.
QString Moment(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
// An invalid time shows a dash.
QString Moment(const QDateTime& time) {
  return time.isValid() ? time.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QStringLiteral("—");
}

// "3 сут 4 ч", "2 ч 05 мин", "45 с".
QString Duration(qint64 ms) {
  // Rounds to the nearest second: 1499 ms gives 1 s, 1500 ms gives 2 s.
  const qint64 seconds = (ms + 500) / 1000;
  // Example: 93 784 000 ms = 93 784 s gives 1 day, 2 h, 3 min and 4 s, shown as "1 сут 2 ч".
  const qint64 days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60, rest = seconds % 60;
  // With days, minutes and seconds are dropped.
  if (days > 0) return hours > 0 ? QStringLiteral("%1 сут %2 ч").arg(days).arg(hours) : QStringLiteral("%1 сут").arg(days);
  // With hours, the seconds are dropped and the minutes padded to two digits: 2 h 5 min gives "2 ч
  // 05 мин".
  if (hours > 0) return QStringLiteral("%1 ч %2 мин").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
  if (minutes > 0) return rest > 0 ? QStringLiteral("%1 мин %2 с").arg(minutes).arg(rest) : QStringLiteral("%1 мин").arg(minutes);
  return QStringLiteral("%1 с").arg(rest);
}

QString WithUnit(double value, const QString& unit) { return Number(value) + (unit.isEmpty() ? QString() : QStringLiteral(" ") + unit); }

QString ClockText(const TReportData& data) {
  return data.instrumentClock ? QStringLiteral("время по часам прибора") : QStringLiteral("время по часам компьютера, UTC");
}

QString SetText(const TChannelReport& ch) {
  // A refusal comes first, since NotOfUnit also cleared hasSet and the refusal explains why.
  if (!ch.setRefused.isEmpty()) return ch.setRefused + QStringLiteral(" Выходы за границы не оцениваются.");
  if (!ch.hasSet) return QStringLiteral("Набор границ не назначен: выходы за границы не оцениваются.");
  const Limits::TLimitSet& s = ch.set;
  QStringList parts;
  if (s.low) parts << QStringLiteral("нижняя %1").arg(WithUnit(*s.low, ch.unit));
  if (s.high) parts << QStringLiteral("верхняя %1").arg(WithUnit(*s.high, ch.unit));
  if (!s.low && !s.high) parts << QStringLiteral("без границ");
  // Hysteresis, delay and the no-data limit appear only when positive; hysteresis is printed
  // without a unit.
  if (s.hysteresis > 0) parts << QStringLiteral("гистерезис %1").arg(Number(s.hysteresis));
  if (s.delayMs > 0) parts << QStringLiteral("задержка тревоги %1").arg(Duration(s.delayMs));
  if (s.noDataMs > 0) parts << QStringLiteral("разрыв — нет данных дольше %1").arg(Duration(s.noDataMs));
  return QStringLiteral("Набор границ «%1» (%2): %3.").arg(ch.setName, ch.setTarget, parts.join(QStringLiteral(", ")));
}

void Header(TPageWriter& w, const TReportData& data) {
  const TReportFonts& f = w.Fonts();
  w.Heading(QStringLiteral("Отчёт о температуре за период"), f.title);
  if (!data.laboratory.isEmpty()) w.Heading(data.laboratory, f.bold);
  w.Space(1);
  QStringList channels;
  // One entry per channel: its number, its sensors or a note that none was recorded, and its unit
  // when known.
  for (const TChannelReport& ch : data.channels)
    channels << QStringLiteral("%1 — %2%3")
                    .arg(ch.channel)
                    .arg(ch.sensors.isEmpty() ? QStringLiteral("датчик не записан") : ch.sensors.join(QStringLiteral(", ")),
                         ch.unit.isEmpty() ? QString() : QStringLiteral(", ") + ch.unit);
  const QString subject = data.subject == TSubject::Object       ? QStringLiteral("Объект")
                          : data.subject == TSubject::Instrument ? QStringLiteral("Записи прибора")
                                                                 : QStringLiteral("Измерение");
  const QString subjectValue = data.subject == TSubject::Object       ? data.object
                               : data.subject == TSubject::Instrument ? QStringLiteral("№ %1").arg(data.instrument)
                                                                      : QStringLiteral("№ %1").arg(data.run);
  w.Pairs({
      {subject, subjectValue},
      {QStringLiteral("Прибор"),
       data.instrument > 0 ? QStringLiteral("ВКС-4250 № %1").arg(data.instrument) : QStringLiteral("номер не известен")},
      {QStringLiteral("Каналы и датчики"), channels.isEmpty() ? QStringLiteral("—") : channels.join(QStringLiteral("; "))},
      {QStringLiteral("Период"), QStringLiteral("%1 — %2 (%3), %4")
                                     .arg(Moment(data.from), Moment(data.to), Duration(data.from.msecsTo(data.to)),
                                          ClockText(data))},
      {QStringLiteral("Отчёт составлен"),
       data.made.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss t"))},
      {QStringLiteral("Составил"), data.operatorName.isEmpty() ? QStringLiteral("—") : data.operatorName},
      {QStringLiteral("Программа"), data.program},
  });
  if (data.empty) {
    w.Space(2);
    w.Paragraph(QStringLiteral("За период нет значений."), f.bold);
  }
}

void Statistics(TPageWriter& w, const TReportData& data, const TChannelReport& ch) {
  const Limits::TPeriodStatistics& s = ch.statistics;
  QList<QPair<QString, QString>> pairs;
  QString count = QString::number(s.count);
  // Values of another unit are reported beside the count, since they were left out of every
  // figure.
  if (ch.otherUnit > 0) count += QStringLiteral(" (ещё %1 другой единицы — не учтены)").arg(ch.otherUnit);
  pairs << qMakePair(QStringLiteral("Значений"), count);
  // Minimum, maximum, mean and deviation appear only when there are values.
  if (s.count > 0) {
    pairs << qMakePair(QStringLiteral("Минимум"), QStringLiteral("%1, %2").arg(WithUnit(s.least, ch.unit), Moment(s.leastMs)))
          << qMakePair(QStringLiteral("Максимум"), QStringLiteral("%1, %2").arg(WithUnit(s.most, ch.unit), Moment(s.mostMs)))
          << qMakePair(QStringLiteral("Среднее"), WithUnit(s.mean, ch.unit))
          << qMakePair(QStringLiteral("Стандартное отклонение"), WithUnit(s.deviation, ch.unit));
  }
  const QString mktLabel = QStringLiteral("Средняя кинетическая температура");
  // ΔH is derived as ΔH/R times 8.3144 J/(mol·K) divided by 1000; for example 10000 K gives 83.144
  // kJ/mol. Without a result, the reason the statistics give is shown.
  if (s.mkt)
    pairs << qMakePair(mktLabel, QStringLiteral("%1 °C (ΔH/R = %2 K, ΔH = %3 кДж/моль)")
                                     .arg(Number(*s.mkt), QString::number(data.activationOverR, 'g', 10),
                                          Number(data.activationOverR * 8.3144 / 1000, 3)));
  else
    pairs << qMakePair(mktLabel, QStringLiteral("не приводится: ") + s.mktAbsent);
  QString inside;
  // Three cases: no set, a set but no result, or the share of observed time inside with the time
  // outside.
  if (!ch.hasSet)
    inside = QStringLiteral("не оценивается: нет набора границ");
  else if (!s.insidePercent)
    inside = QStringLiteral("не оценивается: нет значений");
  else
    inside = QStringLiteral("%1 % наблюдаемого времени (вне границ %2 из %3)")
                 .arg(Number(*s.insidePercent), Duration(s.outsideMs), Duration(s.observedMs));
  pairs << qMakePair(QStringLiteral("Время в границах"), inside);
  // The share of the period without data, 0 for a zero-length period; for example 1 h of 24 h
  // gives 4.17 %.
  const double share = s.periodMs > 0 ? 100.0 * double(s.noDataMs) / double(s.periodMs) : 0;
  pairs << qMakePair(QStringLiteral("Время без данных"),
                     QStringLiteral("%1 (%2 % периода)").arg(Duration(s.noDataMs), Number(share)));
  w.Pairs(pairs, 0.34);
}

void Excursions(TPageWriter& w, const TChannelReport& ch) {
  const TReportFonts& f = w.Fonts();
  if (ch.hasSet) {
    // The excursion table appears only with an applied set, while the gap table below appears
    // whenever there are gaps.
    w.Heading(QStringLiteral("Выходы за границы"), f.bold, w.Mm(10));
    if (ch.assessment.excursions.isEmpty()) {
      w.Paragraph(QStringLiteral("Выходов за границы не было."), f.text);
    } else {
      QList<QStringList> rows;
      for (const Limits::TExcursion& e : ch.assessment.excursions) {
        QString end = Moment(e.endMs);
        // Both notes may be appended to one end time.
        if (e.open) end += QStringLiteral(" (продолжался)");
        if (e.cutByGap) end += QStringLiteral(" (прерван разрывом)");
        rows << QStringList{e.side == Limits::TSide::High ? QStringLiteral("выше") : QStringLiteral("ниже"),
                            Moment(e.startMs), end, Duration(e.DurationMs()),
                            QStringLiteral("%1, %2").arg(WithUnit(e.extreme, ch.unit), Moment(e.extremeMs)),
                            Number(e.degreeMinutes, 1),
                            e.alarmMs >= 0 ? Moment(e.alarmMs) : QStringLiteral("—")};
      }
      w.Table({QStringLiteral("Сторона"), QStringLiteral("Начало"), QStringLiteral("Конец"),
               QStringLiteral("Длительность"), QStringLiteral("Экстремум"),
               QStringLiteral("Градусо-минуты, ") + ch.unit + QStringLiteral("·мин"), QStringLiteral("Тревога")},
              {0.08, 0.16, 0.16, 0.13, 0.19, 0.12, 0.16}, rows);
    }
  }
  if (!ch.assessment.gaps.isEmpty()) {
    w.Space(2);
    w.Heading(QStringLiteral("Разрывы (нет данных)"), f.bold, w.Mm(10));
    QList<QStringList> rows;
    for (const Limits::TGap& g : ch.assessment.gaps)
      rows << QStringList{Moment(g.fromMs), Moment(g.toMs) + (g.open ? QStringLiteral(" (конец периода)") : QString()),
                          Duration(g.toMs - g.fromMs)};
    w.Table({QStringLiteral("С"), QStringLiteral("По"), QStringLiteral("Длительность")}, {0.3, 0.4, 0.3}, rows);
  }
}

QString TransitionText(const Limits::TAlarmTransition& t) {
  QString what;
  switch (t.event) {
    case Limits::TAlarmEvent::Activate: what = QStringLiteral("сработала"); break;
    case Limits::TAlarmEvent::Clear: what = QStringLiteral("вернулась в норму"); break;
    case Limits::TAlarmEvent::Acknowledge: what = QStringLiteral("квитирована"); break;
    case Limits::TAlarmEvent::Shelve:
      // Shelving also shows until when.
      what = QStringLiteral("отложена до %1").arg(Moment(t.shelvedUntilMs));
      break;
    case Limits::TAlarmEvent::Unshelve: what = QStringLiteral("возвращена"); break;
  }
  // Time and action, then the user and the comment when present.
  QString text = QStringLiteral("%1 %2").arg(Moment(t.ms), what);
  if (!t.user.isEmpty()) text += QStringLiteral(" — ") + t.user;
  if (!t.comment.isEmpty()) text += QStringLiteral(": «%1»").arg(t.comment);
  return text;
}

void Alarms(TPageWriter& w, const TReportData& data) {
  const TReportFonts& f = w.Fonts();
  w.Heading(QStringLiteral("Тревоги"), f.title, w.Mm(12));
  if (data.alarms.isEmpty()) {
    w.Paragraph(QStringLiteral("Тревог за период не было."), f.text);
    return;
  }
  QList<QStringList> rows;
  for (const TAlarmLine& line : data.alarms) {
    const History::TAlarmRecord& a = line.alarm;
    History::TLimitTarget target;
    // Source keys are shown as readable targets; a key that cannot be parsed is shown as stored.
    const QString source = History::TLimitTarget::FromKey(a.source, &target) ? target.Text() : a.source;
    QStringList actions;
    for (const Limits::TAlarmTransition& t : line.transitions) actions << TransitionText(t);
    rows << QStringList{QString::number(a.id), Moment(a.raised), source,
                        History::AlarmKindText(a.kind) + QStringLiteral(" («%1»)").arg(a.setName),
                        a.kind == History::TAlarmKind::NoData ? QStringLiteral("—") : Number(a.value),
                        Limits::AlarmStateText(a.alarm.state), actions.join(QLatin1Char('\n'))};
  }
  w.Table({QStringLiteral("№"), QStringLiteral("Поднята (UTC)"), QStringLiteral("Источник"), QStringLiteral("Вид"),
           QStringLiteral("Значение"), QStringLiteral("Состояние"), QStringLiteral("Действия и комментарии")},
          {0.05, 0.13, 0.14, 0.14, 0.09, 0.12, 0.33}, rows);
}

void Integrity(TPageWriter& w, const TReportData& data) {
  const TReportFonts& f = w.Fonts();
  w.Heading(QStringLiteral("Происхождение и целостность данных"), f.title, w.Mm(12));
  if (!data.downloads.isEmpty()) {
    w.Heading(QStringLiteral("Загрузки архива, из которых взяты записи"), f.bold, w.Mm(10));
    QList<QStringList> rows;
    for (const History::TDownloadRow& d : data.downloads)
      rows << QStringList{QString::number(d.id), d.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                          d.port.isEmpty() ? QFileInfo(d.file).fileName() : d.port,
                          d.instrument > 0 ? QString::number(d.instrument) : QStringLiteral("—"),
                          History::SourceText(d.source),
                          QStringLiteral("%1 (новых %2)").arg(d.records).arg(d.counts.added)};
    w.Table({QStringLiteral("№"), QStringLiteral("Считано"), QStringLiteral("Порт или файл"), QStringLiteral("Прибор"),
             QStringLiteral("Как"), QStringLiteral("Записей")},
            {0.07, 0.2, 0.22, 0.1, 0.21, 0.2}, rows);
    w.Space(2);
  }
  if (!data.runs.isEmpty()) {
    w.Heading(QStringLiteral("Измерения, из которых взяты значения"), f.bold, w.Mm(10));
    QList<QStringList> rows;
    for (const History::TRun& r : data.runs)
      rows << QStringList{QString::number(r.id), Moment(r.started), Moment(r.ended), History::RunEndText(r.end), r.port,
                          r.instrument > 0 ? QString::number(r.instrument) : QStringLiteral("—"),
                          QString::number(r.rows)};
    w.Table({QStringLiteral("№"), QStringLiteral("Начало (UTC)"), QStringLiteral("Конец (UTC)"),
             QStringLiteral("Завершение"), QStringLiteral("Порт"), QStringLiteral("Прибор"), QStringLiteral("Строк")},
            {0.07, 0.2, 0.2, 0.16, 0.12, 0.12, 0.13}, rows);
    w.Space(2);
  }
  // The CRC section is shown only for archive records, the reports on the instrument's clock.
  if (data.instrumentClock) {
    if (data.badRecords == 0) {
      w.Paragraph(QStringLiteral("Все записи периода прошли проверку CRC."), f.text);
    } else {
      w.Paragraph(QStringLiteral("Записей с несовпавшей CRC: %1 — %2.")
                      .arg(data.badRecords)
                      .arg(data.badRecordsLeftOut ? QStringLiteral("исключены из расчёта и графика значений")
                                                  : QStringLiteral("учтены в расчёте")),
                  f.bold);
      QList<QStringList> rows;
      for (const TBadRecord& b : data.badListed)
        rows << QStringList{Moment(b.time), QString::number(b.position), QString::number(b.download)};
      // A last row counts the records not listed: 73 bad records with 50 listed adds "… и ещё 23".
      if (data.badRecords > data.badListed.size())
        rows << QStringList{QStringLiteral("… и ещё %1").arg(data.badRecords - data.badListed.size()), QString(), QString()};
      w.Table({QStringLiteral("Время записи"), QStringLiteral("№ в архиве"), QStringLiteral("Загрузка")},
              {0.4, 0.3, 0.3}, rows);
    }
    w.Space(2);
  }
  // An empty head hash means no trail.
  if (data.auditHead.isEmpty()) {
    w.Paragraph(QStringLiteral("Журнал изменений пуст."), f.text);
  } else {
    w.Paragraph(QStringLiteral("Журнал изменений на момент отчёта: записей %1, последний хеш:").arg(data.auditEntries),
                f.text);
    w.Paragraph(data.auditHead, f.mono);
    // The hash is repeated in a command the reader can run against the journal.
    w.Paragraph(QStringLiteral("Что в журнале ничего не изменилось до этой записи, покажет команда\n"
                               "vks4250 audit verify --head %1")
                    .arg(data.auditHead),
                f.small);
  }
}

void Signatures(TPageWriter& w, const TReportData& data) {
  const double line = w.Mm(11);
  w.Space(6);
  // Two signature lines of 11 mm plus 4 mm, kept together on one page.
  w.Block(2 * line + w.Mm(4), [&](double top) {
    QPainter* p = w.Painter();
    const TReportFonts& f = w.Fonts();
    const double width = w.Width();
    const QList<QPair<QString, QString>> rows{{QStringLiteral("Составил"), data.operatorName},
                                              {QStringLiteral("Проверил"), QString()}};
    for (int i = 0; i < rows.size(); ++i) {
      // Each row's line sits 7 mm below the top of its slot, with its label just above it.
      const double y = top + i * line + w.Mm(7);
      p->setPen(Qt::black);
      p->setFont(f.bold);
      p->drawText(QRectF(0, y - w.Mm(5), w.Mm(24), w.Mm(5)), Qt::AlignLeft | Qt::AlignBottom, rows[i].first + ':');
      // Three underlines: the name from 26 mm to 4 mm before the date column at 55 % of the width,
      // the date to 4 mm before the signature column at 75 %, and the signature to the right edge.
      const double name = w.Mm(26), date = width * 0.55, sign = width * 0.75;
      p->setPen(QPen(Qt::black, w.Mm(0.2)));
      for (const auto& [from, to] : {qMakePair(name, date - w.Mm(4)), qMakePair(date, sign - w.Mm(4)),
                                     qMakePair(sign, width)})
        p->drawLine(QPointF(from, y), QPointF(to, y));
      p->setFont(f.text);
      // The first row prints the operator's name on its line; the second is left blank for a
      // hand-written name.
      p->drawText(QRectF(name, y - w.Mm(5), date - name, w.Mm(5)), Qt::AlignLeft | Qt::AlignBottom, rows[i].second);
      p->setFont(f.small);
      p->drawText(QRectF(name, y + w.Mm(0.5), date - name, w.Mm(3.5)), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("фамилия, инициалы"));
      p->drawText(QRectF(date, y + w.Mm(0.5), sign - date, w.Mm(3.5)), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("дата"));
      p->drawText(QRectF(sign, y + w.Mm(0.5), width - sign, w.Mm(3.5)), Qt::AlignLeft | Qt::AlignTop,
                  QStringLiteral("подпись"));
    }
  });
}

// Both the measuring and the painting run go through this function, so they make the same layout
// calls in the same order.
void Lay(TPageWriter& w, const TReportData& data) {
  const TReportFonts& f = w.Fonts();
  Header(w, data);
  for (const TChannelReport& ch : data.channels) {
    w.Space(4);
    w.Heading(QStringLiteral("Канал %1").arg(ch.channel) +
                  (ch.sensors.isEmpty() ? QString() : QStringLiteral(": ") + ch.sensors.join(QStringLiteral(", "))) +
                  (ch.unit.isEmpty() ? QString() : QStringLiteral(", ") + ch.unit),
              f.title, w.Mm(40));
    w.Paragraph(SetText(ch), f.text);
    w.Space(1.5);
    Statistics(w, data, ch);
    if (ch.statistics.count > 0) {
      w.Space(2);
      // The chart is drawn only when the channel has values, as a 58 mm block kept whole, with
      // Mm(1) as the millimetre scale.
      w.Block(w.Mm(58), [&](double top) { DrawChart(w.Painter(), QRectF(0, top, w.Width(), w.Mm(58)), data, ch, f, w.Mm(1)); });
    }
    w.Space(2);
    Excursions(w, ch);
  }
  w.Space(4);
  Alarms(w, data);
  w.Space(4);
  Integrity(w, data);
  Signatures(w, data);
}

QString FooterText(const TReportData& data) {
  QStringList parts;
  if (!data.laboratory.isEmpty()) parts << data.laboratory;
  // The footer holds the laboratory when given, the subject and the period, joined by dots.
  parts << SubjectText(data) << QStringLiteral("%1 — %2").arg(Moment(data.from), Moment(data.to));
  return parts.join(QStringLiteral(" · "));
}

}  // namespace

QPageLayout ReportPageLayout() {
  // A4 portrait with margins of 25 mm left, 15 mm top, 10 mm right and 12 mm bottom.
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(25, 15, 10, 12),
                     QPageLayout::Millimeter);
}

bool DrawReport(const TReportData& data, QPagedPaintDevice* device, QString* error) {
  const TReportFonts fonts = ReportFonts();
  const QString footer = FooterText(data);
  // Laid out once to count the pages, then drawn.
  TPageWriter measure(device, nullptr, fonts, 0, footer);
  Lay(measure, data);
  QPainter painter;
  if (!painter.begin(device)) return *error = QStringLiteral("Не удаётся начать рисование отчёта"), false;
  TPageWriter writer(device, &painter, fonts, measure.Pages(), footer);
  Lay(writer, data);
  writer.Finish();
  // Fails when ending the painter fails or when any page could not be started.
  if (!painter.end() || writer.Failed()) return *error = QStringLiteral("Не удаётся нарисовать отчёт"), false;
  return true;
}

bool WriteReportPdf(const TReportData& data, const QString& path, QString* error) {
  const QFileInfo file(path);
  const QFileInfo folder(file.absolutePath());
  // Checks the path before anything is drawn: not empty, not a folder, in an existing folder that
  // can be written to.
  if (path.isEmpty()) return *error = QStringLiteral("Не указан файл отчёта"), false;
  if (file.isDir()) return *error = QStringLiteral("«%1» — папка, а не файл").arg(path), false;
  if (!folder.isDir()) return *error = QStringLiteral("Папки «%1» нет").arg(folder.filePath()), false;
  if (!folder.isWritable())
    return *error = QStringLiteral("В папку «%1» нельзя записывать").arg(folder.filePath()), false;
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // PDF/A-1b output, which is why the chart uses opaque colours only.
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setPageLayout(ReportPageLayout());
    // At 600 dpi, one millimetre is about 23.6 device units for every Mm conversion.
    writer.setResolution(600);
    writer.setTitle(QStringLiteral("Отчёт за период: %1").arg(SubjectText(data)));
    writer.setCreator(data.program);
    // DrawReport has already set the error.
    if (!DrawReport(data, &writer, error)) return false;
  }
  QString reason;
  // The whole PDF is built in memory first and only then handed to WriteFileAtomically.
  if (!WriteFileAtomically(path, bytes, &reason))
    return *error = QStringLiteral("Не удаётся записать отчёт «%1»: %2").arg(path, reason), false;
  return true;
}

}  // namespace Report
