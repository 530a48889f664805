// Design record: the main window.
//
// - Layout is absolute, as designed: every control sits at its fixed pixel
//   rectangle on a central widget of exactly 406 x 277, and the window is
//   fixed at that size plus the menu bar. Bevels are drawn over the picture
//   controls (created after them) and let the mouse through. Labels alone
//   grow downwards to their font's line, so no descender is cut.
// - The two menu commands sit directly on a non-native menu bar, so that
//   desktops with a global menu still show them in the window; the Edit
//   and Options menus follow them. The Edit menu's shortcuts belong to the
//   window, so Ctrl+V and Ctrl+C work with the menu closed. Where the
//   window's width cannot hold every title (the Japanese ones), the bar
//   wraps onto a second row rather than hiding titles behind an extension
//   button; the window grows by that row.
// - Both list boxes run their handler on "activated", the user's choice
//   only: setting the selection from code (after a refused compression)
//   must not start another conversion.
// - Alt+S belongs to the menu command: the save button keeps its underlined
//   S, but its shortcut is not registered, so the two never compete; it is
//   reached by Tab and pressed by Space. The preview button is the tab stop
//   after it, and the arrow keys run across both menu rows.
// - Re-entrance: the progress handler processes pending events, so commands
//   could arrive in the middle of a conversion. A TInputLock drops the
//   window's input meanwhile (the panel still repaints), and every command
//   also checks Ready(), so one that reaches us anyway does nothing.
// - A file is read into a fresh image that becomes SourceDIB only once it
//   has loaded: a failed open leaves the window, the lists and what is
//   saved with the file before (a failed load would leave the graphic
//   holding its 1 x 1 default image).
// - A drop is only taken inside its event: the dragging program waits for
//   the event to return, so the files are read, converted and any error
//   shown from a queued call afterwards.
// - Files and pastes are read under the same pixel ceiling as the
//   converter's default: a few bytes that declare a gigantic image are
//   refused with their size before any pixel block is made.
// - Messages: every box the window shows is titled with the application
//   title and worded in the interface's language. A failure (an unreadable
//   file, a failed save or conversion) is reported where it happens, as the
//   window's own sentence with the library's or the system's reason below
//   it as given; numbers are grouped as the language writes them. Handlers
//   bound to controls also run inside Guarded, so that nothing unwinds
//   through Qt's own code.
// - Texts keep to the designed rectangles: where a list's texts are wider
//   than its box, the box's font shrinks to fit (and a tooltip carries what
//   still cannot). The two lists draw their own focus frame: focus starts
//   on the target list, where an arrow key quietly starts a conversion.
// - Files are read as pictures of any format the library knows, found by
//   their content, not their name; the format line then names the
//   container and depth of anything but a bitmap. The save button writes
//   PNG for a name ending in .png, or for the PNG type and a name that ends
//   in neither .png nor .bmp (SaveTarget.h); the one-pass command stays BMP.
// - Every conversion, for display and for the one-pass command, runs the
//   library's one-pass conversion on a new image, which replaces ResultDIB
//   only once it is done. The one-pass command then shows what it converted,
//   as an open does: caption, panes, preview, save and copy always name one
//   picture. Both save dialogs ask before they replace a file. Save,
//   preview and copy stay greyed out until there is a result: otherwise
//   they would deliver the 1 x 1 image of a new graphic.
// - Progress: the bar is busy (indeterminate) from the starting notice until
//   the first step, since a palette is built before any step is counted.
//   Loading and converting show the busy cursor.
// - Cancel: the button beside the bar (or Esc) is the one input the lock
//   lets through. The progress handler then raises at the next step; the
//   library's conversion unwinds and leaves its image as it was, the new
//   image is dropped, and the lists and the Dithering item go back to the
//   choice the shown result was made with. A file being opened stays
//   unopened. A request to close the window cancels, then closes. Reading
//   a file has no steps and cannot be cancelled, but the window is
//   repainted before it starts.
#include "app/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "app/BusyCursor.h"
#include "app/ClipboardPicture.h"
#include "app/FormatNames.h"
#include "app/Glyphs.h"
#include "app/Image.h"
#include "app/InputLock.h"
#include "app/MyLibrary.h"
#include "app/PreviewForm.h"
#include "app/SaveTarget.h"
#include "components/ImgAspct.h"
#include "components/NewCtrls.h"
#include "palettra/LuConversion.h"
#include "palettra/LuDIB.h"
#include "toolkit/core/Stream.h"
#include "toolkit/qt/Application.h"
#include "toolkit/qt/Component.h"
#include "toolkit/qt/Dialogs.h"
#include "toolkit/qt/FocusComboBox.h"
#include "toolkit/qt/MenuRows.h"
#include "toolkit/qt/Registry.h"
#include "toolkit/qt/Fonts.h"
#include "toolkit/qt/Language.h"
#include "toolkit/qt/TextFit.h"

