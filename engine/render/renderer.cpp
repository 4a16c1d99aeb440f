/*
 * Renders one camera at a time into a colour target, runs the passes its features enqueue, applies
 * post-processing and copies the result to the final target. The colour target outlives a single
 * call: a base camera sets it up, overlays draw on it, and the last camera of the stack releases
 * it, so a stack must be rendered in order. finalSource_ carries the choice of image from
 * post-processing to the final blit.
 */
#include "engine/render/renderer.h"

#include <algorithm>

#include "engine/render/stand_in_shaders.h"

namespace engine::render {

int PostExposureId() {
  static const int id = PropertyToID("_PostExposure");
  return id;
}
int ContrastId() {
  static const int id = PropertyToID("_Contrast");
  return id;
}
int BloomIntensityId() {
  static const int id = PropertyToID("_BloomIntensity");
  return id;
}

ScriptableRenderer::ScriptableRenderer() : colorTargetId_(PropertyToID("_CameraColorTexture")) {}

void ScriptableRenderer::AddFeature(std::shared_ptr<ScriptableRendererFeature> f) {
  if (!f) return;
  // Create runs before the feature joins the list, so one that throws is not added.
  f->Create();
  features_.push_back(std::move(f));
}

RenderTargetHandle ScriptableRenderer::GetCustomPostTexture(CommandBuffer&, const RenderTextureDescriptor&, FilterMode) {
  return RenderTargetHandle::CameraTarget();
}
void ScriptableRenderer::SwapPostBuffer(CommandBuffer&, const RenderTextureDescriptor&, FilterMode) {}
RenderTargetHandle ScriptableRenderer::GetCurrentPostTexture(CommandBuffer&) { return RenderTargetHandle::CameraTarget(); }

void ScriptableRenderer::RenderCamera(ScriptableRenderContext& ctx, RenderingData& data) {
  CameraData& cam = data.cameraData;
  data.renderer = this;
  auto cmd = CommandBufferPool::Get("Render Camera");
  RenderTexture* finalTarget = cam.targetTexture ? cam.targetTexture : screen;
  ctx.SetCameraTarget(finalTarget);
  hasUseCustomPostTexture = false;

  OnCameraSetupBegin(data);
  bool isBase = cam.renderType == CameraRenderType::Base;
  // A base camera makes a new target here, while an overlay does so only if no earlier camera left
  // one to draw on.
  if (!SetupCameraTargets(ctx, data) && (isBase || colorAttachment_.kind == RenderTargetIdentifier::Kind::None)) {
    RenderTextureDescriptor d = cam.cameraTargetDescriptor;
    cmd->GetTemporaryRT(colorTargetId_, d, FilterMode::Bilinear);
    colorAttachment_ = RenderTargetIdentifier::Temporary(colorTargetId_);
    ownsColorTarget_ = true;
    // Run at once, because the Resolve below needs the texture to exist.
    ctx.ExecuteCommandBuffer(*cmd);
    cmd->Clear();
  }

  if (RenderTexture* color = ctx.Resolve(colorAttachment_)) {
    if (sceneDrawer) sceneDrawer(cam, *color);
    else if (isBase && cam.camera) color->Fill(cam.camera->backgroundColor());
  }

  finalSource_ = colorAttachment_;
  queue_.clear();
  for (auto& f : features_)
    if (f->isActive) f->AddRenderPasses(*this, data);
  // Stable, so passes with equal events run in the order they were enqueued, which follows the
  // order of the features.
  std::stable_sort(queue_.begin(), queue_.end(), [](auto* a, auto* b) { return a->renderPassEvent < b->renderPassEvent; });
  bool postDone = false;
  for (ScriptableRenderPass* p : queue_) {
    // Post-processing runs just before the first pass at 600 or later: with events 550, 600 and
    // 1000 it falls between the first two. Without such a pass it runs after the loop.
    if (!postDone && p->renderPassEvent >= RenderPassEvent::AfterRenderingPostProcessing) {
      RunPostProcessing(ctx, data, *cmd);
      postDone = true;
    }
    p->Execute(ctx, data);
  }
  if (!postDone) RunPostProcessing(ctx, data, *cmd);
  queue_.clear();

  if (cam.resolveFinalTarget && MakesFinalBlit(cam) && finalTarget) {
    cmd->BeginSample("FinalBlit");
    cmd->Blit(finalSource_, RenderTargetIdentifier::Of(finalTarget));
    cmd->EndSample("FinalBlit");
  }
  // Recorded after the final blit but before the colour target's release, so commands added by the
  // hook can still use that target.
  OnFinishRendering(*cmd);
  if (cam.resolveFinalTarget) {
    if (ownsColorTarget_) cmd->ReleaseTemporaryRT(colorTargetId_);
    ownsColorTarget_ = false;
    colorAttachment_ = {};
  }
  ctx.ExecuteCommandBuffer(*cmd);
  CommandBufferPool::Release(std::move(cmd));
}

void ScriptableRenderer::RunPostProcessing(ScriptableRenderContext& ctx, RenderingData& data, CommandBuffer& cmd) {
  if (!data.cameraData.postProcessEnabled) return;
  RenderTargetIdentifier src = PostProcessSource(cmd);
  Bloom* bloom = data.volumeStack ? data.volumeStack->GetComponent<Bloom>() : nullptr;
  ColorAdjustments* adj = data.volumeStack ? data.volumeStack->GetComponent<ColorAdjustments>() : nullptr;
  bool bloomOn = bloom && bloom->IsActive(), adjOn = adj && adj->IsActive();
  if (!bloomOn && !adjOn) {
    // Nothing to apply: a camera whose final blit follows hands its source straight to it; any
    // other copies it into its colour target (what its overlays draw on, or a capture target).
    const CameraData& cam = data.cameraData;
    bool finalBlit = cam.resolveFinalTarget && MakesFinalBlit(cam) && (cam.targetTexture || screen);
    if (finalBlit || src == colorAttachment_) {
      finalSource_ = src;
      return;
    }
  }
  static Material* post = [] {
    static std::shared_ptr<Material> m = MakeObject<Material>(PipelinePostProcessShader());
    return m.get();
  }();
  // The material is shared by all cameras, so all three values are set each time; an inactive
  // effect gets 0 rather than a value left by an earlier camera.
  post->values.SetFloat(PostExposureId(), adjOn ? adj->postExposure.value() : 0.0f);
  post->values.SetFloat(ContrastId(), adjOn ? adj->contrast.value() : 0.0f);
  post->values.SetFloat(BloomIntensityId(), bloomOn ? bloom->intensity.value() : 0.0f);
  cmd.BeginSample("PostProcessing");
  cmd.Blit(src, colorAttachment_, post);
  cmd.EndSample("PostProcessing");
  ctx.ExecuteCommandBuffer(cmd);
  cmd.Clear();
}

}  // namespace engine::render
