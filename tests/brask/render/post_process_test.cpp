// The effect chain, the sixteen effects' updates, the swap chain and the captures, driven through
// PostProcessManager and real frames of the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "brask/render/custom_post_process.h"
#include "brask/render/custom_renderer.h"
#include "brask/render/frame_capture.h"
#include "engine/render/texture_pool.h"
#include "engine/ui/ui_widgets.h"
#include "tests/brask/render/frame_fixture.h"
#include "tests/support/png_out.h"

using namespace render_test;
using engine::Vector2;
using engine::ui::UILoader;

// Sixteen steps starting in A end in B, since even steps write A and odd steps write B. The final
// blit, or the pipeline's own post-processing, must then read B.
TEST_F(Frame, AllSixteenRunInOrderAlternatingPostTexturesWithTheScriptsValues) {
  AllSixteenOn();
  engine.Step(0.016f);
  const char* order[] = {"GaussianBlur", "RadialLine", "SpeedLine", "Threshold", "DitherPattern", "NoisePattern",
                         "RadialBlur", "ChromaticDispersion", "Invert", "DistortionTwirl", "Manga1", "Manga2",
                         "ScreenBroken", "OldMovie", "CartoonMotionBlur", "FilterDistortionRing"};
  // These pointers go into the records of the current frame, which the next step replaces, so the
  // chain is not read after the second step.
  std::vector<const engine::render::BlitRecord*> chain;
  for (auto& b : blits())
    if (b.sample != "FinalBlit" && b.sample != "PostProcessing") chain.push_back(&b);
  // An assertion, not an expectation: the loop and the fixed indices below need all sixteen
  // entries.
  ASSERT_EQ(chain.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(chain[i]->sample, order[i]);
    // The blur (count 1) is a reduced copy into A; then each step reads the last and writes the other.
    EXPECT_EQ(chain[i]->destination, i % 2 == 0 ? "_PostAttachmentA" : "_PostAttachmentB") << order[i];
    EXPECT_EQ(chain[i]->source, i == 0 ? "_CameraColorTexture" : chain[i - 1]->destination) << order[i];
  }
  EXPECT_EQ(chain[0]->width, 32);  // downSample 1 halves
  EXPECT_EQ(chain[1]->width, 64);
  // Both helpers read by property name what a blit was given. Many effects pack a centre and two
  // further values into a single vector.
  auto v = [](const engine::render::BlitRecord* b, const char* n) { return b->values.GetVector(PropertyToID(n)); };
  auto f = [](const engine::render::BlitRecord* b, const char* n) { return b->values.GetFloat(PropertyToID(n)); };
  EXPECT_EQ(chain[1]->values.GetColor(PropertyToID("_Tint")), (Color{1, 0, 0, 1}));
  EXPECT_EQ(v(chain[1], "_Center"), (engine::Vector4{0.25f, 0.75f, 3, 400}));
  EXPECT_FLOAT_EQ(f(chain[1], "_range"), 0.3f);
  EXPECT_EQ(v(chain[2], "_range"), (engine::Vector4{90, 3, 2, 300}));
  EXPECT_FLOAT_EQ(f(chain[2], "_shape"), 0.5f);
  EXPECT_EQ(chain[3]->values.Find(PropertyToID("_clip"))->kind, engine::render::PropertyKind::Int);
  EXPECT_EQ(chain[4]->values.GetInt(PropertyToID("_DitherSize")), 3);
  EXPECT_EQ(v(chain[6], "_Center"), (engine::Vector4{0.1f, 0.2f, 5, 3}));
  EXPECT_EQ(v(chain[7], "_Center"), (engine::Vector4{0.3f, 0.4f, -5, 0}));
  EXPECT_EQ(v(chain[11], "_Center"), (engine::Vector4{45, 0, 2, 1000}));
  EXPECT_EQ(v(chain[15], "_Center"), (engine::Vector4{0.5f, 0.5f, 0.2f, 0.3f}));
  EXPECT_FLOAT_EQ(f(chain[15], "_amount"), 0.1f);
  EXPECT_EQ(engine::render::ShaderRecorder::Get().calls().size(), 13u);  // the pass-throughs
  // The pipeline's post-processing reads the last post texture (B: sixteen steps); with nothing
  // of its own to apply it hands it to the final blit.
  EXPECT_TRUE(Sampled("PostProcessing").empty());
  auto final = Sampled("FinalBlit");
  ASSERT_EQ(final.size(), 1u);
  EXPECT_EQ(final[0]->source, "_PostAttachmentB");
  PostProcessManager::SetColorAdjustmentsContrast(profile.get(), 0);  // no component: nothing
  // Gives the pipeline's post-processing something to apply. It reads B and writes back to the
  // camera's colour target, so the final blit changes its source too.
  profile->Add<engine::render::ColorAdjustments>()->postExposure.Override(1);
  engine.Step(0.016f);
  auto post = Sampled("PostProcessing");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0]->source, "_PostAttachmentB");
  EXPECT_EQ(post[0]->destination, "_CameraColorTexture");
  EXPECT_FLOAT_EQ(post[0]->values.GetFloat(engine::render::PostExposureId()), 1);
  EXPECT_EQ(Sampled("FinalBlit")[0]->source, "_CameraColorTexture");
  brask_test::SavePng(pipeline().screen(), "chain_all_sixteen");
}

