// Graphs hosting a particle object through an object wrapper: the content swap, the sorting
// group the hosted object draws through, and the UI's sorting order reaching its renderers.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/script/lua_env.h"
#include "engine/ui/go_wrapper.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;
using engine::GameObject;
using engine::MeshRenderer;
using engine::ParticleSystemRenderer;
using engine::SortingGroup;

namespace {

// Routes the freeing of hosted objects through a recording hook, so tests can check which objects
// were let go and in what order.
struct GraphParticleTest : ::testing::Test {
  engine::Engine engine;
  std::vector<GameObject*> freed;
  void SetUp() override {
    UIStage::Reset();
    // The pointer is recorded before the object is destroyed; tests later compare it by address
    // only.
    GoWrapper::freeGameObject = [this](GameObject* go) {
      freed.push_back(go);
      engine::Object::Destroy(go);
    };
  }
  void TearDown() override {
    // Both hooks are static and may capture the fixture or a test's local variables by reference,
    // so they are cleared before the next test can trigger them.
    GoWrapper::freeGameObject = nullptr;
    UIGraph::particleHost = nullptr;
    UIStage::Reset();
  }
  // An effect object: a mesh renderer on the root (when `mesh` is set) and a particle renderer
  // on a child (when `particle` is set), the child active or not.
  GameObject* Effect(const std::string& name, const int* mesh, const int* particle, bool particleActive = true) {
    // The orders come as pointers so that null can mean "no such renderer", which is different
    // from a renderer with order 0.
    auto root = GameObject::Create(name);
    if (mesh) root->AddComponent<MeshRenderer>()->sortingOrder = *mesh;
    if (particle) {
      auto child = GameObject::Create(name + "_ps");
      child->transform()->SetParent(root->transform(), false);
      child->AddComponent<ParticleSystemRenderer>()->sortingOrder = *particle;
      child->SetActive(particleActive);
      held.push_back(child);
    }
    held.push_back(root);
    return root.get();
  }
  // Effect returns a raw pointer, so this list keeps the objects alive. It is declared after the
  // engine and therefore destroyed before it, and it keeps addresses in freed from being reused by
  // a later effect.
  std::vector<std::shared_ptr<GameObject>> held;
};

// Named constants, because Effect and the case tables need addresses to point at.
const int k3 = 3, k7 = 7;

// The particle order replaces the mesh order and is not added to it: 3 and 7 give 7. With the
// particle child inactive the mesh's 3 stands, and with no renderer the group stays at 0.
TEST_F(GraphParticleTest, TheSortingGroupTakesTheMeshOrderThenTheParticleOrder) {
  struct Case {
    const char* what;
    const int *mesh, *particle;
    bool particleActive;
    int32_t group;
  } cases[] = {
      {"mesh only", &k3, nullptr, true, 3},
      {"particle only", nullptr, &k7, true, 7},
      {"both: the particle renderer wins", &k3, &k7, true, 7},
      {"an inactive particle renderer does not count", &k3, &k7, false, 3},
      {"no renderer: the group is still added", nullptr, nullptr, true, 0},
  };
  for (const Case& c : cases) {
    auto graph = UIObject::Make<UIGraph>();
    GoWrapper* w = graph->ShowParticle(Effect(c.what, c.mesh, c.particle, c.particleActive));
    ASSERT_NE(w, nullptr) << c.what;
    EXPECT_EQ(graph->contentObject(), w->displayObject()) << c.what;
    // The second update has to find the group made by the first; a single update could not reveal
    // a duplicate.
    graph->InternalUpdate();
    graph->InternalUpdate();
    const auto groups = w->displayObject()->GetComponents<SortingGroup>();
    ASSERT_EQ(groups.size(), 1u) << c.what << ": found again, not added twice";
    EXPECT_EQ(groups[0]->sortingOrder, c.group) << c.what;
    // The group belongs on the wrapper's display object, and the graph's own display object stays
    // without one.
    EXPECT_EQ(graph->displayObject()->GetComponent<SortingGroup>(), nullptr) << c.what;
  }
}

// Each expected value is the panel order plus the renderer's own order, so 100 gives 103 and 107.
// The following 0 must give 3 and 7, which shows that sums start from the original orders and do
// not pile up. At INT32_MAX the sum stays at the limit instead of wrapping, while INT32_MIN leaves
// room to add 3 and 7.
TEST_F(GraphParticleTest, ThePanelOrderReachesTheHostedRenderersOnTopOfTheirOwn) {
  auto panelGo = GameObject::Create("Panel");
  auto* panel = panelGo->AddComponent<UIPanel>();
  auto comp = UIObject::Make<UIComponent>();
  auto graph = UIObject::Make<UIGraph>();
  comp->AddChild(graph);
  panel->updateComponent("p", "c", comp);
  GameObject* fx = Effect("fx", &k3, &k7);
  auto* mesh = fx->GetComponent<MeshRenderer>();
  auto* ps = fx->GetComponentInChildren<ParticleSystemRenderer>();
  struct Case {
    int32_t panel, mesh, particle;
  } cases[] = {{100, 103, 107}, {0, 3, 7}, {-50, -47, -43}, {INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN + 3, INT32_MIN + 7}};
  // The order is set before the effect is shown, so hosting has to pick up an existing order and
  // not just react to later changes.
  panel->SetSortingOrder(cases[0].panel, true);
  graph->ShowParticle(fx);  // takes the order the graph already has
  for (const Case& c : cases) {
    panel->SetSortingOrder(c.panel, true);
    EXPECT_EQ(mesh->sortingOrder, c.mesh) << c.panel;
    EXPECT_EQ(ps->sortingOrder, c.particle) << c.panel;
    // HandleSort brings the group in line with the particle renderer, whose order already includes
    // the panel's: for panel 100 the group is 107, not 207.
    graph->HandleSort();
    EXPECT_EQ(graph->contentObject()->GetComponent<SortingGroup>()->sortingOrder, c.particle) << c.panel;
  }
  // Let go of, the object draws at its own orders again.
  graph->wrapper()->SetWrapTarget(nullptr, false);
  EXPECT_EQ(mesh->sortingOrder, 3);
  EXPECT_EQ(ps->sortingOrder, 7);
}

// Follows two effects through one graph: showing the second disposes the first wrapper and frees
// its object, and disposing the graph does the same for the second.
TEST_F(GraphParticleTest, ANewParticleReplacesTheOldAndDisposalLetsTheLastGo) {
  auto comp = UIObject::Make<UIComponent>();
  auto graph = UIObject::Make<UIGraph>();
  comp->AddChild(graph);
  GameObject* first = Effect("first", nullptr, &k7);
  GameObject* second = Effect("second", nullptr, &k7);
  auto spine = GameObject::Create("spine");
  spine->AddComponent<engine::SkeletonAnimation>();
  // The skeleton sits below the effect's root, so the alpha has to reach descendants of the hosted
  // object.
  spine->transform()->SetParent(second->transform(), false);
  held.push_back(spine);

  GoWrapper* w1 = graph->ShowParticle(first);
  ASSERT_NE(w1, nullptr);
  // A handle reads as null once its object is gone, so the check after the swap need not touch the
  // old raw pointer.
  auto w1Handle = engine::Handle<engine::Object>(w1);
  EXPECT_EQ(first->transform()->parent(), w1->displayObject()->transform());
  EXPECT_EQ(w1->displayObject()->transform()->parent(), graph->displayObject()->transform());
  EXPECT_EQ(w1->host(), graph.get());

  GoWrapper* w2 = graph->ShowParticle(second);
  EXPECT_EQ(w1Handle.get(), nullptr) << "the previous wrapper is disposed";
  EXPECT_EQ(freed, (std::vector<GameObject*>{first}));
  EXPECT_EQ(graph->wrapper(), w2);

  // The hosted skeleton takes the graph's alpha and its parents' after a stage update.
  comp->set_alpha(0.5f);
  graph->set_alpha(0.5f);
  // The alpha is passed on during the stage update. Component and graph multiply, 0.5 * 0.5 =
  // 0.25.
  UIStage::inst().Update();
  EXPECT_FLOAT_EQ(spine->GetComponent<engine::SkeletonAnimation>()->alpha(), 0.25f);

  graph->Dispose();
  EXPECT_EQ(freed, (std::vector<GameObject*>{first, second}));
  EXPECT_EQ(graph->wrapper(), nullptr);
}

// Passing null removes the wrapper, makes the graph's own display object the content again and
// frees the effect that was hosted.
TEST_F(GraphParticleTest, ShowingNothingBringsTheShapeBack) {
  auto graph = UIObject::Make<UIGraph>();
  graph->ShowParticle(Effect("fx", &k3, nullptr));
  EXPECT_EQ(graph->ShowParticle(nullptr), nullptr);
  EXPECT_EQ(graph->wrapper(), nullptr);
  EXPECT_EQ(graph->contentObject(), graph->displayObject());
  EXPECT_EQ(freed.size(), 1u);
}

// The first request meets a live graph with no host, the second a disposed graph with a host
// installed. Both must still call back, with two nulls, so that a caller waiting for an answer
// gets one. The third passes no callback and must simply be tolerated, which leaves two calls and
// no use of the host.
TEST_F(GraphParticleTest, WithoutAHostOrOnADisposedGraphTheCallbackGetsNothing) {
  int calls = 0, hosted = 0;
  ParticleLoaded done([&](GameObject* go, UIObject* w) {
    ++calls;
    EXPECT_EQ(go, nullptr);
    EXPECT_EQ(w, nullptr);
  });
  auto graph = UIObject::Make<UIGraph>();
  graph->AddParticle("Effects/a.prefab", done);
  UIGraph::particleHost = [&](UIGraph&, const std::string&, ParticleLoaded) { ++hosted; };
  graph->Dispose();
  graph->AddParticle("Effects/a.prefab", done);
  graph->AddParticle("Effects/a.prefab", nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hosted, 0);
}

TEST_F(GraphParticleTest, ScriptsHostAndSortThroughTheGraph) {
  ui_lua_test::Bind();
  GameObject* fx = Effect("fx", &k3, &k7);
  std::vector<std::string> asked;
  // Stands in for an asset loader: it answers at once with the prepared effect, so the script can
  // check its callback on the very next line.
  UIGraph::particleHost = [&](UIGraph& g, const std::string& path, ParticleLoaded done) {
    asked.push_back(path);
    if (!done) return;  // the one-argument form: placed without telling anyone
    g.particlePath = path;
    // ShowParticle runs while the arguments are evaluated, so the wrapper is already in place when
    // the script's callback is entered, and it matches graph.wrapper.
    done(fx, g.ShowParticle(fx));
  };
  auto graph = UIObject::Make<UIGraph>();
  engine::script::LuaEnv env;
  env.Global().Set("graph", static_cast<UIObject*>(graph.get()));
  auto r = env.DoString(R"(
    graph:AddParticle('Effects/quiet.prefab')
    local got
    graph:AddParticle('Effects/fx.prefab', function(go, w) got = {go, w} end)
    assert(got[1].name == 'fx' and got[2] == graph.wrapper, 'callback')
    graph.sortingOrder = 10
    graph:InternalUpdate()
    local group = graph.wrapper.displayObject:GetComponent(typeof(CS.Engine.SortingGroup))
    local mesh = got[1]:GetComponent(typeof(CS.Engine.MeshRenderer))
    return group.sortingOrder, mesh.sortingOrder, graph.particlePath)",
                        "test");
  // Stops the test before the indexing below if the script did not return its three values.
  ASSERT_EQ(r.size(), 3u);
  // The graph's order 10 is added to the effect's own orders: the group follows the particle
  // renderer, 10 + 7 = 17, and the mesh gets 10 + 3 = 13.
  EXPECT_EQ(r[0].integer, 17);
  EXPECT_EQ(r[1].integer, 13);
  EXPECT_EQ(r[2].text, "Effects/fx.prefab");
  // Both script forms reach the host, in call order, including the one without a callback.
  EXPECT_EQ(asked, (std::vector<std::string>{"Effects/quiet.prefab", "Effects/fx.prefab"}));
}

}  // namespace
