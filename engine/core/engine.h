#pragma once
// The headless engine: owns the scene, time, application, screen, input, log hub, dispatcher,
// native messages and routines, and runs one frame per Step.
//
// The frame order (Step):
//   0. input sampled from the input source; lines logged off the main thread raise their event
//   1. queued native messages delivered to their named object and method
//   2. main-thread continuations posted by other threads
//   3. fixed steps, as many as the accumulated game time needs (FixedUpdate)
//   4. Start of behaviours not yet started, then Update of every enabled behaviour in creation
//      order; then routines waiting for the next frame or for a time
//   5. timeline directors (Stage::Timeline hooks)
//   6. LateUpdate
//   7. UI stage update and its after-update callbacks (Stage::UI hooks)
//   8. rendering: the render pipeline's frame, then Stage::Render hooks; then the immediate-mode
//      interface (OnGUI of every enabled behaviour; presses queued on `gui` land in this pass)
//   9. routines waiting for the end of the frame
//  10. deferred destruction
// A quit request is honoured after the frame: OnApplicationQuit for every behaviour, then every
// object is destroyed (OnDisable, OnDestroy), then running() turns false.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/dispatcher.h"
#include "engine/core/game_object.h"
#include "engine/core/gui_buttons.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/services.h"
#include "engine/core/time.h"

namespace engine {

enum class Stage { Timeline, UI, Render };

// The render pipeline's frame driver (engine/render provides it).
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual void RenderFrame() = 0;
};

struct NativeMessage {
  std::string objectName, methodName, text;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process (the last one made and not yet destroyed).
  static Engine* Current();
  // The frame now running, as a number no other frame of any engine in this process shares (a
  // new or destroyed engine starts a new one too); 0 while no engine exists. What is checked at
  // most once per frame compares it. Main thread.
  static uint64_t FrameSerial();

  // Runs one frame of dt seconds (unscaled).
  void Step(float dt);
  // Quit callbacks, then destroys every object. Called by Step after a quit request; idempotent.
  void Shutdown();
  bool running() const { return running_; }

  // Pause or resume: OnApplicationPause(paused) to every behaviour.
  void SetPaused(bool paused);

  // Scene
  // Every object of the loaded scenes, in creation order.
  const std::vector<std::shared_ptr<GameObject>>& sceneObjects() const;
  // Destroys every scene object not kept across scene loads, then unloads the active scene and
  // makes the named one (a path or a name of `scenesInBuild`, or any other name) active. Throws
  // std::logic_error when called while a load destroys its objects (their callbacks may ask).
  void LoadScene(const std::string& name);
  bool loadingScene() const { return loadingScene_; }
  const std::string& activeSceneName() const { return activeScene_->name(); }
  Scene& activeScene() const { return *activeScene_; }
  Scene& dontDestroyOnLoadScene() const { return *dontDestroyScene_; }
  // The scene paths of the build, in build-index order.
  std::vector<std::string> scenesInBuild{"Start"};
  // The first active behaviour of type T on an active object (creation order).
  template <class T>
  T* FindObjectOfType() const {
    for (auto& g : sceneObjects()) {
      if (g->destroyed() || !g->activeInHierarchy()) continue;
      for (auto& c : g->components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) {
          if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled()) continue;
          return t;
        }
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& g : sceneObjects()) {
      if (g->destroyed() || (!includeInactive && !g->activeInHierarchy())) continue;
      for (auto& c : g->components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
    }
    return out;
  }

  // Native messages: delivered at the start of the next frame.
  void PostNativeMessage(std::string objectName, std::string methodName, std::string text);

  // Hooks run at stages 5, 7 and 8. Returns an id for RemoveStageHook.
  int AddStageHook(Stage s, std::function<void()> fn);
  void RemoveStageHook(int id);
  // Runs once at the start of every frame before input (used by scripted stand-ins).
  int AddFrameStartHook(std::function<void(int64_t frame)> fn);

  // Routines
  RoutineId StartRoutine(MonoBehaviour* owner, Routine r);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(const MonoBehaviour* owner);
  size_t routineCount() const { return routines_.size(); }

  void QueueDestroy(Object* obj);

