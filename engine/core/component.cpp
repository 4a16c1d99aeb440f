/*
 * Implements the lifecycle behind a game object's components: forwarding to the owning object,
 * enabling, waking, disabling and destroying. Enabling, and an object's activation, end in
 * OnActiveChanged, which wakes or disables a behaviour; destruction takes its own path through
 * OnDestroyImmediate. The flags awoken_ and enableCalled_ record which callbacks have run, so
 * OnEnable and OnDisable stay paired. Coroutine calls are passed on to the current engine.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
  static const std::string empty;
  return gameObject_ ? gameObject_->name() : empty;
}

void Component::set_name(std::string n) {
  if (gameObject_) gameObject_->set_name(std::move(n));
}

void Component::DetachFromObject() {}

void Component::OnDestroyImmediate() {
  if (gameObject_) gameObject_->RemoveComponent(this);
}

// On an inactive object only the flag changes; OnActiveChanged is not called, so no callback runs
// yet.
void Behaviour::set_enabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (gameObject() && gameObject()->activeInHierarchy()) OnActiveChanged(e);
}

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && gameObject() && !gameObject()->destroyed() && gameObject()->activeInHierarchy();
}

MonoBehaviour::~MonoBehaviour() {
  if (engine_) engine_->UnregisterBehaviour(this);
}

void MonoBehaviour::RunAwakeAndEnable() {
  if (!awoken_) {
    // Set before the call, so an Awake that toggles its own object does not run a second time.
    awoken_ = true;
    SafeInvoke(this, "Awake", [this] { Awake(); });
    // Awake may destroy this behaviour or detach it, and the lines below dereference gameObject().
    if (destroyed() || !gameObject()) return;
  }
  if (enabled_ && !enableCalled_ && gameObject()->activeInHierarchy()) {
    enableCalled_ = true;
    SafeInvoke(this, "OnEnable", [this] { OnEnable(); });
  }
}

void MonoBehaviour::OnActiveChanged(bool nowActive) {
  if (nowActive) {
    RunAwakeAndEnable();
  } else {
    // Switching off just the behaviour leaves its coroutines running; they stop when the object
    // itself is inactive.
    if (!gameObject()->activeInHierarchy()) StopAllCoroutines();
    if (enableCalled_) {
      enableCalled_ = false;
      SafeInvoke(this, "OnDisable", [this] { OnDisable(); });
    }
  }
}

// Leaves the engine's lists first, then runs OnDisable before OnDestroy. The base call comes last
// because it removes the component from its object, which both callbacks may still want to reach.
void MonoBehaviour::OnDestroyImmediate() {
  if (engine_) engine_->UnregisterBehaviour(this);
  if (enableCalled_) {
    enableCalled_ = false;
    SafeInvoke(this, "OnDisable", [this] { OnDisable(); });
  }
  // A behaviour that never woke gets no OnDestroy.
  if (awoken_) SafeInvoke(this, "OnDestroy", [this] { OnDestroy(); });
  StopAllCoroutines();
  messages_.clear();
  Component::OnDestroyImmediate();
}

RoutineId MonoBehaviour::StartCoroutine(Routine r) {
  Engine* e = Engine::Current();
  if (!e || destroyed()) return 0;
  return e->StartRoutine(this, std::move(r));
}

void MonoBehaviour::StopCoroutine(RoutineId id) {
  if (Engine* e = Engine::Current()) e->StopRoutine(id);
}

void MonoBehaviour::StopAllCoroutines() {
  if (Engine* e = Engine::Current()) e->StopRoutinesOf(this);
}

void MonoBehaviour::RegisterMessage(const std::string& method, std::function<void(const std::string&)> fn) {
  messages_[method] = std::move(fn);
}

void MonoBehaviour::InvokeMessage(const std::string& method, const std::string& text) {
  auto it = messages_.find(method);
  if (it == messages_.end()) return;
  auto fn = it->second;  // the handler may replace itself
  SafeInvoke(this, method.c_str(), [&] { fn(text); });
}

}  // namespace engine
