/*
 * Routes events to script callbacks through one shared instance, using linear searches over
 * vectors of pairs. `on` records a registration in five lists that must agree: event to callbacks,
 * owner to callbacks (as a delegate and as a list), and callback back to its event and its owner.
 * `un` follows those back links to undo it, while `fire` needs only the event list.
 */
#include "brask/tools/fire.h"

#include <algorithm>
#include <stdexcept>

namespace ZEditor {

std::unique_ptr<Fire> Fire::_instance;

namespace {
template <class K, class V>
V* Find(std::vector<std::pair<K, V>>& pairs, const K& key) {
  for (auto& p : pairs)
    if (p.first == key) return &p.second;
  return nullptr;
}
// The reference points into the vector, so it holds only until the next insertion or erasure
// there.
template <class K, class V>
V& FindOrAdd(std::vector<std::pair<K, V>>& pairs, const K& key) {
  if (V* v = Find(pairs, key)) return *v;
  pairs.emplace_back(key, V{});
  return pairs.back().second;
}
template <class K, class V>
void Erase(std::vector<std::pair<K, V>>& pairs, const K& key) {
  auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
  if (it != pairs.end()) pairs.erase(it);
}
}  // namespace

Fire& Fire::getInstace() {
  if (!_instance) _instance = std::make_unique<Fire>();
  return *_instance;
}

void Fire::clear() { _instance.reset(); }

void Fire::on(const std::string& eventName, const FireCallback& action, const FireTarget& target) {
  if (target.empty()) throw std::invalid_argument("Fire.on needs an owner (target is nil)");
  if (!action) throw std::invalid_argument("Fire.on needs a callback (action is nil)");
  Fire& f = getInstace();
  if (const std::string* event = Find(f._funcToEventDict, action)) {
    // A callback belongs to one event at a time. Repeating the same event changes nothing, so the
    // first owner stays; moving from "a" to "b" removes "a" first.
    if (*event == eventName) return;
    un(action);
  }
  FindOrAdd(f._callbackDict, eventName).Add(action);
  FindOrAdd(f._targetCallbackDict, target).Add(action);
  f._funcToEventDict.emplace_back(action, eventName);
  f._funcToTargetDict.emplace_back(action, target);
  FindOrAdd(f._targetToFuncListDict, target).push_back(action);
}

void Fire::un(const FireCallback& action) {
  Fire& f = getInstace();
  if (const std::string* event = Find(f._funcToEventDict, action)) {
    // `event` points into _funcToEventDict, so its pair is erased only after this look-up.
    if (FireEventDelegate* d = Find(f._callbackDict, *event)) d->Remove(action);
    Erase(f._funcToEventDict, action);
  }
  if (const FireTarget* owner = Find(f._funcToTargetDict, action)) {
    const FireTarget target = *owner;
    if (FireEventDelegate* d = Find(f._targetCallbackDict, target)) d->Remove(action);
    if (auto* list = Find(f._targetToFuncListDict, target)) {
      auto it = std::find(list->begin(), list->end(), action);
      if (it != list->end()) list->erase(it);
    }
    Erase(f._funcToTargetDict, action);
  }
}

void Fire::un(const FireTarget& target) {
  Fire& f = getInstace();
  const auto* list = Find(f._targetToFuncListDict, target);
  if (!list) return;
  // un(action) erases from the stored list, which would invalidate a loop running over it
  // directly.
  const std::vector<FireCallback> copy = *list;
  for (const FireCallback& action : copy) un(action);
}

void Fire::fire(const std::string& eventName, const engine::script::LuaRef& eventParams) {
  Fire& f = getInstace();
  const FireEventDelegate* d = Find(f._callbackDict, eventName);
  // The delegate calls over a snapshot: what callbacks change applies to the next firing.
  if (d && !d->empty()) (*d)(eventParams);
}

}  // namespace ZEditor
