// The colour-space keyword features: which cameras get which pass, the keywords each pass leaves
// by device level, and the order in which a frame's draws see them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/core/quality_manager.h"
#include "brask/render/color_space_features.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/pipeline.h"

using namespace Wexa::Brask;
using engine::render::RenderPipeline;
using Level = DevicePerformanceLevel;

namespace {

// Index order matters to the test that reads a command buffer: entry i there must name
// kKeywords[i]. The other checks compare whole maps keyed by name, so a keyword added here must be
// added to Keys() too, or those comparisons fail on size.
const char* const kKeywords[] = {"_GAMMA_TO_LINEAR_CONVERSION", "_LINEAR_TO_GAMMA_CONVERSION", "LOWEND", "HIGH"};

// Records, for every camera, the keywords a draw after both passes sees.
struct Seen {
  std::string camera;
  std::map<std::string, bool> on;
};
// Reads the globals while the frame executes, not when the pass is enqueued, so it sees the
// keyword changes of the passes run before it. `out` must be set before the first Execute, which
// does not check it for null.
struct SpyPass : engine::render::ScriptableRenderPass {
  std::vector<Seen>* out = nullptr;
  void Execute(engine::render::ScriptableRenderContext& ctx, engine::render::RenderingData& d) override {
    Seen s{d.cameraData.camera->gameObject()->name(), {}};
    for (const char* k : kKeywords) s.on[k] = ctx.globals().IsKeywordEnabled(k);
    out->push_back(std::move(s));
  }
};
// Owns both the pass and the list the pass writes to. Create() stores the address of `seen`, so
// the object must stay in place afterwards. `seen` is not cleared between frames: records pile up
// in drawing order.
struct SpyFeature : engine::render::ScriptableRendererFeature {
  SpyPass pass;
  std::vector<Seen> seen;
  void Create() override {
    pass.renderPassEvent = engine::render::RenderPassEvent::AfterRendering;
    pass.out = &seen;
  }
  // The renderer gets a plain pointer to a member, so this feature has to outlive the frame; the
  // fixture's `spy` share sees to that.
  void AddRenderPasses(engine::render::ScriptableRenderer& r, engine::render::RenderingData&) override { r.EnqueuePass(&pass); }
};

struct ColorSpace : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<SpyFeature> spy = std::make_shared<SpyFeature>();
  // QualityManager is a singleton that outlives each test. The level is taken before a test body
  // changes it and put back in TearDown, so no test hands its level to the next.
  Level saved = QualityManager::Instance().deviceLevel;

  void SetUp() override { engine.screen.width = 8, engine.screen.height = 8; }
  void TearDown() override { QualityManager::Instance().deviceLevel = saved; }
  RenderPipeline& pipeline() { return RenderPipeline::Of(engine); }
  // Overlays join the stack in the order of the calls, so the last one added for a base camera is
  // the stack's last camera.
  engine::Camera* AddCamera(const std::string& name, engine::Camera* overlayOf = nullptr) {
    auto* c = engine::GameObject::Create(name)->AddComponent<engine::Camera>();
    if (overlayOf) {
      c->GetAdditionalCameraData()->set_renderType(engine::CameraRenderType::Overlay);
      overlayOf->GetAdditionalCameraData()->AddToStack(c);
    }
    return c;
  }
  // The renderer's asset: the features in this order, then the spy.
  void Features(std::vector<std::shared_ptr<engine::render::ScriptableRendererFeature>> fs) {
    // A new renderer replaces the previous one on each call, so the features of an earlier case no
    // longer run. The same spy is added again and goes on with its old list.
    auto r = std::make_shared<engine::render::ScriptableRenderer>();
    for (auto& f : fs) r->AddFeature(f);
    r->AddFeature(spy);
    pipeline().set_renderer(r);
  }
  // The state left once a whole frame is done, after its last camera; the spy gives the state
  // camera by camera.
  std::map<std::string, bool> Globals() {
    std::map<std::string, bool> m;
    for (const char* k : kKeywords) m[k] = pipeline().globals().IsKeywordEnabled(k);
    return m;
  }
};

using On = std::map<std::string, bool>;
// Arguments follow the order of kKeywords.
On Keys(bool g2l, bool l2g, bool low, bool high) {
  return {{"_GAMMA_TO_LINEAR_CONVERSION", g2l}, {"_LINEAR_TO_GAMMA_CONVERSION", l2g}, {"LOWEND", low}, {"HIGH", high}};
}

TEST_F(ColorSpace, EachPassLeavesItsKeywordsByDeviceLevel) {
  struct Case {
    Level level;
    bool linearToGammaFeature;
    // At Low both conversions end up off, whichever feature runs. In the first row "LOWEND" starts
    // off and "HIGH" on, the opposite of what the linear-to-gamma pass leaves at Low, so a
    // gamma-to-linear pass that touched them would show.
    On before, after;
  } cases[] = {
      // The gamma-to-linear pass leaves "LOWEND" and "HIGH" as they were.
      {Level::Low, false, Keys(true, true, false, true), Keys(false, false, false, true)},
      {Level::Mid, false, Keys(false, true, true, false), Keys(true, false, true, false)},
      {Level::High, false, Keys(false, false, false, false), Keys(true, false, false, false)},
      {Level::Low, true, Keys(true, true, false, true), Keys(false, false, true, false)},
      {Level::Mid, true, Keys(true, false, true, false), Keys(false, true, false, true)},
      {Level::High, true, Keys(false, false, false, false), Keys(false, true, false, true)},
  };
  AddCamera("Base");
  for (auto& c : cases) {
    // The last digit is 1 for the linear-to-gamma feature and 0 for the other; the digits before
    // it are the level's number.
    SCOPED_TRACE(static_cast<int>(c.level) * 10 + c.linearToGammaFeature);
    if (c.linearToGammaFeature) Features({std::make_shared<LinearToGammaFeature>()});
    else Features({std::make_shared<GammaToLinearFeature>()});
    // Each keyword is set explicitly, off as well as on, because globals carry over between cases:
    // the first case ends with "HIGH" on, while the second must start with it off.
    for (auto& [k, on] : c.before) {
      if (on) pipeline().globals().EnableKeyword(k);
      else pipeline().globals().DisableKeyword(k);
    }
    // Set after the features were made, so the expected values come out only if the level is not
    // fixed at their construction.
    QualityManager::Instance().deviceLevel = c.level;
    engine.Step(0.016f);
    EXPECT_EQ(Globals(), c.after);
  }
}

