/*
 * Reads settings out of name=value texts and walks UI trees to find the components that carry such
 * texts. The integer and boolean readers both go through StringValue and so share its cache and
 * its rule that absent means empty. BindChildren only finds the components; the callback decides
 * what to do with them.
 */
#include "brask/core/common.h"

#include <stdexcept>

#include "brask/core/text_codec.h"
#include "engine/core/application.h"
#include "engine/core/system_language.h"

namespace Wexa::Brask {

std::string Common::StringValue(const std::string& data, const std::string& name) {
  if (data.empty() || name.empty()) return "";
  auto key = std::make_pair(data, name);
  if (auto it = s_bindPathCache.find(key); it != s_bindPathCache.end()) return it->second;
  std::string value;
  // For "a=1\nb=20" and name "a", at is 0, eq 1 and nl 3, giving "1". For "b" there is no later
  // line break, so the rest of the text, "20", is taken.
  size_t at = data.find(name);
  if (at != std::string::npos) {
    size_t eq = data.find('=', at);
    if (eq != std::string::npos) {
      size_t nl = data.find('\n', at);
      if (nl == std::string::npos || nl == 0) value = data.substr(eq + 1);
      else if (nl > eq) value = data.substr(eq + 1, nl - eq - 1);
      // A line break before the "=" means the name's own line has no value: empty.
    }
  }
  // Absent names are cached too, as empty text. The whole data text is part of the key, so edited
  // data never meets an old answer.
  s_bindPathCache.emplace(std::move(key), value);
  return value;
}

int32_t Common::IntValue(const std::string& data, const std::string& name, int32_t defaultValue) {
  std::string v = StringValue(data, name);
  if (v.empty()) return defaultValue;
  auto n = ParseInt32(v);
  if (!n) throw std::invalid_argument("Input string was not in a correct format: \"" + v + "\"");
  return *n;
}

// Absent, 0 and negative values are false. A word such as "true" throws, because the value is read
// as an integer.
bool Common::BoolValue(const std::string& data, const std::string& name) { return IntValue(data, name, 0) > 0; }

bool Common::Include(const std::string& data, const std::string& tag) {
  return !data.empty() && data.find(tag) != std::string::npos;
}

std::string Common::GetShortName(const std::string& fullPath) {
  size_t slash = fullPath.rfind('/');
  return slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
}

int32_t Common::GetSystemLanguage() {
  return static_cast<int32_t>(engine::SystemLanguageFromName(engine::Application::systemLanguage()));
}

void Common::BindChildren(engine::ui::UIComponent* comp, const CellBindFunctaion& callback) {
  using engine::ui::CompType;
  if (!comp) return;
  // Iterative, so deep trees cannot exhaust the stack; the children are held while walked, as
  // a callback may change the tree.
  std::vector<std::vector<std::shared_ptr<engine::ui::UIObject>>> stack{comp->children()};
  // Runs parallel to stack: each entry is the index of the next child to visit at that level, so
  // both must be pushed and popped together.
  std::vector<size_t> at{0};
  while (!stack.empty()) {
    if (at.back() >= stack.back().size()) {
      stack.pop_back();
      at.pop_back();
      continue;
    }
    // The index advances before the child is handled, so the walk resumes at the next sibling
    // after a subtree. Checking destroyed() here also skips children that an earlier callback
    // destroyed.
    auto child = std::dynamic_pointer_cast<engine::ui::UIComponent>(stack.back()[at.back()++]);
    if (!child || child->destroyed() || child->compType == CompType::Root || child->compType == CompType::Window) continue;
    if (!child->data().empty()) {
      if (callback) callback(child);
    } else if (child->compType != CompType::List) {
      stack.push_back(child->children());
      at.push_back(0);
    }
  }
}

}  // namespace Wexa::Brask