namespace {

// Whether a picture read as described may have transparency worth keeping:
// the readers name it in the description; a BMP keeps alpha only at 32 bits.
bool MayHoldAlpha(const TLuPictureDescription& Description, const TLuBmpFacts& Facts) {
  if (Description.Format == TLuPictureFormat::Bmp) return Facts.BitCount == 32;
  const std::string& t = Description.Text;
  return t.find("transparency") != std::string::npos || t.find("alpha") != std::string::npos ||
         t.find("RGBA") != std::string::npos;
}

constexpr int kClientWidth = 406;
constexpr int kClientHeight = 277;

const char* const SCompressionFailed = QT_TRANSLATE_NOOP(
    "TMainForm", "ﾌｧｲﾙの圧縮に失敗したか、圧縮しても圧縮前のﾌｧｲﾙｻｲｽﾞよりも大きくなってしまったために処理を中止しました。");
const char* const SSingleFileOnly = QT_TRANSLATE_NOOP("TMainForm", "Drag&Dropは１つのファイルだけしか対応していません");
const char* const SReadFailed = QT_TRANSLATE_NOOP("TMainForm", "ファイルの読込に失敗しました");
const char* const SSaveFailed = QT_TRANSLATE_NOOP("TMainForm", "ファイルの保存に失敗しました");
const char* const SConvertFailed = QT_TRANSLATE_NOOP("TMainForm", "画像の変換に失敗しました");
const char* const SCopyFailed = QT_TRANSLATE_NOOP("TMainForm", "クリップボードへのコピーに失敗しました");
const char* const SCommandFailed = QT_TRANSLATE_NOOP("TMainForm", "処理に失敗しました");
const char* const STooLarge =
    QT_TRANSLATE_NOOP("TMainForm", "画像が大きすぎるためﾌｧｲﾙの読込を中止しました（%1×%2ﾋﾟｸｾﾙ、上限%3ﾋﾟｸｾﾙ）");
const char* const SClipboardHoldsNoPicture = QT_TRANSLATE_NOOP("TMainForm", "クリップボードに画像がありません");
const char* const SClipboardReadFailed = QT_TRANSLATE_NOOP("TMainForm", "クリップボードの画像の読込に失敗しました");
const char* const SClipboardTooLarge = QT_TRANSLATE_NOOP(
    "TMainForm", "画像が大きすぎるためクリップボードの画像の読込を中止しました（%1×%2ﾋﾟｸｾﾙ、上限%3ﾋﾟｸｾﾙ）");
const char* const SReplaceQuestion = QT_TRANSLATE_NOOP("TMainForm", "%1 は既に存在します。\n置き換えますか？");
// Stands in the caption where a file name would after a paste.
const char* const SClipboardName = QT_TRANSLATE_NOOP("TMainForm", "クリップボード");

QString Q(const std::string& Text) { return QString::fromStdString(Text); }
std::string Text(const QString& Text) { return Text.toStdString(); }

// Called inside a catch block: the window's own sentence, in the language
// of the interface, then on a line of its own the reason the library or the
// system gave, as it gave it.
std::string Failure(const char* Sentence) {
  return Text(TMainForm::tr(Sentence)) + "\n" + ExceptionMessage(std::current_exception());
}

// A count as the interface's language writes it: 268,435,456.
QString Grouped(int64_t Value) {
  const QLocale locale(ProgramUiLanguage() == TUiLanguage::English ? QLocale::English : QLocale::Japanese);
  return locale.toString(qlonglong(Value));
}

QString TooLarge(const char* Sentence, const ELuDIBTooLarge& E) {
  return TMainForm::tr(Sentence).arg(Grouped(E.Width), Grouped(E.Height), Grouped(E.Ceiling));
}

// Taller than designed where the font's line is: a 12-pixel label would cut
// the descenders of a 12-pixel font ("g", "p").
QLabel* NewLabel(QWidget* Parent, const char* Name, const QRect& Place, const QString& Caption) {
  auto* label = new QLabel(Caption, Parent);
  label->setObjectName(QLatin1String(Name));
  label->setGeometry(Place.adjusted(0, 0, 0, std::max(0, label->fontMetrics().height() - Place.height())));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A box bevel: raised frames a column, lowered frames a picture.
QFrame* NewBevel(QWidget* Parent, const char* Name, const QRect& Place, QFrame::Shadow Shadow) {
  auto* bevel = new QFrame(Parent);
  bevel->setObjectName(QLatin1String(Name));
  bevel->setGeometry(Place);
  bevel->setFrameStyle(QFrame::Panel | Shadow);
  bevel->setLineWidth(1);
  bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  return bevel;
}

TImageAspect* NewPicture(QWidget* Parent, const char* Name, const QRect& Place) {
  auto* image = new TImageAspect(Parent);
  image->setObjectName(QLatin1String(Name));
  image->setGeometry(Place);
  image->SetAutoSize(true);
  return image;
}

QComboBox* NewList(QWidget* Parent, const char* Name, const QRect& Place, const QStringList& Items) {
  auto* box = new TFocusComboBox(Parent);
  box->setObjectName(QLatin1String(Name));
  box->setGeometry(Place);
  box->setEditable(false);
  box->addItems(Items);
  return box;
}

// Where the window placement and the options are kept.
const char* const kSettingsKey = "Software\\Korvane\\Palettra";
const char* const kDitherValue = "Dither";

// The save button's types, in the order SaveTarget.h counts them, and the
// one-pass command's single type.
const char* const kSaveFilter = "Windows Bitmap File|*.bmp|PNG File|*.png";
const char* const kOnePassSaveFilter = "Windows Bitmap File|*.bmp";

// Every picture the library reads, by the names such files go by.
const char* const kPicturePatterns = "*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.tif;*.tiff";

std::string Caption(const std::string& FileName) { return "Palettra [" + FileName + "]"; }

// Raised from the progress handler once Cancel is pressed: it unwinds the
// library's conversion, which leaves the image as it was.
struct TConversionCancelled {};

// The window is busy for the scope's lifetime: its input, but for the
// Cancel button, is locked and the flag is set.
class TConversionScope {
 public:
  TConversionScope(QWidget* Window, QWidget* Cancel, QAction* CancelKey, std::function<void()> OnCloseRequest,
                   bool& Busy)
      : FLock(Window, Cancel, std::move(OnCloseRequest)), FCancelKey(CancelKey), FBusy(Busy) {
    FBusy = true;
    FCancelKey->setEnabled(true);
  }
  ~TConversionScope() {
    FCancelKey->setEnabled(false);
    FBusy = false;
  }
  TConversionScope(const TConversionScope&) = delete;
  TConversionScope& operator=(const TConversionScope&) = delete;

 private:
  TInputLock FLock;
  QAction* FCancelKey;
  bool& FBusy;
};

}  // namespace

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Palettra"));
  setFont(ToolkitFont("ＭＳ Ｐゴシック", -12));
  CreateControls();
  CreateMenu();
  CreateComponents();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  LoadedComponents(this);
  FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  Bevel4 = NewBevel(client, "Bevel4", {224, 0, 177, 273}, QFrame::Raised);
  Bevel3 = NewBevel(client, "Bevel3", {8, 0, 145, 193}, QFrame::Raised);
  Image2 = NewPicture(client, "Image2", {256, 24, 113, 113});
  Bevel1 = NewBevel(client, "Bevel1", {256, 24, 113, 113}, QFrame::Sunken);
  Image1 = NewPicture(client, "Image1", {24, 24, 113, 113});
  Label1 = NewLabel(client, "Label1", {232, 160, 124, 12}, tr("Bitmapの変換先ﾌｫｰﾏｯﾄ"));
  Label2 = NewLabel(client, "Label2", {232, 200, 60, 12}, tr("減色の方式"));
  Bevel2 = NewBevel(client, "Bevel2", {24, 24, 113, 113}, QFrame::Sunken);
  Label3 = NewLabel(client, "Label3", {16, 152, 102, 12}, tr("このﾌｧｲﾙのﾌｫｰﾏｯﾄ"));