  // State, public for the static facades and tests.
  TimeState time;
  ApplicationState app;
  ScreenState screen;
  InputState input;
  InputSource inputSource;
  MainThreadDispatcher dispatcher;
  std::unique_ptr<IRandomSource> random;
  std::string clipboard;
  GUIState gui;
  std::shared_ptr<ICrashSink> crashSink;
  ProcessMemoryQuery processMemory;
  // Renders every camera at step 8; empty until a pipeline is installed.
  std::shared_ptr<FrameRenderer> renderPipeline;
  // True inside the destructor: what objects do while they go must not install services again.
  bool tearingDown() const { return tearingDown_; }

  // Internal: object bookkeeping.
  void RegisterSceneObject(std::shared_ptr<GameObject> g);
  void UnregisterSceneObject(GameObject* g);
  void RegisterBehaviour(MonoBehaviour* b);
  // Takes a behaviour off every list (it is being destroyed or freed).
  void UnregisterBehaviour(MonoBehaviour* b);

 private:
  struct RoutineEntry {
    RoutineId id;
    Routine::Handle h;
    Handle<MonoBehaviour> owner;
    bool hasOwner;
    double resumeAt;  // for timed waits
  };
  void Advance(RoutineEntry& r);
  bool RoutineReady(const RoutineEntry& r, WaitKind phase) const;
  void RunRoutines(WaitKind phase);
  void DeliverNativeMessages();
  // A pass over a behaviour list (they never close up under a pass, and may nest).
  template <class F>
  void PassOver(BehaviourList list, F&& visit);
  void RunBehaviours(BehaviourList list, void (MonoBehaviour::*fn)(), const char* what);
  void StartBehaviours();
  // Every registered behaviour, held for a pass that may destroy some.
  std::vector<std::shared_ptr<MonoBehaviour>> AllBehaviours() const;
  void RunStage(Stage s);
  void FlushDestroyQueue();
  void Unlist(MonoBehaviour* b, BehaviourList list);
  void CloseBehaviourHoles(BehaviourList list);

  bool running_ = true;
  bool shutDown_ = false;
  std::shared_ptr<Scene> activeScene_, dontDestroyScene_;
  int nextSceneHandle_ = 0;
  std::shared_ptr<Scene> MakeScene(const std::string& name);
  // Removal leaves an empty slot (each object knows its slot), so destroying many objects
  // stays linear; the slots are closed up before the list is read.
  mutable std::vector<std::shared_ptr<GameObject>> sceneObjects_;
  mutable size_t sceneHoles_ = 0;
  void CloseSceneHoles() const;
  // Behaviour lists: removal leaves an empty slot, closed up outside every pass over the list, so
  // a pass reads each slot by index and sees what is destroyed during it as empty.
  struct BehaviourSlots {
    std::vector<MonoBehaviour*> items;
    size_t holes = 0;
  };
  BehaviourSlots lists_[static_cast<int>(BehaviourList::Count)];
  int listPasses_ = 0;  // passes over behaviour lists now running (they may nest)
  std::vector<NativeMessage> nativeMessages_;
  std::mutex nativeMu_;
  // Shared, so the per-frame snapshot of a stage's hooks copies no callable.
  struct Hook { int id; Stage stage; std::shared_ptr<const std::function<void()>> fn; };
  std::vector<Hook> hooks_;
  std::vector<std::pair<int, std::function<void(int64_t)>>> frameStartHooks_;
  int nextHook_ = 0;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutine_ = 0;
  std::vector<RoutineId> runningRoutines_;
  std::vector<Handle<Object>> destroyQueue_;
  double fixedAccumulator_ = 0;
  Engine* previous_ = nullptr;
  bool tearingDown_ = false;
  bool loadingScene_ = false;
};

// Logs what a callback threw: "<what> of <component>: <error>" (error null: unknown).
void ReportCallbackError(const Object* who, const char* what, const std::exception* error);

// Runs `fn`, catching what it throws; logs "<what> of <component>: <error>" as an exception.
// A template, so the per-frame callbacks are direct calls.
template <class F>
void SafeInvoke(const Object* who, const char* what, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ReportCallbackError(who, what, &e);
  } catch (...) {
    ReportCallbackError(who, what, nullptr);
  }
}

}  // namespace engine
