#pragma once
// The scripts' entry to the screen effects: the per-camera post-processing switch, bloom and
// colour-adjustment accessors, one update operation per effect, the blurred frame capture and
// the screen capture.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/camera.h"
#include "engine/render/render_texture.h"
#include "engine/render/volume.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_widgets.h"

namespace Wexa::Brask {

using engine::render::VolumeProfile;

class PostProcessManager {
 public:
  // Gives the current engine's pipeline the framework's renderer with the effect chain and the
  // frame capture (once per engine; every operation below that needs rendering calls it).
  static void EnsurePipeline();

  static void StartPostProcess(engine::Camera* camera);
  static void EndPostProcess(engine::Camera* camera);

  static float GetBloomIntensity(VolumeProfile* profile);
  static void SetBloomIntensity(VolumeProfile* profile, float value);
  static float GetBloomScatter(VolumeProfile* profile);
  static void SetBloomScatter(VolumeProfile* profile, float value);
  static void SetBloomIterations(VolumeProfile* profile, int value);
  static float GetColorAdjustmentsPostExposure(VolumeProfile* profile);
  static void SetColorAdjustmentsPostExposure(VolumeProfile* profile, float value);
  static float GetColorAdjustmentsContrast(VolumeProfile* profile);
  static void SetColorAdjustmentsContrast(VolumeProfile* profile, float value);

  using Color = engine::Color;
  using Vector2 = engine::Vector2;
  static void UpdateGaussianBlurEffect(VolumeProfile* p, bool show, float indensity, int filterModeIndex, int blurCount, int downSample);
  static void UpdateRadialLineEffect(VolumeProfile* p, bool show, Color color, Vector2 center, Vector2 density, float amount, float speed, float range);
  static void UpdateSpeedLineEffect(VolumeProfile* p, bool show, Color color, Vector2 density, float amount, float angle, float range, float speed, float offset);
  static void UpdateThresholdEffect(VolumeProfile* p, bool show, float amount, int clip, float range);
  static void UpdateDitherPatternEffect(VolumeProfile* p, bool show, float amount, float clip, float range, float saturation, int ditherSize);
  static void UpdateNoisePatternEffect(VolumeProfile* p, bool show, float amount, float clip, float range, float level, float saturation);
  static void UpdateRadialBlurEffect(VolumeProfile* p, bool show, Vector2 center, float amount, float blur, int times);
  static void UpdateChromaticDispersionEffect(VolumeProfile* p, bool show, Vector2 center, float amount, float blur, int executeTimes);
  static void UpdateInvertEffect(VolumeProfile* p, bool show, Vector2 center, float amount);
  static void UpdateDistortionTwirl(VolumeProfile* p, bool show, Vector2 center, Vector2 offset, float amount, float strength, float spherize);
  static void UpdateManga1(VolumeProfile* p, bool show, Vector2 center, Vector2 density, float amount, float speed, float distort, float range);
  static void UpdateManga2(VolumeProfile* p, bool show, Vector2 density, float amount, float angle, float speed, float distort, float range);
  static void UpdateScreenBroken(VolumeProfile* p, bool show, Vector2 center, Vector2 density, float amount, float strength, float spherize);
  static void UpdateOldMovie(VolumeProfile* p, bool show, float amount);
  static void UpdateCartoonMotionBlur(VolumeProfile* p, bool show, float amount, float angle, float distort);
  static void UpdateFilterDistortionRingEffect(VolumeProfile* p, bool show, Vector2 center, float amount, float strength, float range);

  // The blurred frame capture.
  static bool captureFrame();
  static void StartCaptureFrame();
  static void StopCaptureFrame();
  static void GenerateFrameTexture();
  static void DestroyFrameTexture();
  // The loader shows `nTexture` (nothing when there is none); the loader and the manager share it.
  static void ShowFrame(engine::ui::UILoader* loader);
  static std::shared_ptr<engine::render::RenderTexture> texture();
  static void set_texture(std::shared_ptr<engine::render::RenderTexture> t);
  static std::shared_ptr<engine::ui::UITexture> nTexture();
  static void set_nTexture(std::shared_ptr<engine::ui::UITexture> t);

  // The screen capture: the UI root's capture object renders into `screenCaptureTexture` while
  // it is on (without a UI root nothing is shown or hidden).
  static void StartScreenCapture();
  static void StopScreenCapture();
  // The loader shows a new wrapper of the capture, drawn with the toolkit's linear image shader.
  // `rect`: x, y, width and height in screen pixels; the whole texture without it.
  static void ShowScreenCapture(engine::ui::UILoader* loader, std::optional<std::vector<float>> rect);
  static std::shared_ptr<engine::render::RenderTexture> screenCaptureTexture();
  static void set_screenCaptureTexture(std::shared_ptr<engine::render::RenderTexture> t);

  // Drops every capture texture and request (tests, soft restart).
  static void Reset();
};

}  // namespace Wexa::Brask