// Being skipped must also leave the swap chain alone: an effect that swapped without drawing would
// make the next one read a texture nobody wrote.
TEST_F(Frame, OffOrEmptyEffectsAreSkippedWithoutTouchingTheChain) {
  engine.Step(0.016f);  // nothing on: the colour target goes straight to the screen
  EXPECT_TRUE(Sampled("PostProcessing").empty());
  EXPECT_EQ(blits().size(), 1u);
  EXPECT_FALSE(pipeline().renderer().hasUseCustomPostTexture);

  PostProcessManager::UpdateRadialLineEffect(profile.get(), true, {1, 1, 1, 1}, {0.5f, 0.5f}, {1, 500}, 0.5f, 0.1f, 0.1f);
  PostProcessManager::UpdateInvertEffect(profile.get(), true, {0.5f, 0.5f}, 1);
  PostProcessManager::UpdateThresholdEffect(profile.get(), false, 1, 1, 0.5f);  // never added
  EXPECT_FALSE(profile->Has<Threshold>());
  // The component is added and active, but a strength of 0 still keeps it from running.
  PostProcessManager::UpdateOldMovie(profile.get(), true, 0);  // active, strength 0
  engine.Step(0.016f);
  auto rl = Sampled("RadialLine"), inv = Sampled("Invert");
  ASSERT_EQ(rl.size(), 1u);
  ASSERT_EQ(inv.size(), 1u);
  // With only two effects running, the first reads the camera's colour and writes A, and the
  // second reads A and writes B, whatever lies between them in the order.
  EXPECT_EQ(rl[0]->source, "_CameraColorTexture");
  EXPECT_EQ(rl[0]->destination, "_PostAttachmentA");
  EXPECT_EQ(inv[0]->source, "_PostAttachmentA");
  EXPECT_EQ(inv[0]->destination, "_PostAttachmentB");
  EXPECT_TRUE(Sampled("OldMovie").empty());
  // Inverted through the chain: the screen holds 1 - the known image.
  Color c = pipeline().screen().GetPixel(5, 30);
  Color k = Known(5, 30, 64, 36);
  // This holds only because the radial line step before it hands the image on unchanged. The
  // tolerance is two steps of an 8-bit channel.
  EXPECT_NEAR(c.r, 1 - k.r, 2.0f / 255);
  EXPECT_NEAR(c.g, 1 - k.g, 2.0f / 255);

  // Shown false keeps the component but stops it.
  PostProcessManager::UpdateInvertEffect(profile.get(), false, {0.5f, 0.5f}, 1);
  engine.Step(0.016f);
  EXPECT_TRUE(Sampled("Invert").empty());
  EXPECT_TRUE(profile->Has<Invert>());

  // An effect without a material is skipped before the swap chain is touched.
  auto* pass = pipeline().renderer().FindFeature<CustomPostProcessRendererFeature>()->pass();
  // The radial line is still switched on in the profile, so the missing material alone stops it.
  // With nothing else running, the final blit goes back to the camera's colour.
  const_cast<MaterialLibrary&>(pass->materialLibrary()).radialLine.reset();
  engine.Step(0.016f);
  EXPECT_TRUE(Sampled("RadialLine").empty());
  EXPECT_FALSE(pipeline().renderer().hasUseCustomPostTexture);
  EXPECT_EQ(Sampled("FinalBlit")[0]->source, "_CameraColorTexture");

  // A camera with post-processing off runs no chain.
  PostProcessManager::UpdateInvertEffect(profile.get(), true, {0.5f, 0.5f}, 1);
  PostProcessManager::EndPostProcess(camera);
  engine.Step(0.016f);
  EXPECT_TRUE(Sampled("Invert").empty());
}