  SpeedButton1 = new QToolButton(client);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(368, 144, 25, 25);
  SpeedButton1->setIcon(GlassesGlyph());
  SpeedButton1->setIconSize(QSize(20, 20));
  SpeedButton1->setToolTip(tr("変換後のﾌｧｲﾙをﾌﾟﾚﾋﾞｭｰ"));
  // A tab stop after the save button, so the keyboard reaches it too.
  SpeedButton1->setFocusPolicy(Qt::StrongFocus);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton1Click(); }); });

  Label6 = NewLabel(client, "Label6", {16, 8, 72, 12}, tr("変換前の画像"));
  Label7 = NewLabel(client, "Label7", {232, 8, 72, 12}, tr("変換後の画像"));

  List1 = new QListWidget(client);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setGeometry(16, 168, 129, 17);
  List1->setFocusPolicy(Qt::ClickFocus);
  List1->setUniformItemSizes(true);
  List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  List1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Box1 = NewList(client, "Box1", {232, 176, 161, 20}, TargetFormatItems());
  connect(Box1, &QComboBox::activated, this, [this] { Guarded([this] { Box1Change(); }); });
  Box2 = NewList(client, "Box2", {232, 216, 161, 20}, ConvertModeItems());
  connect(Box2, &QComboBox::activated, this, [this] { Guarded([this] { Box2Change(); }); });

  BitBtn1 = new QPushButton(tr("変換先ｸﾞﾗﾌｨｯｸを保存(&S)"), client);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(232, 240, 161, 25);
  BitBtn1->setIcon(FloppyGlyph());
  BitBtn1->setIconSize(QSize(20, 20));
  BitBtn1->setShortcut(QKeySequence());
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });

  Panel1 = new QFrame(client);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 208, 209, 41);
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->hide();
  Label4 = NewLabel(Panel1, "Label4", {0, 0, 48, 12}, tr("減色中…"));
  Label5 = NewLabel(Panel1, "Label5", {56, 0, 33, 12}, QStringLiteral("Label5"));
  PB = new QProgressBar(Panel1);
  PB->setObjectName(QStringLiteral("PB"));
  PB->setGeometry(0, 16, 145, 16);
  PB->setRange(0, 100);
  PB->setTextVisible(false);
  // Beside the bar, shown with it.
  CancelButton = new QPushButton(tr("中止"), Panel1);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setGeometry(149, 16, 60, 20);
  CancelButton->setFocusPolicy(Qt::NoFocus);
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
  // Esc as a window action rather than the button's shortcut: a button
  // animates its press and reports it only a tenth of a second later. It
  // is enabled only while a conversion runs, so Esc is nobody's otherwise.
  mnuCancel = new QAction(this);
  mnuCancel->setObjectName(QStringLiteral("mnuCancel"));
  mnuCancel->setShortcut(QKeySequence(Qt::Key_Escape));
  mnuCancel->setEnabled(false);
  addAction(mnuCancel);
  connect(mnuCancel, &QAction::triggered, this, [this] { CancelClick(); });

  FitComboItems(Box1, font());
  FitComboItems(Box2, font());

  setTabOrder(List1, Box1);
  setTabOrder(Box1, Box2);
  setTabOrder(Box2, BitBtn1);
  setTabOrder(BitBtn1, SpeedButton1);
}

