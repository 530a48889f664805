// TFileDrop: drops of local files on the hooked widget arrive as one event
// with the full names in order; other events and refused drops reach the
// widget unchanged.
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "components/NewCtrls.h"
#include "support/UiRecorder.h"

namespace {

// A form that counts the drag and drop events that reach it and, when it is
// a drop site of its own, takes every drag.
class TDropCountingForm : public QWidget {
 public:
  TDropCountingForm() { setObjectName(QStringLiteral("MainForm")); }
  // These count the events the form handled itself, which are the ones TFileDrop let through to
  // it.
  int OwnDrops = 0;
  int OwnDragEnters = 0;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override {
    ++OwnDragEnters;
    // Accepting here makes the form a drop site of its own whenever acceptDrops is set.
    Event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* Event) override {
    ++OwnDrops;
    Event->acceptProposedAction();
  }
};

// Records one OnFileDrop call, with the fields in the handler's argument order except that Sender
// comes last.
struct TDrop {
  int32_t Num = 0;
  std::vector<std::string> Files;
  int32_t X = 0;
  int32_t Y = 0;
  TObject* Sender = nullptr;
};

// Builds drag data that carries only file URLs made from local paths.
std::unique_ptr<QMimeData> FileData(const QStringList& Paths) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& p : Paths) urls << QUrl::fromLocalFile(p);
  data->setUrls(urls);
  return data;
}