// The first blit is a reduced copy and the rest are blur passes, so the count is the number of
// blits. An odd count starts in A and an even one in the temporary texture, so that each ends in
// A, where the next effect reads.
TEST_F(Frame, GaussianBlurPassesAlternateAndEndInThePostTexture) {
  struct Case {
    int count, downSample;
    std::vector<std::string> path;  // destinations
    std::vector<float> offsets;     // per blit (0: a plain copy)
    int width;
  } cases[] = {
      {1, 1, {"_PostAttachmentA"}, {0}, 32},
      {2, 2, {"m_TemporaryColorTexture02", "_PostAttachmentA"}, {0, 0.2f}, 16},
      {3, 1, {"_PostAttachmentA", "m_TemporaryColorTexture02", "_PostAttachmentA"}, {0, 0.2f, 0.3f}, 32},
      {9, 0, {"m_TemporaryColorTexture02", "_PostAttachmentA", "m_TemporaryColorTexture02", "_PostAttachmentA"}, {0, 0.2f, 0.3f, 0.4f}, 32},
  };
  // The last case asks for 9 passes at reduction 0 and gets 4 at 1, the nearest allowed values,
  // which the checks after the loop read back from the component. Halving the 64 wide screen gives
  // 32, and reduction 2 gives 16.
  for (const Case& c : cases) {
    PostProcessManager::UpdateGaussianBlurEffect(profile.get(), true, 4, 1, c.count, c.downSample);
    engine.Step(0.016f);
    auto b = Sampled("GaussianBlur");
    // Stops here on a wrong count, because the loop below indexes the expected path and offsets by
    // blit.
    ASSERT_EQ(b.size(), c.path.size()) << c.count;
    for (size_t i = 0; i < b.size(); ++i) {
      EXPECT_EQ(b[i]->destination, c.path[i]) << c.count << " " << i;
      EXPECT_EQ(b[i]->width, c.width);
      // The copy uses no shader, so the leading 0 in the expected offsets only keeps the positions
      // aligned. Passes 1, 2 and 3 then spread by 0.2, 0.3 and 0.4.
      if (i == 0) EXPECT_TRUE(b[i]->shader.empty());
      else EXPECT_FLOAT_EQ(b[i]->values.GetFloat(PropertyToID("_offsets")), c.offsets[i]) << c.count << " " << i;
    }
  }
  auto* g = profile->TryGet<GaussianBlur>();
  EXPECT_EQ(g->blurCount.value(), 4);
  EXPECT_EQ(g->downSample.value(), 1);
}

