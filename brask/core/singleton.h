#pragma once
// The three singleton bases of the framework's services.
//   Singleton<T>:          a plain object made on first use.
//   SingletonBehaviour<T>: a component found in the scene or made on an object of its own.
//   MonoSingleton<T>:      a component added on first use to the persistent object "PersistRoot".
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/engine.h"

namespace Wexa::Brask {

template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;
  // The one instance; made with T's parameterless constructor, then Initialize(false) once.
  static T& Instance() {
    static T* instance = [] {
      T* t = new T();  // lives until the process ends
      static_cast<Singleton<T>*>(t)->Initialize(false);
      return t;
    }();
    return *instance;
  }
  virtual void Initialize(bool /*again*/) {}
};

template <class T>
class SingletonBehaviour : public engine::MonoBehaviour {
 public:
  static bool IsAwake() { return s().awake; }
  static bool IsStart() { return s().start; }
  static bool IsDestroy() { return s().destroy; }

  // The live instance, else the first active one in the scene, else a new object named after T.
  static T* Instance() {
    if (s().destroy) {
      engine::Debug::LogWarning(T::StaticType().fullName() + " instance already destroyed on application quit.");
      return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lk(s().lock);
    if (T* t = s().instance.get()) return t;
    T* found = nullptr;
    if (engine::Engine* e = engine::Engine::Current()) found = e->FindObjectOfType<T>();
    if (!found) {
      auto go = engine::GameObject::Create(std::string(T::StaticType().name));
      found = go->template AddComponent<T>();
    }
    s().instance = engine::Handle<T>(found);
    return found;
  }

  void Awake() override {
    T* first = gameObject()->template GetComponent<T>();
    if (!s().instance.alive()) {
      s().instance = engine::Handle<T>(first);
      gameObject()->MarkDontDestroyOnLoad();
    } else if (s().instance.get() != first) {
      InstanceRepeated();
      return;
    }
    if (!s().awake) {
      AfterAwake();
      s().awake = true;
    }
  }
  void Start() override {
    if (!s().start) {
      AfterStart();
      s().start = true;
    }
  }
  void Update() override { AfterUpdate(); }
  void LateUpdate() override { AfterLateUpdate(); }
  void OnDestroy() override {
    if (s().instance.get() == static_cast<T*>(this) && IsDontDestroyOnLoad()) {
      s().destroy = true;
      AfterDestroy();
    }
  }

 protected:
  virtual void AfterAwake() {}
  virtual void AfterStart() {}
  virtual void AfterUpdate() {}
  virtual void AfterLateUpdate() {}
  virtual void AfterDestroy() {}
  virtual void InstanceRepeated() {
    engine::Debug::LogError("Found a duplicated instance of a Singleton with type " + this->GetType().fullName() +
                            " in the GameObject " + gameObject()->name());
    engine::Object::Destroy(gameObject()->template GetComponent<T>());
  }
  // True when the instance's object carries all of DontSaveInEditor, DontSaveInBuild and
  // DontUnloadUnusedAsset (52).
  static bool IsDontDestroyOnLoad() {
    T* t = s().instance.get();
    return t && (t->gameObject()->hideFlags() & engine::DontSave) == engine::DontSave;
  }
  // Subclasses that replace a handler (the launcher) still need to mark the type as started.
  static void MarkStarted() { s().start = true; }

 private:
  struct State {
    engine::Handle<T> instance;
    std::recursive_mutex lock;
    bool awake = false, start = false, destroy = false;
  };
  static State& s() {
    static State st;
    return st;
  }
};

template <class T>
class MonoSingleton : public engine::MonoBehaviour {
 public:
  // The component on "PersistRoot", added there when missing; nullptr while "PersistRoot" does not exist.
  static T* instance() {
    if (T* t = s().instance.get()) return t;
    if (!s().persistGo.alive()) s().persistGo = engine::Handle<engine::GameObject>(engine::GameObject::Find("PersistRoot"));
    if (engine::GameObject* go = s().persistGo.get()) s().instance = engine::Handle<T>(go->template AddComponent<T>());
    return s().instance.get();
  }
  // The component when it was made and still lives; never makes one.
  static T* existing() { return s().instance.get(); }

 private:
  struct State {
    engine::Handle<T> instance;
    engine::Handle<engine::GameObject> persistGo;
  };
  static State& s() {
    static State st;
    return st;
  }
};

}  // namespace Wexa::Brask