void TMainForm::CreateMenu() {
  MainMenu1 = new TMenuRows(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuWidget(MainMenu1);
  QMenuBar* bar = MainMenu1->FirstRow();
  MenuItem1 = bar->addAction(tr("ファイルを開く(&F)"));
  MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
  connect(MenuItem1, &QAction::triggered, this, [this] { Guarded([this] { MenuItem1Click(); }); });
  mnuOpenSave = bar->addAction(tr("ファイルを開いた後指定のフォーマットで保存(&S)"));
  mnuOpenSave->setObjectName(QStringLiteral("mnuOpenSave"));
  connect(mnuOpenSave, &QAction::triggered, this, [this] { Guarded([this] { mnuOpenSaveClick(); }); });

  mnuEdit = bar->addMenu(tr("編集(&E)"));
  mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
  mnuPaste = mnuEdit->addAction(tr("貼り付け(&P)"));
  mnuPaste->setObjectName(QStringLiteral("mnuPaste"));
  mnuPaste->setShortcut(QKeySequence::Paste);
  connect(mnuPaste, &QAction::triggered, this, [this] { Guarded([this] { mnuPasteClick(); }); });
  mnuCopy = mnuEdit->addAction(tr("コピー(&C)"));
  mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
  mnuCopy->setShortcut(QKeySequence::Copy);
  connect(mnuCopy, &QAction::triggered, this, [this] { Guarded([this] { mnuCopyClick(); }); });
  // The shortcuts work with the menu closed.
  addActions({mnuPaste, mnuCopy});

  mnuOptions = bar->addMenu(tr("オプション(&O)"));
  mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
  mnuDither = mnuOptions->addAction(tr("ディザリング(&D)"));
  mnuDither->setObjectName(QStringLiteral("mnuDither"));
  mnuDither->setCheckable(true);
  // Triggered, not toggled: restoring the stored choice is no user's choice.
  connect(mnuDither, &QAction::triggered, this, [this] { Guarded([this] { mnuDitherClick(); }); });
  MainMenu1->Wrap(kClientWidth);
}

void TMainForm::CreateComponents() {
  OPDialog.Title = Text(tr("変換する画像を指定して下さい"));
  // The picture filter names exactly the patterns it matches, and is the
  // one shown first: a folder opens showing every picture that can be read.
  OPDialog.Filter = "Windows Bitmap File(*.bmp;*.dib)|*.bmp;*.dib|" + Text(tr("画像ファイル")) + "(" +
                    kPicturePatterns + ")|" + kPicturePatterns + "|" + Text(tr("すべてのファイル(*)")) + "|*";
  OPDialog.FilterIndex = 2;
  OPDialog.DefaultExt = "*.bmp";
  SaveDialog.Title = Text(tr("保存するファイルを指定して下さい"));
  SaveDialog.Filter = kSaveFilter;
  SaveDialog.ReplaceQuestion = Text(tr(SReplaceQuestion));

  FileDrop1 = new TFileDrop(this);
  FileDrop1->SetName("FileDrop1");
  FileDrop1->OnFileDrop = [this](TObject* Sender, int32_t Num, const std::vector<std::string>& Files, int32_t X,
                                 int32_t Y) { FileDrop1FileDrop(Sender, Num, Files, X, Y); };

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");
  WinPlace1->SetKeyName(kSettingsKey);
}

template <typename F>
void TMainForm::Guarded(F Handler) {
  try {
    Handler();
  } catch (...) {
    ShowError(Failure(SCommandFailed));
  }
}

bool TMainForm::Ready() const { return !FConverting && FSourceDIB && FResultDIB; }

void TMainForm::FormCreate() {
  FSourceDIB = std::make_unique<TLuDIB>();
  FResultDIB = std::make_unique<TLuDIB>();
  Box1->setCurrentIndex(lpf24Bit);
  Box2->setCurrentIndex(lmNormal);
  FSourceDIB->SetWidth(1);
  EnableResultCommands(false);
  mnuDither->setChecked(ReadDitherSetting());
  FShownChoice = CurrentChoice();
}

bool TMainForm::ReadDitherSetting() const {
  TRegistry registry;
  return registry.OpenKey(kSettingsKey, false) && registry.ReadString(kDitherValue) == "1";
}

void TMainForm::mnuDitherClick() {
  Speed();
  // Stored once converted: a cancelled conversion takes the choice back.
  TRegistry registry;
  if (registry.OpenKey(kSettingsKey, true)) registry.WriteString(kDitherValue, mnuDither->isChecked() ? "1" : "0");
}

void TMainForm::FormShow() { WinPlace1->LoadPlacement(); }

void TMainForm::FormClose() {
  FSourceDIB.reset();
  FResultDIB.reset();
  FAlphaSource.reset();
  WinPlace1->SavePlacement();
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // A spontaneous show is the window coming back from the task bar, not
  // the form being shown.
  if (!Event->spontaneous()) FormShow();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (FConverting) {
    Event->ignore();
    return;
  }
  if (FSourceDIB) FormClose();
  Event->accept();
}

void TMainForm::AdoptSource(std::unique_ptr<TLuDIB> Source, TLuPictureFormat Format, const std::string& Name,
                            std::unique_ptr<TLuDIB> Alpha) {
  FSourceDIB = std::move(Source);
  FAlphaSource = std::move(Alpha);
  FSourceFormat = Format;
  Image1->Picture()->SetGraphic(FSourceDIB.get());
  List1->clear();
  List1->addItem(Q(SourceFormatName(FSourceFormat, FSourceDIB->GetPixelFormat(), FSourceDIB->GetBitCount())));
  FitListItems(List1, font());
  setWindowTitle(Q(Caption(Name)));
}

void TMainForm::Load(std::unique_ptr<TLuDIB> Source, TLuPictureFormat Format, const std::string& Name,
                     std::unique_ptr<TLuDIB> Alpha) {
  // Converted before it is adopted: a conversion that does not finish
  // leaves the window with the picture before.
  std::unique_ptr<TLuDIB> result;
  if (Source->Width() != 1 && !(result = Convert(*Source))) return;
  AdoptSource(std::move(Source), Format, Name, std::move(Alpha));
  if (result) ShowResult(std::move(result));
}

std::unique_ptr<TLuDIB> TMainForm::ReadSource(const std::string& FileName, TLuPictureFormat& Format,
                                              std::unique_ptr<TLuDIB>* Alpha) {
  auto dib = std::make_unique<TLuDIB>();
  dib->LoadOptions.MaxPixels = kDefaultMaxPixels;
  TLuPictureDescription description;
  // Paint what the closed file dialog covered before the window is busy.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  try {
    TBusyCursor busy;
    TLuBmpFacts facts;
    {
      TFileStream stream(FileName, TFileMode::fmOpenRead);
      dib->LoadPictureFromStream(&stream, &description, &facts);
    }
    // Only a picture that may hold transparency is read a second time.
    if (Alpha != nullptr && MayHoldAlpha(description, facts)) {
      auto alpha = std::make_unique<TLuDIB>();
      alpha->LoadOptions = dib->LoadOptions;
      alpha->LoadOptions.KeepAlpha = true;
      alpha->LoadPictureFromFile(FileName);
      if (alpha->GetPixelFormat() == lpf32Bit) *Alpha = std::move(alpha);
    }
  } catch (const ELuDIBTooLarge& e) {
    ShowError(Text(TooLarge(STooLarge, e)));
    return nullptr;
  } catch (...) {
    ShowError(Failure(SReadFailed));
    return nullptr;
  }
  Format = description.Format;
  return dib;
}