// An update adds the component if needed, limits the values to their ranges and sets the override
// flags. Without those flags the volume blending would ignore what was written.
TEST_F(Frame, UpdatesAddOverriddenComponentsClampAndOverrideWhatTheyWrite) {
  PostProcessManager::UpdateInvertEffect(profile.get(), true, {2, -1}, 0.5f);
  auto* inv = profile->TryGet<Invert>();
  ASSERT_NE(inv, nullptr);
  EXPECT_TRUE(inv->active);
  EXPECT_EQ(inv->center.value(), (Vector2{1, 0}));
  EXPECT_FLOAT_EQ(inv->amount.value(), 0.5f);
  // Covers the parameters of the whole component, not just the two whose values were checked.
  for (auto* p : inv->parameters()) EXPECT_TRUE(p->overrideState);

  // Indices 0 to 2 choose point, bilinear and trilinear. An index outside them, such as 7, falls
  // back to bilinear.
  struct Mode {
    int index;
    engine::render::FilterMode mode;
  } modes[] = {{0, engine::render::FilterMode::Point}, {1, engine::render::FilterMode::Bilinear},
               {2, engine::render::FilterMode::Trilinear}, {7, engine::render::FilterMode::Bilinear}};
  for (auto m : modes) {
    PostProcessManager::UpdateGaussianBlurEffect(profile.get(), true, 1, m.index, 1, 1);
    EXPECT_EQ(profile->TryGet<GaussianBlur>()->filterMode.value(), m.mode) << m.index;
  }
  // A component already in the profile (authored, flags off) gets the flags of what is written.
  auto* rb = profile->Add<RadialBlur>();
  EXPECT_FALSE(rb->amount.overrideState);
  PostProcessManager::UpdateRadialBlurEffect(profile.get(), true, {0.5f, 0.5f}, 0.5f, 3, 3);
  EXPECT_TRUE(rb->amount.overrideState);
  EXPECT_TRUE(rb->times.overrideState);
  // Non-finite values are refused.
  PostProcessManager::UpdateRadialBlurEffect(profile.get(), true, {0.5f, 0.5f}, NAN, INFINITY, 3);
  EXPECT_FLOAT_EQ(rb->amount.value(), 0.5f);
  EXPECT_FLOAT_EQ(rb->blur.value(), 3);
  PostProcessManager::UpdateChromaticDispersionEffect(profile.get(), true, {0.5f, 0.5f}, 0.5f, 1, 4);
  EXPECT_EQ(profile->TryGet<ChromaticDispersion>()->executeTimes.value(), 4);
  // An empty profile is left alone.
  PostProcessManager::UpdateOldMovie(nullptr, true, 1);
}

// The scripted 0.9 replaces the 0.2 only if the update marks the amount as overridden. Otherwise
// the lower volume's value would show through.
TEST_F(Frame, AValueSetByAnUpdateWinsOverALowerPriorityVolume) {
  auto* other = engine::GameObject::Create("Low")->AddComponent<engine::render::Volume>();
  other->priority = -1;
  // Here the flags are on, so this volume really competes for the value.
  other->profile()->Add<Invert>(true)->amount.set_value(0.2f);
  PostProcessManager::UpdateInvertEffect(profile.get(), true, {0.5f, 0.5f}, 0.9f);
  engine.Step(0.016f);
  auto inv = Sampled("Invert");
  ASSERT_EQ(inv.size(), 1u);
  EXPECT_FLOAT_EQ(inv[0]->values.GetFloat(PropertyToID("_amount")), 0.9f);
}

// The setters change only a component that is already there: the first call adds nothing, and the
// getter answers 0 for that profile as it does for a null one.
TEST(PostProcessManager, BloomAndColorAdjustmentAccessors) {
  auto p = engine::MakeObject<engine::render::VolumeProfile>();
  PostProcessManager::SetBloomScatter(p.get(), 0.3f);
  EXPECT_EQ(PostProcessManager::GetBloomScatter(p.get()), 0);
  EXPECT_EQ(PostProcessManager::GetBloomScatter(nullptr), 0);
  auto* b = p->Add<engine::render::Bloom>();
  PostProcessManager::SetBloomScatter(p.get(), 0.3f);
  PostProcessManager::SetBloomIntensity(p.get(), 2);
  PostProcessManager::SetBloomIterations(p.get(), 3);
  EXPECT_FLOAT_EQ(PostProcessManager::GetBloomScatter(p.get()), 0.3f);
  EXPECT_FLOAT_EQ(PostProcessManager::GetBloomIntensity(p.get()), 2);
  // The iteration count is stored in skipIterations.
  EXPECT_EQ(b->skipIterations.value(), 3);
  // The component was added with its flags off, so it is the setter that turned this one on.
  EXPECT_TRUE(b->scatter.overrideState);
  auto* a = p->Add<engine::render::ColorAdjustments>();
  // Limited to 100, the upper end of the contrast range.
  PostProcessManager::SetColorAdjustmentsContrast(p.get(), 500);
  PostProcessManager::SetColorAdjustmentsPostExposure(p.get(), 1);
  EXPECT_FLOAT_EQ(PostProcessManager::GetColorAdjustmentsContrast(p.get()), 100);
  EXPECT_FLOAT_EQ(a->postExposure.value(), 1);
}

