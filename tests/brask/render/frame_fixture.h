/*
 * Builds a one-camera scene whose pixels can be worked out from their coordinates, lets the engine
 * step it, and gives tests two ways to judge the frame. One is the record of blits, read through
 * blits() and Sampled() after engine.Step; the other is a blur computed on the CPU from the same
 * Known image that the scene drawer paints. A test changes the profile, steps, then reads, because
 * the record holds only the latest frame. The manager, UI stage and shader recorder are shared by
 * the whole process, hence the resets around each test.
 */
#pragma once
// A frame of the engine with the framework's renderer: a main camera drawing a known image, a
// global volume whose profile the effects go into, and the UI root with its capture object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brask/render/post_process_manager.h"
#include "brask/ui/ui_root.h"
#include "engine/core/engine.h"
#include "engine/render/blit.h"
#include "engine/render/pipeline.h"
#include "engine/render/renderer.h"
#include "engine/render/stand_in_shaders.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"

namespace render_test {

using namespace Wexa::Brask;
using engine::Color;
using engine::render::PropertyToID;
using engine::render::RenderPipeline;
using engine::render::RenderTexture;

// A known image: smooth gradients plus a hard-edged square.
inline Color Known(int x, int y, int w, int h) {
  // Integer division with strict bounds: at 64 x 36 the white square covers x 22 to 31 and y 10 to
  // 26, so (30, 18) is inside and (5, 30) is gradient.
  bool square = x > w / 3 && x < w / 2 && y > h / 4 && y < h * 3 / 4;
  // The casts keep the division from truncating to 0; x stops at w - 1, so red peaks at 63 / 64 at
  // the fixture's size.
  return square ? Color{1, 1, 1, 1} : Color{static_cast<float>(x) / w, static_cast<float>(y) / h, 0.25f, 1};
}

struct Frame : ::testing::Test {
  engine::Engine engine;
  engine::Camera* camera = nullptr;
  // Shared with the volume made in SetUp, so an effect updated here between two steps shows in the
  // next frame.
  std::shared_ptr<engine::render::VolumeProfile> profile;

  void SetUp() override {
    PostProcessManager::Reset();
    engine::ui::UIStage::Reset();
    // WorstDifferenceFromTheBlurredKnownImage has 64 x 36 written into it, so a change here must
    // be made there too.
    engine.screen.width = 64, engine.screen.height = 36;
    auto g = engine::GameObject::Create("Main Camera");
    camera = g->AddComponent<engine::Camera>();
    camera->GetAdditionalCameraData();
    auto* v = engine::GameObject::Create("Global Volume")->AddComponent<engine::render::Volume>();
    profile = engine::MakeObject<engine::render::VolumeProfile>();
    v->sharedProfile = profile;
    PostProcessManager::StartPostProcess(camera);
    pipeline().renderer().sceneDrawer = [](const engine::render::CameraData& c, RenderTexture& t) {
      // Without this check a camera of another render type would paint the image over whatever its
      // target already holds.
      if (c.renderType != engine::CameraRenderType::Base) return;
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, Known(x, y, t.width(), t.height()));
    };
    engine::render::ShaderRecorder::Get().Clear();
  }
  void TearDown() override {
    PostProcessManager::Reset();
    // The capture size test leaves a scale of -3 behind; this keeps it from reaching later tests.
    engine::ui::UIContentScaler::scaleFactor = 1;
    engine::ui::UIStage::Reset();
  }
  // The UI root with its capture object, whose child "Scene" carries the capture camera.
  engine::Camera* AddUIRoot() {
    auto persist = engine::GameObject::Create("PersistRoot");
    auto* root = persist->AddComponent<UIRoot>();
    auto capture = engine::GameObject::Create("ScreenCapture");
    capture->transform()->SetParent(persist->transform(), false);
    // Starts hidden, so a test can tell that StartScreenCapture is what makes the Scene child
    // active in the hierarchy.
    capture->SetActive(false);
    auto scene = engine::GameObject::Create("Scene");
    scene->transform()->SetParent(capture->transform(), false);
    root->screenCaptureTrans = capture->transform();
    return scene->AddComponent<engine::Camera>();
  }
  RenderPipeline& pipeline() { return RenderPipeline::Of(engine); }
  const std::vector<engine::render::BlitRecord>& blits() { return pipeline().context().blits(); }
  // The pointers lead into the pipeline's own record, which the next Step replaces, so call this
  // again after each frame.
  std::vector<const engine::render::BlitRecord*> Sampled(const std::string& s) {
    std::vector<const engine::render::BlitRecord*> out;
    for (auto& b : blits())
      if (b.sample == s) out.push_back(&b);
    return out;
  }
  void AllSixteenOn() {
    // A count of 1 gives a single blit, which keeps the chain at one blit per effect.
    PostProcessManager::UpdateGaussianBlurEffect(profile.get(), true, 4, 1, 1, 1);
    PostProcessManager::UpdateRadialLineEffect(profile.get(), true, {1, 0, 0, 1}, {0.25f, 0.75f}, {3, 400}, 0.5f, 0.2f, 0.3f);
    PostProcessManager::UpdateSpeedLineEffect(profile.get(), true, {0, 1, 0, 1}, {2, 300}, 0.4f, 90, 3, 1.5f, 0.5f);
    PostProcessManager::UpdateThresholdEffect(profile.get(), true, 0.3f, 0, 0.6f);
    PostProcessManager::UpdateDitherPatternEffect(profile.get(), true, 0.2f, 0.5f, 0.4f, 0.3f, 3);
    PostProcessManager::UpdateNoisePatternEffect(profile.get(), true, 0.2f, 0.5f, 0.4f, 0.3f, 0.1f);
    PostProcessManager::UpdateRadialBlurEffect(profile.get(), true, {0.1f, 0.2f}, 0.6f, 5, 3);
    PostProcessManager::UpdateChromaticDispersionEffect(profile.get(), true, {0.3f, 0.4f}, 0.7f, -5, 4);
    PostProcessManager::UpdateInvertEffect(profile.get(), true, {0.5f, 0.5f}, 0.8f);
    PostProcessManager::UpdateDistortionTwirl(profile.get(), true, {0.5f, 0.5f}, {0.1f, 0.2f}, 0.1f, 3, -1);
    PostProcessManager::UpdateManga1(profile.get(), true, {0.5f, 0.5f}, {2, 1000}, 0.1f, -1, -40, 0.2f);
    PostProcessManager::UpdateManga2(profile.get(), true, {2, 1000}, 0.1f, 45, -1, -10, 0.2f);
    PostProcessManager::UpdateScreenBroken(profile.get(), true, {0.5f, 0.5f}, {2, 16}, 0.1f, -2, 1);
    PostProcessManager::UpdateOldMovie(profile.get(), true, 0.1f);
    PostProcessManager::UpdateCartoonMotionBlur(profile.get(), true, 0.1f, 30, -10);
    PostProcessManager::UpdateFilterDistortionRingEffect(profile.get(), true, {0.5f, 0.5f}, 0.1f, 0.2f, 0.3f);
  }
};

