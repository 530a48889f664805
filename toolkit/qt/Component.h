// The component model of the toolkit on top of Qt's object tree: a component
// is named, belongs to an owner that frees it (the QObject parent), can ask to
// be told when another object goes away, and is told when the owner's set-up
// is complete. Design mode is a flag on an object that every object below it
// shares; there is no form designer, so only tests and design-time tools set it.
#pragma once

#include <QObject>
#include <string>

#include "palettra/toolkit/core/Graphic.h"

enum class TOperation { opInsert, opRemove };

class TComponent : public QObject, public TPersistent {
  Q_OBJECT

 public:
  // AOwner (may be null) takes ownership and frees the component with itself.
  explicit TComponent(QObject* AOwner);
  ~TComponent() override;

  std::string Name() const;
  void SetName(const std::string& Value);
  QObject* Owner() const { return parent(); }
  // True when this component or any object above it is in design mode.
  bool Designing() const;

  // Called once the owner has set every component's properties (where a form
  // file would have been read).
  virtual void Loaded() {}

  // Notification(AComponent, opRemove) will run when AComponent is destroyed,
  // while this component is still alive. Asking twice notifies once.
  void FreeNotification(QObject* AComponent);
  void RemoveFreeNotification(QObject* AComponent);

  std::string ClassName() const override { return "TComponent"; }

 protected:
  // AComponent is being destroyed: only its address may be used.
  virtual void Notification(QObject* AComponent, TOperation Operation);

 private slots:
  void FreeNotify(QObject* AComponent);
};

// Marks Object and everything below it as being designed (or not).
void SetDesigning(QObject* Object, bool Value);
// Whether Object is being designed: the nearest mark on Object or above it
// decides; unmarked objects are not.
bool IsDesigning(const QObject* Object);
// The object's name as the toolkit's text (UTF-8).
std::string ComponentName(const QObject* Object);
// Calls Loaded on every component directly owned by Owner, in creation order.
void LoadedComponents(QObject* Owner);