// The flag that tells front from back belongs to all instances together, so two systems with
// different names always agree on the letter. Swaps of one system therefore must not be
// interleaved with another's work.
TEST(PostBufferSystem, FrontBackFlagIsOneForTheWholeProcess) {
  engine::render::CommandBuffer cmd;
  engine::render::RenderTextureDescriptor d{4, 4};
  PostBufferSystem a("_X"), b("_Y");
  // An earlier test in the same process may have left the flag swapped, so it is put back before
  // the first check.
  a.Clear(cmd);
  EXPECT_EQ(a.GetFrontBuffer(cmd, d, engine::render::FilterMode::Point).id, PropertyToID("_XA"));
  a.Swap(cmd, d, engine::render::FilterMode::Point);
  // Swapping one system swaps the front of every other.
  EXPECT_EQ(b.GetFrontBuffer().id, PropertyToID("_YB"));
  b.Clear(cmd);
  EXPECT_EQ(a.GetFrontBuffer().id, PropertyToID("_XA"));
}

// Depth -3 writes the A target, and depth -2 would write B. At -2.5 a camera gets neither, since
// the depth is compared exactly and not rounded.
TEST_F(Frame, PreCameraTargetsByExactDepthAndReleasedAtTheEndOfTheFrame) {
  camera->set_depth(0);
  auto* pre = engine::GameObject::Create("Pre")->AddComponent<engine::Camera>();
  pre->set_depth(-3);
  auto* odd = engine::GameObject::Create("Odd")->AddComponent<engine::Camera>();
  odd->set_depth(-2.5f);
  engine.Step(0.016f);
  auto& g = pipeline().globals();
  RenderTexture* a = g.GetTexture(PropertyToID("_PreCameraCaptureA"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->format(), engine::render::TextureFormat::B10G11R11);
  // No camera has depth -2 in this scene, so the B target is not set.
  EXPECT_EQ(g.GetTexture(PropertyToID("_PreCameraCaptureB")), nullptr);
  // Each comparison adds 0 or 1. Of the three cameras only the one at depth 0 makes the final
  // blit.
  int finals = 0;
  for (auto& b : blits()) finals += b.sample == "FinalBlit";
  EXPECT_EQ(finals, 1);  // neither -3 nor -2.5 reach the screen
  // The temporary textures are handed back by the end of the frame, even though the global can
  // still be looked up.
  EXPECT_EQ(pipeline().context().temporaryCount(), 0u);
}

// The capture has half the screen's size in whole pixels: 1081 / 2 gives 540 and 2340 / 2 gives
// 1170.
TEST_F(Frame, ScreenCaptureSizesTheTextureAndChecksTheRectangle) {
  engine.screen.width = 1081, engine.screen.height = 2340;
  engine::Camera* sceneCamera = AddUIRoot();
  PostProcessManager::StartScreenCapture();
  auto t = PostProcessManager::screenCaptureTexture();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width(), 540);
  EXPECT_EQ(t->height(), 1170);
  EXPECT_TRUE(sceneCamera->gameObject()->activeInHierarchy());
  EXPECT_EQ(sceneCamera->targetTexture(), t.get());
  EXPECT_TRUE(CustomRenderer::enableScreenCapture);
  // Starting again at the same size keeps the texture, so whatever already shows it stays valid.
  PostProcessManager::StartScreenCapture();
  EXPECT_EQ(PostProcessManager::screenCaptureTexture(), t);
  // An even width makes the rectangle come out exactly: 540 of 1080 is 0.5, as is 1170 of 2340.
  engine.screen.width = 1080;
  auto loader = engine::ui::UIObject::Make<UILoader>();
  PostProcessManager::ShowScreenCapture(loader.get(), std::vector<float>{0, 0, 540, 1170});
  auto shown = loader->texture();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->nativeTexture(), t.get());
  EXPECT_EQ(shown->uvRect(), (engine::Rect{0, 0, 0.5f, 0.5f}));
  EXPECT_EQ(shown->width(), 540);
  EXPECT_EQ(loader->shader, engine::ui::ShaderConfig::imageLinearShader);
  // Three numbers do not make a rectangle, and one with a NaN is refused as well. The loader keeps
  // what it showed before.
  PostProcessManager::ShowScreenCapture(loader.get(), std::vector<float>{0, 0, 540});  // refused
  PostProcessManager::ShowScreenCapture(loader.get(), std::vector<float>{0, NAN, 1, 1});
  EXPECT_EQ(loader->texture(), shown);
  // Without a rectangle the whole texture is shown.
  PostProcessManager::ShowScreenCapture(loader.get(), std::nullopt);
  EXPECT_EQ(loader->texture()->uvRect(), (engine::Rect{0, 0, 1, 1}));
  PostProcessManager::StopScreenCapture();
  EXPECT_FALSE(sceneCamera->gameObject()->activeInHierarchy());
  EXPECT_EQ(sceneCamera->targetTexture(), t.get());  // hiding leaves the target
  EXPECT_FALSE(CustomRenderer::enableScreenCapture);
}