// The stand-in blur written out directly, in doubles and as one 2D kernel.
inline std::vector<double> ReferenceBlur(const std::vector<double>& in, int w, int h, double off) {
  // Samples between texels with clamped edges; coordinates are texel indices, so x = 2.375 mixes
  // column 2 by 0.625 and column 3 by 0.375.
  auto at = [&](double x, double y, int c) {
    x = std::clamp(x, 0.0, w - 1.0), y = std::clamp(y, 0.0, h - 1.0);
    int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    double tx = x - x0, ty = y - y0;
    auto p = [&](int xx, int yy) { return in[(static_cast<size_t>(yy) * w + xx) * 4 + c]; };
    return (p(x0, y0) * (1 - tx) + p(x1, y0) * tx) * (1 - ty) + (p(x0, y1) * (1 - tx) + p(x1, y1) * tx) * ty;
  };
  // The centre plus twice the four side weights makes 1, so flat areas keep their colour.
  const double wt[5] = {0.2270270270, 0.1945945946, 0.1216216216, 0.0540540541, 0.0162162162};
  std::vector<double> tmp(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double s = at(x, y, c) * wt[0];
        for (int i = 1; i < 5; ++i) s += (at(x - off * i, y, c) + at(x + off * i, y, c)) * wt[i];
        tmp[(static_cast<size_t>(y) * w + x) * 4 + c] = s;
      }
  // The second pass moves only in y, so x stays a whole column and two rows are enough to
  // interpolate.
  auto at2 = [&](double y, int x, int c) {
    y = std::clamp(y, 0.0, h - 1.0);
    int y0 = static_cast<int>(y), y1 = std::min(y0 + 1, h - 1);
    double ty = y - y0;
    return tmp[(static_cast<size_t>(y0) * w + x) * 4 + c] * (1 - ty) + tmp[(static_cast<size_t>(y1) * w + x) * 4 + c] * ty;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double s = at2(y, x, c) * wt[0];
        for (int i = 1; i < 5; ++i) s += (at2(y - off * i, x, c) + at2(y + off * i, x, c)) * wt[i];
        out[(static_cast<size_t>(y) * w + x) * 4 + c] = s;
      }
  return out;
}

// How far a capture of the known image at 64 x 36 lies from the expected one (largest channel
// difference): the image halved (2 x 2 averages of its 8-bit values), blurred with "_offsets"
// 0.375 then 0.75 (each pass stored in 8 bits), and scaled up again from the point-filtered post
// texture.
inline double WorstDifferenceFromTheBlurredKnownImage(const RenderTexture& tex) {
  const int w = 32, h = 18;
  std::vector<double> half(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double acc[4] = {};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          Color c = Known(x * 2 + dx, y * 2 + dy, 64, 36);
          // Rounded before averaging because the source holds 8-bit values: 0.25 becomes 64 / 255.
          // Alpha is 1 and needs no rounding.
          acc[0] += std::round(c.r * 255) / 255, acc[1] += std::round(c.g * 255) / 255, acc[2] += std::round(c.b * 255) / 255,
              acc[3] += c.a;
        }
      for (int c = 0; c < 4; ++c) half[(static_cast<size_t>(y) * w + x) * 4 + c] = std::round(acc[c] / 4 * 255) / 255;
    }
  auto once = ReferenceBlur(half, w, h, 0.375);
  for (auto& v : once) v = std::round(std::clamp(v, 0.0, 1.0) * 255) / 255;
  auto twice = ReferenceBlur(once, w, h, 0.75);
  for (auto& v : twice) v = std::round(std::clamp(v, 0.0, 1.0) * 255) / 255;
  // 1 is the largest difference two channels between 0 and 1 can have, so a wrong size fails the
  // tolerance and no pixel is read out of range.
  if (tex.width() != 64 || tex.height() != 36) return 1;
  double worst = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 64; ++x) {
      Color got = tex.GetPixel(x, y);
      // Integer halves repeat each reduced texel over a 2 x 2 block: output (5, 7) reads texel (2,
      // 3).
      const double* r = &twice[(static_cast<size_t>(y / 2) * w + x / 2) * 4];
      worst = std::max({worst, std::fabs(got.r - r[0]), std::fabs(got.g - r[1]), std::fabs(got.b - r[2])});
    }
  return worst;
}

}  // namespace render_test
