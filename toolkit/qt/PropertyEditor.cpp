/*
 * Keeps one process-wide list of property editor registrations, keyed by component class and
 * property name and searched linearly on every registration and query.
 */
#include "toolkit/qt/PropertyEditor.h"

#include <vector>

namespace {

struct TRegisteredEditor {
  std::string PropertyType;
  std::string ComponentClass;
  std::string PropertyName;
  TPropertyEditorFactory Factory;
};

// Filled during static initialisation by the component units.
std::vector<TRegisteredEditor>& Editors() {
  // A function-local static is constructed on first use, so registrations made from other units'
  // static initialisers never reach a vector that is not yet constructed.
  static std::vector<TRegisteredEditor> editors;
  return editors;
}

const TRegisteredEditor* Find(const std::string& ComponentClass, const std::string& PropertyName) {
  // The property type plays no part in the match.
  for (const TRegisteredEditor& e : Editors())
    if (e.ComponentClass == ComponentClass && e.PropertyName == PropertyName) return &e;
  return nullptr;
}

}  // namespace

void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                            const std::string& PropertyName, TPropertyEditorFactory Factory) {
  for (TRegisteredEditor& e : Editors()) {
    // A duplicate class and property pair overwrites its type and factory in place and keeps its
    // position in the list.
    if (e.ComponentClass == ComponentClass && e.PropertyName == PropertyName) {
      e.PropertyType = PropertyType;
      e.Factory = std::move(Factory);
      return;
    }
  }
  Editors().push_back({PropertyType, ComponentClass, PropertyName, std::move(Factory)});
}

std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::string& ComponentClass,
                                                      const std::string& PropertyName) {
  const TRegisteredEditor* e = Find(ComponentClass, PropertyName);
  // A registration whose factory is empty also yields null.
  return e != nullptr && e->Factory ? e->Factory() : nullptr;
}

std::string RegisteredPropertyType(const std::string& ComponentClass, const std::string& PropertyName) {
  const TRegisteredEditor* e = Find(ComponentClass, PropertyName);
  return e != nullptr ? e->PropertyType : std::string();
}