// With no UI root there is no scene camera to switch on, but the texture is still made and the
// renderer flag still follows start and stop. A null loader is ignored.
TEST_F(Frame, ScreenCaptureWithoutAUIRootShowsNothingButSwitches) {
  PostProcessManager::StartScreenCapture();
  EXPECT_TRUE(PostProcessManager::screenCaptureTexture());
  EXPECT_TRUE(CustomRenderer::enableScreenCapture);
  PostProcessManager::ShowScreenCapture(nullptr, std::nullopt);
  PostProcessManager::StopScreenCapture();
  EXPECT_FALSE(CustomRenderer::enableScreenCapture);
}

// The frame that takes the capture clears the request, so later frames leave the texture alone
// until the next request.
TEST_F(Frame, BlurredCaptureMatchesAReferenceBlurAndTakesOneFramePerRequest) {
  PostProcessManager::StartCaptureFrame();
  EXPECT_TRUE(PostProcessManager::captureFrame());
  engine.Step(0.016f);
  EXPECT_FALSE(PostProcessManager::captureFrame());
  auto tex = PostProcessManager::texture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 64);
  EXPECT_EQ(tex->height(), 36);
  // Allows one step of an 8-bit channel, plus a little for rounding in the comparison itself.
  EXPECT_LE(WorstDifferenceFromTheBlurredKnownImage(*tex), 1.0 / 255 + 1e-6);
  brask_test::SavePng(*tex, "frame_capture_blurred");
  brask_test::SavePng(pipeline().screen(), "frame_capture_screen");
  // The capture never wrote into its source: the screen still shows the sharp image.
  Color s = pipeline().screen().GetPixel(30, 18);
  EXPECT_NEAR(s.r, 1, 1.0 / 255);

  // No request, no capture; a request withdrawn before the frame, none either.
  tex->Fill({0, 0, 0, 0});
  engine.Step(0.016f);
  PostProcessManager::StartCaptureFrame();
  PostProcessManager::StopCaptureFrame();
  engine.Step(0.016f);
  EXPECT_FLOAT_EQ(tex->GetPixel(10, 10).a, 0);

  auto loader = engine::ui::UIObject::Make<UILoader>();
  PostProcessManager::ShowFrame(loader.get());
  ASSERT_TRUE(loader->texture());
  EXPECT_EQ(loader->texture(), PostProcessManager::nTexture());
  EXPECT_EQ(loader->texture()->nativeTexture(), tex.get());  // the wrapper shares the texture
  EXPECT_EQ(loader->shader, "");
  // The manager drops its texture and its wrapper, but the loader still holds the wrapper, which
  // now has no native texture behind it. The local tex keeps the object itself alive, so that it
  // can be asked whether it was released.
  PostProcessManager::DestroyFrameTexture();
  EXPECT_FALSE(PostProcessManager::texture());
  EXPECT_FALSE(PostProcessManager::nTexture());
  ASSERT_TRUE(loader->texture());
  EXPECT_EQ(loader->texture()->nativeTexture(), nullptr);
  EXPECT_FALSE(tex->IsCreated());
}

