// Design record: the resolution scaler.
//
// Layout in the registry: key RegistryEntry; a section per resolution named
// "W*H"; in it one string value per saved control or form, named after it and
// holding "Top,Left,Height,Width" in decimal, and "Formstate" with -1
// (minimised), 0 (normal) or 1 (maximised). A save erases its section first,
// then writes the chosen child controls in child order, the form, and the
// form state last.
//
// Loading reads the section's names and name=value lines in the store's
// enumeration order, which is not the order the save wrote (our store
// enumerates sorted). So the form state is looked up by its name "Formstate"
// instead of being taken from the last line, and an entry that names neither
// a chosen child control nor the chosen form is skipped rather than applied to
// the form. Each entry's four numbers are parsed before any is applied: a
// malformed number raises the conversion error with the entries before it
// applied and its own control untouched.
//
// The shared state is a value, not a list that each constructor creates and
// each destructor frees: with two scalers alive, freeing one would otherwise
// leave the other with a dangling list. A destructor clears the state only
// when it belongs to the scaler that set it last.
#include "components/ResScale.h"

#include <QDialog>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "components/CDialog.h"
#include "palettra/toolkit/core/Exception.h"
#include "toolkit/core/Convert.h"
#include "toolkit/qt/Dialogs.h"
#include "toolkit/qt/Registry.h"
#include "toolkit/qt/Screen.h"

