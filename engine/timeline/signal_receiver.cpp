/*
 * Maps signal assets to reactions and runs the matching one when a signal emitter's notification
 * arrives. An entry matches when its raw address is equal and its weak key has not expired, so a
 * new asset at a reused address never triggers an old reaction. Expired entries stay in the list
 * until AddReaction or Remove sweeps them, and until then they count towards Count and the
 * indices.
 */
#include "engine/timeline/signal_receiver.h"

#include <algorithm>

namespace engine {

void SignalReceiver::Prune() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return e.key.expired(); }),
                 entries_.end());
}

void SignalReceiver::OnNotify(Playable&, INotification& notification, Object*) {
  auto* emitter = dynamic_cast<SignalEmitter*>(&notification);
  if (!emitter || !emitter->asset || destroyed()) return;
  // Holding a shared_ptr and leaving the loop before the call lets a listener remove or replace
  // its own entry without freeing the running reaction.
  std::shared_ptr<SignalReaction> reaction;
  for (auto& e : entries_)
    if (e.raw == emitter->asset.get() && !e.key.expired()) reaction = e.reaction;
  if (reaction) (*reaction)();  // over a snapshot of its listeners
}

bool SignalReceiver::AddReaction(const std::shared_ptr<SignalAsset>& asset, SignalReaction reaction) {
  if (!asset || HasReaction(asset.get())) return false;
  Prune();
  entries_.push_back({asset, asset.get(), std::make_shared<SignalReaction>(std::move(reaction))});
  return true;
}

SignalReaction* SignalReceiver::AddEmptyReaction(const std::shared_ptr<SignalAsset>& asset) {
  if (!asset) return nullptr;
  if (!HasReaction(asset.get())) AddReaction(asset, SignalReaction());
  return GetReaction(asset.get());
}

void SignalReceiver::Remove(const SignalAsset* asset) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [asset](auto& e) { return e.raw == asset || e.key.expired(); }),
                 entries_.end());
}

bool SignalReceiver::HasReaction(const SignalAsset* asset) const {
  for (auto& e : entries_)
    if (e.raw == asset && !e.key.expired()) return true;
  return false;
}

SignalReaction* SignalReceiver::GetReaction(const SignalAsset* asset) {
  for (auto& e : entries_)
    if (e.raw == asset && !e.key.expired()) return e.reaction.get();
  return nullptr;
}

int SignalReceiver::Count() const { return static_cast<int>(entries_.size()); }

// Null for an index in range means the asset there has expired or been destroyed.
SignalAsset* SignalReceiver::GetSignalAssetAtIndex(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  auto s = entries_[static_cast<size_t>(i)].key.lock();
  return s && !s->destroyed() ? s.get() : nullptr;
}

void SignalReceiver::ChangeReactionAtIndex(int i, SignalReaction reaction) {
  if (i < 0 || i >= Count()) return;
  // Stores a new object instead of assigning in place, so a reaction that is running stays intact.
  entries_[static_cast<size_t>(i)].reaction = std::make_shared<SignalReaction>(std::move(reaction));
}

void SignalReceiver::RemoveAtIndex(int i) {
  if (i < 0 || i >= Count()) return;
  // Later entries move down by one index.
  entries_.erase(entries_.begin() + i);
}

void SignalReceiver::OnDestroyImmediate() {
  MonoBehaviour::OnDestroyImmediate();
  entries_.clear();
}

}  // namespace engine
