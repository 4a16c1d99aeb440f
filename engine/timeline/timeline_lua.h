#pragma once
// The bindings of the timeline classes under CS.Engine: the director with its enumerations, the
// timeline, track and playable assets, the signal asset and the signal receiver.

namespace engine {

void BindPlayableDirector();
void BindTimelineAssets();
void BindSignalReceiver();

// All of the above, once per process (before the first Lua environment is made).
void BindTimelineClasses();

}  // namespace engine
