#pragma once
// Script callbacks at given times of an animator's clips: the listener adds a clip event whose
// text is the key "<clip>_<time>" and hands that key to the callbacks registered for it.
#include <map>
#include <string>

#include "brask/core/singleton.h"
#include "engine/core/delegate.h"
#include "engine/fx/animator.h"

namespace Wexa::Brask {

class AnimatorEventListener : public engine::MonoBehaviour {
  BRASK_TYPE(AnimatorEventListener, "Wexa.Brask", engine::MonoBehaviour)
 public:
  using AnimationEventCallback = engine::Delegate<void(const std::string&)>;

  class AnimatorEvent {
   public:
    // A callback is in the list once.
    void addListener(AnimationEventCallback cb) {
      _eventCB.Remove(cb);
      _eventCB.Add(std::move(cb));
    }
    void removeListener(const AnimationEventCallback& cb) { _eventCB.Remove(cb); }
    void removeAllListeners() { _eventCB.Clear(); }
    void invoke(const std::string& eventName) const {
      if (!_eventCB.empty()) _eventCB(eventName);
    }
    bool empty() const { return _eventCB.empty(); }

   private:
    engine::MulticastDelegate<void(const std::string&)> _eventCB;
  };

  // The clip event key: the time as the shortest general text of a float with up to seven
  // significant digits, always with a '.' whatever the process locale.
  static std::string EventKey(const std::string& clipName, float time);

  static void addEventListener(engine::Animator* animator, AnimationEventCallback callback,
                               const std::string& animationName, float time);
  static void removeEventListener(engine::Animator* animator, const AnimationEventCallback& callback,
                                  const std::string& animationName, float time);
  static void removeAllListeners(engine::Animator* animator);

  void addEvent(AnimationEventCallback callback, const std::string& animationName, float time);
  void removeEvent(const AnimationEventCallback& callback, const std::string& animationName, float time);
  void removeAllEventListeners();
  void onAnimatorEvent(const std::string& key);

  void Awake() override;
  size_t keyCount() const { return _eventDict.size(); }

 private:
  engine::Handle<engine::Animator> _animator;
  std::map<std::string, AnimatorEvent> _eventDict;
};

}  // namespace Wexa::Brask