// Sends a drag enter and a drop at Point; returns whether the drop was accepted.
bool DropOn(QWidget* Widget, const QMimeData* Data, QPoint Point = QPoint(5, 7), bool* EnterAccepted = nullptr) {
  // The events are built and sent by hand, and ignore() is called first, so isAccepted reflects
  // only what a handler did.
  QDragEnterEvent enter(Point, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QCoreApplication::sendEvent(Widget, &enter);
  if (EnterAccepted != nullptr) *EnterAccepted = enter.isAccepted();
  // The drop is sent even when the enter was refused, so a refusal has to come from the drop
  // handling as well.
  QDropEvent drop(QPointF(Point), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(Widget, &drop);
  return drop.isAccepted();
}

}  // namespace

class FileDropTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TDropCountingForm> Form;
  // Form is its Qt parent and owns it, so resetting Form deletes it.
  TFileDrop* Drop = nullptr;
  std::vector<TDrop> Drops;

  // Installs a handler that copies the arguments of every call into Drops; slots that skip this
  // test drops with no handler set.
  void Record() {
    Drop->OnFileDrop = [this](TObject* Sender, int32_t Num, const std::vector<std::string>& Files, int32_t X,
                              int32_t Y) { Drops.push_back({Num, Files, X, Y, Sender}); };
  }

 private slots:
  void init() {
    Form = std::make_unique<TDropCountingForm>();
    // Made as the form's child, it hooks nothing until Loaded or SetControl is called.
    Drop = new TFileDrop(Form.get());
    Drop->setObjectName(QStringLiteral("FileDrop1"));
    // Drops is a member, so it is cleared for each slot.
    Drops.clear();
  }
  void cleanup() { Form.reset(); }

  void oneFileArrivesWithItsPoint() {
    // Loaded hooks the owning form.
    Drop->Loaded();
    Record();
    auto data = FileData({QStringLiteral("/tmp/pictures/a.bmp")});
    // The event point comes back as X and Y, here 12 and 34.
    QVERIFY(DropOn(Form.get(), data.get(), QPoint(12, 34)));
    QCOMPARE(Drops.size(), size_t(1));
    QCOMPARE(Drops[0].Num, 1);
    QCOMPARE(Drops[0].Files, std::vector<std::string>{"/tmp/pictures/a.bmp"});
    QCOMPARE(Drops[0].X, 12);
    QCOMPARE(Drops[0].Y, 34);
    QCOMPARE(Drops[0].Sender, static_cast<TObject*>(Drop));
    QCOMPARE(Form->OwnDrops, 0);  // the drop is taken, not passed on
  }

  void threeFilesArriveInOneEventInOrder() {
    Drop->Loaded();
    Record();
    // The names arrive in the order they were dropped, not sorted.
    auto data = FileData({QStringLiteral("/tmp/z.bmp"), QStringLiteral("/tmp/a.bmp"), QStringLiteral("/tmp/m.dib")});
    QVERIFY(DropOn(Form.get(), data.get()));
    QCOMPARE(Drops.size(), size_t(1));
    QCOMPARE(Drops[0].Num, 3);
    const std::vector<std::string> expected{"/tmp/z.bmp", "/tmp/a.bmp", "/tmp/m.dib"};
    QCOMPARE(Drops[0].Files, expected);
  }

  void longNameArrivesWhole() {
    Drop->Loaded();
    Record();
    const QString longName = QStringLiteral("/tmp/") + QString(120, QLatin1Char('d')) + QLatin1Char('/') +
                             QString(120, QLatin1Char('e')) + QStringLiteral("/picture.bmp");
    // The path is longer than 254 characters and must still arrive whole.
    QVERIFY(longName.size() > 254);
    auto data = FileData({longName});
    QVERIFY(DropOn(Form.get(), data.get()));
    QCOMPARE(Drops.size(), size_t(1));
    QCOMPARE(QString::fromStdString(Drops[0].Files.at(0)), longName);
  }

  void withoutHandlerTheDropIsTakenWithoutEffect() {
    Drop->Loaded();
    auto data = FileData({QStringLiteral("/tmp/a.bmp")});
    QVERIFY(DropOn(Form.get(), data.get()));
    // With no handler set, the drop is still accepted and does not reach the form.
    QCOMPARE(Form->OwnDrops, 0);
  }

  void otherDataPassesOn() {
    Form->setAcceptDrops(true);
    Drop->Loaded();
    Record();
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    // Text with no file URLs is not taken: the handler is not called, and the form's own enter and
    // drop handlers each run once.
    DropOn(Form.get(), &text);
    QVERIFY(Drops.empty());
    QCOMPARE(Form->OwnDragEnters, 1);
    QCOMPARE(Form->OwnDrops, 1);
  }

  void acceptFalseRefusesAndTrueRegistersAtOnce() {
    Drop->Loaded();
    Record();
    // Loaded turns on acceptDrops for the hooked form.
    QVERIFY(Form->acceptDrops());
    // The destroyed spy shows that SetAccept keeps the TFileDrop object alive instead of replacing
    // it.
    QSignalSpy destroyedSpy(Drop, &QObject::destroyed);
    Drop->SetAccept(false);
    QVERIFY(!Form->acceptDrops());
    bool entered = true;
    auto data = FileData({QStringLiteral("/tmp/a.bmp")});
    // With drops refused, the enter is not accepted and the drop is rejected; entered starts as
    // true, so a false value proves the refusal.
    QVERIFY(!DropOn(Form.get(), data.get(), QPoint(1, 1), &entered));
    QVERIFY(!entered);
    QVERIFY(Drops.empty());
    // Setting Accept back to true works at once, without another call to Loaded.
    Drop->SetAccept(true);
    QVERIFY(Form->acceptDrops());
    QVERIFY(DropOn(Form.get(), data.get()));
    QCOMPARE(Drops.size(), size_t(1));
    QCOMPARE(destroyedSpy.count(), 0);
  }

  void createdInCodeHooksNothingUntilControlIsSet() {
    Record();
    // Without Loaded there is no hooked widget, and the form refuses drops.
    QVERIFY(Drop->HookedWidget() == nullptr);
    QVERIFY(!Form->acceptDrops());
    auto data = FileData({QStringLiteral("/tmp/a.bmp")});
    QVERIFY(!DropOn(Form.get(), data.get()));
    QVERIFY(Drops.empty());

    auto* panel = new QWidget(Form.get());
    // SetControl hooks the given widget at once and turns on its acceptDrops.
    Drop->SetControl(panel);
    QCOMPARE(Drop->HookedWidget(), panel);
    QVERIFY(panel->acceptDrops());
    QVERIFY(DropOn(panel, data.get()));
    QCOMPARE(Drops.size(), size_t(1));
  }

  void changingControlUnhooksThePreviousWidget() {
    Form->setAcceptDrops(true);  // a drop site of its own before the hook
    Drop->Loaded();
    Record();
    auto* panel = new QWidget(Form.get());
    Drop->SetControl(panel);
    auto data = FileData({QStringLiteral("/tmp/a.bmp")});
    // Once the hook has moved to the panel, drops on the form go to the form's own handler.
    QVERIFY(DropOn(Form.get(), data.get()));
    QVERIFY(Drops.empty());  // the form handles its drops itself again
    QCOMPARE(Form->OwnDrops, 1);
    // A null control means the owning form again, and the panel's acceptDrops is turned off.
    Drop->SetControl(nullptr);  // back to the owning form
    QCOMPARE(Drop->HookedWidget(), static_cast<QWidget*>(Form.get()));
    QVERIFY(!panel->acceptDrops());
    QVERIFY(DropOn(Form.get(), data.get()));
    QCOMPARE(Drops.size(), size_t(1));
    // OwnDrops stays at 1, because drops on the hooked form now go to the handler.
    QCOMPARE(Form->OwnDrops, 1);
  }

  void destroyedControlClearsControlAndAccept() {
    auto* panel = new QWidget(Form.get());
    Drop->SetControl(panel);
    // Deleting the hooked control clears Control and Accept and removes the hook.
    delete panel;
    QVERIFY(Drop->Control() == nullptr);
    QVERIFY(!Drop->Accept());
    QVERIFY(Drop->HookedWidget() == nullptr);
    auto* next = new QWidget(Form.get());
    Drop->SetControl(next);
    QVERIFY(!next->acceptDrops());  // registered with drops refused until Accept is set again
    Drop->SetAccept(true);
    QVERIFY(next->acceptDrops());
  }

  void ownerThatIsNotAFormRaises() {
    QObject owner;
    // An owner that is not a widget makes Loaded throw, and the test expects this exact message.
    auto* drop = new TFileDrop(&owner);
    try {
      drop->Loaded();
      QFAIL("no exception");
    } catch (const Exception& e) {
      QCOMPARE(e.Message(), std::string("Invalidate Window Handle in FileDrop"));
    }
  }

  void handlerExceptionGoesToTheErrorReport() {
    TRecordingUserInterface ui;
    Drop->Loaded();
    // An exception thrown by the handler must not leave the drop event.
    Drop->OnFileDrop = [](TObject*, int32_t, const std::vector<std::string>&, int32_t, int32_t) {
      throw Exception("cannot read");
    };
    auto data = FileData({QStringLiteral("/tmp/a.bmp")});
    QVERIFY(DropOn(Form.get(), data.get()));  // finished all the same
    // The exception is reported once, as an error box carrying its text.
    QCOMPARE(ui.Messages.size(), size_t(1));
    QCOMPARE(ui.Messages[0].Text, std::string("cannot read"));
    QCOMPARE(ui.Messages[0].Type, TMsgDlgType::mtError);
  }

  void designModeHooksNothing() {
    // In design mode Loaded hooks nothing and leaves acceptDrops off.
    SetDesigning(Form.get(), true);
    Drop->Loaded();
    QVERIFY(Drop->HookedWidget() == nullptr);
    QVERIFY(!Form->acceptDrops());
  }

  void formDestroyedWhileHookedIsSafe() {
    Drop->Loaded();
    QPointer<TFileDrop> drop(Drop);
    // Destroying the form while it is hooked also deletes its TFileDrop child, and the QPointer
    // becomes null instead of dangling.
    Form.reset();
    QVERIFY(drop.isNull());
  }
};

QTEST_MAIN(FileDropTest)
#include "file_drop_test.moc"
