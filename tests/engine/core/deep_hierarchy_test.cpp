// Hierarchies far deeper than the stack allows for a recursion: every walk over them (tear-down,
// activation, queries, world values, copying, scene listing) runs without overflowing it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

using namespace engine;

namespace {

// Whole numbers up to this depth are exact in a float, so the summed world positions can be
// compared for equality.
constexpr int kDepth = 50000;

// Points at the running test's local vector and is null otherwise, so a Marker callback outside
// that time logs nothing.
std::vector<std::string>* g_log = nullptr;

// Logs its object's callbacks; marks the top, middle and bottom of the chain.
class Marker : public MonoBehaviour {
  BRASK_TYPE(Marker, "Test", MonoBehaviour)
 public:
  void OnEnable() override { Log("enable"); }
  void OnDisable() override { Log("disable"); }
  void OnDestroy() override { Log("destroy"); }
  // A Marker has no state to carry over, so a fresh one is a full copy.
  std::shared_ptr<Component> CloneComponent() const override { return std::make_shared<Marker>(); }

 private:
  void Log(const char* what) {
    if (g_log) g_log->push_back(std::string(what) + " " + gameObject()->name());
  }
};

// A chain of kDepth objects: each one under the next made, so building it costs no walk.
struct Chain {
  // These pointers own nothing: the objects outlive Build because the engine's scene holds them,
  // and they dangle after a tear-down. Whether the bottom is gone is therefore asked through the
  // handle.
  GameObject* top = nullptr;
  GameObject* middle = nullptr;
  GameObject* bottom = nullptr;
  Handle<GameObject> bottomHandle;  // reads as empty once the bottom is gone
};

Chain Build() {
  Chain c;
  std::shared_ptr<GameObject> below;
  // Runs from the bottom up: i = 0 is the bottom, 25000 the middle and 49999 the top, which is
  // what below holds at the end.
  for (int i = 0; i < kDepth; ++i) {
    auto g = GameObject::Create(i == 0 ? "bottom" : i == kDepth / 2 ? "middle" : i == kDepth - 1 ? "top" : "n");
    g->transform()->set_localPosition({1, 0, 0});
    if (i == 0 || i == kDepth / 2 || i == kDepth - 1) g->AddComponent<Marker>();
    // Passing false keeps the local position of (1, 0, 0), so each level adds 1 to the world x.
    if (below) below->transform()->SetParent(g->transform(), false);
    below = g;
    if (i == 0) c.bottom = g.get();
    if (i == kDepth / 2) c.middle = g.get();
  }
  c.top = below.get();
  c.bottomHandle = Handle<GameObject>(c.bottom);
  return c;
}

// Follows first children in a loop, so a chain of n objects gives n - 1.
int DepthBelow(const GameObject& g) {
  int n = 0;
  for (const Transform* t = g.transform(); t->childCount() > 0; t = t->GetChild(0)) ++n;
  return n;
}

}  // namespace

