// The CPU render model: texel formats, the temporary pool, command buffers and the frame driver.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/blit.h"
#include "engine/render/command_buffer.h"
#include "engine/render/pipeline.h"
#include "engine/render/stand_in_shaders.h"
#include "tests/support/png_out.h"

using namespace engine;
using namespace engine::render;

TEST(RenderTexture, FormatsKeepValuesWithinTheirPrecision) {
  // Each case writes one colour and names what should come back: the input itself, or the nearest
  // value the format can hold. The 8-bit tolerance is just over half a step of 1/255, the most
  // that rounding to the nearest step can lose.
  struct Case {
    TextureFormat format;
    Color in, want;
    float tolerance;
  } cases[] = {
      {TextureFormat::RGBA8, {0.2f, 0.5f, 1.7f, -0.3f}, {0.2f, 0.5f, 1, 0}, 0.51f / 255},
      {TextureFormat::RGBA16F, {0.2f, 3.5f, 1000, -2}, {0.2f, 3.5f, 1000, -2}, 0.001f * 1000},
      // Packed unsigned floats: no alpha (reads 1), no negatives, about two decimal digits.
      {TextureFormat::B10G11R11, {0.2f, 3.5f, 0.75f, 0.1f}, {0.2f, 3.5f, 0.75f, 1}, 0.02f},
      {TextureFormat::B10G11R11, {-1, 70000, 0, 0}, {0, 65024, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    RenderTexture t(2, 1, c.format);
    // The second pixel is used so that a wrong offset into the row would show up too.
    t.SetPixel(1, 0, c.in);
    Color got = t.GetPixel(1, 0);
    EXPECT_NEAR(got.r, c.want.r, c.tolerance) << static_cast<int>(c.format);
    EXPECT_NEAR(got.g, c.want.g, c.tolerance) << static_cast<int>(c.format);
    EXPECT_NEAR(got.b, c.want.b, c.tolerance) << static_cast<int>(c.format);
    EXPECT_NEAR(got.a, c.want.a, c.tolerance) << static_cast<int>(c.format);
  }
}

TEST(RenderTexture, HalfFloatsRoundTripEveryFiniteValue) {
  // The counter is wider than 16 bits on purpose: a uint16_t would wrap to 0 before reaching
  // 0x10000 and the loop would never end. The patterns covered include both zeros and the
  // subnormals.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    if ((h & 0x7C00) == 0x7C00) continue;  // Inf and NaN
    ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << h;
  }
}

TEST(RenderTexture, MemoryIsCountedUntilReleased) {
  auto& s = RenderStats::Get();
  // The statistics are shared by the whole process, so the test compares against a starting value
  // and does not expect zero.
  int64_t before = s.bytesAllocated;
  {
    RenderTexture a(16, 8, TextureFormat::RGBA16F);
    a.Create();
    // 16 by 8 pixels with four 16-bit channels, 8 bytes each, make 1024 bytes.
    EXPECT_EQ(s.bytesAllocated - before, 16 * 8 * 8);
    a.Release();
    EXPECT_EQ(s.bytesAllocated, before);
    // The texture can be created again after a release. This time it is left to the destructor to
    // give the memory back, which the check after the block confirms.
    a.Create();
  }
  EXPECT_EQ(s.bytesAllocated, before);
}

TEST(TemporaryPool, ReusesMatchingTexturesAndTrimsIdleOnes) {
  TemporaryPool pool;
  RenderTextureDescriptor d{32, 16};
  auto a = pool.Get(d, FilterMode::Point);
  pool.Release(a);
  auto b = pool.Get(d, FilterMode::Bilinear);
  // The filter mode is no part of the match: the same texture is handed out again with the newly
  // requested filter. The format is part of it, so the RGBA16F request below gets another texture.
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->filterMode, FilterMode::Bilinear);
  auto c = pool.Get(RenderTextureDescriptor{32, 16, TextureFormat::RGBA16F}, FilterMode::Point);
  EXPECT_NE(c, b);
  EXPECT_EQ(pool.hits(), 1);
  // The first request and the RGBA16F one miss, and the second request is the single hit.
  EXPECT_EQ(pool.misses(), 2);
  // A size of 0 is made 1 × 1.
  auto z = pool.Get(RenderTextureDescriptor{0, 0}, FilterMode::Point);
  EXPECT_EQ(z->width(), 1);
  EXPECT_EQ(z->height(), 1);
  pool.Release(b);
  pool.Release(c);
  // This runs maxIdleFrames + 2 frame ends, enough to take the released textures past the idle
  // limit. z is still handed out, so it does not count as free.
  for (int i = 0; i <= pool.maxIdleFrames + 1; ++i) pool.EndFrame();
  EXPECT_EQ(pool.freeCount(), 0u);
}