// The texture is the screen size divided by the UI scale: 1080 x 2340 at scale 2 gives 540 x 1170.
// A scale of 0 or below counts as 1, and an empty screen still gives a 1 x 1 texture.
TEST_F(Frame, CaptureSizesAreClampedAndScaleFallsBackToOne) {
  struct Case {
    int screenW, screenH, downSample;
    float scale;
    int texW, texH;
  } cases[] = {{0, 0, 1, 1, 1, 1}, {64, 36, 99, 1, 64, 36}, {1080, 2340, 1, 2, 540, 1170}, {100, 50, 1, 0, 100, 50}, {100, 50, 1, -3, 100, 50}};
  for (const Case& c : cases) {
    // Drops the texture of the previous case, so that each size checked comes from a newly made
    // one.
    PostProcessManager::DestroyFrameTexture();
    engine.screen.width = c.screenW, engine.screen.height = c.screenH;
    CustomPostProcessFramePass::downSample = c.downSample;
    engine::ui::UIContentScaler::scaleFactor = c.scale;
    PostProcessManager::StartCaptureFrame();
    engine.Step(0.016f);
    EXPECT_FALSE(PostProcessManager::captureFrame());
    auto t = PostProcessManager::texture();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), c.texW) << c.screenW << " " << c.scale;
    EXPECT_EQ(t->height(), c.texH) << c.screenW << " " << c.scale;
    for (auto& b : blits())
      if (b.destination == "_PostAttachmentA") {
        // Dividing 64 by the requested 99 would leave no pixels at all, so the blur targets have
        // to be kept at one pixel or more.
        EXPECT_GE(b.width, 1);
      }
  }
  // The setting is static and would otherwise carry over into later tests.
  CustomPostProcessFramePass::downSample = 1;
}

// Two cameras draw to the screen, yet only one capture is made. The camera at depth 5 is rendered
// last of all but has its own target, so it must neither be captured nor use up the request.
TEST_F(Frame, OnlyTheLastScreenCameraIsCaptured) {
  camera->set_depth(0);
  auto* second = engine::GameObject::Create("Second")->AddComponent<engine::Camera>();
  second->set_depth(1);
  auto target = engine::MakeObject<RenderTexture>(16, 16);
  auto* offscreen = engine::GameObject::Create("Offscreen")->AddComponent<engine::Camera>();
  offscreen->set_depth(5);
  // The camera is given a raw pointer, so the local target has to live until the test ends.
  offscreen->set_targetTexture(target.get());
  PostProcessManager::StartCaptureFrame();
  engine.Step(0.016f);
  int captures = 0;
  for (auto& b : blits()) captures += b.destination == "FrameCapture";
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(pipeline().renderedCameras().back(), offscreen);
}