void TMainForm::MenuItem1Click() {
  if (!Ready() || !OPDialog.Execute()) return;
  TLuPictureFormat format{};
  std::unique_ptr<TLuDIB> alpha;
  auto source = ReadSource(OPDialog.FileName, format, &alpha);
  if (!source) return;
  Load(std::move(source), format, OPDialog.FileName, std::move(alpha));
}

void TMainForm::FileDrop1FileDrop(TObject*, int32_t, const std::vector<std::string>& Files, int32_t, int32_t) {
  if (!Ready()) return;
  // The program the files were dragged from waits until the drop event
  // returns: take the names now, read them once it has.
  QMetaObject::invokeMethod(
      this, [this, Files] { Guarded([this, &Files] { OpenDropped(Files); }); }, Qt::QueuedConnection);
}

void TMainForm::OpenDropped(const std::vector<std::string>& Files) {
  if (!Ready()) return;
  if (Files.size() != 1) {
    ShowError(Text(tr(SSingleFileOnly)));
    return;
  }
  const std::string fileName = Files[0];
  TLuPictureFormat format{};
  std::unique_ptr<TLuDIB> alpha;
  auto source = ReadSource(fileName, format, &alpha);
  if (!source) return;
  Load(std::move(source), format, fileName, std::move(alpha));
}

