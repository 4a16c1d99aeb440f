/*
 * Runs the three class binders once per process, even when several threads call it.
 */
#include "engine/timeline/timeline_lua.h"

#include <mutex>

namespace engine {

void BindTimelineClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    BindTimelineAssets();
    BindSignalReceiver();
    BindPlayableDirector();
  });
}

}  // namespace engine
