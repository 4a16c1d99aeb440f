// libFuzzer entry: arbitrary bytes as an object template carrying effect components. A refusal is
// the usual outcome; a template that builds must also instantiate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/assets/object_template.h"
#include "engine/core/engine.h"
#include "engine/fx/fx_component_kinds.h"
#include "engine/render/render_component_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    engine::RegisterFxComponentKinds();
    engine::render::RegisterRenderComponentKinds();
    return true;
  }();
  (void)registered;
  engine::Engine engine;
  std::string error;
  auto tmpl = engine::BuildObjectTemplate(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (tmpl) engine::GameObject::Instantiate(*tmpl);
  else if (error.empty()) __builtin_trap();  // every refusal says why
  return 0;
}