// The material is changed between and after the two recordings, and the buffer runs only at the
// end. Each blit must therefore carry a snapshot: if the material were read at execution, both
// would show 3 and the keyword.
TEST(CommandBuffer, EachBlitKeepsTheValuesItWasRecordedWith) {
  RegisterStandInShaders();
  auto probe = RegisterPassThroughShader("Test/Probe");
  auto mat = MakeObject<Material>(probe);
  TemporaryPool pool;
  GlobalShaderState globals;
  ScriptableRenderContext ctx(pool, globals);
  auto src = MakeObject<RenderTexture>(4, 4);
  auto dst = MakeObject<RenderTexture>(4, 4);
  CommandBuffer cmd;
  mat->SetFloat("_offsets", 1);
  cmd.Blit(RenderTargetIdentifier::Of(src.get()), RenderTargetIdentifier::Of(dst.get()), mat.get());
  mat->SetFloat("_offsets", 2);
  mat->EnableKeyword("K");
  cmd.Blit(RenderTargetIdentifier::Of(dst.get()), RenderTargetIdentifier::Of(src.get()), mat.get());
  // This value is set after both recordings, so neither executed blit may show it.
  mat->SetFloat("_offsets", 3);
  ctx.ExecuteCommandBuffer(cmd);
  ASSERT_EQ(ctx.blits().size(), 2u);
  EXPECT_EQ(ctx.blits()[0].values.GetFloat(PropertyToID("_offsets")), 1);
  EXPECT_FALSE(ctx.blits()[0].values.IsKeywordEnabled("K"));
  EXPECT_EQ(ctx.blits()[1].values.GetFloat(PropertyToID("_offsets")), 2);
  EXPECT_TRUE(ctx.blits()[1].values.IsKeywordEnabled("K"));
}

TEST(CommandBuffer, TemporariesGlobalsKeywordsAndSamples) {
  TemporaryPool pool;
  GlobalShaderState globals;
  ScriptableRenderContext ctx(pool, globals);
  int id = PropertyToID("_Tmp");
  CommandBuffer cmd;
  cmd.GetTemporaryRT(id, RenderTextureDescriptor{8, 8}, FilterMode::Point);
  cmd.SetGlobalTexture(PropertyToID("_Global"), RenderTargetIdentifier::Temporary(id));
  cmd.EnableShaderKeyword("HIGH");
  cmd.BeginSample("Outer");
  cmd.ClearRenderTarget(RenderTargetIdentifier::Temporary(id), Color{1, 0, 0, 1});
  ctx.ExecuteCommandBuffer(cmd);
  RenderTexture* t = ctx.Resolve(RenderTargetIdentifier::Temporary(id));
  // Temporaries belong to the context and not to the buffer, so one that was not released can
  // still be resolved after its buffer has run.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name(), "_Tmp");
  // The global holds the texture itself, already resolved from the temporary's identifier.
  EXPECT_EQ(globals.GetTexture(PropertyToID("_Global")), t);
  EXPECT_TRUE(globals.IsKeywordEnabled("HIGH"));
  // The sample was begun without an end, so it stays open across buffers until the second one
  // closes it.
  ASSERT_EQ(ctx.openSamples().size(), 1u);
  EXPECT_FLOAT_EQ(t->GetPixel(3, 3).r, 1);
  // Clearing drops the recorded commands. Without it the second execution would also repeat the
  // first batch, including the request for the temporary and the opening of the sample.
  cmd.Clear();
  cmd.EndSample("Outer");
  cmd.ReleaseTemporaryRT(id);
  // A blit from a released target is refused, not a crash.
  cmd.Blit(RenderTargetIdentifier::Temporary(id), RenderTargetIdentifier::Temporary(id));
  ctx.ExecuteCommandBuffer(cmd);
  EXPECT_EQ(ctx.Resolve(RenderTargetIdentifier::Temporary(id)), nullptr);
  EXPECT_TRUE(ctx.openSamples().empty());
  // A refused blit leaves no record, so the list of blits stays empty.
  EXPECT_TRUE(ctx.blits().empty());
}

