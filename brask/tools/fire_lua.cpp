// Fire for scripts: CS.ZEditor.Fire, and the ids as CS.ZEditor.FireID.
#include "brask/bindings.h"
#include "brask/tools/fire.h"
#include "brask/tools/fire_id.h"
#include "engine/script/class_binder.h"

void BindFire() {
  using ZEditor::Fire;
  using ZEditor::FireCallback;
  using ZEditor::FireTarget;
  // Registered under the signature of a one-argument action, the type that `on` and the first `un`
  // take.
  engine::script::RegisterCallbackType<FireCallback>("System.Action<System.Object[]>");
  engine::script::ClassBinder<Fire>("ZEditor", "Fire")
      .StaticMethod("getInstace", [] { return &Fire::getInstace(); })
      .StaticMethod("clear", &Fire::clear)
      .StaticMethod("on", &Fire::on)
      .StaticMethod("un", static_cast<void (*)(const FireCallback&)>(&Fire::un))
      .StaticMethod("un", static_cast<void (*)(const FireTarget&)>(&Fire::un))
      .StaticMethod("fire", &Fire::fire);
  // Each id becomes a static property whose name and value are the same text. The getter captures
  // its own string, so it does not depend on the loop's variable.
  auto ids = engine::script::ClassBinder<ZEditor::FireID>("ZEditor", "FireID");
  for (std::string_view id : ZEditor::FireID::kAll)
    ids.StaticProperty(std::string(id).c_str(), [text = std::string(id)] { return text; });
}