// The first frame fills the pool, and the counters are read after it, so that what follows
// measures growth alone.
TEST_F(Frame, AThousandFramesLeaveThePoolFlat) {
  AllSixteenOn();
  PostProcessManager::UpdateGaussianBlurEffect(profile.get(), true, 4, 1, 3, 1);
  engine.Step(0.016f);
  auto& pool = pipeline().pool();
  int64_t misses = pool.misses();
  int64_t bytes = engine::render::RenderStats::Get().bytesAllocated;
  for (int i = 0; i < 1000; ++i) {
    // Ten requests in all, at frames 0, 100 and so on up to 900. If each one allocated anew, the
    // limits below would be exceeded.
    if (i % 100 == 0) PostProcessManager::StartCaptureFrame();
    engine.Step(0.016f);
  }
  // The capture's targets join the pool once; then nothing new.
  EXPECT_LE(pool.misses() - misses, 2);
  // At most three textures of the full 64 x 36 size, 27648 bytes, over the thousand frames.
  EXPECT_LE(engine::render::RenderStats::Get().bytesAllocated - bytes, 64 * 36 * 4 * 3);
  EXPECT_LE(pool.freeCount(), 8u);
}

// The chain runs for a game camera but not for a scene view one, although the profile and the
// camera's settings are the same.
TEST_F(Frame, SceneViewCamerasAndFeaturesWithoutDataRunNothing) {
  PostProcessManager::UpdateInvertEffect(profile.get(), true, {0.5f, 0.5f}, 1);
  camera->set_cameraType(engine::CameraType::SceneView);
  engine.Step(0.016f);
  EXPECT_TRUE(Sampled("Invert").empty());
  camera->set_cameraType(engine::CameraType::Game);
  // Neither feature is given its data, so it cannot make its pass. The frame must still render,
  // just without effects or captures.
  auto bare = std::make_shared<CustomPostProcessRendererFeature>();
  auto bareFrame = std::make_shared<CustomPostProcessFrameFeature>();
  auto r = std::make_shared<CustomRenderer>();
  r->AddFeature(bare);
  r->AddFeature(bareFrame);
  // Replaces the fixture's renderer, which did carry working features. The local pointers keep the
  // new ones reachable for the last check.
  pipeline().set_renderer(r);
  PostProcessManager::StartCaptureFrame();
  engine.Step(0.016f);
  EXPECT_TRUE(Sampled("Invert").empty());
  EXPECT_TRUE(PostProcessManager::captureFrame());  // the request stays pending
  EXPECT_EQ(bare->pass(), nullptr);
}

// A camera at these depths does not reach the screen, so its target has to receive the image after
// the effects. Bloom brings the pipeline's own post-processing into play, and the inversion must
// survive that route too.
TEST_F(Frame, PreCameraTargetsHoldThePostProcessedImageWithOrWithoutBloom) {
  struct Case {
    float depth;
    const char* target;
    bool bloom;
  } cases[] = {{-3, "_PreCameraCaptureA", false}, {-3, "_PreCameraCaptureA", true},
               {-2, "_PreCameraCaptureB", false}, {-2, "_PreCameraCaptureB", true}};
  PostProcessManager::UpdateInvertEffect(profile.get(), true, {0.5f, 0.5f}, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.bloom ? " with bloom" : " without bloom"));
    camera->set_depth(c.depth);
    // Each case starts without the component, so the bloom of the case before cannot leak into it.
    profile->Remove<engine::render::Bloom>();
    if (c.bloom) profile->Add<engine::render::Bloom>(true)->intensity.Override(2);
    engine.Step(0.016f);
    RenderTexture* t = pipeline().globals().GetTexture(PropertyToID(c.target));
    ASSERT_NE(t, nullptr);
    double worst = 0;
    for (int y = 0; y < t->height(); ++y)
      for (int x = 0; x < t->width(); ++x) {
        // The expected image is computed at the target's own size and inverted channel by channel.
        // Only the largest deviation is kept, so a single wrong pixel fails the case.
        Color want = Known(x, y, t->width(), t->height()), got = t->GetPixel(x, y);
        worst = std::max({worst, double(std::fabs(got.r - (1 - want.r))), double(std::fabs(got.g - (1 - want.g))), double(std::fabs(got.b - (1 - want.b)))});
      }
    EXPECT_LT(worst, 0.02);  // the packed float format's steps
  }
}
