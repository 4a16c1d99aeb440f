/*
 * Lets callers hook a callback to a moment of an animator's clip. Adding a callback resolves the
 * clip and time, builds a text key, puts a clip event carrying that key on the clip and files the
 * callback under the same key. When the clip reaches the event, the engine's message arrives with
 * the key and the matching callbacks run. The static functions find the listener component on the
 * animator's game object and forward to it.
 */
#include "brask/ui/animator_event_listener.h"

#include <charconv>

#include "engine/core/game_object.h"

namespace Wexa::Brask {

std::string AnimatorEventListener::EventKey(const std::string& clipName, float time) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, time, std::chars_format::general, 7);
  // With seven significant digits 0.1f prints as 0.1, not its longer binary value, so clip "run"
  // at 0.5 gives "run_0.5". Adding, removing and dispatching must all use this one formatting or
  // the lookups miss.
  std::string num(buf, r.ptr);
  return clipName + "_" + num;
}

void AnimatorEventListener::Awake() {
  _animator = engine::Handle<engine::Animator>(gameObject()->GetComponent<engine::Animator>());
  // The message name must stay equal to the function name given to the clip event in addEvent.
  RegisterMessage("onAnimatorEvent", [this](const std::string& key) { onAnimatorEvent(key); });
}

void AnimatorEventListener::addEventListener(engine::Animator* animator, AnimationEventCallback callback,
                                             const std::string& animationName, float time) {
  if (!callback || !animator || animator->destroyed()) return;
  auto* l = animator->gameObject()->GetComponent<AnimatorEventListener>();
  // The component is created on first use; removal never creates one.
  if (!l) l = animator->gameObject()->AddComponent<AnimatorEventListener>();
  l->addEvent(std::move(callback), animationName, time);
}

void AnimatorEventListener::removeEventListener(engine::Animator* animator, const AnimationEventCallback& callback,
                                                const std::string& animationName, float time) {
  if (!callback || !animator || animator->destroyed()) return;
  if (auto* l = animator->gameObject()->GetComponent<AnimatorEventListener>())
    l->removeEvent(callback, animationName, time);
}

void AnimatorEventListener::removeAllListeners(engine::Animator* animator) {
  if (!animator || animator->destroyed()) return;
  if (auto* l = animator->gameObject()->GetComponent<AnimatorEventListener>()) l->removeAllEventListeners();
}

void AnimatorEventListener::addEvent(AnimationEventCallback callback, const std::string& animationName, float time) {
  engine::Animator* animator = _animator.get();
  if (!animator || !animator->runtimeAnimatorController()) return;
  const auto clips = animator->runtimeAnimatorController()->animationClips();
  engine::AnimationClip* clip = nullptr;
  if (!animationName.empty())
    for (engine::AnimationClip* c : clips)
      if (c && c->name() == animationName) {
        clip = c;
        break;
      }
  // An empty or unknown name falls back to the first clip, which may itself be null, hence the
  // test that follows.
  if (!clip && !clips.empty()) clip = clips.front();
  if (!clip) return;
  // -1 stands for the end of the clip: on a clip of length 2 the event is set at 2.
  if (time == -1) time = clip->length();
  const std::string key = EventKey(clip->name(), time);
  if (auto it = _eventDict.find(key); it != _eventDict.end()) {
    it->second.addListener(std::move(callback));
    return;
  }
  bool present = false;
  // The clip may already carry the event, since removing listeners leaves it there; a second one
  // would call the callbacks twice.
  for (const auto& e : clip->events()) present = present || e.stringParameter == key;
  if (!present) clip->AddEvent({time, "onAnimatorEvent", key});
  _eventDict[key].addListener(std::move(callback));
}

void AnimatorEventListener::removeEvent(const AnimationEventCallback& callback, const std::string& animationName,
                                        float time) {
  // The name and time are taken literally, without addEvent's fallback clip or its reading of -1.
  // A callback added to "run" with -1 on a clip of length 2 is found under "run", 2.
  if (auto it = _eventDict.find(EventKey(animationName, time)); it != _eventDict.end())
    it->second.removeListener(callback);
}

void AnimatorEventListener::removeAllEventListeners() {
  for (auto& [key, ev] : _eventDict) ev.removeAllListeners();
  _eventDict.clear();
}

void AnimatorEventListener::onAnimatorEvent(const std::string& key) {
  auto it = _eventDict.find(key);
  if (it == _eventDict.end() || it->second.empty()) return;
  // A copy: a callback may remove listeners or the whole entry.
  AnimatorEvent ev = it->second;
  ev.invoke(key);
}

}  // namespace Wexa::Brask
