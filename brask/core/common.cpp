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

}  // namespace Wexa::Brask
