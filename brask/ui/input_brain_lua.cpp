// InputBrain for scripts: CS.Wexa.Brask.MonoSingleton(CS.Wexa.Brask.InputBrain).instance.
#include "brask/bindings.h"
#include "brask/ui/input_brain.h"
#include "engine/script/class_binder.h"

namespace {
// Stands for the closed generic MonoSingleton<InputBrain>, which only carries `instance`.
struct InputBrainSingleton {};

}  // namespace

// Gives scripts the listener lists and the lock, and a way to reach the component. The state and
// the UI hit test are not bound; whether the pointer is over UI reaches scripts as the second
// argument of each event.
void BindInputBrain() {
  using engine::script::ClassBinder;
  using Wexa::Brask::ActionVector3Bool;
  using Wexa::Brask::ActionVector3BoolInt;
  using Wexa::Brask::InputBrain;
  // Both delegate types are registered before the methods that take them. Move listeners need the
  // second type, as they also receive the touch count.
  engine::script::RegisterCallbackTypeOnce<ActionVector3Bool>("Wexa.Brask.ActionVector3Bool");
  engine::script::RegisterCallbackTypeOnce<ActionVector3BoolInt>("Wexa.Brask.ActionVector3BoolInt");
  // Locking during a press sends no up event. Unlocking returns to the released state, so a button
  // still held then counts as a new press and raises a down event.
  ClassBinder<InputBrain>("Wexa.Brask", "InputBrain")
      .Method("AddClickListener", [](InputBrain& b, ActionVector3Bool f) { b.AddClickListener(std::move(f)); })
      .Method("RemoveClickListener", [](InputBrain& b, ActionVector3Bool f) { b.RemoveClickListener(f); })
      .Method("AddDownListener", [](InputBrain& b, ActionVector3Bool f) { b.AddDownListener(std::move(f)); })
      .Method("RemoveDownListener", [](InputBrain& b, ActionVector3Bool f) { b.RemoveDownListener(f); })
      .Method("AddUpListener", [](InputBrain& b, ActionVector3Bool f) { b.AddUpListener(std::move(f)); })
      .Method("RemoveUpListener", [](InputBrain& b, ActionVector3Bool f) { b.RemoveUpListener(f); })
      .Method("AddMoveListener", [](InputBrain& b, ActionVector3BoolInt f) { b.AddMoveListener(std::move(f)); })
      .Method("RemoveMoveListener", [](InputBrain& b, ActionVector3BoolInt f) { b.RemoveMoveListener(f); })
      .Method("Lock", &InputBrain::Lock)
      .Method("Unlock", &InputBrain::Unlock)
      .Method("Clear", &InputBrain::Clear);
  // The getter asks for the singleton on every read instead of keeping a pointer from binding
  // time.
  ClassBinder<InputBrainSingleton>::Generic("Wexa.Brask", "MonoSingleton", {"Wexa.Brask.InputBrain"})
      .StaticProperty("instance", []() -> InputBrain* { return InputBrain::instance(); });
}
