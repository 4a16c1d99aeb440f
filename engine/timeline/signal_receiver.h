#pragma once
// The signal receiver: a component that reacts to signal emitters. Its reactions are keyed by
// signal-asset identity; each reaction is a list of listeners called over a snapshot.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/delegate.h"
#include "engine/timeline/notification.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

using SignalReaction = MulticastDelegate<void()>;

class SignalReceiver : public MonoBehaviour, public INotificationReceiver {
  BRASK_TYPE(SignalReceiver, "Engine", MonoBehaviour)
 public:
  // Calls the reaction of the emitter's signal asset; other notifications are ignored.
  void OnNotify(Playable& origin, INotification& notification, Object* context) override;

  // Adds a reaction for `asset`; false (and nothing changes) when it has one already.
  bool AddReaction(const std::shared_ptr<SignalAsset>& asset, SignalReaction reaction);
  // Adds an empty reaction when the asset has none; returns it.
  SignalReaction* AddEmptyReaction(const std::shared_ptr<SignalAsset>& asset);
  void Remove(const SignalAsset* asset);
  bool HasReaction(const SignalAsset* asset) const;
  SignalReaction* GetReaction(const SignalAsset* asset);
  int Count() const;
  SignalAsset* GetSignalAssetAtIndex(int i) const;
  void ChangeReactionAtIndex(int i, SignalReaction reaction);
  void RemoveAtIndex(int i);

 protected:
  void OnDestroyImmediate() override;

 private:
  struct Entry {
    std::weak_ptr<SignalAsset> key;
    const SignalAsset* raw;
    std::shared_ptr<SignalReaction> reaction;  // shared: a listener may remove its own reaction
  };
  void Prune();
  std::vector<Entry> entries_;
};

}  // namespace engine