TEST_F(ColorSpace, LinearToGammaRecordsItsFourKeywordsInOrderIntoItsNamedBuffer) {
  LinearToGammaPass pass;
  engine::render::CommandBuffer cmd;
  engine::render::RenderingData data;
  QualityManager::Instance().deviceLevel = Level::High;
  pass.Render(cmd, data);
  // Must stop the test on failure, since the loop below indexes four entries.
  ASSERT_EQ(cmd.size(), 4u);
  const engine::render::CommandOp expected[] = {engine::render::CommandOp::DisableKeyword, engine::render::CommandOp::EnableKeyword,
                                                engine::render::CommandOp::DisableKeyword, engine::render::CommandOp::EnableKeyword};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cmd[i].text, kKeywords[i]);
    EXPECT_EQ(cmd[i].op, expected[i]);
  }
  EXPECT_STREQ(LinearToGammaPass::_renderPostProcessingTag, "Linear To Gamma");
  EXPECT_STREQ(GammaToLinearPass::_renderPostProcessingTag, "Gamma To Linear");
}

TEST_F(ColorSpace, BaseCameraConvertsToGammaAndTheStacksLastCameraBackToLinear) {
  QualityManager::Instance().deviceLevel = Level::High;
  auto g2l = std::make_shared<GammaToLinearFeature>();
  auto l2g = std::make_shared<LinearToGammaFeature>();
  Features({g2l, l2g});
  auto* base = AddCamera("Base");
  AddCamera("Overlay1", base);
  AddCamera("Overlay2", base);
  engine.Step(0.016f);
  // The second frame starts from what Overlay2 left, with gamma-to-linear on and linear-to-gamma
  // off, so the base camera's pass has to switch both to give the same record again.
  engine.Step(0.016f);
  // The middle overlay gets neither pass, so it sees what the base camera left.
  std::vector<Seen> expected = {{"Base", Keys(false, true, false, true)},
                                {"Overlay1", Keys(false, true, false, true)},
                                {"Overlay2", Keys(true, false, false, true)}};
  // Three cameras over two frames; i % 3 maps records 3 to 5 onto the same expectations as 0 to 2.
  ASSERT_EQ(spy->seen.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(spy->seen[i].camera, expected[i % 3].camera);
    EXPECT_EQ(spy->seen[i].on, expected[i % 3].on) << spy->seen[i].camera;
  }
  // Set up from the renderer's colour target, at the feature's event.
  EXPECT_EQ(g2l->gammaToLinearPass()->renderPassEvent, 500);
  int color = engine::render::PropertyToID("_CameraColorTexture");
  EXPECT_EQ(g2l->gammaToLinearPass()->source, engine::render::RenderTargetIdentifier::Temporary(color));
  EXPECT_EQ(g2l->gammaToLinearPass()->m_TemporaryColorTexture01.id, engine::render::PropertyToID("_temporaryColorTexture1"));
  EXPECT_EQ(l2g->linearToGammaPass()->destination.id, color);
}

// A base camera without overlays is also the last of its stack, so it gets both passes and the
// later one decides the conversion. With linear-to-gamma last the result is (off, on); with
// gamma-to-linear last it is (on, off). "HIGH" is on both times, as gamma-to-linear leaves it
// alone.
TEST_F(ColorSpace, OneCameraWithBothPassesAtOneEventFollowsTheAssetsOrder) {
  QualityManager::Instance().deviceLevel = Level::Mid;
  AddCamera("Base");
  struct Case {
    bool gammaToLinearFirst;
    On after;
  } cases[] = {{true, Keys(false, true, false, true)}, {false, Keys(true, false, false, true)}};
  for (auto& c : cases) {
    auto g2l = std::make_shared<GammaToLinearFeature>();
    auto l2g = std::make_shared<LinearToGammaFeature>();
    if (c.gammaToLinearFirst) Features({g2l, l2g});
    else Features({l2g, g2l});
    engine.Step(0.016f);
    EXPECT_EQ(Globals(), c.after) << c.gammaToLinearFirst;
  }
}

TEST_F(ColorSpace, ALevelChangeShowsInTheNextFrame) {
  AddCamera("Base");
  Features({std::make_shared<LinearToGammaFeature>()});
  // Each step after the first crosses between Low and another level, so both keywords must flip
  // every time, with the same feature and renderer kept throughout.
  const Level levels[] = {Level::High, Level::Low, Level::Mid, Level::Low};
  for (Level l : levels) {
    QualityManager::Instance().deviceLevel = l;
    engine.Step(0.016f);
    EXPECT_EQ(Globals().at("LOWEND"), l == Level::Low);
    // Mid counts as "HIGH" too: only Low turns it off.
    EXPECT_EQ(Globals().at("HIGH"), l != Level::Low);
  }
}

}  // namespace