TEST(StandInShaders, InvertAndThresholdComputeTheirImages) {
  RegisterStandInShaders();
  TemporaryPool pool;
  GlobalShaderState globals;
  ScriptableRenderContext ctx(pool, globals);
  // The same images are computed in 8-bit and in half-float storage, and the tolerance of 0.01
  // covers the 8-bit rounding.
  for (TextureFormat f : {TextureFormat::RGBA8, TextureFormat::RGBA16F}) {
    auto src = MakeObject<RenderTexture>(2, 1, f);
    auto dst = MakeObject<RenderTexture>(2, 1, f);
    src->SetPixel(0, 0, {0.2f, 0.4f, 0.8f, 1});
    src->SetPixel(1, 0, {0.9f, 0.9f, 0.9f, 1});
    auto inv = MakeObject<Material>(Shader::Find(kInvertShader));
    inv->SetFloat("_amount", 1);
    CommandBuffer cmd;
    cmd.Blit(RenderTargetIdentifier::Of(src.get()), RenderTargetIdentifier::Of(dst.get()), inv.get());
    ctx.ExecuteCommandBuffer(cmd);
    // At full amount each channel becomes one minus itself: red 0.2 gives 0.8 and blue 0.8 gives
    // 0.2.
    EXPECT_NEAR(dst->GetPixel(0, 0).r, 0.8f, 0.01f);
    EXPECT_NEAR(dst->GetPixel(0, 0).b, 0.2f, 0.01f);
    auto th = MakeObject<Material>(Shader::Find(kThresholdShader));
    th->SetFloat("_amount", 1);
    // Pixels are compared with 0.5 by luminance, not by channel. The first pixel therefore turns
    // black although its blue is 0.8, and the grey one at 0.9 turns white.
    th->SetFloat("_range", 0.5f);
    th->SetInt("_clip", 1);
    cmd.Clear();
    cmd.Blit(RenderTargetIdentifier::Of(src.get()), RenderTargetIdentifier::Of(dst.get()), th.get());
    ctx.ExecuteCommandBuffer(cmd);
    EXPECT_NEAR(dst->GetPixel(0, 0).g, 0, 0.01f);  // luminance ~0.39: below
    EXPECT_NEAR(dst->GetPixel(1, 0).g, 1, 0.01f);
  }
}

namespace {
// Each test gets its own engine, which must exist before any camera is created. AddCamera returns
// a raw pointer although its local handle ends with the call, because the scene keeps the object
// until it is destroyed.
struct PipelineFixture : ::testing::Test {
  Engine engine;
  Camera* AddCamera(const char* name, float depth) {
    auto g = GameObject::Create(name);
    auto* c = g->AddComponent<Camera>();
    c->set_depth(depth);
    return c;
  }
};
}  // namespace

