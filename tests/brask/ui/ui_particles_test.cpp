// The UI root's particle registries: updated after each stage update over a snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brask/ui/ui_root_particles.h"
#include "tests/brask/ui/ui_fixture.h"

using namespace ui_test;

namespace {

std::vector<std::string>* g_seen = nullptr;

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
  void SetUp() override {
    UIFixture::SetUp();
    g_seen = &seen;
    UIRootParticles::graphUpdate = [this](engine::ui::UIGraph& g) { seen.push_back("graph " + g.name()); };
  }
  void TearDown() override {
    UIRootParticles::graphUpdate = nullptr;
    UIFixture::TearDown();
  }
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
  UIRootParticles::AddParticlePrefab(*root, graph.get());
  UIRootParticles::AddParticleBehaviour(*root, a);
  UIRootParticles::AddParticleBehaviour(*root, b);
  UIRootParticles::AddParticleBehaviour(*root, c);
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
  EXPECT_EQ(root->_particleBehaviours.size(), 1u);
  seen.clear();
  Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "graph g"}));
}

TEST_F(ParticlesTest, RemovingAGraphGivesItsParticleAddressBackEvenWhenUnlisted) {
  files.push_back({"Effects/spark.png", MakePng(2, 2, 1, 2, 3)});
  Start();
  am.LoadAssetSync("Effects/spark.png");
  auto graph = engine::ui::UIObject::Make<engine::ui::UIGraph>();
  graph->particlePath = "Effects/spark.png";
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
  graph->Dispose();
  EXPECT_EQ(BundleRefs("effects"), 0);
  EXPECT_TRUE(graph->particlePath.empty());
  EXPECT_TRUE(root->_particlePrefab.empty());
  Step();
  EXPECT_TRUE(seen.empty()) << "a disposed graph is not updated";
}

}  // namespace