void TMainForm::mnuPasteClick() {
  if (!Ready()) return;
  std::unique_ptr<TLuDIB> pasted;
  try {
    TBusyCursor busy;
    TLuLoadOptions options;
    options.MaxPixels = kDefaultMaxPixels;
    pasted = PictureFromClipboard(options);
  } catch (const ELuDIBTooLarge& e) {
    ShowError(Text(TooLarge(SClipboardTooLarge, e)));
    return;
  } catch (...) {
    ShowError(Failure(SClipboardReadFailed));
    return;
  }
  if (!pasted) {
    ShowError(Text(tr(SClipboardHoldsNoPicture)));
    return;
  }
  Load(std::move(pasted), TLuPictureFormat::Bmp, Text(tr(SClipboardName)));
}

void TMainForm::mnuCopyClick() {
  if (!Ready()) return;
  try {
    TBusyCursor busy;
    CopyPictureToClipboard(*FResultDIB);
  } catch (...) {
    ShowError(Failure(SCopyFailed));
  }
}

void TMainForm::Box1Change() { Speed(); }

void TMainForm::Box2Change() { Speed(); }

TMainForm::TChoice TMainForm::CurrentChoice() const {
  return {Box1->currentIndex(), Box2->currentIndex(), mnuDither->isChecked()};
}

