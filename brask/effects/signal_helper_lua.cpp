// The signal helper for scripts: CS.SignalHelper.
#include "brask/bindings.h"
#include "brask/effects/signal_helper.h"
#include "engine/script/class_binder.h"

// Both spellings of the bind method are registered and end in the same code. Scripts find methods
// by these strings, so changing one breaks the scripts that use it.
void BindSignalHelper() {
  using H = SignalHelper;
  engine::script::ClassBinder<H>("", "SignalHelper")
      .Method("Play", &H::Play)
      .Method("bindSignalReceiver", &H::bindSignalReceiver)
      .Method("BindSignalReceiver", &H::BindSignalReceiver)
      .Method("BindTrackObject", &H::BindTrackObject)
      .Method("JumpToSecond", &H::JumpToSecond)
      .Method("JumpToMarker", &H::JumpToMarker)
      .Method("Pause", &H::Pause)
      .Method("Stop", &H::Stop)
      .Method("IsPlaying", &H::IsPlaying);
}
