// The resolution scaler: for each screen resolution separately it keeps the
// positions and sizes of a chosen set of a form's controls and of the form
// itself, and the form's window state, in the registry, and puts them back
// when asked. The chosen names and the restore flag are shared by the whole
// program (the unit-level state below), so one scaler at a time is meaningful.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/qt/Component.h"
#include "toolkit/qt/PropertyEditor.h"

class TControlsProperty;

// The state every TResScale shares; the last one constructed sets it.
struct TResScaleState {
  QPointer<QWidget> ScaleOwnerForm;          // the owner of the last constructed scaler
  std::vector<std::string> ChosenControls;   // names of the chosen controls (and maybe the form)
  int32_t RestoreWindowState = 0;            // 1: loading restores the window state
  int32_t StoredFormState = 0;               // -1 minimised, 0 normal, 1 maximised
  // The form's normal rectangle, stored in place of its bounds while it is
  // minimised or maximised.
  int32_t NormalTop = 0;
  int32_t NormalLeft = 0;
  int32_t NormalHeight = 0;
  int32_t NormalWidth = 0;
};
TResScaleState& ResScaleState();

// Whether Name is among the chosen controls (compared without regard to ASCII case).
bool IsChosenControl(const std::string& Name);

class TResScale : public TComponent {
  Q_OBJECT

 public:
  // Resets the shared state: nothing chosen, no restoring, a centred
  // half-screen normal rectangle; the owner becomes ScaleOwnerForm.
  explicit TResScale(QObject* AOwner);
  ~TResScale() override;

  const std::string& RegistryEntry() const { return FRegistryEntry; }
  void SetRegistryEntry(const std::string& Value) { FRegistryEntry = Value; }

  uint16_t CurrentScreenWidth() const { return FCurrentScreenWidth; }
  uint16_t CurrentScreenHeight() const { return FCurrentScreenHeight; }
  // The value is ignored: the field takes the screen's current width (height).
  void SetCurrentScreenWidth(uint16_t Value);
  void SetCurrentScreenHeight(uint16_t Value);

  // Reads false always. Assigning true saves the positions for the current
  // resolution (in design mode, then tells so in a message box).
  bool SavePositions() const { return FSavePositions; }
  void SetSavePositions(bool Value);
  // Reads false always. Assigning true loads the positions for the current
  // resolution; a malformed number raises EConvertError "'TEXT' is not a valid
  // integer value", and the controls handled before it keep their new bounds.
  bool LoadPositions() const { return FLoadPositions; }
  void SetLoadPositions(bool Value);

  TControlsProperty* ControlList() const { return FControlList; }
  void SetControlList(TControlsProperty* Value) { FControlList = Value; }

  std::string ClassName() const override { return "TResScale"; }

 private:
  void Save();
  void Load();
  void Report(const std::string& Verb);

  uint16_t FCurrentScreenWidth = 0;
  uint16_t FCurrentScreenHeight = 0;
  std::string FRegistryEntry;
  bool FSavePositions = false;
  bool FLoadPositions = false;
  TControlsProperty* FControlList = nullptr;  // carries the property editor only; never created here
};

// The "ControlListData" value that travels with a form's description: the
// integer RestoreWindowState, then one string per chosen name, in list order.
inline constexpr const char* kControlListDataName = "ControlListData";
using TFilerValue = std::variant<int32_t, std::string>;
using TFilerList = std::vector<TFilerValue>;
TFilerList WriteControlListData();
// Sets RestoreWindowState and replaces the chosen names. A list that does not
// start with an integer or holds anything but strings after it raises
// EReadError "Invalid property value" and changes nothing.
void ReadControlListData(const TFilerList& List);

// The design-time editor of TResScale.ControlList: its edit operation shows the
// control-list dialog modally.
class TControlsProperty : public TPropertyEditor {
 public:
  void Edit() override;
  // Edited through a dialog, read-only as text, revertable.
  TPropertyAttributes GetAttributes() const override;
  std::string GetValue() const override { return "[TControlList]"; }
};
