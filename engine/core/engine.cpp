/*
 * Runs the game loop and owns what it works on: scene objects, behaviour lists, coroutines, hooks,
 * native messages and the destroy queue. Step advances the clock, takes in input and messages,
 * then runs Start, the fixed steps, updates, routines, rendering and deferred destruction in a
 * fixed order. Callbacks may add or remove almost anything while a list is being walked, so the
 * code works on snapshots, looks entries up again by id, or leaves empty slots that are closed
 * later. Other threads hand in work through locked queues that are emptied at the start of a
 * frame.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "engine/core/scope_guard.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
// Raised by each construction, destruction and step, so a serial seen under one engine does not
// come back under the next. The first engine already reads 1, which leaves 0 to mean that there is
// no engine.
uint64_t g_frameSerial = 0;
}

Engine* Engine::Current() { return g_current; }
uint64_t Engine::FrameSerial() { return g_current ? g_frameSerial : 0; }

Engine::Engine() : random(std::make_unique<DefaultRandom>()), processMemory(ReadProcessPss) {
  // Engines nest: the new one becomes current and the destructor puts the previous one back, which
  // relies on the newest being destroyed first.
  previous_ = g_current;
  g_current = this;
  ++g_frameSerial;
  SetMainThread(std::this_thread::get_id());
  // scenesInBuild must hold at least one entry here, as front() on an empty list is undefined.
  activeScene_ = MakeScene(scenesInBuild.front());
  dontDestroyScene_ = std::make_shared<Scene>(*this, "DontDestroyOnLoad", -1, ++nextSceneHandle_, true);
}

// Matches either the full path or the scene name taken from it, and the first match gives the
// build index. A name outside the list still makes a scene, with index -1.
std::shared_ptr<Scene> Engine::MakeScene(const std::string& name) {
  for (size_t i = 0; i < scenesInBuild.size(); ++i) {
    const std::string& path = scenesInBuild[i];
    if (path == name || SceneNameOfPath(path) == name)
      return std::make_shared<Scene>(*this, path, static_cast<int>(i), ++nextSceneHandle_, false);
  }
  return std::make_shared<Scene>(*this, name, -1, ++nextSceneHandle_, false);
}

Engine::~Engine() {
  tearingDown_ = true;
  renderPipeline.reset();
  // Walks a copy, because destroying an object changes the list; the copy also keeps each object
  // alive until the loop is over.
  for (auto& g : std::vector<std::shared_ptr<GameObject>>(sceneObjects())) Object::DestroyImmediate(g.get());
  // Behaviours kept alive elsewhere outlive their engine's lists.
  for (MonoBehaviour* b : lists_[static_cast<int>(BehaviourList::All)].items)
    if (b) b->engine_ = nullptr;
  // The engine owns the coroutine frames, so those still suspended must be destroyed here or they
  // would leak.
  for (auto& r : routines_) r.h.destroy();
  routines_.clear();
  sceneObjects_.clear();
  // Handles kept past the engine read as unloaded.
  activeScene_->engine_ = nullptr;
  dontDestroyScene_->engine_ = nullptr;
  g_current = previous_;
  ++g_frameSerial;
}

// Builds a line such as "Update of Engine.Foo (Player): message". The part in brackets appears
// only for a component that is still on an object.
void ReportCallbackError(const Object* who, const char* what, const std::exception* error) {
  if (!error) {
    Debug::LogException(std::string(what) + ": unknown error");
    return;
  }
  std::string name = who ? who->GetType().fullName() : std::string("?");
  if (auto* c = dynamic_cast<const Component*>(who); c && c->gameObject()) name += " (" + c->gameObject()->name() + ")";
  Debug::LogException(std::string(what) + " of " + name + ": " + error->what());
}

void Engine::RegisterSceneObject(std::shared_ptr<GameObject> g) {
  // The size before the push is the new object's index, which lets it be removed later without a
  // search.
  g->sceneSlot_ = sceneObjects_.size();
  sceneObjects_.push_back(std::move(g));
}

void Engine::UnregisterSceneObject(GameObject* g) {
  const size_t slot = g->sceneSlot_;
  // Rejects an object that is not listed, or whose slot now belongs to another.
  if (slot >= sceneObjects_.size() || sceneObjects_[slot].get() != g) return;
  // Holds what may be the last reference until the function returns, so the object's destructor
  // runs when the list is consistent again.
  auto keep = std::move(sceneObjects_[slot]);
  ++sceneHoles_;
  // Holes at the end (objects going newest first) close without moving anything.
  while (!sceneObjects_.empty() && !sceneObjects_.back()) {
    sceneObjects_.pop_back();
    --sceneHoles_;
  }
  // Closing moves many entries, so it waits for enough holes: 65 holes among 129 slots close up,
  // 65 among 130 do not.
  if (sceneHoles_ > 64 && sceneHoles_ * 2 > sceneObjects_.size()) CloseSceneHoles();
}

// Keeps the objects in order and rewrites their slots. It is const because the read accessor calls
// it.
void Engine::CloseSceneHoles() const {
  if (sceneHoles_ == 0) return;
  size_t out = 0;
  for (size_t i = 0; i < sceneObjects_.size(); ++i) {
    if (!sceneObjects_[i]) continue;
    sceneObjects_[i]->sceneSlot_ = out;
    if (out != i) sceneObjects_[out] = std::move(sceneObjects_[i]);
    ++out;
  }
  sceneObjects_.resize(out);
  sceneHoles_ = 0;
}

// The list returned has no empty slots. It is the live list, so a caller that creates or destroys
// objects must iterate over a copy.
const std::vector<std::shared_ptr<GameObject>>& Engine::sceneObjects() const {
  CloseSceneHoles();
  return sceneObjects_;
}

namespace {
// No list grows to this index, so the bounds check in Unlist turns away a behaviour that was
// already taken out.
constexpr uint32_t kUnlisted = UINT32_MAX;
constexpr int kListCount = static_cast<int>(BehaviourList::Count);

// The default-body mark of a frame callback's list; 0 for the others.
uint8_t DefaultMark(BehaviourList list) {
  switch (list) {
    case BehaviourList::FixedUpdate: return MonoBehaviour::kFixedUpdate;
    case BehaviourList::Update: return MonoBehaviour::kUpdate;
    case BehaviourList::LateUpdate: return MonoBehaviour::kLateUpdate;
    case BehaviourList::OnGUI: return MonoBehaviour::kOnGUI;
    default: return 0;
  }
}
}  // namespace

void Engine::RegisterBehaviour(MonoBehaviour* b) {
  if (b->engine_) return;
  b->engine_ = this;
  // Every behaviour starts out in all the lists; the frame lists drop it once its callback proves
  // to be the default body.
  for (int l = 0; l < kListCount; ++l) {
    auto& items = lists_[l].items;
    b->slots_[l] = static_cast<uint32_t>(items.size());
    items.push_back(b);
  }
}

// Empties the slot without shifting the others, so a pass that is reading by index neither skips
// nor repeats a behaviour.
void Engine::Unlist(MonoBehaviour* b, BehaviourList list) {
  const int l = static_cast<int>(list);
  BehaviourSlots& slots = lists_[l];
  const uint32_t slot = b->slots_[l];
  if (slot >= slots.items.size() || slots.items[slot] != b) return;
  slots.items[slot] = nullptr;
  b->slots_[l] = kUnlisted;
  ++slots.holes;
}

void Engine::UnregisterBehaviour(MonoBehaviour* b) {
  if (b->engine_ != this) return;
  for (int l = 0; l < kListCount; ++l) Unlist(b, static_cast<BehaviourList>(l));
  b->engine_ = nullptr;
}

// Closed up once half the slots are empty, and never under a running pass (it reads by index).
void Engine::CloseBehaviourHoles(BehaviourList list) {
  const int l = static_cast<int>(list);
  BehaviourSlots& slots = lists_[l];
  // Of 10 slots, 5 holes leave the list as it is and 6 close it. The pass counter is shared by all
  // lists, so a pass over one of them holds off closing for every other.
  if (listPasses_ > 0 || slots.holes * 2 <= slots.items.size()) return;
  size_t out = 0;
  for (MonoBehaviour* b : slots.items) {
    if (!b) continue;
    b->slots_[l] = static_cast<uint32_t>(out);
    slots.items[out++] = b;
  }
  slots.items.resize(out);
  slots.holes = 0;
}

// Returns owning pointers, so the callbacks run over the result cannot free a behaviour that is
// still to be visited.
std::vector<std::shared_ptr<MonoBehaviour>> Engine::AllBehaviours() const {
  std::vector<std::shared_ptr<MonoBehaviour>> out;
  for (MonoBehaviour* b : lists_[static_cast<int>(BehaviourList::All)].items)
    if (b)
      if (auto s = b->weak_from_this().lock()) out.push_back(std::static_pointer_cast<MonoBehaviour>(s));
  return out;
}

// Stored as a handle rather than a bare pointer, so the flush can skip an object that is already
// gone.
void Engine::QueueDestroy(Object* obj) { destroyQueue_.emplace_back(obj); }

void Engine::PostNativeMessage(std::string objectName, std::string methodName, std::string text) {
  // The lock allows calls from any thread; the message waits for the next DeliverNativeMessages.
  std::lock_guard lk(nativeMu_);
  nativeMessages_.push_back({std::move(objectName), std::move(methodName), std::move(text)});
}

int Engine::AddStageHook(Stage s, std::function<void()> fn) {
  // Held by shared pointer, so RunStage can copy its snapshot cheaply and a hook that removes
  // itself stays alive while it runs.
  hooks_.push_back({++nextHook_, s, std::make_shared<const std::function<void()>>(std::move(fn))});
  return nextHook_;
}

// Both kinds of hook draw ids from one counter, so an id matches at most one entry across the two
// lists.
void Engine::RemoveStageHook(int id) {
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](auto& h) { return h.id == id; }), hooks_.end());
  frameStartHooks_.erase(std::remove_if(frameStartHooks_.begin(), frameStartHooks_.end(), [id](auto& h) { return h.first == id; }),
                         frameStartHooks_.end());
}

int Engine::AddFrameStartHook(std::function<void(int64_t)> fn) {
  frameStartHooks_.push_back({++nextHook_, std::move(fn)});
  return nextHook_;
}

void Engine::RunStage(Stage s) {
  // A hook removed during the stage still runs this once, and one added during it waits for the
  // next run.
  std::vector<std::shared_ptr<const std::function<void()>>> snap;
  for (auto& h : hooks_) if (h.stage == s) snap.push_back(h.fn);
  for (auto& fn : snap) SafeInvoke(nullptr, "stage hook", *fn);
}

void Engine::DeliverNativeMessages() {
  std::vector<NativeMessage> batch;
  {
    std::lock_guard lk(nativeMu_);
    // Taking the batch under the lock and delivering it outside lets a handler post again without
    // deadlock; that message goes out next frame.
    batch.swap(nativeMessages_);
  }
  for (auto& m : batch) {
    GameObject* g = GameObject::Find(m.objectName);
    if (!g) {
      Debug::LogWarning("SendMessage: object " + m.objectName + " not found!");
      continue;
    }
    g->SendMessage(m.methodName, m.text);
  }
}

// Calls `visit` on each behaviour listed in `list` when the pass begins, in registration order:
// one destroyed during the pass reads as an empty slot, one added during it waits for the next
// pass.
template <class F>
void Engine::PassOver(BehaviourList list, F&& visit) {
  CloseBehaviourHoles(list);
  ++listPasses_;
  // Runs even if a visit throws; otherwise the count would stay raised and no list would ever be
  // closed up again.
  ScopeExit done([this] { --listPasses_; });
  const BehaviourSlots& slots = lists_[static_cast<int>(list)];
  const size_t n = slots.items.size();
  for (size_t i = 0; i < n; ++i)
    if (MonoBehaviour* b = slots.items[i]) visit(b);
}

// Calls one frame callback on each started, active behaviour. The default body sets its bit in
// defaults_, so a behaviour without an override is called once and then unlisted.
void Engine::RunBehaviours(BehaviourList list, void (MonoBehaviour::*fn)(), const char* what) {
  const uint8_t mark = DefaultMark(list);
  PassOver(list, [&](MonoBehaviour* b) {
    if (b->destroyed() || !b->started_ || !b->isActiveAndEnabled()) return;
    if (b->defaults_ & mark) {
      Unlist(b, list);
      return;
    }
    // Held for the call: the callback may destroy its own object.
    auto keep = b->weak_from_this().lock();
    SafeInvoke(b, what, [&] { (b->*fn)(); });
    // Reading b here is valid even after it destroyed itself, because keep still owns it.
    if (b->defaults_ & mark) Unlist(b, list);
  });
}

// Start runs before the first fixed step and update of a behaviour; one that is not awake or
// not active stays listed for a later frame.
void Engine::StartBehaviours() {
  PassOver(BehaviourList::ToStart, [&](MonoBehaviour* b) {
    if (b->started_) {
      Unlist(b, BehaviourList::ToStart);
      return;
    }
    if (b->destroyed() || !b->awoken_ || !b->isActiveAndEnabled()) return;
    // Set and unlisted before the call, so a Start that throws is not tried again and the frame
    // callbacks follow anyway.
    b->started_ = true;
    Unlist(b, BehaviourList::ToStart);
    auto keep = b->weak_from_this().lock();
    SafeInvoke(b, "Start", [&] { b->Start(); });
  });
}

// --- routines ---------------------------------------------------------------------------------

RoutineId Engine::StartRoutine(MonoBehaviour* owner, Routine r) {
  // The engine takes over the coroutine frame and must destroy it from here on.
  Routine::Handle h = r.release();
  if (!h) return 0;
  RoutineEntry e{++nextRoutine_, h, Handle<MonoBehaviour>(owner), owner != nullptr, 0};
  routines_.push_back(e);
  RoutineId id = e.id;
  // The body runs up to its first suspension before this returns, so the id may belong to a
  // routine that has already finished.
  Advance(routines_.back());
  return id;
}

// Resumes one routine; records its next wait or drops it when it has finished.
void Engine::Advance(RoutineEntry& entry) {
  RoutineId id = entry.id;
  Routine::Handle h = entry.h;
  // A suspension that names no wait keeps None, which RoutineReady treats like waiting for the
  // next frame.
  h.promise().wait = WaitKind::None;
  // Marks the routine as executing, so StopRoutine leaves its frame for this function to destroy.
  // It is a stack, since a body may start another routine.
  runningRoutines_.push_back(id);
  h.resume();  // may start or stop other routines: `entry` may dangle after this
  runningRoutines_.pop_back();
  auto it = std::find_if(routines_.begin(), routines_.end(), [id](auto& r) { return r.id == id; });
  if (it == routines_.end()) {  // stopped from inside its own body
    h.destroy();
    return;
  }
  auto& p = h.promise();
  if (h.done()) {
    // The error is logged and goes no further, so one failing routine does not stop the frame.
    if (p.error) {
      try {
        std::rethrow_exception(p.error);
      } catch (const std::exception& ex) {
        Debug::LogException(std::string("Routine: ") + ex.what());
      } catch (...) {
        Debug::LogException("Routine: unknown error");
      }
    }
    h.destroy();
    routines_.erase(it);
    return;
  }
  // A wait of 2 seconds begun at time 10 ends in the first frame whose time is at least 12.
  // Seconds follow scaled time, Realtime the unscaled clock.
  if (p.wait == WaitKind::Seconds) it->resumeAt = time.time + p.amount;
  else if (p.wait == WaitKind::Realtime) it->resumeAt = time.realtimeSinceStartup + p.amount;
  p.suspendedFrame = time.frameCount;
}

bool Engine::RoutineReady(const RoutineEntry& r, WaitKind phase) const {
  const auto& p = r.h.promise();
  // Skips the frame check below, so a routine that began waiting during an update resumes at the
  // end of that same frame.
  if (phase == WaitKind::EndOfFrame) return p.wait == WaitKind::EndOfFrame;
  // Any other wait needs a later frame, even one of zero seconds.
  if (p.suspendedFrame >= time.frameCount) return false;
  switch (p.wait) {
    case WaitKind::None:
    case WaitKind::NextFrame: return true;
    case WaitKind::Seconds: return time.time >= r.resumeAt;
    case WaitKind::Realtime: return time.realtimeSinceStartup >= r.resumeAt;
    default: return false;
  }
}

void Engine::RunRoutines(WaitKind phase) {
  // Working from ids lets routines start and stop during the loop: a stopped one is no longer
  // found, and a new one is not visited in this round.
  std::vector<RoutineId> ids;
  for (auto& r : routines_) ids.push_back(r.id);
  for (RoutineId id : ids) {
    auto it = std::find_if(routines_.begin(), routines_.end(), [id](auto& r) { return r.id == id; });
    if (it == routines_.end()) continue;
    if (it->hasOwner && !it->owner.alive()) {
      it->h.destroy();
      routines_.erase(it);
      continue;
    }
    if (!RoutineReady(*it, phase)) continue;
    Advance(*it);
  }
}

void Engine::StopRoutine(RoutineId id) {
  auto it = std::find_if(routines_.begin(), routines_.end(), [id](auto& r) { return r.id == id; });
  if (it == routines_.end()) return;
  Routine::Handle h = it->h;
  // Erased before the frame is destroyed, so destructors of its locals that stop routines no
  // longer find this entry.
  routines_.erase(it);
  // A routine that is executing (it stopped itself) is dropped by Advance once it suspends.
  if (std::find(runningRoutines_.begin(), runningRoutines_.end(), id) != runningRoutines_.end()) return;
  h.destroy();
}

void Engine::StopRoutinesOf(const MonoBehaviour* owner) {
  // The ids are gathered first because StopRoutine erases from the list. Routines whose owner is
  // already gone are stopped along with them.
  std::vector<RoutineId> ids;
  for (auto& r : routines_) if (r.hasOwner && (r.owner.get() == owner || !r.owner.alive())) ids.push_back(r.id);
  for (RoutineId id : ids) StopRoutine(id);
}

// --- the frame --------------------------------------------------------------------------------

void Engine::Step(float dt) {
  if (!running_) return;
  // Written so that NaN fails the comparison too; a negative, infinite or NaN step counts as 0.
  if (!(dt >= 0 && std::isfinite(dt))) dt = 0;
  time.frameCount++;
  ++g_frameSerial;
  time.unscaledDeltaTime = dt;
  time.unscaledTime += dt;
  time.realtimeSinceStartup += dt;
  // The cap comes before the scale: with a maximum of 0.1 and a scale of 2, a dt of 0.5 gives 0.2,
  // while the unscaled times advance by the full 0.5.
  const double scaled = static_cast<double>(std::min(dt, time.maximumDeltaTime)) * time.timeScale;
  // Computed in double and limited, so a huge time scale cannot turn deltaTime into infinity.
  time.deltaTime = static_cast<float>(std::min(scaled, static_cast<double>(std::numeric_limits<float>::max())));
  time.time += time.deltaTime;

  // 0. input and off-thread log events
  for (auto& hook : std::vector(frameStartHooks_))
    SafeInvoke(nullptr, "frame start hook", [&] { hook.second(time.frameCount); });
  if (inputSource) {
    // Saved before the source overwrites the buttons; comparing the two makes mouseDown and
    // mouseUp true only in the frame of the change.
    bool prev[3] = {input.mouseButtons[0], input.mouseButtons[1], input.mouseButtons[2]};
    inputSource(time.frameCount, input);
    for (int i = 0; i < 3; ++i) {
      input.mouseDown[i] = input.mouseButtons[i] && !prev[i];
      input.mouseUp[i] = !input.mouseButtons[i] && prev[i];
    }
  }
  LogHub::Get().FlushPending();

  // 1. native messages, 2. continuations from other threads
  DeliverNativeMessages();
  dispatcher.Drain();

  // Comes after messages and continuations, so a behaviour they create and wake gets its Start in
  // this frame.
  StartBehaviours();

  // 3. fixed steps
  fixedAccumulator_ += time.deltaTime;
  if (time.fixedDeltaTime > 0) {
    const double step = time.fixedDeltaTime;
    // Float steps add up with rounding; the tolerance is relative so tiny steps still end.
    const double tolerance = std::min(1e-9, step * 1e-6);
    // With a step of 0.02 and 0.05 accumulated, two steps run and about 0.01 carries over to the
    // next frame.
    for (int n = 0; fixedAccumulator_ + tolerance >= step; ++n) {
      if (n == time.maximumFixedSteps) {
        // At the limit the backlog is dropped and only the part below one step is kept, so a slow
        // frame does not burden the following ones.
        fixedAccumulator_ = std::fmod(fixedAccumulator_, step);
        break;
      }
      fixedAccumulator_ -= step;
      time.fixedTime += step;
      time.inFixedStep = true;
      RunBehaviours(BehaviourList::FixedUpdate, &MonoBehaviour::FixedUpdate, "FixedUpdate");
      time.inFixedStep = false;
    }
  }

  // 4. updates, then routines waiting for the next frame or a time
  RunBehaviours(BehaviourList::Update, &MonoBehaviour::Update, "Update");
  RunRoutines(WaitKind::NextFrame);
  // 5. timeline directors
  RunStage(Stage::Timeline);
  // 6. late updates
  RunBehaviours(BehaviourList::LateUpdate, &MonoBehaviour::LateUpdate, "LateUpdate");
  // 7. UI, 8. rendering
  RunStage(Stage::UI);
  if (renderPipeline) SafeInvoke(nullptr, "render pipeline", [&] { renderPipeline->RenderFrame(); });
  RunStage(Stage::Render);
  gui.BeginPass();
  RunBehaviours(BehaviourList::OnGUI, &MonoBehaviour::OnGUI, "OnGUI");
  gui.EndPass();
  // 9. end of frame
  RunRoutines(WaitKind::EndOfFrame);
  // 10. deferred destruction
  FlushDestroyQueue();

  // Checked last, so a quit requested during a frame still lets that frame finish.
  if (app.quitRequested) Shutdown();
}

void Engine::FlushDestroyQueue() {
  // Destroying may queue more objects. Each batch is moved out before it is walked, and the loop
  // goes on until nothing new arrives.
  while (!destroyQueue_.empty()) {
    auto batch = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& h : batch)
      if (Object* o = h.get()) Object::DestroyImmediate(o);
  }
}

void Engine::SetPaused(bool paused) {
  for (auto& b : AllBehaviours())
    if (!b->destroyed() && b->isActiveAndEnabled())
      SafeInvoke(b.get(), "OnApplicationPause", [&] { b->OnApplicationPause(paused); });
}

void Engine::Shutdown() {
  if (shutDown_) return;
  // Set first, so a quit or destroy callback that calls Shutdown again returns at once.
  shutDown_ = true;
  for (auto& b : AllBehaviours())
    if (!b->destroyed() && b->isActiveAndEnabled())
      SafeInvoke(b.get(), "OnApplicationQuit", [&] { b->OnApplicationQuit(); });
  // Only roots are destroyed from here; the destroyed check covers those that an earlier callback
  // already removed.
  for (auto& g : std::vector<std::shared_ptr<GameObject>>(sceneObjects()))
    if (!g->destroyed() && !g->transform()->parent()) Object::DestroyImmediate(g.get());
  FlushDestroyQueue();
  // From here on Step returns without doing anything.
  running_ = false;
}

void Engine::LoadScene(const std::string& name) {
  // A load inside the unloading would make its scene active, and the outer load would replace it.
  if (loadingScene_)
    throw std::logic_error("SceneManager.LoadScene: scene \"" + name + "\" cannot be loaded while scene \"" +
                           activeScene_->name() + "\" is being unloaded");
  // Restored on every way out, so a throw during the unloading does not block later loads.
  ScopedValue<bool> loading(loadingScene_, true);
  // Objects under a parent are passed over, so it is the root's dontDestroyOnLoad flag that
  // counts. The old scene stays active until they are gone.
  for (auto& g : std::vector<std::shared_ptr<GameObject>>(sceneObjects()))
    if (!g->destroyed() && !g->transform()->parent() && !g->dontDestroyOnLoad()) Object::DestroyImmediate(g.get());
  // A handle to the old scene that is still held then reads as unloaded.
  activeScene_->engine_ = nullptr;
  activeScene_ = MakeScene(name);
}

}  // namespace engine
