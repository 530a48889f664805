// Two non-visual components for a form: TFileDrop takes files dropped on a
// widget and reports each drop as one event; TWinPlace keeps the owning
// form's window placement in the registry between runs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "palettra/toolkit/core/Exception.h"
#include "palettra/toolkit/core/WinTypes.h"
#include "toolkit/qt/Component.h"

// Files holds one full file name per dropped file, in the order of the drop;
// X and Y are the drop point in the receiving widget's coordinates. Files
// lives for the call only.
using TFileDropEvent = std::function<void(TObject* Sender, int32_t Num, const std::vector<std::string>& Files,
                                          int32_t X, int32_t Y)>;

// Makes a widget (Control, else the owning form) accept files dropped from the
// desktop: an event filter on the widget takes the drag and drop events that
// carry local files and lets every other event through unchanged.
class TFileDrop : public TComponent {
  Q_OBJECT

 public:
  // Accept on, nothing hooked yet.
  explicit TFileDrop(QObject* AOwner);
  ~TFileDrop() override;

  // With no Control, hooks the owning form.
  void Loaded() override;

  bool Accept() const { return FAccept; }
  // Takes effect on the hooked widget at once.
  void SetAccept(bool Value);

  QWidget* Control() const { return FControl; }
  // Unhooks the previous widget, then hooks Value, or the owning form when
  // Value is null; raises Exception "Invalidate Window Handle in FileDrop"
  // when there is neither.
  void SetControl(QWidget* Value);

  // The widget whose drops are taken, null when none.
  QWidget* HookedWidget() const { return FHookedWnd; }

  TFileDropEvent OnFileDrop;

  std::string ClassName() const override { return "TFileDrop"; }

 protected:
  // Clears Control and Accept when the control goes away.
  void Notification(QObject* AComponent, TOperation Operation) override;
  // Raises OnFileDrop, when assigned, with the dropped files and point.
  virtual void DropFiles(const std::vector<std::string>& Files, const TPoint& Point);
  virtual void HookControl();
  virtual void UnhookControl();

  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private slots:
  void HookedDestroyed();

 private:
  // Control, else the owner when it is a form, else null.
  QWidget* CurrentTarget() const;

  bool FAccept = true;
  QPointer<QWidget> FControl;
  QPointer<QWidget> FHookedWnd;
  bool FOldAcceptDrops = false;  // the hooked widget's own setting, given back on unhooking
};

PALETTRA_DECLARE_EXCEPTION(EWinPlaceError, Exception);

// Stores the owning form's window placement (normal rectangle and show state)
// as a 44-byte binary value named owner name + component name below KeyName,
// and puts it back. The owner calls LoadPlacement when it is shown and
// SavePlacement when it closes.
class TWinPlace : public TComponent {
  Q_OBJECT

 public:
  // In design mode the owner must be a form (EWinPlaceError "WinPlace: Owner
  // must be a form") and an empty KeyName gets the design-time default.
  explicit TWinPlace(QObject* AOwner);

  // One key for every TWinPlace of the program: the last one assigned.
  std::string KeyName() const;
  void SetKeyName(const std::string& Value);

  // Applies the stored placement; a hidden form stays hidden. Nothing happens
  // without a stored key or a complete 44-byte value; a value that is not
  // binary or is longer raises ERegistryException.
  void LoadPlacement();
  // Stores the form's placement; nothing is stored when the key cannot be
  // created.
  void SavePlacement();

  // The registry value's name: the owner's name followed by this component's.
  std::string ValueName() const;

  std::string ClassName() const override { return "TWinPlace"; }

 private:
  QWidget* OwnerForm() const;
};

// The key a TWinPlace created in design mode starts with when none is set.
extern const char* const kDesignTimeWinPlaceKey;
