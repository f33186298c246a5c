// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader/writer against files as Windows tools leave them: CRLF,
// Windows-1251, comments, odd spacing, unknown keys.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cp1251.h"
#include "ini_file.h"

namespace {

// A settings file as written elsewhere: LF and CRLF mixed, a comment, a
// blank line inside a section, odd spacing, "=" inside a value, a duplicate
// key, a quoted value, a Cyrillic section, a line that is no key.
const char kFixture[] =
    "; written by hand\r\n"
    "[Program]\r\n"
    "Top=12\r\n"
    "  Left =  34  \r\n"
    "Last Dir=C:\\Проекты\\a=b.vkp\r\n"
    "\r\n"
    "Unknown=keep me\n"
    "[configuration]\r\n"
    "UserObject1=ОБПЛ_0\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "Twice=first\r\n"
    "twice=second\r\n"
    "no key here\r\n"
    "\r\n"
    "[Ch_Термопара]\r\n"
    "ChannalSensor=7\r\n";

class IniFileTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QLocale previous_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

  QString WriteFixture(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write fixture");
    return file.fileName();
  }

  static QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static QByteArray Fixture() { return ToCp1251(QString::fromUtf8(kFixture)); }

 private slots:
  // Everything runs under a Russian locale, whose decimal separator is ",".
  void initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
      qInfo("ru_RU.UTF-8 is not installed: only Qt's default locale is Russian");
  }
  void cleanupTestCase() {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(previous_);
  }

  void readsAsWindowsDoes_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << "Program" << "Top" << "12";
    QTest::newRow("case-insensitive section and key") << "PROGRAM" << "top" << "12";
    QTest::newRow("blanks around key and value") << "Program" << "Left" << "34";
    QTest::newRow("key with a space, '=' and Cyrillic in value")
        << "program" << "last dir" << QString::fromUtf8("C:\\Проекты\\a=b.vkp");
    QTest::newRow("key after a blank line, LF line end") << "Program" << "Unknown" << "keep me";
    QTest::newRow("Cyrillic value") << "Configuration" << "UserObject1" << QString::fromUtf8("ОБПЛ_0");
    QTest::newRow("quotes dropped, inner blanks kept") << "Configuration" << "Quoted" << "  spaced  ";
    QTest::newRow("unmatched quote kept") << "Configuration" << "Half" << "\"open";
    QTest::newRow("empty value is not the default") << "Configuration" << "Empty" << "";
    QTest::newRow("first duplicate wins") << "Configuration" << "TWICE" << "first";
    QTest::newRow("Cyrillic section, other case") << QString::fromUtf8("CH_ТЕРМОПАРА") << "channalsensor" << "7";
    QTest::newRow("line without '=' is no key") << "Configuration" << "no key here" << "<default>";
    QTest::newRow("missing key") << "Program" << "Width" << "<default>";
    QTest::newRow("missing section") << "Nowhere" << "Top" << "<default>";
  }
  void readsAsWindowsDoes() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const TIniFile ini(WriteFixture("read.ini", Fixture()));
    QVERIFY(!ini.ReadFailed());
    QCOMPARE(ini.ReadString(section, key, "<default>"), expected);
    QCOMPARE(ini.ValueExists(section, key), expected != "<default>");
  }

  void numbersAndDefaults_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");  // with default -7
    QTest::addColumn<bool>("flag");    // with default true
    QTest::addColumn<double>("number");  // with default -7.5
    QTest::newRow("decimal") << "42" << 42 << true << 42.0;
    QTest::newRow("negative") << "-5" << -5 << true << -5.0;
    QTest::newRow("zero flag") << "0" << 0 << false << 0.0;
    QTest::newRow("any other integer is true") << "2" << 2 << true << 2.0;
    QTest::newRow("hex $") << "$1F" << 31 << true << -7.5;
    QTest::newRow("hex 0x") << "0x10" << 16 << true << -7.5;
    QTest::newRow("point") << "1.5" << -7 << true << 1.5;
    QTest::newRow("exponent") << "2.5e3" << -7 << true << 2500.0;
    QTest::newRow("comma is no separator") << "1,5" << -7 << true << -7.5;
    QTest::newRow("trailing letters") << "12abc" << -7 << true << -7.5;
    QTest::newRow("word") << "yes" << -7 << true << -7.5;
    QTest::newRow("empty") << "" << -7 << true << -7.5;
    QTest::newRow("beyond int") << "4294967296" << -7 << true << 4294967296.0;
    QTest::newRow("not finite") << "inf" << -7 << true << -7.5;
  }
  void numbersAndDefaults() {
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, flag);
    QFETCH(double, number);
    TIniFile ini(Path("numbers.ini"));
    QVERIFY(ini.WriteString("Data", "Value", text));
    QCOMPARE(ini.ReadInteger("data", "value", -7), integer);
    QCOMPARE(ini.ReadBool("data", "value", true), flag);
    QCOMPARE(ini.ReadFloat("data", "value", -7.5), number);
    QCOMPARE(ini.ReadInteger("data", "missing", -7), -7);
    QCOMPARE(ini.ReadBool("data", "missing", false), false);
  }

  // An update rewrites only the lines it changes: the comment, the unknown
  // key, the blank line, the non-key line and the spelling of the file's own
  // keys stay; a new key goes after the section's last line with text, a new
  // section at the end after a blank line.
  void updatesInPlace() {
    const QString path = WriteFixture("update.ini", Fixture());
    TIniFile ini(path);
    QVERIFY(ini.WriteInteger("PROGRAM", "top", 5));
    QVERIFY(ini.WriteString("Program", "Width", "800"));
    QVERIFY(ini.WriteBool("configuration", "Flag", false));
    QVERIFY(ini.WriteString("Measurement", "UseCh1", "1"));
    QVERIFY(ini.WriteString(QString::fromUtf8("ch_термопара"), "UDPP", "3"));
    QVERIFY(ini.Modified());
    QVERIFY(ini.UpdateFile());
    QVERIFY(!ini.Modified());
    const QString expected = QString::fromUtf8(
        "; written by hand\r\n"
        "[Program]\r\n"
        "Top=5\r\n"
        "  Left =  34  \r\n"
        "Last Dir=C:\\Проекты\\a=b.vkp\r\n"
        "\r\n"
        "Unknown=keep me\r\n"
        "Width=800\r\n"
        "[configuration]\r\n"
        "UserObject1=ОБПЛ_0\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "Twice=first\r\n"
        "twice=second\r\n"
        "no key here\r\n"
        "Flag=0\r\n"
        "\r\n"
        "[Ch_Термопара]\r\n"
        "ChannalSensor=7\r\n"
        "UDPP=3\r\n"
        "\r\n"
        "[Measurement]\r\n"
        "UseCh1=1\r\n");
    QCOMPARE(ReadBytes(path), ToCp1251(expected));
  }

  // A new file is CRLF text in Windows-1251, laid out as written; sections
  // and keys come back in the order written, Cyrillic intact.
  // A file with bytes of another code page, control characters and zero
  // bytes in its names and values: a save keeps every line it did not touch
  // byte for byte, so every key is found again.
  void foreignBytesSurviveASave() {
    QByteArray bytes = "[Notes]\r\nAll=";
    for (int b = 0x80; b <= 0xFF; ++b) bytes += char(b);
    bytes += "\r\nKey\x98\x00\x01=\x98\r\n[\x00m]\r\nx=1\r\n";
    const QString path = WriteFixture("foreign.ini", bytes);
    TIniFile ini(path);
    const QStringList keys = ini.ReadSection("Notes");
    QVERIFY(ini.WriteString("Configuration", "UDRL1", "-10.5"));
    QVERIFY(ini.UpdateFile());
    QVERIFY(ReadBytes(path).startsWith(bytes));
    const TIniFile again(path);
    QCOMPARE(again.ReadSection("Notes"), keys);
    for (const QString& key : keys) QVERIFY(again.ValueExists("Notes", key));
  }

  void newFileOnDisk() {
    const QString path = Path("results.vkm");
    QFile::remove(path);
    {
      TIniFile ini(path);
      QVERIFY(!ini.ReadFailed());
      QVERIFY(ini.WriteInteger("Data", "Length", 3));
      QVERIFY(ini.WriteString("Data", "Average1", "0"));
      for (int row = 1; row <= 2; ++row)
        for (int column = 0; column <= 2; ++column)
          QVERIFY(ini.WriteString(QString::number(row), QString::number(column), column == 2 ? "" : "---.---"));
      QVERIFY(ini.WriteString("Data", "Note", QString::fromUtf8("Ёжик ъ №1")));
      QVERIFY(ini.UpdateFile());
    }
    const QByteArray bytes = ReadBytes(path);
    QVERIFY(bytes.startsWith("[Data]\r\nLength=3\r\nAverage1=0\r\nNote=\xA8\xE6\xE8\xEA \xFA \xB9" "1\r\n\r\n[1]\r\n0=---.---\r\n"));
    QVERIFY(bytes.endsWith("[2]\r\n0=---.---\r\n1=---.---\r\n2=\r\n"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));  // every line ends in CRLF

    const TIniFile back(path);
    QCOMPARE(back.ReadSections(), (QStringList{"Data", "1", "2"}));
    QCOMPARE(back.ReadSection("data"), (QStringList{"Length", "Average1", "Note"}));
    QCOMPARE(back.ReadString("Data", "Note", ""), QString::fromUtf8("Ёжик ъ №1"));
    QCOMPARE(back.ReadString("2", "2", "<default>"), QString());
  }

  void sectionsAndKeysRemoved() {
    const QString path = WriteFixture("erase.ini", Fixture() + ToCp1251("[ch_термопара]\r\nAgain=1\r\n"));
    TIniFile ini(path);
    QCOMPARE(ini.ReadSections(), (QStringList{"Program", "configuration", QString::fromUtf8("Ch_Термопара")}));
    ini.EraseSection(QString::fromUtf8("CH_ТЕРМОПАРА"));  // both sections of that name go
    ini.DeleteKey("configuration", "twice");             // both duplicates go
    ini.DeleteKey("Program", "Nothing");
    QVERIFY(ini.UpdateFile());

    const TIniFile back(path);
    QVERIFY(!back.SectionExists(QString::fromUtf8("Ch_Термопара")));
    QVERIFY(back.SectionExists("program"));
    QCOMPARE(back.ReadSections(), (QStringList{"Program", "configuration"}));
    QCOMPARE(back.ReadSection("Configuration"), (QStringList{"UserObject1", "Quoted", "Half", "Empty"}));
    QCOMPARE(back.ReadSection("Program"), (QStringList{"Top", "Left", "Last Dir", "Unknown"}));
    QVERIFY(!ReadBytes(path).contains("Again"));
  }

  // Names and values the file format cannot hold are refused, not mangled.
  void refusesWhatTheFileCannotHold_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("empty section") << " " << "Key" << "v";
    QTest::newRow("empty key") << "S" << "" << "v";
    QTest::newRow("'=' in key") << "S" << "a=b" << "v";
    QTest::newRow("comment key") << "S" << ";note" << "v";
    QTest::newRow("bracket key") << "S" << "[x" << "v";
    QTest::newRow("line break in value") << "S" << "Key" << "a\r\nb=c";
    QTest::newRow("line break in section") << "S\nT" << "Key" << "v";
  }
  void refusesWhatTheFileCannotHold() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TIniFile ini(Path("refuse.ini"));
    QVERIFY(!ini.WriteString(section, key, value));
    QVERIFY(!ini.Modified());
    QVERIFY(ini.ReadSections().isEmpty());
  }

  // "." whatever the locale, and the shortest text that reads back exactly.
  void floatsUnderRussianLocale_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("15 digits") << 1.00502512562814 << "1.00502512562814";
    QTest::newRow("negative") << -0.502512574195862 << "-0.502512574195862";
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("needs 16 digits") << 1.0 / 3.0 << "0.3333333333333333";
    QTest::newRow("float widened") << static_cast<double>(20.1f) << "20.100000381469727";
    QTest::newRow("large") << 1e20 << "1e+20";
    QTest::newRow("small") << 0.00001 << "1e-05";
  }
  void floatsUnderRussianLocale() {
    QFETCH(double, value);
    QFETCH(QString, text);
    TIniFile ini(Path("float.ini"));
    QVERIFY(ini.WriteFloat("Data", "Value", value));
    QCOMPARE(ini.ReadString("Data", "Value", ""), text);
    QCOMPARE(ini.ReadFloat("Data", "Value", -1), value);
  }

  // Saving into a folder that cannot be written fails cleanly: false, the
  // old file as it was, no temporary file left behind.
  void failedSaveKeepsOldFile() {
    const QString folder = Path("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/settings.ini";
    const QByteArray old = "[Program]\r\nTop=1\r\n";
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(old);
    }
    // The file itself may be written: only a save that writes it in place
    // could succeed here, and that is what must not happen.
    ::chmod(QFile::encodeName(path).constData(), 0666);
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    TIniFile ini(path);
    QVERIFY(ini.WriteInteger("Program", "Top", 2));
    // Root writes anywhere; checked as an ordinary user for this thread.
    const bool root = ::geteuid() == 0;
    if (root) ::setfsuid(65534);
    const bool saved = ini.UpdateFile();
    if (root) ::setfsuid(0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    if (root && static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != 0) QFAIL("file system user not restored");
    QVERIFY(!saved);
    QVERIFY(ini.Modified());
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
  }

  // A file that exists but cannot be read gives defaults and is never
  // overwritten by a save.
  void unreadableFileIsNotOverwritten() {
    const QString path = Path("a_folder.ini");
    QVERIFY(QDir().mkpath(path));
    TIniFile ini(path);
    QVERIFY(ini.ReadFailed());
    QCOMPARE(ini.ReadInteger("Data", "Length", 2), 2);
    QVERIFY(ini.WriteInteger("Data", "Length", 3));
    QVERIFY(!ini.UpdateFile());
    QVERIFY(QFileInfo(path).isDir());
  }
};

}  // namespace

QTEST_GUILESS_MAIN(IniFileTest)
#include "ini_file_test.moc"
