// SPDX-License-Identifier: GPL-3.0-or-later
// The group "Пользовательские объекты": the names' bytes, reading and
// writing the ten names against the virtual instrument, the checks before
// a write, the defaults and the settings file.
#include <QPushButton>
#include <QTableWidget>

#include "config/configuration_page.h"
#include "instrument/object_names.h"
#include "config/user_objects_group.h"
#include "platform/ini_file.h"
#include "audit_entries.h"
#include "controls.h"
#include "window_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Start address of the block for name n is 16 × n + 16: name 1 sits at 32, name 3 at 64, name 4 at
// 80 and name 10 at 176.
QString Address(int n) { return QString::number(16 * n + 16); }

// The names of the default list, with some rows changed.
QStringList Names(const QMap<int, QString>& changed) {
  QStringList names;
  // Rows not in changed get the default list's name, which counts from 0: row 1 gets "ОБ_ПЛЗ_0"
  // and row 10 gets "ОБ_ПЛЗ_9".
  for (int n = 1; n <= 10; ++n) names << changed.value(n, QStringLiteral("ОБ_ПЛЗ_%1").arg(n - 1));
  return names;
}

}  // namespace

class ConfigUserObjectsTest : public QObject {
  Q_OBJECT
  TWindowFixture f;

  TUserObjectsGroup& G() { return *Control<TUserObjectsGroup>(f.window->Configuration, "UserObjectsGroup"); }
  QTableWidget* List() { return Control<QTableWidget>(&G(), "UserObjectsNames"); }


  // Column 1 of each of the ten rows holds the name. Column 0 holds the row number and is not
  // touched.
  void Show(const QStringList& names) {
    for (int n = 1; n <= 10; ++n) List()->item(n - 1, 1)->setText(names[n - 1]);
  }
  QStringList Shown() {
    QStringList names;
    for (int n = 1; n <= 10; ++n) names << List()->item(n - 1, 1)->text();
    return names;
  }

  // The same end state as in the settings tests, without the check on the second status panel.
  void ExpectEndedCleanly() {
    QVERIFY(f.AllUnlocked());
    QVERIFY(!Shell().CurrentThread.Busy());
    QCOMPARE(f.window->Panel(1), QStringLiteral("Нет обмена"));
  }

  // Every reading starts with the write "264;0;1;16", followed by one block read per name at
  // Address(n). A reading that stops early yields fewer block reads.
  QStringList Reads(int count) {
    QStringList requests{"11:264;0;1;16"};
    for (int n = 1; n <= count; ++n) requests << "10:" + Address(n) + ";3;4";
    return requests;
  }

 private slots:
  void init() { f.SetUp(); }
  void cleanup() { f.TearDown(); }

