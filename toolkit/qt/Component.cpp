/*
 * Implements the component model on QObject. Ownership is the parent link, the name is the
 * objectName, and free notifications ride on the destroyed signal. The design flag is a dynamic
 * property looked up along the parent chain. LoadedComponents is the step an owner calls once its
 * children are set up.
 */
#include "toolkit/qt/Component.h"

#include <QPointer>
#include <QVariant>
#include <vector>

namespace {

// A dynamic property rather than a member, so that widgets that are not
// TComponents (forms, picture controls) carry the same flag.
constexpr const char* kDesigningProperty = "palettraDesigning";

}  // namespace

TComponent::TComponent(QObject* AOwner) : QObject(AOwner) {}

TComponent::~TComponent() = default;

std::string TComponent::Name() const { return ComponentName(this); }

void TComponent::SetName(const std::string& Value) { setObjectName(QString::fromStdString(Value)); }

bool TComponent::Designing() const { return IsDesigning(this); }

void TComponent::FreeNotification(QObject* AComponent) {
  // Null and the component itself are ignored; UniqueConnection turns a repeated request into a
  // no-op.
  if (AComponent == nullptr || AComponent == this) return;
  connect(AComponent, &QObject::destroyed, this, &TComponent::FreeNotify, Qt::UniqueConnection);
}

void TComponent::RemoveFreeNotification(QObject* AComponent) {
  if (AComponent == nullptr) return;
  disconnect(AComponent, &QObject::destroyed, this, &TComponent::FreeNotify);
}

void TComponent::Notification(QObject*, TOperation) {}

// Slot for the destroyed signal; forwards it to the virtual Notification as opRemove.
void TComponent::FreeNotify(QObject* AComponent) { Notification(AComponent, TOperation::opRemove); }

void SetDesigning(QObject* Object, bool Value) {
  if (Object != nullptr) Object->setProperty(kDesigningProperty, Value);
}

bool IsDesigning(const QObject* Object) {
  for (const QObject* o = Object; o != nullptr; o = o->parent()) {
    const QVariant flag = o->property(kDesigningProperty);
    // The first object carrying the property decides, even when it is false, so a child can switch
    // off design mode under a designing parent.
    if (flag.isValid()) return flag.toBool();
  }
  return false;
}

std::string ComponentName(const QObject* Object) {
  return Object != nullptr ? Object->objectName().toStdString() : std::string();
}

void LoadedComponents(QObject* Owner) {
  if (Owner == nullptr) return;
  // A Loaded handler may create or free objects: walk a snapshot of guarded pointers.
  std::vector<QPointer<TComponent>> components;
  // Only direct children that are TComponents are collected; plain QObjects and grandchildren are
  // skipped.
  for (QObject* child : Owner->children())
    if (auto* component = qobject_cast<TComponent*>(child)) components.emplace_back(component);
  for (const auto& component : components)
    if (component) component->Loaded();
}
