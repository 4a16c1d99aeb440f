/*
 * Drives an Engine frame by frame over small hierarchies and compares the callbacks that
 * behaviours receive with an exact expected sequence. Probes append their tag and callback name to
 * one shared event list, which the fixture owns and tests clear to look at a single stretch. Some
 * callbacks come inside the call that causes them, such as adding a component or switching an
 * object off, while others wait for a Step. The remaining tests check object lifetime, lookup
 * order and time through the engine's own queries.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// Set by the fixture's SetUp and used by Rec without a null check, so a Probe belongs in tests
// built on Fixture.
std::vector<std::string>* g_events;

class Probe : public MonoBehaviour {
  BRASK_TYPE(Probe, "Tests", MonoBehaviour)
 public:
  // Read when an event is recorded. A tag set after AddComponent comes too late for Awake and
  // OnEnable, which are then logged under "p".
  std::string tag = "p";
  // Runs after this probe's Update is recorded, so events it causes follow that entry.
  std::function<void()> onUpdate;
  void Rec(const std::string& e) { g_events->push_back(tag + "." + e); }
  void Awake() override { Rec("Awake"); }
  void OnEnable() override { Rec("OnEnable"); }
  void Start() override { Rec("Start"); }
  void Update() override {
    Rec("Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override { Rec("LateUpdate"); }
  void OnApplicationQuit() override { Rec("Quit"); }
  void OnApplicationPause(bool p) override { Rec(p ? "Pause" : "Resume"); }
  void OnDisable() override { Rec("OnDisable"); }
  void OnDestroy() override { Rec("OnDestroy"); }
};

class Thrower : public MonoBehaviour {
  BRASK_TYPE(Thrower, "Tests", MonoBehaviour)
 public:
  void Update() override { throw std::runtime_error("boom"); }
};

struct Fixture : ::testing::Test {
  // Declared before the engine and so destroyed after it: callbacks during the engine's tear-down
  // still have a list to write to.
  std::vector<std::string> events;
  Engine engine;
  void SetUp() override { g_events = &events; }
};

}  // namespace

TEST_F(Fixture, WakeEnableStartUpdateLateInOrder) {
  auto go = GameObject::Create("a");
  go->AddComponent<Probe>();
  // The object is active, so both calls happen inside AddComponent. Start waits for the first Step
  // and does not come again in the second.
  EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  engine.Step(0.016f);
  engine.Step(0.016f);
  EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.LateUpdate",
                                              "p.Update", "p.LateUpdate"}));
}

TEST_F(Fixture, ComponentAddedDuringUpdateStartsNextFrame) {
  auto go = GameObject::Create("a");
  auto* first = go->AddComponent<Probe>();
  Probe* second = nullptr;
  // The guard matters because this runs in both frames; without it the second frame would add
  // another probe.
  first->onUpdate = [&] {
    if (!second) {
      second = go->AddComponent<Probe>();
      second->tag = "q";
    }
  };
  engine.Step(0.016f);
  events.clear();
  engine.Step(0.016f);
  // The new probe's Start comes ahead of all updates of the frame, even that of the older probe.
  // After that, both phases follow creation order.
  EXPECT_EQ(events, (std::vector<std::string>{"q.Start", "p.Update", "q.Update", "p.LateUpdate", "q.LateUpdate"}));
}

// Behaviours without a frame callback of their own among those with one, most destroyed while a
// frame runs: the others keep their creation order, this frame and after the engine closes up
// its lists, and every behaviour still hears pause.
TEST_F(Fixture, UpdatesKeepCreationOrderWhileMostBehavioursGo) {
  // Overrides no callback, so it takes a place among the behaviours without ever adding an event.
  class Plain : public MonoBehaviour {};
  std::vector<std::shared_ptr<GameObject>> objects;
  std::vector<Probe*> probes;
  for (int i = 0; i < 40; ++i) {
    objects.push_back(GameObject::Create("o" + std::to_string(i)));
    objects.back()->AddComponent<Plain>();
    probes.push_back(objects.back()->AddComponent<Probe>());
    probes.back()->tag = std::to_string(i);
    objects.back()->AddComponent<Plain>();
  }
  Probe* late = nullptr;
  // Runs in the first frame, after probe 0 has updated and before the rest. It leaves the ten
  // objects 1, 5, 9 and so on to 37, its own among them, and adds a probe that must wait for the
  // next frame.
  probes[1]->onUpdate = [&] {
    if (late) return;
    for (int i = 0; i < 40; ++i)
      if (i % 4 != 1) Object::DestroyImmediate(objects[static_cast<size_t>(i)].get());
    late = objects[1]->AddComponent<Probe>();
    late->tag = "late";
  };
  // Flips probe 9 once a frame: off in the first, on in the second, off in the third. Probe 5
  // updates before 9, so the change already counts in the same frame.
  probes[5]->onUpdate = [&] { probes[9]->enabled() ? probes[9]->set_enabled(false) : probes[9]->set_enabled(true); };
  // Returns the tags of the Update events in order. The dot in the suffix keeps LateUpdate out:
  // the last seven characters of "5.LateUpdate" are "eUpdate".
  auto updates = [&] {
    std::vector<std::string> out;
    for (auto& e : events)
      if (e.size() > 7 && e.compare(e.size() - 7, 7, ".Update") == 0) out.push_back(e.substr(0, e.size() - 7));
    return out;
  };
  engine.Step(0.016f);
  // Probe 0 had its turn before the removal, 9 was switched off just ahead of its own, and the
  // late one has not begun.
  EXPECT_EQ(updates(), (std::vector<std::string>{"0", "1", "5", "13", "17", "21", "25", "29", "33", "37"}));
  for (int frame = 0; frame < 2; ++frame) {
    events.clear();
    engine.Step(0.016f);
    if (frame == 0)
      EXPECT_EQ(updates(), (std::vector<std::string>{"1", "5", "9", "13", "17", "21", "25", "29", "33", "37", "late"}));
    else
      EXPECT_EQ(updates(), (std::vector<std::string>{"1", "5", "13", "17", "21", "25", "29", "33", "37", "late"}));
  }
  events.clear();
  // Pause is delivered inside this call, with no Step. Probe 9 was left disabled by the third
  // frame and is not told.
  engine.SetPaused(true);
  EXPECT_EQ(events, (std::vector<std::string>{"1.Pause", "5.Pause", "13.Pause", "17.Pause", "21.Pause", "25.Pause",
                                              "29.Pause", "33.Pause", "37.Pause", "late.Pause"}));
}

TEST_F(Fixture, DestroyIsDeferredToEndOfFrameAndHandlesGoEmpty) {
  auto go = GameObject::Create("a");
  auto* p = go->AddComponent<Probe>();
  Handle<GameObject> hg(go);
  Handle<Probe> hp(p);
  p->onUpdate = [&] { Object::Destroy(go.get()); };
  engine.Step(0.016f);
  // Destroyed after LateUpdate of the same frame.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], "p.LateUpdate");
  EXPECT_EQ(events[events.size() - 2], "p.OnDisable");
  EXPECT_EQ(events.back(), "p.OnDestroy");
  // The test still holds a shared_ptr to the object. Handles and IsNull go by whether it was
  // destroyed, not by whether its memory is still there.
  EXPECT_FALSE(hg);
  EXPECT_FALSE(hp);
  EXPECT_TRUE(Object::IsNull(go.get()));
  EXPECT_EQ(GameObject::Find("a"), nullptr);
}

TEST_F(Fixture, QuitRunsQuitThenDestroyAndStopsTheLoop) {
  auto go = GameObject::Create("a");
  go->AddComponent<Probe>();
  engine.Step(0.016f);
  events.clear();
  // Quitting takes effect at the end of the next Step, so that frame still runs its updates before
  // the quit and tear-down callbacks.
  Application::Quit();
  engine.Step(0.016f);
  EXPECT_FALSE(engine.running());
  EXPECT_EQ(events, (std::vector<std::string>{"p.Update", "p.LateUpdate", "p.Quit", "p.OnDisable", "p.OnDestroy"}));
  engine.Step(0.016f);  // no more frames
  EXPECT_EQ(events.size(), 5u);
}

TEST_F(Fixture, InactiveObjectsWakeWhenActivated) {
  auto parent = GameObject::Create("parent");
  auto child = GameObject::Create("child");
  child->transform()->SetParent(parent->transform());
  parent->SetActive(false);
  // The child's own flag is still on, but its parent is off, so Awake is held back until the
  // parent is activated.
  child->AddComponent<Probe>();
  EXPECT_TRUE(events.empty());
  parent->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(events.back(), "p.OnDisable");
}

TEST_F(Fixture, ExceptionInOneCallbackIsLoggedAndFrameGoesOn) {
  LogCapture log;
  auto go = GameObject::Create("holder");
  // Added before the Probe so that it throws first; the Probe's Update then shows that the frame
  // went on.
  go->AddComponent<Thrower>();
  go->AddComponent<Probe>();
  engine.Step(0.016f);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Exception, "Update of Tests.Thrower (holder): boom"));
  EXPECT_NE(std::find(events.begin(), events.end(), "p.Update"), events.end());
}

TEST_F(Fixture, SceneLoadKeepsPersistentObjects) {
  auto keep = GameObject::Create("PersistRoot");
  keep->MarkDontDestroyOnLoad();
  // Unmarked, so the load destroys it even though this pointer still holds it.
  auto drop = GameObject::Create("Level");
  engine.LoadScene("Next");
  EXPECT_FALSE(Object::IsNull(keep.get()));
  EXPECT_TRUE(Object::IsNull(drop.get()));
  EXPECT_EQ(GameObject::Find("PersistRoot"), keep.get());
}

TEST_F(Fixture, TheSceneListKeepsCreationOrderAndFreesWhatWasDestroyed) {
  // Enough removals to close up the list more than once, in and out of order.
  std::vector<std::shared_ptr<GameObject>> made;
  for (int i = 0; i < 400; ++i) made.push_back(GameObject::Create("o" + std::to_string(i)));
  // Object 4 is among those destroyed, since 4 % 3 is 1. Once made is cleared, a reference kept by
  // the engine would be all that could keep it alive.
  std::weak_ptr<GameObject> gone = made[4];
  for (int i = 399; i >= 0; --i)
    if (i % 3 != 0) Object::DestroyImmediate(made[i].get());
  made.clear();
  EXPECT_TRUE(gone.expired());  // the list let go of it at once
  const auto& list = engine.sceneObjects();
  // The multiples of 3 from 0 to 399 remain: 133 + 1 = 134, with o(3k) at index k.
  ASSERT_EQ(list.size(), 134u);
  for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k]->name(), "o" + std::to_string(3 * k));
  auto later = GameObject::Create("later");
  Object::DestroyImmediate(list[0].get());
  EXPECT_EQ(engine.sceneObjects().back(), later);
  EXPECT_EQ(engine.sceneObjects().front()->name(), "o3");
  // o399 was at index 133 and moved down by one when the front object went.
  EXPECT_EQ(GameObject::Find("o399"), engine.sceneObjects()[132].get());
}

TEST_F(Fixture, ComponentQueries) {
  auto root = GameObject::Create("root");
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  a->transform()->SetParent(root->transform());
  b->transform()->SetParent(a->transform());
  auto* pb = b->AddComponent<Probe>();
  // Made after the probe on b, yet found first from the root: the search goes by hierarchy, not by
  // age.
  auto* pr = root->AddComponent<Probe>();
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), pr);  // self first
  // From here the probe on b is skipped unless inactive objects are asked for with true.
  b->SetActive(false);
  EXPECT_EQ(root->GetComponentsInChildren<Probe>().size(), 1u);
  EXPECT_EQ(root->GetComponentsInChildren<Probe>(true).size(), 2u);
  EXPECT_EQ(a->GetComponentInChildren<Probe>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Probe>(true), pb);
  EXPECT_EQ(root->transform()->Find("a/b"), b->transform());  // inactive included
  EXPECT_EQ(GameObject::Find("b"), nullptr);                  // only active objects
  EXPECT_EQ(engine.FindObjectOfType<Probe>(), pr);
  EXPECT_EQ(root->GetComponent(Probe::StaticType()), pr);
  EXPECT_EQ(Probe::StaticType().fullName(), "Tests.Probe");
}

TEST_F(Fixture, TimeFollowsStepsAndScale) {
  engine.Step(0.5f);
  EXPECT_FLOAT_EQ(Time::time(), 1.0f / 3.0f);  // clamped by maximumDeltaTime
  EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.5f);
  // A scale of zero stops scaled time, but the frame still runs and is counted.
  Time::set_timeScale(0);
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0);
  EXPECT_EQ(Time::frameCount(), 2);
}

// The registry lists live objects in creation order, also after many were freed in any order
// and new ones were made.
TEST(ObjectRegistry, AllObjectsStayInCreationOrderAcrossFreesAndNewObjects) {
  // Picks the kept objects out of the registry in the registry's order, so other live objects do
  // not disturb the comparison.
  auto mine = [](const std::vector<std::shared_ptr<Object>>& all, const std::vector<std::shared_ptr<GameObject>>& keep) {
    std::vector<Object*> out;
    for (auto& o : all)
      for (auto& k : keep)
        if (o.get() == k.get()) out.push_back(o.get());
    return out;
  };
  std::vector<std::shared_ptr<GameObject>> objs;
  for (int i = 0; i < 300; ++i) objs.push_back(std::make_shared<GameObject>("o" + std::to_string(i)));
  // Free most of them, from both ends and the middle, then make more.
  std::vector<std::shared_ptr<GameObject>> kept;
  // Keeps 43 of the 300: 3, 10, 17 and so on to 297. Clearing objs then frees the others, and 20
  // new ones follow.
  for (size_t i = 0; i < objs.size(); ++i)
    if (i % 7 == 3) kept.push_back(objs[i]);
  objs.clear();
  for (int i = 0; i < 20; ++i) kept.push_back(std::make_shared<GameObject>("n" + std::to_string(i)));
  std::vector<Object*> want;
  for (auto& k : kept) want.push_back(k.get());
  EXPECT_EQ(mine(Object::AllObjects(), kept), want);
  EXPECT_LT(kept.front()->GetInstanceID(), kept.back()->GetInstanceID());
}

// Moving an object between parents tells its behaviours, and those below it, exactly when the
// move changes whether they are active; a move that changes nothing tells nobody.
TEST_F(Fixture, ReparentingTellsBehavioursWhenItChangesTheirActiveState) {
  struct Case {
    // The first two are the flags of the old and new parents, childActive the child's own. The
    // child is active when its own flag and its parent's are both on, so a row expects events just
    // when that result differs before and after the move.
    bool fromActive, toActive, childActive;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {true, false, true, {"c.OnDisable", "g.OnDisable"}},
      {false, true, true, {"c.Awake", "c.OnEnable", "g.Awake", "g.OnEnable"}},
      {true, true, true, {}},
      {false, false, true, {}},
      {true, false, false, {}},
      {false, true, false, {}},
  };
  for (const Case& k : cases) {
    for (const bool toRoot : {false, true}) {
      if (toRoot && !k.toActive) continue;  // the scene root counts as an active parent
      auto from = GameObject::Create("from"), to = GameObject::Create("to");
      auto child = GameObject::Create("child"), grandchild = GameObject::Create("grandchild");
      child->transform()->SetParent(from->transform());
      grandchild->transform()->SetParent(child->transform());
      // The flags are set before the probes are added. Under an inactive parent the probes have
      // therefore not woken yet, which is why the second row expects Awake as well as OnEnable.
      from->SetActive(k.fromActive);
      to->SetActive(k.toActive);
      child->SetActive(k.childActive);
      child->AddComponent<Probe>()->tag = "c";
      grandchild->AddComponent<Probe>()->tag = "g";
      events.clear();
      child->transform()->SetParent(toRoot ? nullptr : to->transform());
      EXPECT_EQ(events, k.want) << k.fromActive << k.toActive << k.childActive << toRoot;
      EXPECT_EQ(grandchild->activeInHierarchy(), k.toActive && k.childActive);
      Object::DestroyImmediate(from.get());
      Object::DestroyImmediate(to.get());
      // A child moved under the new parent went with it already; one moved to the scene root has
      // to be destroyed by itself.
      Object::DestroyImmediate(child.get());
    }
  }
}
