// SPDX-License-Identifier: GPL-3.0-or-later
// vks4250 limits, alarms and excursions against the local history: sets made,
// changed, assigned, listed and taken away, each on record; sets that make
// no sense or of another unit refused (code 1) and bad usage (code 2); an
// alarm listed, acknowledged only with a name and a comment, shelved; the
// excursions of an object's records as CSV.
#include <algorithm>

#include "history/audit_trail.h"
#include "history/history_store.h"
#include "history/limit_store.h"
#include "history/measurement_journal.h"
#include "history/record_bytes.h"
#include "instrument/archive_record.h"
#include "tool_fixture.h"

namespace {

// Each test starts with a history that "history create" has made, so the limit, alarm and
// excursion commands always find one; an ASSERT failing here stops the test before its body runs.
class LimitsTool : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    NeedQtApplication();
    const ToolRun create = Tool({"history", "create"});
    ASSERT_EQ(create.code, 0) << create.err;
  }
  // The fixture's history file as a location that TLimitStore, THistoryStore and
  // TMeasurementJournal open directly, beside the tool that works on the same file.
  History::TLocation Location() const { return History::FileLocation(QString::fromStdString(HistoryFile())); }

  // A record of `object` at 08:`minute` of 11.03.2024, channel 1 reading
  // `value` °C, channel 2 off.
  static QByteArray Record(int minute, float value, const QByteArray& object) {
    // The CRC is computed over an encoding made before r.crc is set, and the record is then
    // encoded a second time, so the returned bytes carry that CRC.
    Archive::TRecord r;
    r.channels[0] = {3, 5, 0x02, value};
    r.channels[1] = {0, 0, 0x80, 0};
    // The minute is the only field that varies, so Record(2, 9.5, "OVEN-1") comes back from
    // excursions as 2024-03-11T08:02:00Z.
    r.day = 11, r.month = 3, r.year = 24, r.hour = 8, r.minute = minute;
    r.objectName = object;
    r.crc = History::RecordCrc(Archive::Encode(r));
    return Archive::Encode(r);
  }
};

