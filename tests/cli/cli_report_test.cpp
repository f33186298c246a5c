// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 report against a local history, read back with the tools people
// use on PDF files: the text (pdftotext) holds the header, the figures,
// the excursion, the alarm with its comment, the record with a bad CRC and
// the audit trail's head; the file claims PDF/A-1b (pdfinfo -meta), embeds
// its fonts (pdffonts), is whole (qpdf --check) and renders (pdftoppm).
// Errors leave no file; a period without values makes a report saying so.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "history/audit_trail.h"
#include "history/history_store.h"
#include "history/limit_store.h"
#include "history/measurement_journal.h"
#include "history/record_bytes.h"
#include "instrument/archive_record.h"
#include "platform/cp1251.h"
#include "read_only_mount.h"
#include "tool_fixture.h"

namespace {

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's standard output (its exit code in `code`).
std::string Capture(const std::string& command, int* code = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

class ReportTool : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "qpdf", "pdftoppm"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (poppler-utils, qpdf)";
    NeedQtApplication();
    const ToolRun create = Tool({"history", "create"});
    ASSERT_EQ(create.code, 0) << create.err;
  }
  History::TLocation Location() const { return History::FileLocation(QString::fromStdString(HistoryFile())); }

  // A record of `object` on 11.03.2024 at 08:00 + `minute`: channel 1 in °C,
  // channel 2 in mV; its CRC broken when asked.
  static QByteArray Record(int minute, float value, const QString& object, bool badCrc = false) {
    Archive::TRecord r;
    r.channels[0] = {3, 5, 0x02, value};
    r.channels[1] = {4, 0, 0x00, 12.5f + float(minute) / 100};
    r.day = 11, r.month = 3, r.year = 24, r.hour = 8 + minute / 60, r.minute = minute % 60;
    r.objectName = ToCp1251(object);
    r.crc = uint16_t(History::RecordCrc(Archive::Encode(r)) ^ (badCrc ? 0x5A5A : 0));
    return Archive::Encode(r);
  }

  // 24 records of ХОЛОД-1 every 5 minutes from 08:00: 5 °C but 9 at 08:30
  // and 9.5 at 08:35, and a record of 50 °C at 09:00 whose CRC is wrong;
  // limits 2 … 8 °C; an alarm acknowledged with a comment.
  void SeedFridge() {
    {
      History::THistoryStore store;
      ASSERT_TRUE(store.Open(Location())) << store.ErrorText().toStdString();
      QList<QByteArray> records;
      for (int i = 0; i < 24; ++i)
        records << Record(5 * i, i == 6 ? 9.0f : i == 7 ? 9.5f : i == 12 ? 50.0f : 5.0f, QStringLiteral("ХОЛОД-1"), i == 12);
      History::TDownload download;
      download.taken = QDateTime::currentDateTimeUtc();
      download.port = QStringLiteral("COM5");
      download.instrument = 317;
      download.source = History::TSource::Tool;
      History::TStoreCounts counts;
      ASSERT_TRUE(store.StoreDownload(download, records, &counts)) << store.ErrorText().toStdString();
      ASSERT_EQ(counts.badCrc, 1);
    }
    ASSERT_EQ(Tool({"limits", "set", "Холодильник", "--unit", "°C", "--low", "2", "--high", "8"}).code, 0);
    ASSERT_EQ(Tool({"limits", "assign", "Холодильник", "--object", "ХОЛОД-1"}).code, 0);
    History::TLimitStore limits;
    ASSERT_TRUE(limits.Open(Location())) << limits.ErrorText().toStdString();
    History::TAlarmRecord alarm;
    alarm.source = History::TLimitTarget::Object(QStringLiteral("ХОЛОД-1")).Key();
    alarm.setName = QStringLiteral("Холодильник");
    alarm.value = 9;
    const qint64 raised = QDateTime(QDate(2024, 3, 11), QTime(8, 30), Qt::UTC).toMSecsSinceEpoch();
    ASSERT_TRUE(limits.Raise(&alarm, raised)) << limits.ErrorText().toStdString();
    QString refusal;
    ASSERT_TRUE(limits.Apply(alarm.id, Limits::TAlarmEvent::Acknowledge, raised + 300000, QStringLiteral("Иванова"),
                             QStringLiteral("дверь была открыта"), 0, &refusal))
        << refusal.toStdString();
  }

