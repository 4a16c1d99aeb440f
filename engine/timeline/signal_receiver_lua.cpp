// Signal receivers for scripts: CS.Engine.SignalReceiver (the reactions themselves are host-side).
#include "engine/script/class_binder.h"
#include "engine/timeline/signal_receiver.h"
#include "engine/timeline/timeline_lua.h"

namespace engine {

// Scripts can count, look up and remove entries. Whatever takes or returns a SignalReaction stays
// unbound. HasReaction and Remove are wrapped because the C++ methods take a const pointer.
void BindSignalReceiver() {
  using script::ClassBinder;
  ClassBinder<SignalReceiver>("Engine", "SignalReceiver")
      .Method("Count", &SignalReceiver::Count)
      .Method("GetSignalAssetAtIndex", &SignalReceiver::GetSignalAssetAtIndex)
      .Method("HasReaction", [](SignalReceiver& r, SignalAsset* a) { return r.HasReaction(a); })
      .Method("Remove", [](SignalReceiver& r, SignalAsset* a) { r.Remove(a); })
      .Method("RemoveAtIndex", &SignalReceiver::RemoveAtIndex);
}

}  // namespace engine
