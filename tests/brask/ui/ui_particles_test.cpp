// The UI root's particle registries: updated after each stage update over a snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brask/assets/asset_packet_manager.h"
#include "brask/ui/ui_root_particles.h"
#include "engine/assets/material.h"
#include "engine/ui/go_wrapper.h"
#include "tests/brask/ui/ui_fixture.h"

using namespace ui_test;

namespace {

// Follows particles from registration on the UI root to their update and release. The first tests
// register behaviours and graphs directly, and both kinds write into the vector behind this
// pointer, so the order across the two lists can be compared. The later tests let a graph host an
// effect by address, which loads an instance, wraps it, lists the graph and holds one bundle
// reference. An engine step then sorts the effect, and disposing the graph undoes the hosting.
std::vector<std::string>* g_seen = nullptr;

// Writes its object's name first and runs the hook afterwards, so a behaviour that changes the
// registry during the walk is itself already recorded.
class Sparks : public engine::MonoBehaviour, public IUIParticleUpdate {
  BRASK_TYPE(Sparks, "Test", engine::MonoBehaviour)
 public:
  std::function<void()> during;
  void InternalUpdate() override {
    g_seen->push_back(gameObject()->name());
    if (during) during();
  }
};

struct ParticlesTest : UIFixture {
  std::vector<std::string> seen;
  // Taken when the fixture is built, before SetUp replaces the static function, so TearDown can
  // put the real one back for later tests.
  std::function<void(engine::ui::UIGraph&)> graphUpdate = UIRootParticles::graphUpdate;
  void SetUp() override {
    UIFixture::SetUp();
    g_seen = &seen;
    UIRootParticles::graphUpdate = [this](engine::ui::UIGraph& g) { seen.push_back("graph " + g.name()); };
  }
  void TearDown() override {
    UIRootParticles::graphUpdate = graphUpdate;
    UIFixture::TearDown();
  }
  // The object is owned by keep and the returned pointer is borrowed, so it must not be used after
  // keep lets go or the object is destroyed.
  Sparks* Make(const std::string& name, std::vector<std::shared_ptr<engine::GameObject>>& keep) {
    keep.push_back(engine::GameObject::Create(name));
    return keep.back()->AddComponent<Sparks>();
  }
};

TEST_F(ParticlesTest, BehavioursThenGraphsAfterEachStageUpdateAndDeadOnesPruned) {
  Start();
  std::vector<std::shared_ptr<engine::GameObject>> keep;
  Sparks* a = Make("a", keep);
  Sparks* b = Make("b", keep);
  Sparks* c = Make("c", keep);
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  graph->set_name("g");
  // The graph is registered first on purpose: it still runs last, so the order comes from the kind
  // and not from the time of registration.
  UIRootParticles::AddParticlePrefab(*root, graph.get());
  UIRootParticles::AddParticleBehaviour(*root, a);
  UIRootParticles::AddParticleBehaviour(*root, b);
  UIRootParticles::AddParticleBehaviour(*root, c);
  // A null behaviour is ignored; the count of 1 after the step leaves no room for it.
  UIRootParticles::AddParticleBehaviour(*root, nullptr);
  // During the walk a removes b and destroys c: the snapshot still holds them, b (alive) is
  // called, c (destroyed) is not; the list loses both.
  a->during = [&] {
    UIRootParticles::RemoveParticleBehaviour(*root, b);
    engine::Object::DestroyImmediate(keep[2].get());
    a->during = nullptr;
  };
  Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "graph g"}));
  // Three were listed; removing b and destroying c leaves only a.
  EXPECT_EQ(root->_particleBehaviours.size(), 1u);
  seen.clear();
  Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "graph g"}));
}

TEST_F(ParticlesTest, RemovingAGraphGivesItsParticleAddressBackEvenWhenUnlisted) {
  files.push_back({"Effects/spark.png", MakePng(2, 2, 1, 2, 3)});
  Start();
  // Takes the reference that the removal below gives back, as no hosting call took one here.
  am.LoadAssetSync("Effects/spark.png");
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  graph->particlePath = "Effects/spark.png";
  // The graph was never added to the list, yet its address is still released and cleared. The
  // empty path is what makes the second call harmless.
  UIRootParticles::RemoveParticlePrefab(*root, graph.get());
  EXPECT_TRUE(graph->particlePath.empty());
  UIRootParticles::RemoveParticlePrefab(*root, graph.get());  // nothing more to give back
  EXPECT_TRUE(root->_particlePrefab.empty());
}