  std::string Pdf(const std::string& name) const { return dataDir + "/" + name; }
  static std::string Text(const std::string& pdf) { return Capture("pdftotext -enc UTF-8 '" + pdf + "' - 2>&1"); }
  static bool Exists(const std::string& path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0;
  }
};

TEST_F(ReportTool, AnObjectsPeriodWithItsFiguresExcursionsAlarmsAndOrigin) {
  SeedFridge();
  const std::string pdf = Pdf("холод-1.pdf");
  const ToolRun run = Tool({"report", "--object", "ХОЛОД-1", "--from", "2024-03-11T08:00:00", "--to",
                            "2024-03-11T09:59:59", "--laboratory", "Лаборатория контроля качества", "--operator",
                            "Петров П. П.", "--pdf", pdf});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  History::TAuditTrail trail;
  ASSERT_TRUE(trail.Open(Location(), History::TAccess::Read));
  qint64 seq = 0;
  QString head;
  ASSERT_TRUE(trail.Head(&seq, &head));
  ASSERT_FALSE(head.isEmpty());

  const std::string text = Text(pdf);
  // 23 values (the one with a bad CRC left out): 21 of 5, 9 and 9.5 °C;
  // mean 123.5 / 23 = 5.3696; each holds 5 min but 08:55's, which holds
  // 10 min over the record left out: MKT 5.4507 °C (docs/reports.md).
  // 9 and 9.5 °C beyond 8 for 10 of 120 min: 91.67 % inside; degree-minutes
  // 1 x 5 + 1.5 x 5 = 12.5.
  for (const std::string& expected : std::vector<std::string>{
           "Отчёт о температуре за период", "Лаборатория контроля качества", "ХОЛОД-1", "ВКС-4250 № 317",
           "11.03.2024 08:00:00 — 11.03.2024 10:00:00", "Петров П. П.", "vks4250 1.0.0",
           "Набор границ «Холодильник» (объект «ХОЛОД-1»)", "Значений", "23", "9.50 °C, 11.03.2024 08:35:00",
           "5.00 °C, 11.03.2024 08:00:00", "5.37 °C", "5.45 °C (ΔH/R = 10000 K", "91.67 % наблюдаемого времени",
           "выше", "08:30:00", "08:40:00", "10 мин", "12.5", "дверь была открыта", "Иванова",
           "канал измеряет не в °C", "Записей с несовпавшей CRC: 1", "исключены из расчёта", head.toStdString(),
           "vks4250 audit verify --head", "Составил", "Проверил", "Стр. 1 из"})
    EXPECT_NE(text.find(expected), std::string::npos) << "missing «" << expected << "» in:\n" << text;
  EXPECT_EQ(text.find("50.00"), std::string::npos) << "the record with a bad CRC counted";

  // PDF/A-1b in the XMP metadata, every font embedded, the file whole.
  const std::string meta = Capture("pdfinfo -meta '" + pdf + "'");
  EXPECT_NE(meta.find("pdfaid:part"), std::string::npos) << meta;
  EXPECT_TRUE(meta.find("<pdfaid:part>1</pdfaid:part>") != std::string::npos ||
              meta.find("pdfaid:part=\"1\"") != std::string::npos)
      << meta;
  EXPECT_TRUE(meta.find("<pdfaid:conformance>B</pdfaid:conformance>") != std::string::npos ||
              meta.find("pdfaid:conformance=\"B\"") != std::string::npos)
      << meta;
  EXPECT_NE(Capture("pdfinfo '" + pdf + "'").find("A4"), std::string::npos);
  const std::vector<std::string> fonts = Lines(Capture("pdffonts '" + pdf + "'"));
  ASSERT_GT(fonts.size(), 2u);
  for (std::size_t i = 2; i < fonts.size(); ++i) {
    EXPECT_NE(fonts[i].find("DejaVu"), std::string::npos) << fonts[i];
    // name type encoding emb sub uni object generation: embedded, with a
    // map to Unicode (the text can be searched and copied).
    std::istringstream row(fonts[i]);
    std::vector<std::string> words;
    for (std::string word; row >> word;) words.push_back(word);
    ASSERT_GE(words.size(), 5u) << fonts[i];
    EXPECT_EQ(words[words.size() - 5], "yes") << "not embedded: " << fonts[i];
    EXPECT_EQ(words[words.size() - 3], "yes") << "no Unicode map: " << fonts[i];
  }
  int code = -1;
  const std::string check = Capture("qpdf --check '" + pdf + "' 2>&1", &code);
  EXPECT_EQ(code, 0) << check;

  // The first page renders with something drawn on it: count the dark pixels
  // of a grey image (PGM: "P5 width height 255" and a byte a pixel).
  const std::string image = dataDir + "/page";
  ASSERT_EQ(std::system(("pdftoppm -r 30 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + image + "'").c_str()), 0);
  const std::string pgm = ReadFile(image + ".pgm");
  ASSERT_GT(pgm.size(), 1000u);
  const std::size_t dark = std::count_if(pgm.begin() + 20, pgm.end(), [](char c) { return (unsigned char)c < 128; });
  EXPECT_GT(dark, pgm.size() / 100) << "the page is blank";
}

TEST_F(ReportTool, ARunJudgedByItsInstrumentsChannel) {
  History::TMeasurementJournal journal;
  ASSERT_TRUE(journal.Open(Location())) << journal.ErrorText().toStdString();
  History::TRun run;
  run.started = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
  run.port = QStringLiteral("COM5");
  run.instrument = 4711;
  run.channels[0] = {true, 5, QStringLiteral("Pt100"), 2, QStringLiteral("°C")};
  ASSERT_TRUE(journal.Begin(&run)) << journal.ErrorText().toStdString();
  // Ten rows a minute apart: 20 °C, 30 °C at 10:04 and 10:05, no value at 10:07.
  for (int i = 0; i < 10; ++i) {
    History::TRunRow row;
    row.taken = run.started.addSecs(60 * i);
    if (i != 7) row.values[0] = i == 4 || i == 5 ? 30.0 : 20.0;
    ASSERT_TRUE(journal.Append(row));
  }
  ASSERT_TRUE(journal.End(History::TRunEnd::Stopped));
  journal.Close();
  ASSERT_EQ(Tool({"limits", "set", "Термостат", "--unit", "°C", "--high", "25"}).code, 0);
  ASSERT_EQ(Tool({"limits", "assign", "Термостат", "--instrument", "4711", "--channel", "1"}).code, 0);

  const std::string pdf = Pdf("run.pdf");
  const ToolRun report = Tool({"report", "--run", std::to_string(run.id), "--from", "2024-05-02T10:00:00", "--to",
                               "2024-05-02T10:09:59", "--pdf", pdf});
  ASSERT_EQ(report.code, 0) << report.err;
  const std::string text = Text(pdf);
  // 9 values; 30 °C held 2 of 10 min beyond 25: 80 % inside.
  for (const std::string& expected :
       {std::string("Измерение"), std::string("ВКС-4250 № 4711"), std::string("Pt100"),
        std::string("Набор границ «Термостат» (прибор 4711, канал 1)"), std::string("30.00 °C, 02.05.2024 10:04:00"),
        std::string("80.00 % наблюдаемого времени"), std::string("компьютера, UTC")})
    EXPECT_NE(text.find(expected), std::string::npos) << "missing «" << expected << "» in:\n" << text;
}

// A monthly report as a timer asks for it: the calendar month, and a
// folder, where the file is named by the object and the month.
TEST_F(ReportTool, AMonthIntoAFolderAsATimerAsksForIt) {
  SeedFridge();
  const ToolRun run = Tool({"report", "--object", "ХОЛОД-1", "--month", "2024-03", "--pdf", dataDir});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string pdf = Pdf("ХОЛОД-1_2024-03.pdf");
  EXPECT_NE(run.out.find(pdf), std::string::npos) << run.out;
  ASSERT_TRUE(Exists(pdf));
  const std::string text = Text(pdf);
  EXPECT_NE(text.find("01.03.2024 00:00:00"), std::string::npos) << text;
  EXPECT_NE(text.find("01.04.2024 00:00:00"), std::string::npos) << text;
}

TEST_F(ReportTool, ErrorsLeaveNoFileAndAnEmptyPeriodIsReported) {
  SeedFridge();
  const std::string folder = dataDir + "/только-чтение";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string mounted = dataDir + "/ro";
  TReadOnlyMount readOnly(folder, mounted);

  struct TCase {
    const char* what;
    std::vector<std::string> args;
    std::string pdf;
    int code;
    const char* said;
  };
  const std::vector<TCase> cases = {
      {"no such object", {"--object", "НЕТ-ТАКОГО", "--from", "2024-03-11", "--to", "2024-03-11"}, Pdf("a.pdf"), 1,
       "В истории нет объекта «НЕТ-ТАКОГО»"},
      {"period backwards", {"--object", "ХОЛОД-1", "--from", "2024-03-12", "--to", "2024-03-10"}, Pdf("b.pdf"), 1,
       "Начало периода (12.03.2024 00:00:00) не раньше его конца (11.03.2024 00:00:00)"},
      {"no such instrument", {"--instrument", "815", "--from", "2024-03-11", "--to", "2024-03-11"}, Pdf("c.pdf"), 1,
       "В истории нет записей прибора № 815"},
      {"no such run", {"--run", "99"}, Pdf("d.pdf"), 1, "В истории нет записи измерения №99"},
      {"no such folder", {"--object", "ХОЛОД-1", "--from", "2024-03-11", "--to", "2024-03-11"},
       dataDir + "/нет/e.pdf", 1, "Папки «"},
      {"a month that is none", {"--object", "ХОЛОД-1", "--month", "2024-13"}, Pdf("i.pdf"), 2, "неверный месяц"},
      {"a month and dates", {"--object", "ХОЛОД-1", "--month", "2024-03", "--from", "2024-03-01"}, Pdf("j.pdf"), 2,
       "--month задаёт период сам"},
      {"two subjects", {"--object", "ХОЛОД-1", "--instrument", "317", "--from", "2024-03-11", "--to", "2024-03-11"},
       Pdf("f.pdf"), 2, "нужно одно из"},
      {"no period", {"--object", "ХОЛОД-1"}, Pdf("g.pdf"), 2, "нужен период"},
      {"bad ΔH/R", {"--object", "ХОЛОД-1", "--from", "2024-03-11", "--to", "2024-03-11", "--dhr", "-5"}, Pdf("h.pdf"),
       2, "--dhr"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--pdf", c.pdf});
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.code, c.code) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << ": " << run.err;
    if (c.pdf != folder) {
      EXPECT_FALSE(Exists(c.pdf)) << c.what;
    }
  }
  if (readOnly.Mounted()) {
    const ToolRun run = Tool({"report", "--object", "ХОЛОД-1", "--from", "2024-03-11", "--to", "2024-03-11", "--pdf",
                              mounted + "/отчёт.pdf"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("нельзя записывать"), std::string::npos) << run.err;
    // The same folder given for the file's own name.
    const ToolRun into = Tool({"report", "--object", "ХОЛОД-1", "--month", "2024-03", "--pdf", mounted});
    EXPECT_EQ(into.code, 1);
    EXPECT_NE(into.err.find("нельзя записывать"), std::string::npos) << into.err;
    EXPECT_TRUE(Entries(folder).empty());
  }
  EXPECT_EQ(Entries(dataDir).size(), 3u) << "VKS4250ARM, the folder, its mount and nothing else";

  // A day without records: a report that says so.
  const std::string pdf = Pdf("пусто.pdf");
  const ToolRun run = Tool({"report", "--object", "ХОЛОД-1", "--from", "2024-03-12", "--to", "2024-03-12", "--pdf", pdf});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("за период нет значений"), std::string::npos) << run.out;
  const std::string text = Text(pdf);
  EXPECT_NE(text.find("За период нет значений."), std::string::npos) << text;
  EXPECT_NE(text.find("не приводится: нет значений"), std::string::npos) << text;
}

}  // namespace