void TMainForm::ShowChoice(const TChoice& Choice) {
  Box1->setCurrentIndex(Choice.Format);
  Box2->setCurrentIndex(Choice.Method);
  mnuDither->setChecked(Choice.Dither);
}

bool TMainForm::CancelClick() {
  if (FConverting) FCancelRequested = true;
  return FCancelRequested;
}

void TMainForm::Speed() {
  if (!Ready()) return;
  // With nothing to convert the choice stands as made.
  if (FSourceDIB->Width() == 1) {
    FShownChoice = CurrentChoice();
    return;
  }
  if (auto result = Convert(*FSourceDIB)) ShowResult(std::move(result));
}

TLuConversion TMainForm::ChosenConversion() const {
  TLuConversion conversion;
  conversion.Target = TLuPixelFormat(Box1->currentIndex());
  conversion.Method = TLuMethod(Box2->currentIndex());
  conversion.Dither = mnuDither->isChecked();
  return conversion;
}

std::unique_ptr<TLuDIB> TMainForm::Convert(TLuDIB& Source) {
  auto result = std::make_unique<TLuDIB>();
  result->Assign(&Source);
  result->OnProgress = [this](TObject* Sender, TProgressStage Stage, BYTE PercentDone, bool RedrawNow,
                              const TRect& R, const std::string& Msg) {
    ConvertProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
  };
  FCancelRequested = false;
  try {
    // Closing the window cancels the conversion, then closes it.
    TConversionScope busy(this, CancelButton, mnuCancel, [this] { FCloseRequested = CancelClick(); }, FConverting);
    ConvertLoadedImage(*result, ChosenConversion());
  } catch (const ELuDIBCompressionFailed&) {
    ShowMessage(Text(tr(SCompressionFailed)));
    // The result holds the source in its own format: the list names it.
    Box1->setCurrentIndex(result->GetPixelFormat());
  } catch (const TConversionCancelled&) {
    // The picture shown stays: so do the choices that made it.
    ShowChoice(FShownChoice);
    if (FCloseRequested) QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return nullptr;
  } catch (...) {
    ShowError(Failure(SConvertFailed));
    ShowChoice(FShownChoice);
    return nullptr;
  }
  FShownChoice = CurrentChoice();
  return result;
}

void TMainForm::ShowResult(std::unique_ptr<TLuDIB> Result) {
  FResultDIB = std::move(Result);
  Image2->Picture()->SetGraphic(FResultDIB.get());
  // An open preview follows: it never shows a picture the save button would
  // not write.
  if (FForm1) FForm1->Image1->Picture()->SetGraphic(FResultDIB.get());
  EnableResultCommands(true);
}

