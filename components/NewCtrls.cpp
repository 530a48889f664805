// Design record: the drop target and the placement store.
//
// TFileDrop stands in for subclassing a window: instead of replacing the
// window procedure it installs an event filter on the widget, and instead of
// registering the window with the shell it sets acceptDrops. The filter
// takes only drags and drops that carry local files (the shell's drops are
// files); everything else reaches the widget as before. On unhooking, the
// filter goes and the widget's own acceptDrops setting comes back. A drop's
// file names are handed over whole: a fixed 255-byte buffer would cut long
// paths and open the wrong file. An exception from the drop handler goes to
// the default error report and the drop is finished all the same.
//
// TWinPlace keeps the placement record of the Windows API byte for byte, so
// that the stored value is the 44 bytes other tools expect. A value that does
// not hold a complete record (missing, or shorter) leaves the window where it
// is rather than applying a half-filled record.
#include "components/NewCtrls.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <exception>

#include "toolkit/qt/Application.h"
#include "toolkit/qt/Registry.h"
#include "toolkit/qt/WindowPlacement.h"

const char* const kDesignTimeWinPlaceKey = "Software\\Korvane\\Design Projects\\";

namespace {

// Shared by every TWinPlace: the key the last assignment named.
std::string& WinPlaceKey() {
  static std::string key;
  return key;
}

QWidget* AsForm(QObject* Object) {
  auto* widget = qobject_cast<QWidget*>(Object);
  return widget != nullptr && widget->isWindow() ? widget : nullptr;
}

std::vector<std::string> LocalFiles(const QMimeData* Data) {
  std::vector<std::string> files;
  if (Data == nullptr || !Data->hasUrls()) return files;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

}  // namespace

TFileDrop::TFileDrop(QObject* AOwner) : TComponent(AOwner) {}

TFileDrop::~TFileDrop() { UnhookControl(); }

void TFileDrop::Loaded() {
  TComponent::Loaded();
  if (FControl == nullptr) SetControl(nullptr);
}

void TFileDrop::Notification(QObject* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == FControl.data()) {
    FControl = nullptr;
    FAccept = false;
  }
}

void TFileDrop::SetAccept(bool Value) {
  if (Value == FAccept) return;
  FAccept = Value;
  if (FHookedWnd) FHookedWnd->setAcceptDrops(Value);
}

void TFileDrop::SetControl(QWidget* Value) {
  UnhookControl();
  FControl = Value;
  if (Value != nullptr) FreeNotification(Value);
  HookControl();
}

QWidget* TFileDrop::CurrentTarget() const {
  if (FControl) return FControl;
  return AsForm(Owner());
}

void TFileDrop::HookControl() {
  if (Designing()) return;
  QWidget* target = CurrentTarget();
  if (target == nullptr) throw Exception("Invalidate Window Handle in FileDrop");
  FHookedWnd = target;
  FOldAcceptDrops = target->acceptDrops();
  target->installEventFilter(this);
  // The widget's destruction starts before its children's: forget it then, so
  // that a component it owns never unhooks a half-destroyed widget.
  connect(target, &QObject::destroyed, this, &TFileDrop::HookedDestroyed, Qt::UniqueConnection);
  target->setAcceptDrops(FAccept);
}

void TFileDrop::UnhookControl() {
  QWidget* hooked = FHookedWnd;
  if (hooked == nullptr || Designing()) return;
  disconnect(hooked, &QObject::destroyed, this, &TFileDrop::HookedDestroyed);
  if (CurrentTarget() == hooked) {
    hooked->removeEventFilter(this);
    hooked->setAcceptDrops(FOldAcceptDrops);
  }
  FHookedWnd = nullptr;
}

void TFileDrop::HookedDestroyed() { FHookedWnd = nullptr; }

void TFileDrop::DropFiles(const std::vector<std::string>& Files, const TPoint& Point) {
  if (!OnFileDrop) return;
  OnFileDrop(this, int32_t(Files.size()), Files, Point.X, Point.Y);
}

bool TFileDrop::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FHookedWnd.data() || !FAccept) return false;
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(Event);
      if (LocalFiles(drag->mimeData()).empty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(Event);
      const std::vector<std::string> files = LocalFiles(drop->mimeData());
      if (files.empty()) return false;
      const QPoint at = drop->position().toPoint();
      try {
        DropFiles(files, TPoint{at.x(), at.y()});
      } catch (...) {
        HandleException(std::current_exception());
      }
      drop->acceptProposedAction();
      return true;
    }
    default:
      return false;
  }
}

TWinPlace::TWinPlace(QObject* AOwner) : TComponent(AOwner) {
  if (!Designing()) return;
  if (AsForm(AOwner) == nullptr) throw EWinPlaceError("WinPlace: Owner must be a form");
  // No development environment runs here, so the project name that would
  // follow the prefix is always empty.
  if (KeyName().empty()) SetKeyName(kDesignTimeWinPlaceKey);
}

std::string TWinPlace::KeyName() const { return WinPlaceKey(); }

void TWinPlace::SetKeyName(const std::string& Value) {
  if (Value != WinPlaceKey()) WinPlaceKey() = Value;
}

std::string TWinPlace::ValueName() const { return ComponentName(Owner()) + Name(); }

QWidget* TWinPlace::OwnerForm() const { return qobject_cast<QWidget*>(Owner()); }

void TWinPlace::LoadPlacement() {
  QWidget* form = OwnerForm();
  if (form == nullptr) return;
  TRegistry registry;
  if (!registry.OpenKey(KeyName(), false)) return;
  WINDOWPLACEMENT placement{};
  if (registry.ReadBinaryData(ValueName(), &placement, sizeof placement) != int32_t(sizeof placement)) return;
  if (!form->isVisible()) placement.showCmd = SW_HIDE;
  SetWindowPlacement(form, &placement);
}

void TWinPlace::SavePlacement() {
  QWidget* form = OwnerForm();
  if (form == nullptr) return;
  TRegistry registry;
  if (!registry.OpenKey(KeyName(), true)) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(form, &placement)) return;
  registry.WriteBinaryData(ValueName(), &placement, sizeof placement);
}
