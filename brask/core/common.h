#pragma once
// Helpers for the key=value custom data texts of UI components, short names and the system language.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/core/delegate.h"
#include "engine/ui/ui_component.h"

namespace Wexa::Brask {

class Common {
 public:
  using CellBindFunctaion = engine::Delegate<void(std::shared_ptr<engine::ui::UIComponent>)>;
  // Walks the child components in index order: root and window components are skipped; one
  // with custom data goes to `callback`; any other is walked into unless it is a list.
  static void BindChildren(engine::ui::UIComponent* comp, const CellBindFunctaion& callback);

  // The value of `name` in lines of the form name=value separated by "\n"; the empty text when
  // absent. The name is found anywhere (also inside a longer key); the value is not trimmed.
  // Answers are cached by the pair (data, name).
  static std::string StringValue(const std::string& data, const std::string& name);
  // StringValue as a decimal integer; `defaultValue` when empty. Throws std::invalid_argument
  // when the value is not a 32-bit decimal integer.
  static int32_t IntValue(const std::string& data, const std::string& name, int32_t defaultValue);
  static bool BoolValue(const std::string& data, const std::string& name);
  static bool Include(const std::string& data, const std::string& tag);
  static std::string GetShortName(const std::string& fullPath);
  // The engine's code of the device's system language.
  static int32_t GetSystemLanguage();

  static size_t CachedValueCount() { return s_bindPathCache.size(); }

 private:
  static inline std::map<std::pair<std::string, std::string>, std::string> s_bindPathCache;
};

}  // namespace Wexa::Brask
