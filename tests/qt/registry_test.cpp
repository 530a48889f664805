// The registry store: keys as settings groups in one INI file under
// XDG_CONFIG_HOME, binary and string values with their type checks, and the
// section API the resolution scaler uses.
#include <QFileInfo>
#include <QtTest>
#include <array>
#include <cstring>
#include <memory>

#include "support/UiRecorder.h"
#include "toolkit/qt/Registry.h"

// Each test gets its own config home through init and cleanup, so every test starts with no
// registry file.
class RegistryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TScopedConfigHome> Home;

  // Returns the message of an ERegistryException thrown by Action, or "no exception" if none is
  // thrown; any other exception type passes through to the test.
  template <typename F>
  static std::string RegistryError(F&& Action) {
    try {
      Action();
    } catch (const ERegistryException& e) {
      return e.Message();
    }
    return "no exception";
  }

 private slots:
  void init() { Home = std::make_unique<TScopedConfigHome>(); }
  void cleanup() { Home.reset(); }

  void storeLivesUnderTheConfigHome() {
    {
      TRegistry registry;
      QVERIFY(registry.OpenKey("Software\\Korvane\\Palettra", true));
      registry.WriteString("Probe", "1");
    }
    const QString file = QString::fromStdString(RegistryFileName());
    QVERIFY(file.startsWith(Home->Path() + QLatin1Char('/')));
    QVERIFY(QFileInfo::exists(file));
  }

  void missingKeyIsNotOpenedWithoutCreate() {
    TRegistry registry;
    QVERIFY(registry.OpenKey("Software", true));
    // A failed relative open with create off must leave the current key at "Software".
    QVERIFY(!registry.OpenKey("Korvane\\Missing", false));
    QCOMPARE(registry.CurrentPath(), std::string("Software"));
    // A leading backslash names the key from the root; the failed open must not have created
    // Software\Korvane.
    QVERIFY(!registry.KeyExists("\\Software\\Korvane"));
  }

  void binaryValueSurvivesANewRegistryObject() {
    std::array<uint8_t, 44> written{};
    // The bytes follow i * 7 + 1 (1, 8, 15, ...), so a shifted or truncated read would not compare
    // equal.
    for (size_t i = 0; i < written.size(); ++i) written[i] = uint8_t(i * 7 + 1);
    {
      TRegistry registry;
      QVERIFY(registry.OpenKey("Software\\Korvane\\Palettra", true));
      registry.WriteBinaryData("MainFormWinPlace1", written.data(), int32_t(written.size()));
    }
    TRegistry registry;
    // Reopening with a leading backslash and create off proves the key and the value came from the
    // file, not from the first object.
    QVERIFY(registry.OpenKey("\\Software\\Korvane\\Palettra", false));
    QVERIFY(registry.ValueExists("MainFormWinPlace1"));
    QCOMPARE(registry.GetDataSize("MainFormWinPlace1"), 44);
    std::array<uint8_t, 44> read{};
    QCOMPARE(registry.ReadBinaryData("MainFormWinPlace1", read.data(), int32_t(read.size())), 44);
    QVERIFY(read == written);
  }

  void relativeKeysFollowTheOpenKey() {
    TRegistry registry;
    QVERIFY(registry.OpenKey("Software\\Korvane", true));
    QVERIFY(registry.OpenKey("Palettra", true));
    QCOMPARE(registry.CurrentPath(), std::string("Software\\Korvane\\Palettra"));
    registry.WriteString("Name", "value");
    QVERIFY(registry.KeyExists("\\Software\\Korvane\\Palettra"));
  }

  void missingValueReadsAsNothing() {
    TRegistry registry;
    QVERIFY(registry.OpenKey("Software\\Korvane\\Palettra", true));
    std::array<uint8_t, 44> buffer{};
    QCOMPARE(registry.ReadBinaryData("Absent", buffer.data(), 44), 0);
    // A missing value reads as zero bytes and as an empty string without throwing; only
    // GetDataSize marks it, with -1.
    QCOMPARE(registry.GetDataSize("Absent"), -1);
    QCOMPARE(registry.ReadString("Absent"), std::string());
  }

  void wrongTypeAndOversizeRaiseTheReadError() {
    TRegistry registry;
    QVERIFY(registry.OpenKey("Software\\Korvane\\Palettra", true));
    registry.WriteString("Text", "hello");
    const std::array<uint8_t, 45> big{};
    // 45 bytes is one more than the 44-byte buffer used below.
    registry.WriteBinaryData("Big", big.data(), int32_t(big.size()));
    std::array<uint8_t, 44> buffer{};
    QCOMPARE(RegistryError([&] { registry.ReadBinaryData("Text", buffer.data(), 44); }),
             std::string("Invalid data type for 'Text'"));
    // A binary value too large for the buffer is reported with the same "Invalid data type"
    // message as a value of the wrong type.
    QCOMPARE(RegistryError([&] { registry.ReadBinaryData("Big", buffer.data(), 44); }),
             std::string("Invalid data type for 'Big'"));
    QCOMPARE(RegistryError([&] { registry.ReadString("Big"); }), std::string("Invalid data type for 'Big'"));
  }

  void stringsWithCommasStayOneString() {
    TRegIniFile ini("MyApp");
    ini.WriteString("1024*768", "Button1", "20,10,40,30");
    TRegIniFile again("MyApp");
    // The commas stay part of the value: a second TRegIniFile reads back the whole text as one
    // string.
    QCOMPARE(again.ReadString("1024*768", "Button1", ""), std::string("20,10,40,30"));
  }

  void sectionsListNamesAndLinesInTheSameOrder() {
    TRegIniFile ini("MyApp");
    ini.WriteString("800*600", "Panel1", "1,2,3,4");
    ini.WriteString("800*600", "Button1", "5,6,7,8");
    ini.WriteString("800*600", "Formstate", "0");
    const std::vector<std::string> names = ini.ReadSection("800*600");
    const std::vector<std::string> lines = ini.ReadSectionValues("800*600");
    // The names were written as Panel1, Button1, Formstate but come back in alphabetical order,
    // and the name=value lines use that same order.
    QCOMPARE(names, (std::vector<std::string>{"Button1", "Formstate", "Panel1"}));
    QCOMPARE(lines, (std::vector<std::string>{"Button1=5,6,7,8", "Formstate=0", "Panel1=1,2,3,4"}));
    QVERIFY(ini.ReadSection("640*480").empty());
  }

  void eraseSectionRemovesOnlyThatSection() {
    TRegIniFile ini("MyApp");
    ini.WriteString("800*600", "Button1", "1,2,3,4");
    ini.WriteString("1024*768", "Button1", "5,6,7,8");
    ini.EraseSection("800*600");
    QVERIFY(ini.ReadSection("800*600").empty());
    // Erasing one section leaves a value with the same name in another section untouched.
    QCOMPARE(ini.ReadSectionValues("1024*768"), std::vector<std::string>{"Button1=5,6,7,8"});
  }
};

QTEST_MAIN(RegistryTest)
#include "registry_test.moc"
