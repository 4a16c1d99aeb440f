#pragma once
// Components and behaviours: what a game object carries, with the engine's lifecycle callbacks.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;

// The engine's lists of behaviours, in registration order: every one, those not yet started, and
// one per frame callback holding those not known to lack it.
enum class BehaviourList : uint8_t { All, ToStart, FixedUpdate, Update, LateUpdate, OnGUI, Count };

class Component : public Object {
 public:
  static const TypeInfo& StaticType() {
    static const TypeInfo t{"Engine", "Component", &Object::StaticType()};
    return t;
  }
  const TypeInfo& GetType() const override { return StaticType(); }

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& name() const;
  void set_name(std::string n) override;

  // Called by the owning object while it is destroyed or when the component is removed.
  virtual void DetachFromObject();
  // A copy for Instantiate; components that cannot be copied answer nullptr and are left out.
  virtual std::shared_ptr<Component> CloneComponent() const { return nullptr; }

 protected:
  void OnDestroyImmediate() override;

 private:
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
};

class Behaviour : public Component {
 public:
  static const TypeInfo& StaticType() {
    static const TypeInfo t{"Engine", "Behaviour", &Component::StaticType()};
    return t;
  }
  const TypeInfo& GetType() const override { return StaticType(); }

  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  // Enabled and on an object active in the hierarchy.
  bool isActiveAndEnabled() const;

 protected:
  virtual void OnActiveChanged(bool /*nowActive*/) {}
  bool enabled_ = true;
  friend class GameObject;
};

// A scripted behaviour with the engine's lifecycle. Every callback is optional.
class MonoBehaviour : public Behaviour {
 public:
  static const TypeInfo& StaticType() {
    static const TypeInfo t{"Engine", "MonoBehaviour", &Behaviour::StaticType()};
    return t;
  }
  const TypeInfo& GetType() const override { return StaticType(); }
  ~MonoBehaviour() override;

  // The per-frame callbacks' default bodies mark the behaviour as having none of its own, and the
  // engine stops calling it for that stage (so an override must not call them).
  enum FrameCallback : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kOnGUI = 8 };
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() { defaults_ |= kUpdate; }
  virtual void FixedUpdate() { defaults_ |= kFixedUpdate; }
  virtual void LateUpdate() { defaults_ |= kLateUpdate; }
  // The immediate-mode interface, after rendering (engine/core/gui_buttons.h).
  virtual void OnGUI() { defaults_ |= kOnGUI; }
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Frame-stepped routines hosted by this behaviour; they stop when it is destroyed or its object
  // is deactivated.
  RoutineId StartCoroutine(Routine r);
  void StopCoroutine(RoutineId id);
  void StopAllCoroutines();

  // Methods reachable by name through native message delivery (object name, method name, text).
  void RegisterMessage(const std::string& method, std::function<void(const std::string&)> fn);
  bool HasMessage(const std::string& method) const { return messages_.count(method) != 0; }
  void InvokeMessage(const std::string& method, const std::string& text);

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 protected:
  void OnDestroyImmediate() override;
  void OnActiveChanged(bool nowActive) override;

 private:
  friend class Engine;
  friend class GameObject;
  void RunAwakeAndEnable();
  Engine* engine_ = nullptr;  // the engine whose behaviour lists hold it
  uint32_t slots_[static_cast<int>(BehaviourList::Count)] = {};  // its place in each of them
  uint8_t defaults_ = 0;      // FrameCallback bits found to run the default body
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;
  std::unordered_map<std::string, std::function<void(const std::string&)>> messages_;
};

}  // namespace engine
