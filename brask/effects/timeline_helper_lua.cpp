// The timeline helper for scripts: CS.TimelineHelper.
#include "brask/bindings.h"
#include "brask/effects/extend_timeline_kinds.h"
#include "brask/effects/timeline_helper.h"
#include "engine/script/class_binder.h"

void BindTimelineHelper() {
  // Timeline files loaded for scripts may name the general-purpose kinds.
  ZExtend::Timeline::RegisterExtendTimelineKinds();
  using H = TimelineHelper;
  using Wexa::Brask::Action;
  // Play goes in through two lambdas because its name has two overloads, so a bare member pointer
  // would be ambiguous; the end callback is moved on into the helper. Each other name has a single
  // form in the class and is bound by its member pointer, so a second overload of one would break
  // its line here.
  engine::script::ClassBinder<H>("", "TimelineHelper")
      .Method("Play", [](H& h) { h.Play(); })
      .Method("Play", [](H& h, Action endCallback) { h.Play(std::move(endCallback)); })
      .Method("PlayToSecond", &H::PlayToSecond)
      .Method("PlayToFrame", &H::PlayToFrame)
      .Method("PlayToMarker", &H::PlayToMarker)
      .Method("JumpToSecond", &H::JumpToSecond)
      .Method("JumpToFrame", &H::JumpToFrame)
      .Method("JumpToMarker", &H::JumpToMarker)
      .Method("Pause", &H::Pause)
      .Method("Stop", &H::Stop)
      .Method("IsPlaying", &H::IsPlaying)
      .Method("SetReceiver", &H::SetReceiver)
      .Method("GetAllDestinationMarker", &H::GetAllDestinationMarker);
}
