// A behaviour whose own callback destroys it (or its object, or a neighbour): the engine keeps
// every object it is calling alive until the call returns, and goes on safely (ASan).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// Points at the running fixture's list rather than into a Hook, so the record survives the
// behaviours that get destroyed. SetUp must set it before a Hook is made, since Awake already
// writes through it.
std::vector<std::string>* g_seen;

// Runs `act` in the callback named `when`, then records the callback on itself, as a host
// object that called a script would go on using itself.
class Hook : public MonoBehaviour {
  BRASK_TYPE(Hook, "Tests", MonoBehaviour)
 public:
  // An empty `when` equals no callback name and a null `act` is skipped, so Hook("", nullptr) only
  // records.
  Hook(std::string when, std::function<void(Hook&)> act) : when_(std::move(when)), act_(std::move(act)) {}
  std::vector<std::string> seen;
  void Awake() override { Run("Awake"); }
  void OnEnable() override { Run("OnEnable"); }
  void Start() override { Run("Start"); }
  void FixedUpdate() override { Run("FixedUpdate"); }
  void Update() override { Run("Update"); }
  void LateUpdate() override { Run("LateUpdate"); }
  void OnApplicationPause(bool) override { Run("OnApplicationPause"); }
  void OnApplicationQuit() override { Run("OnApplicationQuit"); }
  void OnDisable() override { Run("OnDisable"); }
  void OnDestroy() override { Run("OnDestroy"); }

 private:
  // The shared record comes first, so a callback is counted even if `act` destroys the Hook or
  // throws. `act_` is a member of the object it may destroy, and the last line writes to that
  // object again: both touch freed memory if the engine lets the Hook go before the callback
  // returns. After a throw the last line is not reached.
  void Run(const char* what) {
    g_seen->push_back(what);
    if (when_ == what && act_) act_(*this);
    seen.push_back(what);
  }
  std::string when_;
  std::function<void(Hook&)> act_;
};

// Throws once the object is gone, so the engine has to report an exception from a behaviour that
// is already destroyed. The text in the log also proves that the callback got past
// DestroyImmediate.
void DestroyOwnObjectAndThrow(Hook& h) {
  Object::DestroyImmediate(h.gameObject());
  throw std::runtime_error("after destroy");
}

struct DestroyInCallback : ::testing::Test {
  // Declared before the engine and so destroyed after it: a callback that runs while the engine is
  // torn down can still record here.
  std::vector<std::string> seen;
  Engine engine;
  LogCapture log;
  void SetUp() override { g_seen = &seen; }
  // An object owned by the scene alone, so that destroying it frees it.
  Handle<GameObject> Make(const std::string& name) { return Handle<GameObject>(GameObject::Create(name)); }
};

}  // namespace