TEST(DeepHierarchy, EveryWalkRunsWithoutRecursion) {
  std::vector<std::string> log;
  std::unique_ptr<Engine> current;
  Chain chain;
  // References into chain, not copies: the case lambdas are made once, while chain is filled anew
  // for each case.
  GameObject*& top = chain.top;
  GameObject*& middle = chain.middle;
  GameObject*& bottom = chain.bottom;
  struct Case {
    const char* name;
    std::function<void(Engine&)> run;
  };
  const std::vector<Case> cases = {
      {"DestroyImmediate tears the chain down from the bottom up",
       [&](Engine& engine) {
         Object::DestroyImmediate(top);
         EXPECT_FALSE(chain.bottomHandle);
         // Children go before their parents, and each object is disabled and destroyed before the
         // next one up. Three Markers give exactly six entries.
         EXPECT_EQ(log, (std::vector<std::string>{"disable bottom", "destroy bottom", "disable middle", "destroy middle",
                                                  "disable top", "destroy top"}));
         EXPECT_TRUE(engine.activeScene().GetRootGameObjects().empty());
       }},
      {"Destroy at the frame's end",
       [&](Engine& engine) {
         Object::Destroy(top);
         engine.Step(0.1f);
         EXPECT_FALSE(chain.bottomHandle);
       }},
      {"a scene load",
       [&](Engine& engine) {
         engine.LoadScene("Other");
         EXPECT_FALSE(chain.bottomHandle);
         EXPECT_EQ(log.back(), "destroy top");
       }},
      {"activation passes down and back",
       [&](Engine&) {
         // Activation runs the other way from tear-down: the parent hears of it before its
         // children, both going off and coming on.
         top->SetActive(false);
         EXPECT_FALSE(bottom->activeInHierarchy());
         top->SetActive(true);
         EXPECT_TRUE(bottom->activeInHierarchy());
         EXPECT_EQ(log, (std::vector<std::string>{"disable top", "disable middle", "disable bottom", "enable top",
                                                  "enable middle", "enable bottom"}));
       }},
      {"a move that deactivates the chain",
       [&](Engine&) {
         // This parent carries no Marker, so the log holds just the three disables of the chain.
         auto off = GameObject::Create("off");
         off->SetActive(false);
         top->transform()->SetParent(off->transform(), false);
         EXPECT_FALSE(bottom->activeInHierarchy());
         EXPECT_EQ(log.size(), 3u);
       }},
      {"components in children and in parents",
       [&](Engine&) {
         EXPECT_EQ(top->GetComponentInChildren<Marker>()->gameObject(), top);
         EXPECT_EQ(top->GetComponentsInChildren<Marker>().size(), 3u);
         EXPECT_EQ(top->GetComponentsInChildren(Marker::StaticType(), true).size(), 3u);
         EXPECT_EQ(middle->GetComponentInChildren(Transform::StaticType()), middle->transform());
         // A disabled component still counts for the queries, so the top goes on being found here
         // and from the bottom below.
         top->GetComponent<Marker>()->set_enabled(false);
         Object::DestroyImmediate(middle->GetComponent<Marker>());
         EXPECT_EQ(top->GetComponentInChildren(Marker::StaticType())->gameObject(), top);
         EXPECT_EQ(bottom->GetComponentInParent(Marker::StaticType())->gameObject(), bottom);
         // With the bottom's and the middle's Markers gone, the search has to climb all 49999
         // parents to reach the top's.
         Object::DestroyImmediate(bottom->GetComponent<Marker>());
         EXPECT_EQ(bottom->GetComponentInParent<Marker>()->gameObject(), top);
       }},
      {"a path through the whole chain",
       [&](Engine&) {
         std::string path = "top";
         // Step i names the object made at kDepth - 1 - i, so the middle, made at 25000, is step
         // 24999. The bottom is left off here and added in the calls.
         for (int i = 1; i < kDepth - 1; ++i) path += i == kDepth / 2 - 1 ? "/middle" : "/n";
         EXPECT_EQ(GameObject::Find(path + "/bottom"), bottom);
         // A transform's Find starts below itself, so the leading "top/" of four characters is cut
         // off.
         EXPECT_EQ(top->transform()->Find(path.substr(4) + "/bottom"), bottom->transform());
       }},
      {"world values at the bottom",
       [&](Engine&) {
         EXPECT_EQ(bottom->transform()->position().x, static_cast<float>(kDepth));
         EXPECT_EQ(bottom->transform()->lossyScale().y, 1.0f);
         EXPECT_NEAR(bottom->transform()->rotation().w, 1.0f, 1e-6f);
         EXPECT_EQ(bottom->transform()->localToWorldMatrix().MultiplyPoint({0, 0, 0}).x, static_cast<float>(kDepth));
         EXPECT_EQ(bottom->transform()->InverseTransformPoint({0, 0, 0}).x, -static_cast<float>(kDepth));
         bottom->transform()->set_position({0, 5, 0});
         // The parent sits at world x 49999, so reaching world x 0 takes a local x of 0 - 49999,
         // which is 1 - kDepth.
         EXPECT_EQ(bottom->transform()->localPosition().x, 1.0f - kDepth);
         bottom->transform()->set_rotation(Quaternion::identity());
         bottom->transform()->SetParent(nullptr);
         EXPECT_EQ(bottom->transform()->position().y, 5.0f);
       }},
      {"a copy of the chain",
       [&](Engine&) {
         auto copy = GameObject::Instantiate(*top);
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ(DepthBelow(*copy), kDepth - 1);
         EXPECT_EQ(copy->GetComponentsInChildren<Marker>().size(), 3u);
         // Tearing down the copy must leave the original standing, which shows that the two share
         // no objects.
         Object::DestroyImmediate(copy.get());
         EXPECT_TRUE(chain.bottomHandle);
       }},
      {"kept across loads from the bottom",
       [&](Engine& engine) {
         // The mark reaches up to the root: the whole chain moves, with the top as the single root
         // there.
         bottom->MarkDontDestroyOnLoad();
         EXPECT_EQ(bottom->scene(), &engine.dontDestroyOnLoadScene());
         engine.LoadScene("Other");
         EXPECT_TRUE(chain.bottomHandle);
         ASSERT_EQ(engine.dontDestroyOnLoadScene().GetRootGameObjects().size(), 1u);
         EXPECT_EQ(engine.dontDestroyOnLoadScene().GetRootGameObjects()[0], top);
       }},
  };
  g_log = &log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old engine goes first. Assigning straight away would build the new one while the old one
    // was still alive.
    current.reset();
    current = std::make_unique<Engine>();
    chain = Build();
    // Drops the three enable entries that Build causes and anything the old engine's tear-down
    // logged, so a case sees its own callbacks alone.
    log.clear();
    c.run(*current);
  }
  // The last engine is torn down while the log still exists; after that the pointer is cleared,
  // since the vector ends with this test.
  current.reset();
  g_log = nullptr;
}
