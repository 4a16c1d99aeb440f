// libFuzzer entry: arbitrary bytes as a UI package description. A refused one gives a message
// naming the package; an accepted one builds each of its components and plays their
// transitions, which are then disposed and the package removed, without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/transition.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_object.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"

using namespace engine::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::Engine engine;
  static const int quiet = engine::LogHub::Get().AddSink([](engine::LogType, const std::string&, const std::string&) {});
  (void)quiet;
  std::string why;
  UIPackage* p = UIPackage::AddPackage(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", nullptr, &why);
  if (!p) {
    if (why.find("UI package 'fuzz'") == std::string::npos) __builtin_trap();
    return 0;
  }
  // Builds stay small enough for many runs a second; the object limit has its own tests.
  std::vector<std::shared_ptr<UIObject>> built;
  for (const auto& item : p->items())
    if (item->component && item->component->objectCount <= 2000)
      if (auto o = p->CreateObjectFromItem(item.get())) {
        UIStage::inst().root()->AddChild(o);
        built.push_back(std::move(o));
      }
  // Transitions play their authored values.
  for (auto& o : built)
    if (auto* c = dynamic_cast<UIComponent*>(o.get()))
      for (int32_t i = 0; i < c->numTransitions(); ++i) c->GetTransitionAt(i)->Play();
  engine.Step(0.016f);
  engine.Step(1.0f);
  for (auto& o : built) o->Dispose();
  UIPackage::RemoveAllPackages();
  return 0;
}