// Base cameras render in rising depth, each followed at once by its stack. The overlay's own depth
// of 0 does not place it: it draws right after early because it is in that camera's stack.
TEST_F(PipelineFixture, CamerasRenderByDepthWithTheirStacksAndReachTheScreen) {
  engine.screen.width = 8, engine.screen.height = 4;
  Camera* late = AddCamera("late", 5);
  Camera* early = AddCamera("early", -1);
  Camera* overlay = AddCamera("overlay", 0);
  overlay->GetAdditionalCameraData()->set_renderType(CameraRenderType::Overlay);
  early->GetAdditionalCameraData()->AddToStack(overlay);
  Camera* lone = AddCamera("lone overlay", 9);  // an overlay in no stack renders nowhere
  lone->GetAdditionalCameraData()->set_renderType(CameraRenderType::Overlay);
  late->set_backgroundColor({0, 1, 0, 1});
  auto& p = RenderPipeline::Of(engine);
  std::vector<std::string> drawn;
  p.renderer().sceneDrawer = [&](const CameraData& c, RenderTexture& color) {
    // The exclamation mark records which camera of a stack resolves to the final target. For
    // early's stack that is the overlay, and late, having no stack, resolves itself.
    drawn.push_back(c.camera->gameObject()->name() + (c.resolveFinalTarget ? "!" : ""));
    // Only base cameras fill the target. An overlay draws onto the image its base left behind.
    if (c.renderType == CameraRenderType::Base) color.Fill(c.camera->backgroundColor());
  };
  engine.Step(0.016f);
  EXPECT_EQ(drawn, (std::vector<std::string>{"early", "overlay!", "late!"}));
  EXPECT_EQ(p.screen().width(), 8);
  EXPECT_FLOAT_EQ(p.screen().GetPixel(7, 3).g, 1);  // the last camera's image
  // By the end of the frame the pipeline has given back every temporary it took.
  EXPECT_EQ(p.context().temporaryCount(), 0u);
  brask_test::SavePng(p.screen(), "pipeline_screen");
}

// Volumes are applied from low to high priority, and each moves the result so far towards its own
// value by its weight. A parameter takes part only if its override flag is set.
TEST_F(PipelineFixture, VolumesBlendByPriorityAndWeight) {
  auto low = GameObject::Create("low")->AddComponent<Volume>();
  auto high = GameObject::Create("high")->AddComponent<Volume>();
  low->priority = 0, high->priority = 1;
  low->weight = 1, high->weight = 0.5f;
  auto* lb = low->profile()->Add<Bloom>();
  lb->intensity.Override(2);
  lb->scatter.Override(0.2f);
  auto* hb = high->profile()->Add<Bloom>();
  hb->intensity.Override(4);
  hb->scatter.set_value(1);  // not overridden: does not blend
  // Passing true makes the component's parameters overridden from the start, so a plain set_value
  // is enough for contrast to blend. The scatter above shows that set_value alone does not set the
  // flag.
  auto* ha = high->profile()->Add<ColorAdjustments>(true);
  ha->contrast.set_value(50);
  VolumeManager m;
  m.Update({});
  Bloom* b = m.stack().GetComponent<Bloom>();
  EXPECT_FLOAT_EQ(b->intensity.value(), 3);  // 2, then halfway to 4
  EXPECT_FLOAT_EQ(b->scatter.value(), 0.2f);
  // Contrast starts from its default of 0 and goes halfway to 50.
  EXPECT_FLOAT_EQ(m.stack().GetComponent<ColorAdjustments>()->contrast.value(), 25);
  // An inactive component and a local volume out of reach weigh nothing.
  hb->active = false;
  high->isGlobal = false;
  high->blendDistance = 1;
  high->transform()->set_position({10, 0, 0});
  m.Update({});
  // The blend starts again from the defaults on each update, so results of the earlier one do not
  // linger: intensity drops back to low's 2 and contrast to 0. The pointer taken before still
  // refers to the stack's component.
  EXPECT_FLOAT_EQ(b->intensity.value(), 2);
  EXPECT_FLOAT_EQ(m.stack().GetComponent<ColorAdjustments>()->contrast.value(), 0);
  // At 0.4 from the centre the point lies in the box, so the volume counts with its full weight of
  // 0.5 again.
  m.Update({9.6f, 0, 0});  // inside the box
  EXPECT_FLOAT_EQ(m.stack().GetComponent<ColorAdjustments>()->contrast.value(), 25);
}