// Sets are made and changed by "limits set", bound to an object or an instrument channel by
// "assign", listed as CSV by "limits", and checked in the audit trail.
TEST_F(LimitsTool, SetsAreMadeAssignedListedAndRefusedWithReasons) {
  ToolRun run = Tool({"limits", "set", "Холодильник", "--unit", "°C", "--low", "2", "--high", "8", "--hysteresis",
                      "0.5", "--delay", "600", "--operator", "Иванова"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Fields that were not given are printed at 0, so every field of the new set appears in the
  // answer.
  EXPECT_EQ(run.out,
            "Набор границ «Холодильник» создан: unit=°C; low=2; high=8; hysteresis=0.5; delay_s=600; budget_s=0; "
            "budget_window_s=0; no_data_s=0\n");
  // What is not given stays; "none" takes a limit away.
  run = Tool({"limits", "set", "Холодильник", "--high", "9", "--low", "none"});
  // Saving an existing name answers "изменён"; the unit and hysteresis given earlier are still
  // there, and low has been taken away.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("изменён: unit=°C; low=нет; high=9; hysteresis=0.5; delay_s=600"), std::string::npos)
      << run.out;

  // One refused call: its arguments, the exit code expected, and a piece of the text expected on
  // standard error.
  struct TCase {
    std::vector<std::string> args;
    int code;
    const char* said;
  };
  // Code 1 is for sets that make no sense or whose unit differs from the channel's unit, and for
  // unknown sets; code 2 is for usage, such as a new set without --unit, a value that is not a
  // number, or channel 3.
  const TCase refused[] = {
      {{"limits", "set", "Обратный", "--unit", "°C", "--low", "9", "--high", "2"}, 1,
       "Нижняя граница (9) выше верхней (2). Ничего не изменено"},
      {{"limits", "set", "Без единицы", "--high", "2"}, 2, "у нового набора нужна единица: --unit"},
      {{"limits", "set", "Х", "--unit", "°C", "--high", "два"}, 2, "--high: «два» — не число"},
      {{"limits", "assign", "Холодильник", "--instrument", "4711", "--channel", "1", "--unit", "Ом"}, 1,
       "Набор границ задан в «°C», а канал измеряет в «Ом». Ничего не изменено"},
      {{"limits", "assign", "Холодильник", "--instrument", "4711", "--channel", "3"}, 2, "--channel — 1 или 2"},
      {{"limits", "assign", "Нет такого", "--object", "ПЕЧЬ"}, 1, "Набора границ «Нет такого» нет"},
  };
  for (const TCase& c : refused) {
    run = Tool(c.args);
    EXPECT_EQ(run.code, c.code) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }

  // In the listing, low is empty because "none" took it away, and assigned_to reads "object:ПЕЧЬ".
  ASSERT_EQ(Tool({"limits", "assign", "Холодильник", "--object", "ПЕЧЬ"}).code, 0);
  run = Tool({"limits"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "set,unit,low,high,hysteresis,delay_s,budget_s,budget_window_s,no_data_s,assigned_to\n"
            "Холодильник,°C,,9,0.5,600,0,0,0,object:ПЕЧЬ\n");
  ASSERT_EQ(Tool({"limits", "unassign", "--object", "ПЕЧЬ"}).code, 0);
  // substr drops the header line; after unassign the set remains but its assigned_to column is
  // empty.
  EXPECT_EQ(Tool({"limits"}).out.substr(Tool({"limits"}).out.find('\n') + 1), "Холодильник,°C,,9,0.5,600,0,0,0,\n");
  // Two saves and two assignments on record; nothing of the refused.
  run = Tool({"audit", "--operation", "limits.set"});
  // The 1 + 2 is the CSV header plus one line for each call that succeeded: the create and the
  // change for limits.set, the assign and the unassign for limits.assign.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 2) << run.out;
  run = Tool({"audit", "--operation", "limits.assign"});
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 2) << run.out;
}

// The alarm is raised straight through TLimitStore, without a logger, and is then listed,
// acknowledged and shelved through the tool.
TEST_F(LimitsTool, AlarmsAreListedAcknowledgedAndShelved) {
  History::TLimitStore limits;
  ASSERT_TRUE(limits.Open(Location())) << limits.ErrorText().toStdString();
  History::TAlarmRecord alarm;
  // The key of channel 1 of instrument 4711 appears in the listing's source column as
  // channel:4711:1.
  alarm.source = History::TLimitTarget::Channel(4711, 1).Key();
  alarm.setName = QStringLiteral("Холодильник");
  alarm.value = 9.5;
  alarm.port = QStringLiteral("COM3");
  // Raise is given the record's address and the id is read from it afterwards; the timestamp
  // 1765618205000 ms is listed as 2025-12-13T09:30:05Z.
  ASSERT_TRUE(limits.Raise(&alarm, 1765618205000)) << limits.ErrorText().toStdString();
  limits.Close();
  const std::string id = std::to_string(alarm.id);

  ToolRun run = Tool({"alarms", "--open"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "id,raised,source,kind,set,value,state,shelved_until,port,last_user,last_comment\n" + id +
                         ",2025-12-13T09:30:05Z,channel:4711:1,high,Холодильник,9.5,unacknowledged,,COM3,,\n");
  run = Tool({"alarms", "--ack", id, "--user", "Иванова"});
  // A user with no comment is refused with code 1, and the alarm stays unacknowledged.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("Для квитирования нужны имя оператора и комментарий"), std::string::npos) << run.err;
  run = Tool({"alarms", "--ack", id, "--user", "Иванова", "--comment", "дверь закрыта"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Тревога № " + id + ": тревога, квитирована\n");
  // Shelving records its own user and comment; these become the last_user and last_comment
  // columns, and shelved_until is 2099-01-01T00:00:00Z.
  run = Tool({"alarms", "--shelve", id, "--until", "2099-01-01", "--user", "Петрова", "--comment", "разморозка"});
  ASSERT_EQ(run.code, 0) << run.err;
  run = Tool({"alarms", "--open", "--instrument", "4711"});
  EXPECT_NE(run.out.find(",shelved,2099-01-01T00:00:00Z,COM3,Петрова,разморозка\n"), std::string::npos) << run.out;
  EXPECT_EQ(Tool({"alarms", "--open", "--instrument", "815"}).out.find('\n'), run.out.find('\n'));
  // Acknowledging an id that no alarm has is refused with code 1.
  EXPECT_EQ(Tool({"alarms", "--ack", "999", "--user", "И", "--comment", "к"}).code, 1);
}

TEST_F(LimitsTool, ExcursionsOfAnObjectsRecordsAndOfARun) {
  {
    History::THistoryStore store;
    ASSERT_TRUE(store.Open(Location())) << store.ErrorText().toStdString();
    History::TStoreCounts counts;
    // The OVEN-1 records read 5, 9, 9.5 and 5 at minutes 0 to 3, and OVEN-2 reads 30 at minute 4.
    ASSERT_TRUE(store.StoreDownload({}, {Record(0, 5, "OVEN-1"), Record(1, 9, "OVEN-1"), Record(2, 9.5, "OVEN-1"),
                                         Record(3, 5, "OVEN-1"), Record(4, 30, "OVEN-2")},
                                    &counts));
    // A run of instrument 4711 (channel 1 in °C) and one of an unknown
    // instrument, which no set judges.
    History::TMeasurementJournal journal;
    ASSERT_TRUE(journal.Open(Location())) << journal.ErrorText().toStdString();
    const QDateTime start(QDate(2025, 1, 2), QTime(3, 0), Qt::UTC);
    for (const int instrument : {4711, 0}) {
      History::TRun run;
      run.port = QStringLiteral("COM3");
      run.started = start;
      run.instrument = instrument;
      run.channels[0] = {true, 0, QStringLiteral("ТСП"), 0, QStringLiteral("°C")};
      ASSERT_TRUE(journal.Begin(&run)) << journal.ErrorText().toStdString();
      int seq = 0;
      // The values are taken a minute apart from 03:00. Against low -2, only the -3 at 03:01 is
      // beyond the limit, so the excursion runs from 03:01 to 03:02: 60 s, with an extreme of -3
      // and 1 degree below the limit for 1 minute, which gives 1.000.
      for (const double value : {1.0, -3.0, 1.0}) {
        History::TRunRow row;
        row.taken = start.addSecs(60 * seq++);
        row.values[0] = value;
        ASSERT_TRUE(journal.Append(row));
      }
      ASSERT_TRUE(journal.End(History::TRunEnd::Stopped)) << journal.ErrorText().toStdString();
    }
  }
  // Печь (high 8) judges OVEN-1's records, and Морозилка (low -2) judges channel 1 of instrument
  // 4711; OVEN-2 and instrument 0 are left without a set.
  ASSERT_EQ(Tool({"limits", "set", "Печь", "--unit", "°C", "--high", "8"}).code, 0);
  ASSERT_EQ(Tool({"limits", "assign", "Печь", "--object", "OVEN-1"}).code, 0);
  ASSERT_EQ(Tool({"limits", "set", "Морозилка", "--unit", "°C", "--low", "-2"}).code, 0);
  ASSERT_EQ(Tool({"limits", "assign", "Морозилка", "--instrument", "4711", "--channel", "1"}).code, 0);
  const std::string header =
      "object,run,instrument,channel,set,kind,start,end,duration_s,extreme,extreme_time,degree_minutes,alarm_time,"
      "open,cut_by_gap\n";
  // 1 x 1 + 1.5 x 1 degree-minutes; the other object has no set.
  const std::string oven =
      "OVEN-1,,,1,Печь,high,2024-03-11T08:01:00Z,2024-03-11T08:03:00Z,120,9.5,2024-03-11T08:02:00Z,2.500,"
      "2024-03-11T08:01:00Z,0,0\n";
  ToolRun run = Tool({"excursions"});
  ASSERT_EQ(run.code, 0) << run.err;
  // The run's row has an empty object, and its run column holds 1; it follows the records' rows.
  EXPECT_EQ(run.out, header + oven +
                         ",1,4711,1,Морозилка,low,2025-01-02T03:01:00Z,2025-01-02T03:02:00Z,60,-3,"
                         "2025-01-02T03:01:00Z,1.000,2025-01-02T03:01:00Z,0,0\n");
  // An object's records only.
  run = Tool({"excursions", "--object", "OVEN-1"});
  // With --object the run's excursion is left out.
  EXPECT_EQ(run.out, header + oven) << run.err;
}

}  // namespace