// Covers the Hook callbacks except OnDestroy, which has its own test below. Each trigger makes the
// call that destroys the object its last one, because `g` must not be used after that.
TEST_F(DestroyInCallback, EveryCallbackMayDestroyItsOwnObject) {
  struct Case {
    const char* when;
    std::function<void(Engine&, GameObject&)> trigger;
  } cases[] = {
      {"Awake", [](Engine&, GameObject& g) { EXPECT_EQ(g.AddComponent<Hook>("Awake", DestroyOwnObjectAndThrow), nullptr); }},
      {"OnEnable", [](Engine&, GameObject& g) {
         // Switched off first, so that AddComponent wakes nothing and the destruction happens
         // inside SetActive(true), in the middle of an activation.
         g.SetActive(false);
         g.AddComponent<Hook>("OnEnable", DestroyOwnObjectAndThrow);
         g.SetActive(true);
       }},
      {"Start", [](Engine& e, GameObject& g) {
         // AddComponent runs only Awake and OnEnable here; Start waits for the step.
         g.AddComponent<Hook>("Start", DestroyOwnObjectAndThrow);
         e.Step(0.02f);
       }},
      {"FixedUpdate", [](Engine& e, GameObject& g) {
         g.AddComponent<Hook>("FixedUpdate", DestroyOwnObjectAndThrow);
         // The step has to be long enough for one fixed step, or FixedUpdate would not run and the
         // object would stay alive.
         e.Step(0.02f);
       }},
      {"Update", [](Engine& e, GameObject& g) {
         g.AddComponent<Hook>("Update", DestroyOwnObjectAndThrow);
         e.Step(0.02f);
       }},
      {"LateUpdate", [](Engine& e, GameObject& g) {
         g.AddComponent<Hook>("LateUpdate", DestroyOwnObjectAndThrow);
         e.Step(0.02f);
       }},
      {"OnApplicationPause", [](Engine& e, GameObject& g) {
         g.AddComponent<Hook>("OnApplicationPause", DestroyOwnObjectAndThrow);
         e.SetPaused(true);
       }},
      {"OnApplicationQuit", [](Engine& e, GameObject& g) {
         g.AddComponent<Hook>("OnApplicationQuit", DestroyOwnObjectAndThrow);
         e.Shutdown();
       }},
      {"OnDisable", [](Engine&, GameObject& g) {
         g.AddComponent<Hook>("OnDisable", DestroyOwnObjectAndThrow);
         // Destroying an object disables it too, so here the destruction starts while the
         // disabling is still under way.
         g.SetActive(false);
       }},
  };
  for (auto& c : cases) {
    // A new engine for each case, so that a pause or a shutdown in one case cannot reach the next.
    Engine fresh;
    log.Clear();
    seen.clear();
    auto go = Make("holder");
    // A child, so that the object's destruction frees more than the behaviour itself.
    auto child = Make("child");
    child->transform()->SetParent(go->transform());
    c.trigger(fresh, *go.get());
    EXPECT_FALSE(go.alive()) << c.when;
    EXPECT_FALSE(child.alive()) << c.when;
    EXPECT_TRUE(log.ContainsSubstring(LogType::Exception, "after destroy")) << c.when;
    // Exactly one: zero would mean the destruction skipped the callback, two that it ran again
    // when the interrupted call went on.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnDestroy"), 1) << c.when;
  }
}

TEST_F(DestroyInCallback, OnDestroyDestroyingItsObjectAgainRunsOnce) {
  auto go = Make("holder");
  // The inner DestroyImmediate arrives while the outer one is still at work on the same object. It
  // must do nothing, or OnDestroy would call itself without end.
  go->AddComponent<Hook>("OnDestroy", [](Hook& h) { Object::DestroyImmediate(h.gameObject()); });
  Object::DestroyImmediate(go.get());
  EXPECT_FALSE(go.alive());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnDestroy"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnDisable"), 1);
}

TEST_F(DestroyInCallback, AChildsOnDestroyMayDestroyItsSibling) {
  auto parent = Make("parent");
  auto first = Make("first");
  auto second = Make("second");
  first->transform()->SetParent(parent->transform());
  second->transform()->SetParent(parent->transform());
  GameObject* other = second.get();
  // Destroys the sibling while the parent's destruction is still working through its children, so
  // that work must cope with a child that goes before its turn.
  first->AddComponent<Hook>("OnDestroy", [other](Hook&) { Object::DestroyImmediate(other); });
  second->AddComponent<Hook>("", nullptr);
  Object::DestroyImmediate(parent.get());
  EXPECT_FALSE(parent.alive());
  EXPECT_FALSE(second.alive());
  // One for each child: the sibling is not destroyed a second time when the parent's destruction
  // goes on.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "OnDestroy"), 2);
}

TEST_F(DestroyInCallback, AnEnableThatDestroysTheParentStopsTheActivation) {
  auto parent = Make("parent");
  auto child = Make("child");
  child->transform()->SetParent(parent->transform());
  GameObject* p = parent.get();
  // With the parent inactive neither Hook wakes when added, so both are still waiting when
  // SetActive(true) starts. The parent's Hook then runs Awake and OnEnable, and the latter
  // destroys the whole tree.
  parent->SetActive(false);
  parent->AddComponent<Hook>("OnEnable", [p](Hook&) { Object::DestroyImmediate(p); });
  child->AddComponent<Hook>("", nullptr);
  parent->SetActive(true);
  EXPECT_FALSE(parent.alive());
  EXPECT_FALSE(child.alive());
  // The child never woke: its object went before its turn came.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Awake"), 1);
}
