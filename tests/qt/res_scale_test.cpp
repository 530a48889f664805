// TResScale: per-resolution sections of "Top,Left,Height,Width" values and
// "Formstate", saved and loaded through the action properties; the shared
// state, its "ControlListData" form, and the design-time property editor.
#include <QCheckBox>
#include <QListWidget>
#include <QtTest>
#include <array>
#include <memory>

#include "components/CDialog.h"
#include "components/ResScale.h"
#include "palettra/toolkit/core/Exception.h"
#include "support/UiRecorder.h"
#include "toolkit/qt/Registry.h"
#include "toolkit/qt/Screen.h"

namespace {

// Form1 with three child controls and a scaler, built at the current screen size.
struct TScaledForm {
  // The form is held in a unique_ptr so a test can destroy it, and with it the scaler that is its
  // child, at a moment of its choosing.
  std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
  QWidget* Button1;
  QWidget* Edit1;
  QWidget* Panel1;
  TResScale* Scale;

  TScaledForm() {
    Form->setObjectName(QStringLiteral("Form1"));
    Form->setGeometry(100, 110, 400, 300);
    Button1 = Child("Button1", QRect(10, 20, 75, 25));
    Edit1 = Child("Edit1", QRect(100, 20, 120, 21));
    Panel1 = Child("Panel1", QRect(8, 60, 200, 150));
    // The scaler is made last; making it resets the shared ResScaleState, so tests fill
    // ChosenControls and RestoreWindowState only after building the form.
    Scale = new TResScale(Form.get());
    Scale->setObjectName(QStringLiteral("ResScale1"));
  }
  QWidget* Child(const char* Name, QRect Place) {
    auto* w = new QWidget(Form.get());
    w->setObjectName(QString::fromLatin1(Name));
    w->setGeometry(Place);
    return w;
  }
};

// A fresh TRegIniFile opened under "MyApp", the scaler's default registry entry, reads the section
// back as sorted name=value lines.
std::vector<std::string> Section(const std::string& Name) { return TRegIniFile("MyApp").ReadSectionValues(Name); }

}  // namespace

class ResScaleTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TScopedConfigHome> Home;

 private slots:
  void init() { Home = std::make_unique<TScopedConfigHome>(); }
  void cleanup() { Home.reset(); }

  void saveWritesChosenControlsFormAndFormstate() {
    TScopedScreenSize screen(1024, 768);
    TScaledForm f;
    ResScaleState().ChosenControls = {"Button1", "Panel1", "Form1"};
    f.Scale->SetSavePositions(true);
    // Values are Top,Left,Height,Width, so Button1 at x 10, y 20, 75 x 25 becomes "20,10,25,75".
    // Edit1 is not chosen and is missing, and Formstate is 0 because the form is not maximised.
    QCOMPARE(Section("1024*768"), (std::vector<std::string>{"Button1=20,10,25,75", "Form1=110,100,300,400",
                                                             "Formstate=0", "Panel1=60,8,150,200"}));
  }

  void twoResolutionsKeepIndependentSections() {
    TScopedScreenSize large(1024, 768);
    TScaledForm f;
    ResScaleState().ChosenControls = {"Button1"};
    f.Scale->SetSavePositions(true);
    {
      TScopedScreenSize small(800, 600);
      f.Button1->setGeometry(5, 6, 50, 20);
      // The inner screen size sends this save to "800*600"; the 1024 x 768 size returns when the
      // block ends.
      f.Scale->SetSavePositions(true);
    }
    QCOMPARE(Section("1024*768"), (std::vector<std::string>{"Button1=20,10,25,75", "Formstate=0"}));
    QCOMPARE(Section("800*600"), (std::vector<std::string>{"Button1=6,5,20,50", "Formstate=0"}));

    f.Button1->setGeometry(0, 0, 1, 1);
    // Back at 1024 x 768, loading restores the 1024*768 values, so the 1 x 1 placeholder is
    // replaced.
    f.Scale->SetLoadPositions(true);
    QCOMPARE(f.Button1->geometry(), QRect(10, 20, 75, 25));
    {
      TScopedScreenSize small(800, 600);
      f.Scale->SetLoadPositions(true);
      QCOMPARE(f.Button1->geometry(), QRect(5, 6, 50, 20));
    }
  }

  void maximisedFormStoresTheRememberedNormalRectangle() {
    TScopedScreenSize screen(1024, 768);
    TScaledForm f;
    ResScaleState().ChosenControls = {"Form1"};
    f.Form->setWindowState(Qt::WindowMaximized);
    f.Scale->SetSavePositions(true);
    // A centred half-screen rectangle until one has been loaded.
    QCOMPARE(Section("1024*768"), (std::vector<std::string>{"Form1=192,256,384,512", "Formstate=1"}));
    QCOMPARE(ResScaleState().StoredFormState, 1);
  }

  void windowStateIsRestoredOnlyWhenTicked_data() {
    QTest::addColumn<int>("restore");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("restore ticked") << 1 << true;
    QTest::newRow("restore unticked") << 0 << false;
  }
  void windowStateIsRestoredOnlyWhenTicked() {
    QFETCH(int, restore);
    QFETCH(bool, maximised);
    TScopedScreenSize screen(1024, 768);
    TRegIniFile ini("MyApp");
    ini.WriteString("1024*768", "Form1", "40,30,200,300");
    ini.WriteString("1024*768", "Formstate", "1");
    TScaledForm f;
    ResScaleState().ChosenControls = {"Form1"};
    ResScaleState().RestoreWindowState = restore;
    f.Scale->SetLoadPositions(true);
    QCOMPARE(f.Form->isMaximized(), maximised);
    // Stored top 40 and left 30 place the form at (30, 40) in both rows; only maximising depends
    // on RestoreWindowState.
    QCOMPARE(f.Form->pos(), QPoint(30, 40));
    QCOMPARE(ResScaleState().NormalTop, 40);
    QCOMPARE(ResScaleState().NormalLeft, 30);
    QCOMPARE(ResScaleState().NormalHeight, 200);
    QCOMPARE(ResScaleState().NormalWidth, 300);
    // The normal rectangle and the stored form state come from the section whether or not the
    // window state is restored.
    QCOMPARE(ResScaleState().StoredFormState, 1);
  }

  void malformedNumberRaisesAndEarlierControlsKeepTheirBounds() {
    TScopedScreenSize screen(1024, 768);
    TRegIniFile ini("MyApp");
    ini.WriteString("1024*768", "Button1", "1,2,3,4");
    ini.WriteString("1024*768", "Edit1", "5,x,7,8");
    ini.WriteString("1024*768", "Panel1", "9,10,11,12");
    ini.WriteString("1024*768", "Formstate", "0");
    TScaledForm f;
    ResScaleState().ChosenControls = {"Button1", "Edit1", "Panel1"};
    try {
      f.Scale->SetLoadPositions(true);
      QFAIL("no exception");
    } catch (const EConvertError& e) {
      QCOMPARE(e.Message(), std::string("'x' is not a valid integer value"));
    }
    // "1,2,3,4" means top 1, left 2, height 3, width 4, hence QRect(2, 1, 4, 3): Button1 was
    // applied before Edit1 failed.
    QCOMPARE(f.Button1->geometry(), QRect(2, 1, 4, 3));
    // Edit1 keeps its bounds even though three of its four fields are valid, and Panel1, after the
    // failure, is never reached.
    QCOMPARE(f.Edit1->geometry(), QRect(100, 20, 120, 21));
    QCOMPARE(f.Panel1->geometry(), QRect(8, 60, 200, 150));
    // LoadPositions reads false again even though the load ended in an exception.
    QVERIFY(!f.Scale->LoadPositions());
  }

  void malformedTokens_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    // A fourth value that is missing shows up as an empty token in the message.
    QTest::newRow("three numbers") << "1,2,3" << "'' is not a valid integer value";
    QTest::newRow("blank inside") << "1, 2,3,4" << "' 2' is not a valid integer value";
    // 4294967296 is 2^32, one past the range of 32-bit values.
    QTest::newRow("beyond 32 bits") << "1,2,3,4294967296" << "'4294967296' is not a valid integer value";
  }
  void malformedTokens() {
    QFETCH(QString, stored);
    QFETCH(QString, message);
    TScopedScreenSize screen(1024, 768);
    TRegIniFile("MyApp").WriteString("1024*768", "Button1", stored.toStdString());
    TScaledForm f;
    ResScaleState().ChosenControls = {"Button1"};
    try {
      f.Scale->SetLoadPositions(true);
      QFAIL("no exception");
    } catch (const EConvertError& e) {
      QCOMPARE(QString::fromStdString(e.Message()), message);
    }
    // Button1 keeps its original bounds in every row, so nothing is applied from a line that fails
    // to parse.
    QCOMPARE(f.Button1->geometry(), QRect(10, 20, 75, 25));
  }

  void formstateIsFoundByNameAndStrangersAreSkipped() {
    TScopedScreenSize screen(1024, 768);
    TRegIniFile ini("MyApp");
    ini.WriteString("1024*768", "Button1", "1,2,3,4");
    ini.WriteString("1024*768", "Formstate", "1");
    ini.WriteString("1024*768", "Zeta", "5,6,7,8");  // enumerated after Formstate
    ini.WriteString("1024*768", "Edit1", "9,9,9,9");  // not chosen
    TScaledForm f;
    ResScaleState().ChosenControls = {"Button1", "Form1", "Zeta"};
    ResScaleState().RestoreWindowState = 1;
    f.Scale->SetLoadPositions(true);
    // Only the chosen controls that exist on the form move; Zeta matches no control, and Form1 is
    // chosen but has no line, so the form keeps its place.
    QCOMPARE(f.Button1->geometry(), QRect(2, 1, 4, 3));
    QCOMPARE(f.Edit1->geometry(), QRect(100, 20, 120, 21));
    QCOMPARE(f.Form->geometry().topLeft(), QPoint(100, 110));  // Zeta is not applied to the form
    // Formstate 1 with restoring on maximises the form even though Formstate is listed before
    // Zeta.
    QVERIFY(f.Form->isMaximized());
  }

  void missingSectionLoadsNothing() {
    TScopedScreenSize screen(1024, 768);
    TScaledForm f;
    ResScaleState().ChosenControls = {"Button1", "Form1"};
    ResScaleState().RestoreWindowState = 1;
    f.Scale->SetLoadPositions(true);
    QCOMPARE(f.Button1->geometry(), QRect(10, 20, 75, 25));
    // With no section for the screen size, nothing moves, nothing is maximised and nothing is
    // thrown.
    QVERIFY(!f.Form->isMaximized());
  }

  void designModeReportsWhatWasDone() {
    TScopedScreenSize screen(1024, 768);
    TRecordingUserInterface ui;
    TScaledForm f;
    f.Scale->SetSavePositions(true);
    // This save runs at run time with no chosen controls.
    QVERIFY(ui.Messages.empty());  // nothing is reported at run time
    SetDesigning(f.Form.get(), true);
    f.Scale->SetRegistryEntry("Software\\Test");
    f.Scale->SetSavePositions(true);
    f.Scale->SetLoadPositions(true);
    // In design mode each of the two actions shows one information message with an OK button,
    // naming the screen size and the registry entry.
    QCOMPARE(ui.Messages.size(), size_t(2));
    QCOMPARE(ui.Messages[0].Text, std::string("Component positions for 1024 and 768 stored in Software\\Test"));
    QCOMPARE(ui.Messages[1].Text, std::string("Component positions for 1024 and 768 restored from Software\\Test"));
    QCOMPARE(ui.Messages[0].Type, TMsgDlgType::mtInformation);
    QVERIFY(ui.Messages[0].Buttons == TMsgDlgButtons{TMsgDlgBtn::mbOK});
    // After acting in design mode, both action properties read false again.
    QVERIFY(!f.Scale->SavePositions());
    QVERIFY(!f.Scale->LoadPositions());
  }

  void designModeLoadLeavesTheWindowState() {
    TScopedScreenSize screen(1024, 768);
    TRecordingUserInterface ui;
    TRegIniFile("MyApp").WriteString("1024*768", "Formstate", "1");
    TScaledForm f;
    SetDesigning(f.Form.get(), true);
    ResScaleState().RestoreWindowState = 1;
    f.Scale->SetLoadPositions(true);
    // In design mode loading records Formstate 1 but never maximises the form, even with restoring
    // on.
    QVERIFY(!f.Form->isMaximized());
    QCOMPARE(ResScaleState().StoredFormState, 1);
  }

  void screenSizeFieldsIgnoreTheAssignedValue() {
    TScopedScreenSize screen(1024, 768);
    TScaledForm f;
    QCOMPARE(f.Scale->CurrentScreenWidth(), uint16_t(1024));
    QCOMPARE(f.Scale->CurrentScreenHeight(), uint16_t(768));
    TScopedScreenSize other(800, 600);
    f.Scale->SetCurrentScreenWidth(5);
    f.Scale->SetCurrentScreenHeight(5);
    // The setters have no effect: the getters report whatever the current screen size is, here the
    // inner 800 x 600.
    QCOMPARE(f.Scale->CurrentScreenWidth(), uint16_t(800));
    QCOMPARE(f.Scale->CurrentScreenHeight(), uint16_t(600));
    QCOMPARE(f.Scale->RegistryEntry(), std::string("MyApp"));
  }

  void constructionResetsTheSharedState() {
    TScopedScreenSize screen(800, 600);
    TScaledForm first;
    ResScaleState().ChosenControls = {"Button1"};
    ResScaleState().RestoreWindowState = 1;
    TScaledForm second;
    const TResScaleState& state = ResScaleState();
    QVERIFY(state.ChosenControls.empty());
    QCOMPARE(state.RestoreWindowState, 0);
    QCOMPARE(state.ScaleOwnerForm.data(), second.Form.get());
    // The new owner's normal rectangle is half of 800 x 600, 400 x 300, centred at top 150 and
    // left 200.
    QCOMPARE((std::array<int32_t, 4>{state.NormalTop, state.NormalLeft, state.NormalHeight, state.NormalWidth}),
             (std::array<int32_t, 4>{150, 200, 300, 400}));
    ResScaleState().ChosenControls = {"Edit1"};
    first.Form.reset();  // freeing the older scaler leaves the newer one's choice
    QCOMPARE(ResScaleState().ChosenControls, std::vector<std::string>{"Edit1"});
    second.Form.reset();
    // Destroying the form that owns the shared state clears the chosen controls and the owner
    // pointer.
    QVERIFY(ResScaleState().ChosenControls.empty());
    QVERIFY(ResScaleState().ScaleOwnerForm.isNull());
  }

  void controlListDataRoundTrip() {
    TScaledForm f;
    ResScaleState().RestoreWindowState = 1;
    ResScaleState().ChosenControls = {"Panel1", "Button1"};
    const TFilerList written = WriteControlListData();
    // The list holds the restore flag as an integer, then the names in the order they were chosen,
    // not sorted.
    QCOMPARE(written, (TFilerList{int32_t(1), std::string("Panel1"), std::string("Button1")}));
    ResScaleState().RestoreWindowState = 0;
    ResScaleState().ChosenControls = {"Edit1"};
    ReadControlListData(written);
    QCOMPARE(ResScaleState().RestoreWindowState, 1);
    QCOMPARE(ResScaleState().ChosenControls, (std::vector<std::string>{"Panel1", "Button1"}));
    // A flag with no names empties the chosen list.
    ReadControlListData(TFilerList{int32_t(0)});
    QVERIFY(ResScaleState().ChosenControls.empty());
  }

  void malformedControlListDataChangesNothing_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("empty list") << 0;
    QTest::newRow("starts with a string") << 1;
    QTest::newRow("integer among the names") << 2;
  }
  void malformedControlListDataChangesNothing() {
    QFETCH(int, row);
    // The three rows cover no entries, a name where the integer flag should be, and an integer
    // after the names.
    const TFilerList lists[] = {
        TFilerList{},
        TFilerList{std::string("Button1")},
        TFilerList{int32_t(1), std::string("Button1"), int32_t(2)},
    };
    TScaledForm f;
    ResScaleState().ChosenControls = {"Edit1"};
    try {
      ReadControlListData(lists[row]);
      QFAIL("no exception");
    } catch (const EReadError& e) {
      QCOMPARE(e.Message(), std::string("Invalid property value"));
    }
    // The state is checked after the EReadError: the chosen list and the restore flag keep their
    // earlier values.
    QCOMPARE(ResScaleState().ChosenControls, std::vector<std::string>{"Edit1"});
    QCOMPARE(ResScaleState().RestoreWindowState, 0);
  }

  void propertyEditorOpensTheDialog() {
    QCOMPARE(RegisteredPropertyType("TResScale", "ControlList"), std::string("TControlsProperty"));
    std::unique_ptr<TPropertyEditor> editor = CreatePropertyEditor("TResScale", "ControlList");
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->GetValue(), std::string("[TControlList]"));
    QVERIFY(editor->GetAttributes() == (TPropertyAttributes{TPropertyAttribute::paDialog,
                                                             TPropertyAttribute::paReadOnly,
                                                             TPropertyAttribute::paRevertable}));
    TScaledForm f;
    TRecordingUserInterface ui;
    QString caption;
    // The dialog is driven as a user would: select every available control, tick Restore, move the
    // selection across, then confirm with OK.
    ui.OnModal = [&](QDialog& dialog) {
      caption = dialog.windowTitle();
      auto& controls = static_cast<TControlDialog&>(dialog);
      controls.Available->selectAll();
      controls.Restore->setChecked(true);
      controls.SelectClick();
      controls.OkClick();
    };
    editor->Edit();
    QCOMPARE(ui.ModalRuns, 1);
    QCOMPARE(caption, QStringLiteral("Windowed Control List"));
    // All four names, Form1 included, end up in alphabetical order, and RestoreWindowState follows
    // the ticked box.
    QCOMPARE(ResScaleState().ChosenControls,
             (std::vector<std::string>{"Button1", "Edit1", "Form1", "Panel1"}));
    QCOMPARE(ResScaleState().RestoreWindowState, 1);
  }
};

QTEST_MAIN(ResScaleTest)
#include "res_scale_test.moc"