TEST(VolumeParameter, SettersClampAndRefuseNonFiniteValues) {
  ClampedFloatParameter f(0.5f, 0, 1);
  // A finite value out of range is accepted and clamped, 3 becoming 1.
  EXPECT_TRUE(f.set_value(3));
  EXPECT_FLOAT_EQ(f.value(), 1);
  // A refused value changes nothing: neither the stored number nor the override flag moves.
  EXPECT_FALSE(f.Override(NAN));
  EXPECT_FALSE(f.overrideState);
  EXPECT_FLOAT_EQ(f.value(), 1);
  ColorParameter c(Color{1, 1, 1, 1});
  // One non-finite channel is enough to refuse the whole colour.
  EXPECT_FALSE(c.set_value(Color{INFINITY, 0, 0, 1}));
  EXPECT_EQ(c.value(), (Color{1, 1, 1, 1}));
}

// CopyTexture is compared with the general route through a float image. The cases cover halving
// with both filters, doubling, an uneven resize in both directions and a copy at equal size. The
// two may differ by one 8-bit step, as they can round differently.
TEST(CopyTexture, EightBitShortcutsMatchTheFloatPath) {
  struct Case {
    int sw, sh, dw, dh;
    FilterMode filter;
  } cases[] = {{8, 6, 4, 3, FilterMode::Bilinear}, {8, 6, 4, 3, FilterMode::Point}, {4, 3, 8, 6, FilterMode::Point}, {7, 5, 3, 9, FilterMode::Point},
               {6, 6, 6, 6, FilterMode::Bilinear}};
  for (const Case& c : cases) {
    auto src = MakeObject<RenderTexture>(c.sw, c.sh);
    src->filterMode = c.filter;
    // Red varies with x, green with y and blue with their sum, so swapped axes, swapped channels
    // or a shifted sample change the result. The values are whole multiples of 1/255 and lose
    // nothing when stored.
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) src->SetPixel(x, y, {(x * 37 % 255) / 255.0f, (y * 91 % 255) / 255.0f, ((x + y) * 13 % 255) / 255.0f, 1});
    auto fast = MakeObject<RenderTexture>(c.dw, c.dh);
    CopyTexture(*src, *fast);
    FloatImage img;
    LoadScaled(*src, c.dw, c.dh, c.filter, img);
    auto slow = MakeObject<RenderTexture>(c.dw, c.dh);
    StoreImage(img, *slow);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        Color a = fast->GetPixel(x, y), b = slow->GetPixel(x, y);
        ASSERT_NEAR(a.r, b.r, 1.01f / 255) << c.sw << "x" << c.sh << " at " << x << "," << y;
        ASSERT_NEAR(a.g, b.g, 1.01f / 255);
        ASSERT_NEAR(a.b, b.b, 1.01f / 255);
      }
  }
}

// Host code that destroys cameras while an earlier one renders: the destroyed ones are skipped,
// in the same stack and in later ones.
TEST_F(PipelineFixture, CamerasDestroyedWhileAnEarlierOneRendersAreSkipped) {
  engine.screen.width = 8, engine.screen.height = 4;
  Camera* early = AddCamera("early", -1);
  Camera* overlay = AddCamera("overlay", 0);
  overlay->GetAdditionalCameraData()->set_renderType(CameraRenderType::Overlay);
  early->GetAdditionalCameraData()->AddToStack(overlay);
  Camera* late = AddCamera("late", 5);
  AddCamera("last", 6);
  auto& p = RenderPipeline::Of(engine);
  std::vector<std::string> drawn;
  p.renderer().sceneDrawer = [&](const CameraData& c, RenderTexture&) {
    drawn.push_back(c.camera->gameObject()->name());
    // The first draw is early's. At that point the overlay is still due in the same stack and late
    // in a stack of its own, so both kinds of stale camera are met in one frame.
    if (drawn.size() == 1) {
      Object::DestroyImmediate(overlay->gameObject());
      Object::DestroyImmediate(late->gameObject());
    }
  };
  engine.Step(0.016f);
  EXPECT_EQ(drawn, (std::vector<std::string>{"early", "last"}));
  // The list of rendered cameras must hold only those that actually drew, since a destroyed one
  // left in it would be a dangling pointer for its readers.
  ASSERT_EQ(p.renderedCameras().size(), 2u);
  EXPECT_EQ(p.renderedCameras()[1]->gameObject()->name(), "last");
}
