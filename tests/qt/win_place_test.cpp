// TWinPlace: the form's placement is stored as the 44-byte record under
// "Software\Korvane\Palettra", named owner name + component name, and put
// back on the next run; a hidden form stays hidden.
#include <QtTest>
#include <array>
#include <cstring>
#include <memory>

#include "components/NewCtrls.h"
#include "support/UiRecorder.h"
#include "toolkit/qt/Registry.h"
#include "toolkit/qt/WindowPlacement.h"

namespace {

// Every placement value in these tests lives under this one key, and TPlacedForm sets it on each
// store it makes.
constexpr const char* kKey = "Software\\Korvane\\Palettra";

// One form with its placement store, as the main window holds it.
struct TPlacedForm {
  std::unique_ptr<QWidget> Form;
  TWinPlace* Place;
  // The store is made with the form as its owner and named WinPlace1, so its value name is the
  // form's object name followed by that name: "MainForm" gives "MainFormWinPlace1".
  explicit TPlacedForm(const char* FormName = "MainForm") : Form(std::make_unique<QWidget>()) {
    Form->setObjectName(QString::fromLatin1(FormName));
    Place = new TWinPlace(Form.get());
    Place->setObjectName(QStringLiteral("WinPlace1"));
    Place->SetKeyName(kKey);
  }
};

// Reads the named value into a zeroed 44-byte array. When the key is absent, nothing is read and
// every byte stays 0.
std::array<uint8_t, 44> StoredRecord(const std::string& Name) {
  std::array<uint8_t, 44> bytes{};
  TRegistry registry;
  if (registry.OpenKey(kKey, false)) registry.ReadBinaryData(Name, bytes.data(), 44);
  return bytes;
}

// Lays the stored bytes over a WINDOWPLACEMENT so that tests can check showCmd and
// rcNormalPosition field by field.
WINDOWPLACEMENT StoredPlacement(const std::string& Name) {
  const auto bytes = StoredRecord(Name);
  WINDOWPLACEMENT placement;
  std::memcpy(&placement, bytes.data(), sizeof placement);
  return placement;
}

// Writes bytes of any size, so tests can plant records that LoadPlacement must reject or ignore. A
// failing QVERIFY here returns from this helper only, though Qt Test still records the failure.
void StoreRaw(const std::string& Name, const void* Data, int32_t Size) {
  TRegistry registry;
  QVERIFY(registry.OpenKey(kKey, true));
  registry.WriteBinaryData(Name, Data, Size);
}

}  // namespace

class WinPlaceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TScopedConfigHome> Home;

 private slots:
  // A fresh configuration home for each test makes every test start with an empty registry store.
  // cleanup restores the previous variable before the next init runs.
  void init() { Home = std::make_unique<TScopedConfigHome>(); }
  void cleanup() { Home.reset(); }

  // Loading with nothing stored keeps the geometry and creates no key. Saving writes one 44-byte
  // value whose first four bytes are the length 44, little-endian. Its normal rectangle holds the
  // right and bottom edges: 100 + 300 = 400 and 120 + 200 = 320.
  void firstRunLeavesTheWindowAndSaveStoresFortyFourBytes() {
    TPlacedForm run;
    run.Form->setGeometry(100, 120, 300, 200);
    run.Form->show();
    run.Place->LoadPlacement();
    QCOMPARE(run.Form->geometry(), QRect(100, 120, 300, 200));
    QVERIFY(!TRegistry().KeyExists(kKey));

    run.Place->SavePlacement();
    TRegistry registry;
    QVERIFY(registry.OpenKey(kKey, false));
    QCOMPARE(registry.GetValueNames(), std::vector<std::string>{"MainFormWinPlace1"});
    QCOMPARE(registry.GetDataSize("MainFormWinPlace1"), 44);
    const auto bytes = StoredRecord("MainFormWinPlace1");
    QCOMPARE((std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::array<uint8_t, 4>{44, 0, 0, 0}));
    const WINDOWPLACEMENT stored = StoredPlacement("MainFormWinPlace1");
    QCOMPARE(stored.showCmd, SW_SHOWNORMAL);
    QVERIFY(stored.rcNormalPosition == (TRect{100, 120, 400, 320}));
  }

  // The first form is destroyed before the second is made, which stands for a restart. Only the
  // stored value carries the 40, 50, 320 x 240 geometry across.
  void placementSurvivesARestart() {
    {
      TPlacedForm first;
      first.Form->setGeometry(40, 50, 320, 240);
      first.Form->show();
      first.Place->SavePlacement();
    }
    TPlacedForm second;
    second.Form->setGeometry(0, 0, 100, 100);
    second.Form->show();
    second.Place->LoadPlacement();
    QCOMPARE(second.Form->geometry(), QRect(40, 50, 320, 240));
    QVERIFY(second.Form->isVisible());
  }

  void maximisedStateAndNormalRectangleComeBack() {
    {
      TPlacedForm first;
      first.Form->setGeometry(30, 40, 300, 200);
      first.Form->show();
      first.Form->setWindowState(Qt::WindowMaximized);
      // Maximising is applied asynchronously, so the test waits for the geometry to change before
      // it saves.
      QTRY_VERIFY(first.Form->geometry() != QRect(30, 40, 300, 200));
      first.Place->SavePlacement();
      const WINDOWPLACEMENT stored = StoredPlacement("MainFormWinPlace1");
      QCOMPARE(stored.showCmd, SW_SHOWMAXIMIZED);
      // The saved normal rectangle is the one from before maximising: 30 + 300 = 330 and 40 + 200
      // = 240.
      QVERIFY(stored.rcNormalPosition == (TRect{30, 40, 330, 240}));
    }
    TPlacedForm second;
    second.Form->show();
    second.Place->LoadPlacement();
    QVERIFY(second.Form->isMaximized());
    // The restored form comes back maximised, and its normal geometry is the saved one, which it
    // takes on once the maximised state is cleared.
    QTRY_COMPARE(second.Form->normalGeometry(), QRect(30, 40, 300, 200));
    second.Form->setWindowState(Qt::WindowNoState);
    QTRY_COMPARE(second.Form->geometry(), QRect(30, 40, 300, 200));
  }

  void hiddenOwnerStaysHidden() {
    {
      TPlacedForm first;
      first.Form->setGeometry(60, 70, 250, 150);
      first.Form->show();
      first.Place->SavePlacement();
    }
    TPlacedForm second;
    // The second form is never shown, so LoadPlacement must set its geometry without showing it.
    second.Place->LoadPlacement();
    QVERIFY(!second.Form->isVisible());
    QCOMPARE(second.Form->geometry(), QRect(60, 70, 250, 150));
  }

  void twoFormsKeepSeparateValuesUnderOneKey() {
    TPlacedForm main("MainForm");
    TPlacedForm preview("Form1");
    main.Form->setGeometry(10, 20, 200, 100);
    preview.Form->setGeometry(300, 310, 120, 90);
    // Neither form is shown, yet saving still records each geometry under its own value name: 10 +
    // 200 = 210 and 300 + 120 = 420.
    main.Place->SavePlacement();
    preview.Place->SavePlacement();
    QVERIFY(StoredPlacement("MainFormWinPlace1").rcNormalPosition == (TRect{10, 20, 210, 120}));
    QVERIFY(StoredPlacement("Form1WinPlace1").rcNormalPosition == (TRect{300, 310, 420, 400}));
  }

  void storedValueOfTheWrongKindRaises_data() {
    QTest::addColumn<bool>("asText");
    QTest::addColumn<int>("size");
    // The text row does not use the size column.
    QTest::newRow("text value") << true << 0;
    QTest::newRow("binary longer than 44") << false << 45;
  }
  // A text value and a binary value one byte longer than the record both make LoadPlacement throw
  // the same message. Reaching QFAIL means it did not throw.
  void storedValueOfTheWrongKindRaises() {
    QFETCH(bool, asText);
    QFETCH(int, size);
    if (asText) {
      TRegistry registry;
      QVERIFY(registry.OpenKey(kKey, true));
      registry.WriteString("MainFormWinPlace1", "100,100");
    } else {
      const std::vector<uint8_t> bytes(size_t(size), 0);
      StoreRaw("MainFormWinPlace1", bytes.data(), size);
    }
    TPlacedForm run;
    try {
      run.Place->LoadPlacement();
      QFAIL("no exception");
    } catch (const ERegistryException& e) {
      QCOMPARE(e.Message(), std::string("Invalid data type for 'MainFormWinPlace1'"));
    }
  }

  void incompleteRecordLeavesTheWindowAlone_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lengthField");
    // One row stores only 20 bytes of the record; the other stores all 44 bytes but with a length
    // field of 40.
    QTest::newRow("shorter value") << 20 << 44;
    QTest::newRow("length field not 44") << 44 << 40;
  }
  void incompleteRecordLeavesTheWindowAlone() {
    QFETCH(int, size);
    QFETCH(int, lengthField);
    WINDOWPLACEMENT placement{};
    placement.length = UINT(lengthField);
    // A maximised show command and a tiny rectangle would show at once if the record were applied.
    placement.showCmd = SW_SHOWMAXIMIZED;
    placement.rcNormalPosition = {1, 2, 3, 4};
    StoreRaw("MainFormWinPlace1", &placement, size);
    TPlacedForm run;
    run.Form->setGeometry(100, 120, 300, 200);
    run.Form->show();
    // Neither record throws, unlike the wrong-kind cases. The window keeps its geometry and stays
    // unmaximised.
    run.Place->LoadPlacement();
    QCOMPARE(run.Form->geometry(), QRect(100, 120, 300, 200));
    QVERIFY(!run.Form->isMaximized());
  }

  void keyNameIsSharedByEveryInstance() {
    TPlacedForm a("A");
    TPlacedForm b("B");
    // Setting the key through one instance changes what the other instance reports.
    a.Place->SetKeyName("Software\\Other");
    QCOMPARE(b.Place->KeyName(), std::string("Software\\Other"));
  }

  void designModeChecksTheOwner() {
    QObject notAForm;
    // In design mode, an owner that is not a widget makes the constructor throw EWinPlaceError.
    SetDesigning(&notAForm, true);
    try {
      TWinPlace place(&notAForm);
      QFAIL("no exception");
    } catch (const EWinPlaceError& e) {
      QCOMPARE(e.Message(), std::string("WinPlace: Owner must be a form"));
    }
    QWidget form;
    SetDesigning(&form, true);
    auto* place = new TWinPlace(&form);
    // Once the key name is cleared, a new store made in design mode reports
    // kDesignTimeWinPlaceKey.
    place->SetKeyName("");
    auto* second = new TWinPlace(&form);
    QCOMPARE(second->KeyName(), std::string(kDesignTimeWinPlaceKey));
  }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(WinPlaceTest)
#include "win_place_test.moc"
