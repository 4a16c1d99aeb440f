#pragma once
// What the script-facing director helpers share: the scripted mode they put their director in,
// and the jump and pause that evaluate once.
#include "engine/timeline/playable_director.h"

namespace ZExtend::Timeline {

// No play on wake, game time, hold at the end, paused.
inline void EnterScriptedMode(engine::PlayableDirector& d) {
  d.playOnAwake = false;
  d.timeUpdateMode = engine::DirectorUpdateMode::GameTime;
  d.set_extrapolationMode(engine::DirectorWrapMode::Hold);
  d.Pause();
}

inline void JumpAndEvaluate(engine::PlayableDirector* d, double seconds) {
  if (!d) return;
  d->set_time(seconds);
  d->Evaluate();
}

inline void PauseAndEvaluate(engine::PlayableDirector* d) {
  if (!d) return;
  d->Pause();
  d->Evaluate();
}

}  // namespace ZExtend::Timeline
