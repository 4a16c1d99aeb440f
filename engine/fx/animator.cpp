/*
 * Runs an animator's clip as a clock that fires events. Play picks a clip by name from the
 * controller and rewinds the clock; Update then passes each frame's scaled delta time to Advance,
 * which moves the clock and calls the methods of the events it passed. Those calls may run code
 * that changes or destroys the animator, so Advance settles its own state before making them.
 */
#include "engine/fx/animator.h"

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

std::shared_ptr<Component> Animator::CloneComponent() const {
  auto a = std::make_shared<Animator>();
  a->controller_ = controller_;
  a->speed = speed;
  a->set_enabled(enabled());
  return a;
}

bool Animator::Play(const std::string& clipName) {
  // Cleared before the search, so a failed Play also stops the clip that was running.
  playing_ = nullptr;
  time_ = 0;
  if (!controller_) return false;
  for (AnimationClip* c : controller_->animationClips())
    if (c && c->name() == clipName) {
      playing_ = c;
      return true;
    }
  return false;
}

void Animator::Advance(float dt) {
  if (!playing_) return;
  const float from = time_, to = time_ + dt * speed;
  time_ = to;
  // A copy: a receiver may add events to the shared clip or stop this animator.
  const std::vector<AnimationEvent> events = playing_->events();
  const float length = playing_->length();
  // Cleared before the events fire, so a receiver that calls Play here keeps its new clip.
  if (to >= length) playing_ = nullptr;
  auto self = Handle<Object>(this);
  for (const AnimationEvent& e : events) {
    // A step from 0.5 to 0.6 skips an event at 0.5, which the step before fired. The second test
    // lets an event at 0 fire on the first step.
    if (!(e.time > from && e.time <= to) && !(from == 0 && e.time == 0 && to > 0)) continue;
    for (MonoBehaviour* b : gameObject()->GetComponents<MonoBehaviour>())
      if (b->HasMessage(e.functionName)) b->InvokeMessage(e.functionName, e.stringParameter);
    if (!self.alive()) return;
  }
}

void Animator::Update() { Advance(Time::deltaTime()); }

}  // namespace engine
