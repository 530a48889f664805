// The design-time list of property editors: a component unit registers the
// editor that a form designer would open for one of its properties. No part
// of the running program reads the list; design-time tools and tests do.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/core/EnumSet.h"

enum class TPropertyAttribute : uint8_t {
  paValueList,
  paSubProperties,
  paDialog,
  paMultiSelect,
  paAutoUpdate,
  paSortList,
  paReadOnly,
  paRevertable
};
using TPropertyAttributes = TEnumSet<TPropertyAttribute>;

class TPropertyEditor {
 public:
  virtual ~TPropertyEditor() = default;
  // The edit operation (what double-clicking the property does).
  virtual void Edit() {}
  virtual TPropertyAttributes GetAttributes() const { return {TPropertyAttribute::paRevertable}; }
  // The property's value as the designer shows it.
  virtual std::string GetValue() const { return {}; }
};

using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>()>;

// Registers Factory as the editor of property PropertyName, of type
// PropertyType, of components of class ComponentClass; a later registration
// of the same property replaces an earlier one.
void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                            const std::string& PropertyName, TPropertyEditorFactory Factory);
// A new editor for the property, or null when none is registered.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::string& ComponentClass,
                                                      const std::string& PropertyName);
// The registered type of the property, empty when none is registered.
std::string RegisteredPropertyType(const std::string& ComponentClass, const std::string& PropertyName);
