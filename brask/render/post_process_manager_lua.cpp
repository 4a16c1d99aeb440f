// PostProcessManager for scripts: CS.Wexa.Brask.PostProcessManager.
#include "brask/bindings.h"
#include "brask/render/post_process_manager.h"
#include "engine/render/render_lua.h"
#include "engine/script/class_binder.h"
#include "engine/ui/ui_bindings.h"

using engine::script::ClassBinder;
using engine::ui::UILoader;
using Wexa::Brask::PostProcessManager;

// Gives scripts the manager as a set of static functions and properties, so they never need an
// instance. Each entry forwards straight to the C++ function and keeps no state here. captureFrame
// has a getter only, so scripts can read it but not set it, while the three texture properties can
// also be replaced. EnsurePipeline and Reset are not bound here.
void BindPostProcessManager() {
  // The bloom, colour and effect calls take a VolumeProfile and the texture properties hand out a
  // RenderTexture, so the render types are bound before the class that uses them.
  engine::render::BindRenderOnce();
  // UILoader and UITexture appear in the signatures below, which is why the toolkit's types are
  // bound first as well.
  engine::ui::BindUIToolkit();
  using P = PostProcessManager;
  // The optional rect of ShowScreenCapture becomes two entries under one name. A call with the
  // loader alone passes no rect and shows the whole texture, while a second argument such as {0,
  // 0, 100, 50} arrives as x 0, y 0, width 100 and height 50. The other entries take a function's
  // address directly, so overloading one of those functions in C++ makes its line ambiguous until
  // a cast or a lambda picks the version.
  ClassBinder<PostProcessManager>("Wexa.Brask", "PostProcessManager")
      .StaticMethod("StartPostProcess", &P::StartPostProcess)
      .StaticMethod("EndPostProcess", &P::EndPostProcess)
      .StaticMethod("GetBloomIntensity", &P::GetBloomIntensity)
      .StaticMethod("SetBloomIntensity", &P::SetBloomIntensity)
      .StaticMethod("GetBloomScatter", &P::GetBloomScatter)
      .StaticMethod("SetBloomScatter", &P::SetBloomScatter)
      .StaticMethod("SetBloomIterations", &P::SetBloomIterations)
      .StaticMethod("GetColorAdjustmentsPostExposure", &P::GetColorAdjustmentsPostExposure)
      .StaticMethod("SetColorAdjustmentsPostExposure", &P::SetColorAdjustmentsPostExposure)
      .StaticMethod("GetColorAdjustmentsContrast", &P::GetColorAdjustmentsContrast)
      .StaticMethod("SetColorAdjustmentsContrast", &P::SetColorAdjustmentsContrast)
      .StaticMethod("UpdateGaussianBlurEffect", &P::UpdateGaussianBlurEffect)
      .StaticMethod("UpdateRadialLineEffect", &P::UpdateRadialLineEffect)
      .StaticMethod("UpdateSpeedLineEffect", &P::UpdateSpeedLineEffect)
      .StaticMethod("UpdateThresholdEffect", &P::UpdateThresholdEffect)
      .StaticMethod("UpdateDitherPatternEffect", &P::UpdateDitherPatternEffect)
      .StaticMethod("UpdateNoisePatternEffect", &P::UpdateNoisePatternEffect)
      .StaticMethod("UpdateRadialBlurEffect", &P::UpdateRadialBlurEffect)
      .StaticMethod("UpdateChromaticDispersionEffect", &P::UpdateChromaticDispersionEffect)
      .StaticMethod("UpdateInvertEffect", &P::UpdateInvertEffect)
      .StaticMethod("UpdateDistortionTwirl", &P::UpdateDistortionTwirl)
      .StaticMethod("UpdateManga1", &P::UpdateManga1)
      .StaticMethod("UpdateManga2", &P::UpdateManga2)
      .StaticMethod("UpdateScreenBroken", &P::UpdateScreenBroken)
      .StaticMethod("UpdateOldMovie", &P::UpdateOldMovie)
      .StaticMethod("UpdateCartoonMotionBlur", &P::UpdateCartoonMotionBlur)
      .StaticMethod("UpdateFilterDistortionRingEffect", &P::UpdateFilterDistortionRingEffect)
      .StaticProperty("captureFrame", &P::captureFrame)
      .StaticMethod("StartCaptureFrame", &P::StartCaptureFrame)
      .StaticMethod("StopCaptureFrame", &P::StopCaptureFrame)
      .StaticMethod("GenerateFrameTexture", &P::GenerateFrameTexture)
      .StaticMethod("DestroyFrameTexture", &P::DestroyFrameTexture)
      .StaticMethod("ShowFrame", &P::ShowFrame)
      .StaticProperty("texture", &P::texture, &P::set_texture)
      .StaticProperty("nTexture", &P::nTexture, &P::set_nTexture)
      .StaticProperty("screenCaptureTexture", &P::screenCaptureTexture, &P::set_screenCaptureTexture)
      .StaticMethod("StartScreenCapture", &P::StartScreenCapture)
      .StaticMethod("StopScreenCapture", &P::StopScreenCapture)
      .StaticMethod("ShowScreenCapture", [](UILoader* loader) { P::ShowScreenCapture(loader, std::nullopt); })
      .StaticMethod("ShowScreenCapture", [](UILoader* loader, std::vector<float> rect) { P::ShowScreenCapture(loader, rect); });
}