TEST_F(ParticlesTest, ADisposedGraphGivesItsParticleBackAndLeavesTheList) {
  files.push_back({"Effects/spark.png", MakePng(2, 2, 1, 2, 3)});
  Start();
  am.LoadAssetSync("Effects/spark.png");
  EXPECT_EQ(BundleRefs("effects"), 1);
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  graph->particlePath = "Effects/spark.png";
  UIRootParticles::AddParticlePrefab(*root, graph.get());
  // Disposal does the removal by itself; nobody calls RemoveParticlePrefab here.
  graph->Dispose();
  EXPECT_EQ(BundleRefs("effects"), 0);
  EXPECT_TRUE(graph->particlePath.empty());
  EXPECT_TRUE(root->_particlePrefab.empty());
  Step();
  EXPECT_TRUE(seen.empty()) << "a disposed graph is not updated";
}

// Effect objects: a mesh renderer at order 1 with a particle renderer at order `ps` below it.
std::string Effect(int ps) {
  // The two renderers have different orders so that a test can tell which one counts: with ps at 5
  // and the graph at 100 the group gets 105, not 101.
  return R"({"name": "fx", "components": [{"type": "MeshRenderer", "sortingOrder": 1}],
    "children": [{"name": "ps", "components": [{"type": "ParticleSystemRenderer", "sortingOrder": )" +
         std::to_string(ps) + "}]}]}";
}

// Hosts real effect objects through the asset manager. The packet manager is a shared instance, so
// its state is reset both before and after each test, and the downloader is replaced by a counter
// that fetches nothing.
struct GraphHostingTest : UIFixture {
  AssetPacketManager& pm = AssetPacketManager::Instance();
  int downloads = 0;
  struct Told {
    engine::GameObject* go;
    engine::ui::UIObject* wrapper;
  };
  // One entry for each callback, so the size shows whether it ran exactly once, and a failure is
  // an entry with two null pointers.
  std::vector<Told> told;
  AddParticleCallback Tell() {
    return AddParticleCallback([this](engine::GameObject* go, engine::ui::UIObject* w) { told.push_back({go, w}); });
  }
  void SetUp() override {
    UIFixture::SetUp();
    pm.ResetEnv();
    AssetPacketManager::SetDownloaderForTesting([this](const std::string&, const std::string&,
                                                       AssetDownloadManager::DownloadCallback,
                                                       const std::optional<std::string>&, bool, int32_t) { ++downloads; });
    // Both effects live under one folder and so share the "effects" bundle, while their orders 5
    // and 9 tell which one is shown.
    files.push_back({"Effects/a.prefab", Effect(5)});
    files.push_back({"Effects/b.prefab", Effect(9)});
    files.push_back({"Effects/broken.txt", "no object"});
    Start();
    Step();
  }
  void TearDown() override {
    pm.ResetEnv();
    AssetPacketManager::SetDownloaderForTesting(nullptr);
    UIFixture::TearDown();
  }
  // Gives null until the first update after hosting, because the group is added by the sorting and
  // not by the placing.
  engine::SortingGroup* Group(engine::ui::UIGraph& g) { return g.contentObject()->GetComponent<engine::SortingGroup>(); }
};

TEST_F(GraphHostingTest, AParticleIsPlacedListedSortedAndGivenBackWithTheGraph) {
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  graph->set_sortingOrder(100);
  graph->AddParticle("Effects/a.prefab", Tell());
  ASSERT_EQ(told.size(), 1u);
  ASSERT_NE(told[0].go, nullptr);
  EXPECT_EQ(told[0].wrapper, graph->wrapper());
  EXPECT_EQ(graph->wrapper()->wrapTarget(), told[0].go);
  EXPECT_EQ(graph->particlePath, "Effects/a.prefab");
  EXPECT_EQ(root->_particlePrefab.size(), 1u);
  EXPECT_EQ(BundleRefs("effects"), 1);
  EXPECT_EQ(Group(*graph), nullptr) << "sorted by the update after the stage update";
  Step();
  ASSERT_NE(Group(*graph), nullptr);
  EXPECT_EQ(Group(*graph)->sortingOrder, 105) << "the particle renderer's order, on top of the graph's";
  // The handle reads as null once the object is destroyed, which a raw pointer could not tell.
  engine::Handle<engine::GameObject> instance(told[0].go);
  graph->Dispose();
  EXPECT_EQ(BundleRefs("effects"), 0);
  EXPECT_TRUE(root->_particlePrefab.empty());
  // The instance is checked one frame after the disposal, while the reference and the list entry
  // are already gone before it.
  Step();
  EXPECT_EQ(instance.get(), nullptr) << "the instance went back to the asset manager";
}

TEST_F(GraphHostingTest, ANewParticleReplacesTheOldOneAndItsReference) {
  struct Case {
    const char* path;
    // The sequence covers a first particle, a change of address, the same address again and a
    // return to the first. The graph keeps its default sorting order, so the group shows the
    // particle's own 5 or 9.
    int32_t group;
  } cases[] = {{"Effects/a.prefab", 5}, {"Effects/b.prefab", 9}, {"Effects/b.prefab", 9}, {"Effects/a.prefab", 5}};
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  // Empty in the first round, where there is nothing to replace, so its check passes there without
  // meaning anything.
  engine::Handle<engine::GameObject> previous;
  for (const Case& c : cases) {
    told.clear();
    graph->AddParticle(c.path, Tell());
    ASSERT_EQ(told.size(), 1u) << c.path;
    EXPECT_EQ(graph->particlePath, c.path);
    EXPECT_EQ(root->_particlePrefab.size(), 1u) << c.path << ": listed once";
    // A new reference taken without returning the old one would read 2 from the second round on.
    EXPECT_EQ(BundleRefs("effects"), 1) << c.path << ": one reference, whichever address";
    Step();
    EXPECT_EQ(previous.get(), nullptr) << c.path << ": the replaced instance is gone";
    EXPECT_EQ(Group(*graph)->sortingOrder, c.group) << c.path;
    previous = engine::Handle<engine::GameObject>(told[0].go);
  }
  graph->Dispose();
  EXPECT_EQ(BundleRefs("effects"), 0);
}

TEST_F(GraphHostingTest, MissingBundlesOrAnAddressWithoutAnObjectKeepTheCurrentParticle) {
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  graph->AddParticle("Effects/a.prefab", Tell());
  // Kept so that each failed attempt can be compared with the wrapper that was there before.
  engine::ui::GoWrapper* shown = graph->wrapper();
  const auto keys = pm.DependentKeys("Effects/b.prefab");
  ASSERT_EQ(keys.size(), 1u);
  struct Case {
    const char* what;
    const char* path;
    bool missing;
  } cases[] = {
      {"bundle not downloaded", "Effects/b.prefab", true},
      {"no such address", "Effects/none.prefab", false},
      {"not an object", "Effects/broken.txt", false},
  };
  for (const Case& c : cases) {
    told.clear();
    if (c.missing) {
      pm.hasDownloadFinish = false;
      // Marks the bundle of b.prefab as not downloaded; Invalidate follows so that the changed
      // tables are taken into account.
      pm.missABDict.set(keys[0], ABInfo{"", 1, 0});
      pm.Invalidate();
    }
    graph->AddParticle(c.path, Tell());
    ASSERT_EQ(told.size(), 1u) << c.what;
    // The callback still runs once on failure, so a caller waiting for an answer gets one.
    EXPECT_EQ(told[0].go, nullptr) << c.what;
    EXPECT_EQ(told[0].wrapper, nullptr) << c.what;
    EXPECT_EQ(graph->wrapper(), shown) << c.what;
    EXPECT_EQ(graph->particlePath, "Effects/a.prefab") << c.what;
    EXPECT_EQ(root->_particlePrefab.size(), 1u) << c.what;
    EXPECT_EQ(BundleRefs("effects"), 1) << c.what << ": nothing more held";
    graph->AddParticle(c.path, nullptr);  // no callback: nothing to tell
    if (c.missing) {
      // Undone before the next case, so that the later failures come from their address and not
      // from a bundle still marked missing.
      pm.ResetEnv();
      pm.Invalidate();
    }
  }
  EXPECT_EQ(downloads, 0) << "hosting downloads nothing";
  graph->Dispose();
  EXPECT_EQ(BundleRefs("effects"), 0);
}

}  // namespace