namespace {

constexpr const char* kFormStateName = "Formstate";

// The scaler that set the shared state last, while it lives.
const TResScale* gStateOwner = nullptr;

// The design-time list learns about the editor when the unit starts, as a
// component package would register it.
const bool kEditorRegistered = [] {
  RegisterPropertyEditor("TControlsProperty", "TResScale", "ControlList",
                         [] { return std::make_unique<TControlsProperty>(); });
  return true;
}();

bool SameText(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::string SectionName(const TScreenSize& Size) {
  return std::to_string(Size.Width) + "*" + std::to_string(Size.Height);
}

std::string BoundsText(int32_t Top, int32_t Left, int32_t Height, int32_t Width) {
  return std::to_string(Top) + "," + std::to_string(Left) + "," + std::to_string(Height) + "," +
         std::to_string(Width);
}

struct TBounds {
  int32_t Top;
  int32_t Left;
  int32_t Height;
  int32_t Width;
};

// Top, Left, Height and Width, one token at a time: the text up to the next
// "," is the token; with no "," left the whole rest is.
TBounds ParseBounds(const std::string& Text) {
  std::array<int32_t, 4> values{};
  std::string rest = Text;
  for (int32_t& value : values) {
    const auto comma = rest.find(',');
    const std::string token = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    value = StrToInt(token);
  }
  return {values[0], values[1], values[2], values[3]};
}

// Top, Left, Height, Width in that order, as four separate property writes.
void ApplyBounds(QWidget* Widget, const TBounds& b) {
  Widget->move(Widget->x(), b.Top);
  Widget->move(b.Left, Widget->y());
  Widget->resize(Widget->width(), b.Height);
  Widget->resize(b.Width, Widget->height());
}

// The form's direct child controls, in child order; windows parented to the
// form are not its controls.
std::vector<QWidget*> ChildControls(QWidget* Form) {
  std::vector<QWidget*> controls;
  for (QObject* child : Form->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow()) controls.push_back(widget);
  }
  return controls;
}

QWidget* FindChildControl(QWidget* Form, const std::string& Name) {
  for (QWidget* control : ChildControls(Form))
    if (ComponentName(control) == Name) return control;
  return nullptr;
}

int32_t FormStateCode(const QWidget* Form) {
  if (Form->windowState() & Qt::WindowMinimized) return -1;
  if (Form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 1;
  return 0;
}

void ApplyFormState(QWidget* Form, int32_t Code) {
  constexpr Qt::WindowStates kSizeStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
  const Qt::WindowStates others = Form->windowState() & ~kSizeStates;
  switch (Code) {
    case -1: Form->setWindowState(others | Qt::WindowMinimized); break;
    case 0: Form->setWindowState(others); break;
    case 1: Form->setWindowState(others | Qt::WindowMaximized); break;
    default: break;
  }
}

}  // namespace

TResScaleState& ResScaleState() {
  static TResScaleState state;
  return state;
}

bool IsChosenControl(const std::string& Name) {
  const auto& chosen = ResScaleState().ChosenControls;
  return std::any_of(chosen.begin(), chosen.end(), [&](const std::string& c) { return SameText(c, Name); });
}

TResScale::TResScale(QObject* AOwner) : TComponent(AOwner) {
  const TScreenSize screen = ScreenSize();
  TResScaleState& state = ResScaleState();
  state.StoredFormState = 0;
  state.RestoreWindowState = 0;
  state.NormalHeight = screen.Height / 2;
  state.NormalWidth = screen.Width / 2;
  state.NormalLeft = screen.Width / 4;
  state.NormalTop = screen.Height / 4;
  state.ScaleOwnerForm = qobject_cast<QWidget*>(AOwner);
  state.ChosenControls.clear();
  gStateOwner = this;
  FRegistryEntry = "MyApp";
  FCurrentScreenHeight = uint16_t(screen.Height);
  FCurrentScreenWidth = uint16_t(screen.Width);
}

TResScale::~TResScale() {
  if (gStateOwner != this) return;
  ResScaleState().ChosenControls.clear();
  gStateOwner = nullptr;
}

void TResScale::SetCurrentScreenWidth(uint16_t) { FCurrentScreenWidth = uint16_t(ScreenSize().Width); }

void TResScale::SetCurrentScreenHeight(uint16_t) { FCurrentScreenHeight = uint16_t(ScreenSize().Height); }

void TResScale::SetSavePositions(bool Value) {
  if (Value) {
    Save();
    if (Designing()) Report(" stored in ");
  }
  FSavePositions = false;
}

void TResScale::SetLoadPositions(bool Value) {
  if (Value) {
    Load();
    if (Designing()) Report(" restored from ");
  }
  FLoadPositions = false;
}

void TResScale::Report(const std::string& Verb) {
  MessageDlg("Component positions for " + std::to_string(FCurrentScreenWidth) + " and " +
                 std::to_string(FCurrentScreenHeight) + Verb + FRegistryEntry,
             TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, 0);
}

void TResScale::Save() {
  TResScaleState& state = ResScaleState();
  QWidget* form = state.ScaleOwnerForm;
  if (form == nullptr) return;
  const std::string section = SectionName(ScreenSize());
  TRegIniFile ini(FRegistryEntry);
  ini.EraseSection(section);
  for (QWidget* control : ChildControls(form)) {
    const std::string name = ComponentName(control);
    if (IsChosenControl(name))
      ini.WriteString(section, name, BoundsText(control->y(), control->x(), control->height(), control->width()));
  }
  const int32_t formState = FormStateCode(form);
  const std::string formName = ComponentName(form);
  if (IsChosenControl(formName)) {
    if (formState == 0)
      ini.WriteString(section, formName, BoundsText(form->y(), form->x(), form->height(), form->width()));
    else
      ini.WriteString(section, formName,
                      BoundsText(state.NormalTop, state.NormalLeft, state.NormalHeight, state.NormalWidth));
  }
  state.StoredFormState = formState;
  ini.WriteString(section, kFormStateName, std::to_string(formState));
}

void TResScale::Load() {
  TResScaleState& state = ResScaleState();
  QWidget* form = state.ScaleOwnerForm;
  if (form == nullptr) return;
  const std::string section = SectionName(ScreenSize());
  TRegIniFile ini(FRegistryEntry);
  const std::vector<std::string> lines = ini.ReadSectionValues(section);
  if (lines.empty()) return;

  const std::string formName = ComponentName(form);
  bool haveFormState = false;
  std::string formStateText;
  for (const std::string& line : lines) {
    const auto equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string text = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    if (name == kFormStateName) {
      haveFormState = true;
      formStateText = text;
      continue;
    }
    if (QWidget* control = FindChildControl(form, name); control != nullptr && IsChosenControl(name)) {
      ApplyBounds(control, ParseBounds(text));
    } else if (name == formName && IsChosenControl(formName)) {
      const TBounds bounds = ParseBounds(text);
      ApplyBounds(form, bounds);
      state.NormalTop = bounds.Top;
      state.NormalLeft = bounds.Left;
      state.NormalHeight = bounds.Height;
      state.NormalWidth = bounds.Width;
    }
  }
  if (!haveFormState) return;
  state.StoredFormState = StrToInt(formStateText);
  if (state.RestoreWindowState == 1 && !Designing()) ApplyFormState(form, state.StoredFormState);
}

TFilerList WriteControlListData() {
  const TResScaleState& state = ResScaleState();
  TFilerList list;
  list.emplace_back(state.RestoreWindowState);
  for (const std::string& name : state.ChosenControls) list.emplace_back(name);
  return list;
}

void ReadControlListData(const TFilerList& List) {
  if (List.empty() || !std::holds_alternative<int32_t>(List.front())) throw EReadError("Invalid property value");
  std::vector<std::string> names;
  for (auto it = List.begin() + 1; it != List.end(); ++it) {
    if (!std::holds_alternative<std::string>(*it)) throw EReadError("Invalid property value");
    names.push_back(std::get<std::string>(*it));
  }
  TResScaleState& state = ResScaleState();
  state.RestoreWindowState = std::get<int32_t>(List.front());
  state.ChosenControls = std::move(names);
}

void TControlsProperty::Edit() {
  TControlDialog dialog;
  UserInterface().RunModal(dialog);
}

TPropertyAttributes TControlsProperty::GetAttributes() const {
  return {TPropertyAttribute::paDialog, TPropertyAttribute::paReadOnly, TPropertyAttribute::paRevertable};
}
