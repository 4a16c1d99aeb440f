// A component's transitions for scripts.
#include "engine/script/class_binder.h"
#include "engine/ui/transition.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

using engine::script::ClassBinder;
using engine::script::RegisterCallbackType;

void BindTransitions() {
  // Both aliases name the same C++ type, Delegate<void()>; only the script names differ.
  RegisterCallbackType<PlayCompleteCallback>("Engine.UI.PlayCompleteCallback");
  RegisterCallbackType<TransitionHook>("Engine.UI.TransitionHook");
  // The lambdas supply the calls with fewer arguments, as member pointers lose C++ defaults. Play
  // with just a callback plays once without delay, and Stop without arguments sets the end values
  // but skips the completion callback. `playing` and `paused` have no setters; scripts pause
  // through SetPaused, while timeScale is bound as a field.
  ClassBinder<Transition>("Engine.UI", "Transition")
      .Property("name", &Transition::name)
      .Property("owner", &Transition::owner)
      .Property("playing", &Transition::playing)
      .Property("paused", &Transition::paused)
      .Property("totalDuration", &Transition::totalDuration)
      .Field("timeScale", &Transition::timeScale)
      .Method("Play", [](Transition& t) { t.Play(); })
      .Method("Play", [](Transition& t, PlayCompleteCallback done) { t.Play(1, 0, std::move(done)); })
      .Method("Play", [](Transition& t, int32_t times, float delay) { t.Play(times, delay); })
      .Method("Play", &Transition::Play)
      .Method("Stop", [](Transition& t) { t.Stop(); })
      .Method("Stop", &Transition::Stop)
      .Method("SetPaused", &Transition::SetPaused)
      .Method("SetValue", &Transition::SetValue)
      .Method("SetHook", &Transition::SetHook)
      .Method("ClearHooks", &Transition::ClearHooks)
      .Method("SetTarget", &Transition::SetTarget)
      .Method("SetDuration", &Transition::SetDuration)
      .Method("GetLabelTime", &Transition::GetLabelTime);
}

}  // namespace engine::ui