  void NameBytes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("hex");
    // Each name becomes 16 bytes written as 32 hex digits, one byte per character and padded with
    // zero bytes. An empty name is all zeros, and nine characters fill nine bytes.
    QTest::newRow("default") << "ОБ_ПЛЗ_0" << QByteArray("CEC15FCFCBC75F300000000000000000");
    QTest::newRow("empty") << "" << QByteArray(32, '0');
    QTest::newRow("я as 0x40") << "Тяга" << QByteArray("D240E3E0000000000000000000000000");
    QTest::newRow("nine") << "АБВГДЕЖЗИ" << QByteArray("C0C1C2C3C4C5C6C7C800000000000000");
    QTest::newRow("blank inside") << "A B" << QByteArray("41204200000000000000000000000000");
    QTest::newRow("ё and №") << "ё№" << QByteArray("B8B90000000000000000000000000000");
  }
  void NameBytes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, hex);
    QCOMPARE(ObjectNameHex(name), hex);
  }

  void StoredNames_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("name");
    QTest::newRow("default") << QByteArray("CEC15FCFCBC75F300000000000000000") << "ОБ_ПЛЗ_0";
    // Reading is looser than writing. A zero byte inside a name becomes a blank, trailing blanks
    // and control bytes are dropped, and no more than nine characters are kept. 0x40 and 0xFF give
    // the same letter.
    QTest::newRow("0x40 and 0xFF") << QByteArray("D240E3E0FF0000000000000000000000") << "Тягая";
    QTest::newRow("all zero") << QByteArray(32, '0') << "";
    QTest::newRow("zero inside") << QByteArray("41004200000000000000000000000000") << "A B";
    QTest::newRow("trailing blanks") << QByteArray("41204220200000000000000000000000") << "A B";
    QTest::newRow("trailing control") << QByteArray("41090D00000000000000000000000000") << "A";
    QTest::newRow("bytes 10 to 16") << QByteArray("414243444546474849505152535455FF") << "ABCDEFGHI";
    // A block that was never written shows nine of that letter, since only nine of the sixteen
    // bytes are kept.
    QTest::newRow("never written") << QByteArray("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF") << "яяяяяяяяя";
  }
  void StoredNames() {
    QFETCH(QByteArray, hex);
    QFETCH(QString, name);
    // The table holds hex text, so it is turned into bytes before decoding.
    QCOMPARE(DecodeObjectName(QByteArray::fromHex(hex)), name);
  }

  // The names are read back first for the audit trail.
  void WriteSendsEachNameAfterTheEnable() {
    // Name 2 gets a stored value so that the audit's old value for object_2 can be checked.
    f.simulator().SetObjectName(2, "Тяга");
    // Row 3 ends in "@", row 4 is empty and row 5 holds "№", covering the special cases on the way
    // out.
    const QStringList names = Names({{2, "АБВГДЕЖЗИ"}, {3, "Тяга@"}, {4, ""}, {5, "Печь №2"}});
    Show(names);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteUserObjects");
    const QStringList blocks = {"CEC15FCFCBC75F300000000000000000", "C0C1C2C3C4C5C6C7C800000000000000",
                                "D240E3E0400000000000000000000000", "00000000000000000000000000000000",
                                "CFE5F7FC20B932000000000000000000", "CEC15FCFCBC75F350000000000000000",
                                "CEC15FCFCBC75F360000000000000000", "CEC15FCFCBC75F370000000000000000",
                                "CEC15FCFCBC75F380000000000000000", "CEC15FCFCBC75F390000000000000000"};
    QStringList expected;
    // Unlike the settings write, each block gets its own write enable right before it, and no
    // closing request follows. Ten names give twenty requests after the eleven of the read-back.
    for (int n = 1; n <= 10; ++n) expected << "11:262;0;1;197" << "11:" + Address(n) + ";3;4;" + blocks[n - 1];
    QCOMPARE(f.Requests(), Reads(10) + expected);
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|Записать пользовательские объекты?"});
    const QList<History::TAuditEntry> entries = AuditEntries(QStringLiteral("objects.write"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].outcome, QStringLiteral("done"));
    // The entry holds ten changes; the change for object_n sits at index n - 1.
    QCOMPARE(entries[0].changes.size(), 10);
    QCOMPARE(entries[0].changes[1], (History::TAuditChange{"object_2", "Тяга", "АБВГДЕЖЗИ"}));
    QCOMPARE(entries[0].changes[3].name, QStringLiteral("object_4"));
    QCOMPARE(entries[0].changes[3].after, QString());
    QCOMPARE(f.dialogs.Messages().value(0).icon, TMsgIcon::Question);
    QCOMPARE(f.dialogs.Messages().value(0).buttons, TMsgButtons::YesNo);
    // The instrument keeps "@" as its "я".
    QCOMPARE(QString::fromStdString(f.simulator().ObjectName(3)), QStringLiteral("Тягая"));
    QCOMPARE(QString::fromStdString(f.simulator().ObjectName(2)), QStringLiteral("АБВГДЕЖЗИ"));
    // The empty name 4 leaves sixteen zero bytes at 80.
    QCOMPARE(f.simulator().Memory(3, Address(4).toInt(), 16), Bytes(16, 0));
    ExpectEndedCleanly();
  }

  void ReadShowsTheStoredNames() {
    f.simulator().SetObjectName(2, "Тяга");
    // 64 is name 3's block. 0x40 reads as я, the zero inside becomes a blank and the trailing
    // blanks drop, which gives "Aя B".
    f.simulator().SetMemory(3, 64, {0x41, 0x40, 0x00, 0x42, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // 3
    f.simulator().SetMemory(3, 80, Bytes(16, 0));                                     // 4: empty
    f.simulator().SetMemory(3, 96, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,  // 5: 9 of 16 shown
                                    0x39, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47});
    // Row 1 holds text that the reading must replace with the stored default.
    Show(Names({{1, "старое"}}));
    // Cleared so that the check below proves the reading marks the project modified.
    Shell().ProjectModified = false;
    f.Press("ReadUserObjects");
    QCOMPARE(f.Requests(), Reads(10));
    QVERIFY(f.Boxes().isEmpty());
    QCOMPARE(Shown(), Names({{2, "Тяга"}, {3, "Aя B"}, {4, ""}, {5, "123456789"}}));
    QVERIFY(Shell().ProjectModified);
    ExpectEndedCleanly();
  }

  // Block answers that are no name end the reading; names already read stay.
  void UnusableBlocks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("31 digits") << "CEC15FCFCBC75F30000000000000000" << "Неверный формат ответа прибора";
    QTest::newRow("not hexadecimal") << "CEC15FCFCBC75F3X0000000000000000" << "Неверный формат ответа прибора";
    QTest::newRow("error answer") << "$7" << "Данные не готовы";
  }
  void UnusableBlocks() {
    QFETCH(QString, answer);
    QFETCH(QString, text);
    f.simulator().SetObjectName(1, "Новое");
    // The override hits the block at 80, which is name 4, so the reading ends after four block
    // reads. Name 1 already shows the simulator's "Новое", while name 4 keeps "четыре".
    f.simulator().AddOverride(10, "80;3;4", answer.toStdString());
    const QStringList before = Names({{1, "старое"}, {4, "четыре"}});
    Show(before);
    f.Press("ReadUserObjects");
    QCOMPARE(f.Requests(), Reads(4));
    QCOMPARE(f.Boxes(), QStringList{"ОШИБКА|Ошибка прибора (" + answer + ")\r" + text});
    QStringList expected = before;
    expected[0] = "Новое";
    QCOMPARE(Shown(), expected);
    ExpectEndedCleanly();
  }

  void RefusedWriteEndsTheSequence() {
    // This refuses name 3's block at 64. The enable and block for names 1 and 2 go through, and
    // then the enable and the refused block for name 3 make six requests in all.
    f.simulator().AddOverride(11, "64;3;4;", "$8");
    Show(Names({{1, "один"}, {2, "два"}, {3, "три"}}));
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteUserObjects");
    QCOMPARE(f.Requests().size(), Reads(10).size() + 6);
    QCOMPARE(AuditEntries(QStringLiteral("objects.write")).value(0).outcome, QStringLiteral("refused"));
    QCOMPARE(f.Boxes().value(1), QStringLiteral("ОШИБКА|Ошибка прибора ($8)\rЗапись запрещена"));
    // Name 2 was written before the refusal, while name 3 keeps its default.
    QCOMPARE(QString::fromStdString(f.simulator().ObjectName(2)), QStringLiteral("два"));
    QCOMPARE(QString::fromStdString(f.simulator().ObjectName(3)), QStringLiteral("ОБ_ПЛЗ_2"));
    ExpectEndedCleanly();
  }

  // A name the instrument cannot take stops the write before the link or
  // the port is touched, and selects its row.
  void NamesRefusedBeforeAnyExchange_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    QTest::newRow("ten characters") << 3 << "АБВГДЕЖЗИК"
                                    << "ОШИБКА|Названия объектов не должны превышать девяти символов";
    // Only the character message names the row; the length message is the same for every row.
    QTest::newRow("not in the code page") << 7 << "Печь 中"
                                          << "ОШИБКА|Название объекта 7 содержит символы, которые прибор не "
                                             "может отобразить";
  }
  void NamesRefusedBeforeAnyExchange() {
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, box);
    // Only the chosen row is invalid. The link is set down to show that the names are checked
    // before anything else.
    Show(Names({{row, name}}));
    f.window->SetLinkUp(false);
    f.dialogs.QueueAnswer(TMsgAnswer::Yes);
    f.Press("WriteUserObjects");
    QVERIFY(f.Requests().isEmpty());
    // Box 0 is the confirmation, and the name check's warning follows the Yes.
    QCOMPARE(f.Boxes().value(1), box);
    QCOMPARE(f.dialogs.Messages().value(1).icon, TMsgIcon::Warning);
    // The offending row becomes current, and its text is left as typed.
    QCOMPARE(List()->currentRow(), row - 1);
    QCOMPARE(List()->item(row - 1, 1)->text(), name);
    ExpectEndedCleanly();
  }

  // Answering No must start no worker, send nothing and leave the second status panel as it was.
  void NoStartsNothing() {
    const QString action = f.window->Panel(2);
    f.dialogs.QueueAnswer(TMsgAnswer::No);
    f.window->findChild<QPushButton*>("WriteUserObjects")->click();
    QCOMPARE(TWorker::RunningCount(), 0);
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(f.Boxes(), QStringList{"Подтверждение|Записать пользовательские объекты?"});
    QCOMPARE(f.window->Panel(2), action);
  }

  void ListAndDefaults() {
    QTableWidget* list = List();
    QCOMPARE(list->rowCount(), 10);
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("Название"));
    QCOMPARE(list->toolTip(), QStringLiteral("Названия пользовательских объектов"));
    for (int n = 1; n <= 10; ++n) {
      QCOMPARE(list->item(n - 1, 0)->text(), QString::number(n));
      // The number column is read-only, while the name column is editable.
      QVERIFY(!(list->item(n - 1, 0)->flags() & Qt::ItemIsEditable));
      QVERIFY(list->item(n - 1, 1)->flags() & Qt::ItemIsEditable);
    }
    // Rows 1 and 10 are changed, so the reset is seen at both ends of the list.
    Show(Names({{1, "x"}, {10, "y"}}));
    Shell().ProjectModified = false;
    f.Press("SetDefaultUserObjects");
    QVERIFY(f.Requests().isEmpty());
    QCOMPARE(Shown(), Names({}));
    QVERIFY(Shell().ProjectModified);
  }

  void SettingsFile() {
    const QString file = f.program().path() + "/probe.ini";
    G().ReadSettings(TIniFile(file));
    QStringList defaults;
    // A file with no keys gives "ОБПЛ_k" names, not the "ОБ_ПЛЗ_k" defaults the button sets.
    for (int n = 0; n < 10; ++n) defaults << QStringLiteral("ОБПЛ_%1").arg(n);
    QCOMPARE(Shown(), defaults);

    const QStringList names = Names({{2, "Тяга"}, {3, "Печь №2"}, {4, ""}});
    Show(names);
    TIniFile out(file);
    G().WriteSettings(out);
    QVERIFY(out.UpdateFile());
    // The table is reset to the file's defaults, so the names below must come back from the
    // written file.
    Show(defaults);
    const TIniFile in(file);
    // The keys are numbered from 1, so the tenth key is UserObject10.
    QCOMPARE(in.ReadSection("Configuration").value(9), QStringLiteral("UserObject10"));
    G().ReadSettings(in);
    QCOMPARE(Shown(), names);
  }
};

QTEST_MAIN(ConfigUserObjectsTest)
#include "config_user_objects_test.moc"