void TMainForm::EnableResultCommands(bool Enabled) {
  BitBtn1->setEnabled(Enabled);
  SpeedButton1->setEnabled(Enabled);
  mnuCopy->setEnabled(Enabled);
}

void TMainForm::ConvertProgress(TObject*, TProgressStage Stage, BYTE PercentDone, bool, const TRect&,
                                const std::string& Msg) {
  switch (Stage) {
    case TProgressStage::psStarting:
      PB->setRange(0, 0);
      PB->setValue(0);
      Label5->setText(Q(Msg));
      // The label sizes itself to its caption, as designed, within the panel.
      FitLabelText(Label5, font(), Panel1->width() - Label5->x());
      Panel1->show();
      break;
    case TProgressStage::psEnding:
      Panel1->hide();
      PB->setRange(0, 100);
      break;
    default:
      PB->setRange(0, 100);
      PB->setValue(PercentDone);
      break;
  }
  ProcessMessages();
  // Only a running step stops the work: the starting notice comes before
  // the library's own clean-up is in place, the ending one after it.
  if (FCancelRequested && Stage == TProgressStage::psRunning) throw TConversionCancelled{};
}

void TMainForm::BitBtn1Click() {
  if (!Ready()) return;
  SaveDialog.Filter = kSaveFilter;
  SaveDialog.FilterIndex = FSaveType;
  SaveDialog.FinalName = [](const std::string& Name, int Type) { return SaveTargetFor(Name, Type).FileName; };
  if (!SaveDialog.Execute()) return;
  FSaveType = SaveDialog.FilterIndex;
  const TSaveTarget target = SaveTargetFor(SaveDialog.FileName, SaveDialog.FilterIndex);
  SaveResult(target.FileName, target.Format);
}

void TMainForm::SaveResult(const std::string& FileName, TSaveFormat Format) {
  const TLuPixelFormat target = FResultDIB->GetPixelFormat();
  std::unique_ptr<TLuDIB> withAlpha;
  if (Format == TSaveFormat::Png && FAlphaSource && (target == lpf4Bit || target == lpf8Bit)) {
    TLuConversion conversion = ChosenConversion();
    conversion.Target = target;
    withAlpha = std::make_unique<TLuDIB>();
    withAlpha->Assign(FAlphaSource.get());
    try {
      TConversionScope busy(this, CancelButton, mnuCancel, [this] { FCloseRequested = CancelClick(); }, FConverting);
      ConvertLoadedImage(*withAlpha, conversion);
    } catch (...) {
      ShowError(Failure(SConvertFailed));
      return;
    }
  }
  try {
    TBusyCursor busy;
    if (Format == TSaveFormat::Png)
      (withAlpha ? withAlpha : FResultDIB)->SavePngToFile(FileName);
    else
      FResultDIB->SaveToFile(FileName);
  } catch (...) {
    ShowError(Failure(SSaveFailed));
  }
}

void TMainForm::mnuOpenSaveClick() {
  if (!Ready() || !OPDialog.Execute()) return;
  TLuPictureFormat format{};
  auto source = ReadSource(OPDialog.FileName, format);
  if (!source) return;
  // Converted whatever its width: the command converts the file it names.
  auto result = Convert(*source);
  if (!result) return;
  AdoptSource(std::move(source), format, OPDialog.FileName);
  ShowResult(std::move(result));
  // The command writes bitmaps only: its dialog offers no other type.
  SaveDialog.Filter = kOnePassSaveFilter;
  SaveDialog.FilterIndex = kBitmapType;
  SaveDialog.FinalName = [](const std::string& Name, int) { return ForceExtension(Name, ".bmp"); };
  if (SaveDialog.Execute()) SaveResult(SaveDialog.FileName, TSaveFormat::Bmp);
}

void TMainForm::SpeedButton1Click() {
  if (!Ready()) return;
  if (!FForm1) FForm1 = new TForm1(this);
  FForm1->Image1->Picture()->SetGraphic(FResultDIB.get());
  FForm1->show();
  FForm1->raise();
  FForm1->activateWindow();
}
