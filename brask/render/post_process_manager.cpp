/*
 * Switches post-processing effects on and off in volume profiles and manages two captures of the
 * picture: a blurred frame and a half-size screen capture. Calls that show an effect, change a
 * camera's post-processing or start a capture first make sure the pipeline runs the custom
 * renderer, since that renderer's features do the drawing. The capture textures and the frame
 * request live in one state object for the whole process. The methods here only store parameters,
 * flags and textures; the render passes act on them later. A capture is started first and then
 * handed to a UI loader by the matching show call.
 */
#include "brask/render/post_process_manager.h"

#include <cmath>

#include "brask/render/custom_post_process.h"
#include "brask/render/custom_renderer.h"
#include "brask/render/frame_capture.h"
#include "brask/ui/ui_root.h"
#include "brask/ui/ui_root_scene.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/pipeline.h"
#include "engine/ui/ui_panel.h"

namespace Wexa::Brask {

using engine::render::Bloom;
using engine::render::ColorAdjustments;
using engine::render::RenderTexture;
using engine::ui::UITexture;

namespace {
// `nTexture` is the UI wrapper over `texture` and shares its ownership, so the two are made and
// dropped together by GenerateFrameTexture and DestroyFrameTexture.
struct State {
  bool captureFrame = false;
  std::shared_ptr<RenderTexture> texture, screenCaptureTexture;
  std::shared_ptr<UITexture> nTexture;
};
// The function-local static is built on the first call, so its use does not depend on the
// initialisation order of other globals.
State& S() {
  static State s;
  return s;
}

// Writes through the parameter's setter and turns its override flag on.
template <class P, class V>
void Put(P& param, V v) {
  param.Override(v);
}

// The common shape of the sixteen update operations.
template <class T, class F>
void Update(VolumeProfile* profile, bool show, F write) {
  // A null profile is ignored. Hiding never adds a component and only clears `active`, so the
  // parameter values written earlier stay in the profile. Showing adds the component when it is
  // missing and overwrites its parameters through `write`.
  if (!profile) return;
  T* c = profile->TryGet<T>();
  if (!show) {
    if (c) c->active = false;
    return;
  }
  // Done only on the showing path: a profile that just hides an effect has no need of the custom
  // renderer.
  PostProcessManager::EnsurePipeline();
  if (!c) c = profile->Add<T>(true);
  c->active = true;
  write(*c);
}
}  // namespace

// Can be called any number of times: once the current renderer is a CustomRenderer it returns at
// once. With no current pipeline it also returns, and a later call tries again, which is why the
// callers repeat it instead of remembering that it ran.
void PostProcessManager::EnsurePipeline() {
  engine::render::RenderPipeline* p = engine::render::RenderPipeline::Current();
  if (!p || dynamic_cast<CustomRenderer*>(&p->renderer())) return;
  auto r = std::make_shared<CustomRenderer>();
  auto chain = std::make_shared<CustomPostProcessRendererFeature>();
  chain->name = "CustomPostProcessRendererFeature";
  // The shader data is set before the feature is added, so the renderer receives a feature that is
  // already complete.
  chain->postData = CustomPostProcessData::StandIns();
  r->AddFeature(chain);
  auto frame = std::make_shared<CustomPostProcessFrameFeature>();
  frame->name = "CustomPostProcessFrameFeature";
  frame->postData = CustomPostProcessFrameData::StandIns();
  r->AddFeature(frame);
  // The new renderer replaces the current one only after both features are on it, so the pipeline
  // is never given a half-built one.
  p->set_renderer(r);
}

namespace {
void SetCameraPost(engine::Camera* camera, bool on) {
  // The request is dropped without a message when the camera is null, has no game object or
  // carries no AdditionalCameraData. The pipeline is touched only after these checks.
  if (engine::Object::IsNull(camera) || !camera->gameObject()) return;
  auto* d = camera->gameObject()->GetComponent<engine::AdditionalCameraData>();
  if (!d) return;
  PostProcessManager::EnsurePipeline();
  d->set_renderPostProcessing(on);
}
}  // namespace

void PostProcessManager::StartPostProcess(engine::Camera* camera) { SetCameraPost(camera, true); }
void PostProcessManager::EndPostProcess(engine::Camera* camera) { SetCameraPost(camera, false); }

namespace {
template <class C, class F>
float Read(VolumeProfile* p, F get) {
  // A null profile or a missing component reads as 0, which a caller cannot tell from a stored 0.
  C* c = p ? p->TryGet<C>() : nullptr;
  return c ? get(*c) : 0.0f;
}
template <class C, class F>
void Write(VolumeProfile* p, F set) {
  // Unlike Update, this never adds the component: setting the bloom intensity on a profile without
  // Bloom changes nothing.
  if (C* c = p ? p->TryGet<C>() : nullptr) set(*c);
}
}  // namespace

float PostProcessManager::GetBloomIntensity(VolumeProfile* p) { return Read<Bloom>(p, [](Bloom& b) { return b.intensity.value(); }); }
void PostProcessManager::SetBloomIntensity(VolumeProfile* p, float v) { Write<Bloom>(p, [v](Bloom& b) { Put(b.intensity, v); }); }
float PostProcessManager::GetBloomScatter(VolumeProfile* p) { return Read<Bloom>(p, [](Bloom& b) { return b.scatter.value(); }); }
void PostProcessManager::SetBloomScatter(VolumeProfile* p, float v) { Write<Bloom>(p, [v](Bloom& b) { Put(b.scatter, v); }); }
// Despite the method's name, the number is stored in the `skipIterations` parameter.
void PostProcessManager::SetBloomIterations(VolumeProfile* p, int v) { Write<Bloom>(p, [v](Bloom& b) { Put(b.skipIterations, v); }); }
float PostProcessManager::GetColorAdjustmentsPostExposure(VolumeProfile* p) {
  return Read<ColorAdjustments>(p, [](ColorAdjustments& c) { return c.postExposure.value(); });
}
void PostProcessManager::SetColorAdjustmentsPostExposure(VolumeProfile* p, float v) {
  Write<ColorAdjustments>(p, [v](ColorAdjustments& c) { Put(c.postExposure, v); });
}
float PostProcessManager::GetColorAdjustmentsContrast(VolumeProfile* p) {
  return Read<ColorAdjustments>(p, [](ColorAdjustments& c) { return c.contrast.value(); });
}
void PostProcessManager::SetColorAdjustmentsContrast(VolumeProfile* p, float v) {
  Write<ColorAdjustments>(p, [v](ColorAdjustments& c) { Put(c.contrast, v); });
}

void PostProcessManager::UpdateGaussianBlurEffect(VolumeProfile* p, bool show, float indensity, int filterModeIndex, int blurCount, int downSample) {
  using engine::render::FilterMode;
  // Capturing by reference is enough here and in the updates below, because Update runs the lambda
  // before it returns and does not keep it.
  Update<GaussianBlur>(p, show, [&](GaussianBlur& c) {
    Put(c.indensity, indensity);
    // 0 selects Point and 2 Trilinear; every other index, such as 1, 3 or -1, falls back to
    // Bilinear.
    Put(c.filterMode, filterModeIndex == 0 ? FilterMode::Point : filterModeIndex == 2 ? FilterMode::Trilinear : FilterMode::Bilinear);
    Put(c.blurCount, blurCount);
    Put(c.downSample, downSample);
  });
}

void PostProcessManager::UpdateRadialLineEffect(VolumeProfile* p, bool show, Color color, Vector2 center, Vector2 density, float amount, float speed, float range) {
  Update<RadialLine>(p, show, [&](RadialLine& c) {
    Put(c.color, color), Put(c.center, center), Put(c.density, density), Put(c.amount, amount), Put(c.speed, speed), Put(c.range, range);
  });
}

void PostProcessManager::UpdateSpeedLineEffect(VolumeProfile* p, bool show, Color color, Vector2 density, float amount, float angle, float range, float speed, float offset) {
  Update<SpeedLine>(p, show, [&](SpeedLine& c) {
    Put(c.color, color), Put(c.density, density), Put(c.amount, amount), Put(c.angle, angle), Put(c.range, range), Put(c.speed, speed),
        Put(c.offset, offset);
  });
}

void PostProcessManager::UpdateThresholdEffect(VolumeProfile* p, bool show, float amount, int clip, float range) {
  Update<Threshold>(p, show, [&](Threshold& c) { Put(c.amount, amount), Put(c.clip, clip), Put(c.range, range); });
}

void PostProcessManager::UpdateDitherPatternEffect(VolumeProfile* p, bool show, float amount, float clip, float range, float saturation, int ditherSize) {
  Update<DitherPattern>(p, show, [&](DitherPattern& c) {
    Put(c.amount, amount), Put(c.clip, clip), Put(c.range, range), Put(c.saturation, saturation), Put(c.ditherSize, ditherSize);
  });
}

void PostProcessManager::UpdateNoisePatternEffect(VolumeProfile* p, bool show, float amount, float clip, float range, float level, float saturation) {
  Update<NoisePattern>(p, show, [&](NoisePattern& c) {
    Put(c.amount, amount), Put(c.clip, clip), Put(c.range, range), Put(c.level, level), Put(c.saturation, saturation);
  });
}

void PostProcessManager::UpdateRadialBlurEffect(VolumeProfile* p, bool show, Vector2 center, float amount, float blur, int times) {
  Update<RadialBlur>(p, show, [&](RadialBlur& c) { Put(c.center, center), Put(c.amount, amount), Put(c.blur, blur), Put(c.times, times); });
}

void PostProcessManager::UpdateChromaticDispersionEffect(VolumeProfile* p, bool show, Vector2 center, float amount, float blur, int executeTimes) {
  Update<ChromaticDispersion>(p, show, [&](ChromaticDispersion& c) {
    Put(c.center, center), Put(c.amount, amount), Put(c.blur, blur), Put(c.executeTimes, executeTimes);
  });
}

void PostProcessManager::UpdateInvertEffect(VolumeProfile* p, bool show, Vector2 center, float amount) {
  Update<Invert>(p, show, [&](Invert& c) { Put(c.center, center), Put(c.amount, amount); });
}

void PostProcessManager::UpdateDistortionTwirl(VolumeProfile* p, bool show, Vector2 center, Vector2 offset, float amount, float strength, float spherize) {
  Update<DistortionTwirl>(p, show, [&](DistortionTwirl& c) {
    Put(c.center, center), Put(c.offset, offset), Put(c.amount, amount), Put(c.strength, strength), Put(c.spherize, spherize);
  });
}

void PostProcessManager::UpdateManga1(VolumeProfile* p, bool show, Vector2 center, Vector2 density, float amount, float speed, float distort, float range) {
  Update<Manga1>(p, show, [&](Manga1& c) {
    Put(c.center, center), Put(c.density, density), Put(c.amount, amount), Put(c.speed, speed), Put(c.distort, distort), Put(c.range, range);
  });
}

void PostProcessManager::UpdateManga2(VolumeProfile* p, bool show, Vector2 density, float amount, float angle, float speed, float distort, float range) {
  Update<Manga2>(p, show, [&](Manga2& c) {
    Put(c.density, density), Put(c.amount, amount), Put(c.angle, angle), Put(c.speed, speed), Put(c.distort, distort), Put(c.range, range);
  });
}

void PostProcessManager::UpdateScreenBroken(VolumeProfile* p, bool show, Vector2 center, Vector2 density, float amount, float strength, float spherize) {
  Update<ScreenBroken>(p, show, [&](ScreenBroken& c) {
    Put(c.center, center), Put(c.density, density), Put(c.amount, amount), Put(c.strength, strength), Put(c.spherize, spherize);
  });
}

// With an empty profile, a call with show true and amount 0.5 adds OldMovie, activates it and
// writes 0.5. A following call with show false and amount 0.9 only deactivates it, so the stored
// amount is still 0.5.
void PostProcessManager::UpdateOldMovie(VolumeProfile* p, bool show, float amount) {
  Update<OldMovie>(p, show, [&](OldMovie& c) { Put(c.amount, amount); });
}

void PostProcessManager::UpdateCartoonMotionBlur(VolumeProfile* p, bool show, float amount, float angle, float distort) {
  Update<CartoonMotionBlur>(p, show, [&](CartoonMotionBlur& c) { Put(c.amount, amount), Put(c.angle, angle), Put(c.distort, distort); });
}

void PostProcessManager::UpdateFilterDistortionRingEffect(VolumeProfile* p, bool show, Vector2 center, float amount, float strength, float range) {
  Update<FilterDistortionRing>(p, show, [&](FilterDistortionRing& c) {
    Put(c.center, center), Put(c.amount, amount), Put(c.strength, strength), Put(c.range, range);
  });
}

// --- the blurred frame capture ------------------------------------------------------------------

bool PostProcessManager::captureFrame() { return S().captureFrame; }
// Raises the request only. The texture that receives the frame comes from GenerateFrameTexture,
// which this does not call.
void PostProcessManager::StartCaptureFrame() {
  EnsurePipeline();
  S().captureFrame = true;
}
void PostProcessManager::StopCaptureFrame() { S().captureFrame = false; }

void PostProcessManager::GenerateFrameTexture() {
  State& s = S();
  // An existing texture is kept, including one given through set_texture, so a change of screen
  // size or scale factor takes effect only after DestroyFrameTexture.
  if (s.texture) return;
  const float scale = engine::ui::UIContentScaler::Factor();
  // A factor below 1 makes the logical size larger than the screen: it is cut to the largest texture.
  auto side = [scale](int screen) {
    // With a factor of 1.5, a 1920 by 1080 screen gives 1280 by 720. The upper limit is compared
    // as a float, before the cast, because converting a float too large for an int is undefined.
    // Results below 1 are raised to 1.
    float v = static_cast<float>(screen) / scale;
    return v >= static_cast<float>(engine::kMaxTextureSize) ? engine::kMaxTextureSize : std::max(1, static_cast<int>(v));
  };
  int w = side(engine::Screen::width()), h = side(engine::Screen::height());
  s.texture = engine::MakeObject<RenderTexture>(w, h);
  s.texture->set_name("FrameCapture");
  // The region is the whole texture in pixels and the UV rectangle its full 0 to 1 range, so the
  // loader shows the frame uncropped.
  s.nTexture = std::make_shared<UITexture>(s.texture, engine::Rect{0, 0, static_cast<float>(w), static_cast<float>(h)},
                                           engine::Rect{0, 0, 1, 1});
}

void PostProcessManager::DestroyFrameTexture() {
  State& s = S();
  if (!s.texture) return;
  // Release comes before the pointer is dropped, because other holders may keep the object alive
  // after the reset. The wrapper is disposed for the same reason: it owns a share of the texture
  // too.
  s.texture->Release();
  s.texture.reset();
  if (s.nTexture) s.nTexture->Dispose();
  s.nTexture.reset();
}

void PostProcessManager::ShowFrame(engine::ui::UILoader* loader) {
  // Before GenerateFrameTexture has run the wrapper is null, and the loader is given that null.
  if (!engine::Object::IsNull(loader)) loader->set_texture(S().nTexture);
}

std::shared_ptr<RenderTexture> PostProcessManager::texture() { return S().texture; }
void PostProcessManager::set_texture(std::shared_ptr<RenderTexture> t) { S().texture = std::move(t); }
std::shared_ptr<UITexture> PostProcessManager::nTexture() { return S().nTexture; }
void PostProcessManager::set_nTexture(std::shared_ptr<UITexture> t) { S().nTexture = std::move(t); }

// --- the screen capture ---------------------------------------------------------------------------

void PostProcessManager::StartScreenCapture() {
  State& s = S();
  EnsurePipeline();
  if (!s.screenCaptureTexture) {
    // Half the screen in each direction, so 1920 by 1080 gives 960 by 540. The integer division
    // turns a side of 1 into 0, which the clamp raises back to 1. The texture is reused by later
    // starts and keeps its first size.
    s.screenCaptureTexture = engine::MakeObject<RenderTexture>(std::clamp(engine::Screen::width() / 2, 1, engine::kMaxTextureSize),
                                                               std::clamp(engine::Screen::height() / 2, 1, engine::kMaxTextureSize));
    s.screenCaptureTexture->set_name("ScreenCapture");
  }
  // The UI root gets a plain pointer while ownership stays in the shared state. Without a root
  // this step is skipped and the renderer switch below is still set.
  if (UIRoot* root = UIRoot::instance()) UIRootScene::UpdateScreenCaptureShowState(*root, true, s.screenCaptureTexture.get());
  CustomRenderer::enableScreenCapture = true;
}

// The texture is not released, so ShowScreenCapture can still show it after the capture has
// stopped.
void PostProcessManager::StopScreenCapture() {
  if (UIRoot* root = UIRoot::instance()) UIRootScene::UpdateScreenCaptureShowState(*root, false, nullptr);
  CustomRenderer::enableScreenCapture = false;
}

void PostProcessManager::ShowScreenCapture(engine::ui::UILoader* loader, std::optional<std::vector<float>> rect) {
  State& s = S();
  if (!s.screenCaptureTexture || engine::Object::IsNull(loader)) return;
  engine::Rect uv{0, 0, 1, 1};
  if (rect) {
    const auto& r = *rect;
    float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
    // The size test guards the indexing of r[0] to r[3] below, and the screen test guards the
    // divisions. A rejected rect is logged and leaves the loader as it was.
    bool ok = r.size() == 4 && sw > 0 && sh > 0;
    for (float v : r) ok = ok && std::isfinite(v);
    if (!ok) {
      engine::Debug::LogError("PostProcessManager.ShowScreenCapture: rect must be four finite numbers (x, y, width, height)");
      return;
    }
    // The rect is in screen pixels and is divided by the screen size, not by the smaller
    // texture's, since UVs are fractions. On a 1920 by 1080 screen, 480, 270, 960, 540 becomes
    // 0.25, 0.25, 0.5, 0.5.
    uv = {r[0] / sw, r[1] / sh, r[2] / sw, r[3] / sh};
  }
  auto& t = s.screenCaptureTexture;
  // Each call makes a new wrapper, so loaders can show different parts of the one capture.
  loader->set_texture(std::make_shared<UITexture>(t, engine::Rect{0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())}, uv));
  // ShowFrame leaves the loader's shader alone; this method replaces it.
  loader->shader = engine::ui::ShaderConfig::imageLinearShader;
}

std::shared_ptr<RenderTexture> PostProcessManager::screenCaptureTexture() { return S().screenCaptureTexture; }
// A texture given here is the one StartScreenCapture uses, since it makes its own only when none
// is held.
void PostProcessManager::set_screenCaptureTexture(std::shared_ptr<RenderTexture> t) { S().screenCaptureTexture = std::move(t); }

void PostProcessManager::Reset() {
  DestroyFrameTexture();
  State& s = S();
  s.captureFrame = false;
  s.screenCaptureTexture.reset();
  // DestroyFrameTexture returns early when there is no frame texture, so a wrapper put in alone
  // through set_nTexture is dropped here.
  s.nTexture.reset();
  CustomRenderer::enableScreenCapture = false;
}

}  // namespace Wexa::Brask
