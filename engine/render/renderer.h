#pragma once
// The pipeline's renderer: features that enqueue passes, passes run in order of their event, the
// per-camera set-up with hooks for renderers that extend it, the stand-ins for the pipeline's own
// post-processing and final blit, and the post texture operations a pass may ask for.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/render/command_buffer.h"
#include "engine/render/render_context.h"
#include "engine/render/volume.h"

namespace engine::render {

// The pipeline's points in a camera's rendering.
namespace RenderPassEvent {
constexpr int BeforeRendering = 0;
constexpr int BeforeRenderingOpaques = 250;
constexpr int AfterRenderingOpaques = 300;
constexpr int BeforeRenderingTransparents = 450;
constexpr int AfterRenderingTransparents = 500;
constexpr int BeforeRenderingPostProcessing = 550;
constexpr int AfterRenderingPostProcessing = 600;
constexpr int AfterRendering = 1000;
}  // namespace RenderPassEvent

class ScriptableRenderer;

struct CameraData {
  Camera* camera = nullptr;
  RenderTextureDescriptor cameraTargetDescriptor;
  CameraRenderType renderType = CameraRenderType::Base;
  bool isSceneViewCamera = false;
  bool postProcessEnabled = false;
  bool resolveFinalTarget = true;   // the last camera of its stack
  bool isLastScreenCamera = false;  // and the last of the frame that reaches the screen
  float depth = 0;
  RenderTexture* targetTexture = nullptr;  // the camera's own target; the screen when empty
};

struct RenderingData {
  CameraData cameraData;
  VolumeStack* volumeStack = nullptr;
  ScriptableRenderer* renderer = nullptr;  // the renderer drawing the camera
};

class ScriptableRenderPass {
 public:
  virtual ~ScriptableRenderPass() = default;
  int renderPassEvent = RenderPassEvent::AfterRenderingOpaques;
  virtual void Execute(ScriptableRenderContext& context, RenderingData& data) = 0;
};

class ScriptableRendererFeature {
 public:
  virtual ~ScriptableRendererFeature() = default;
  std::string name;
  bool isActive = true;
  virtual void Create() = 0;
  virtual void AddRenderPasses(ScriptableRenderer& renderer, RenderingData& data) = 0;
};

class ScriptableRenderer {
 public:
  ScriptableRenderer();
  virtual ~ScriptableRenderer() = default;

  // Features are created when added.
  void AddFeature(std::shared_ptr<ScriptableRendererFeature> f);
  const std::vector<std::shared_ptr<ScriptableRendererFeature>>& features() const { return features_; }
  template <class T>
  T* FindFeature() const {
    for (auto& f : features_)
      if (auto* t = dynamic_cast<T*>(f.get())) return t;
    return nullptr;
  }
  void EnqueuePass(ScriptableRenderPass* pass) { queue_.push_back(pass); }

  // The colour target the camera renders into (the intermediate one, shared along a stack).
  RenderTargetIdentifier cameraColorTarget() const { return colorAttachment_; }
  void set_cameraColorTarget(RenderTargetIdentifier t) { colorAttachment_ = t; }

  // A pass has obtained a custom post texture for the camera being rendered.
  bool hasUseCustomPostTexture = false;
  // The post texture pair; the base renderer has none and answers the camera target.
  virtual RenderTargetHandle GetCustomPostTexture(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f);
  virtual void SwapPostBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f);
  virtual RenderTargetHandle GetCurrentPostTexture(CommandBuffer& cmd);

  // Renders one camera: set-up, the scene, passes by event with post-processing between them,
  // the final blit, then FinishRendering.
  void RenderCamera(ScriptableRenderContext& ctx, RenderingData& data);

  // Whether this camera's image reaches its target (the final blit is made).
  virtual bool MakesFinalBlit(const CameraData& c) const { (void)c; return true; }
  // What draws the scene into the colour target; the default clears base cameras to their
  // background colour.
  std::function<void(const CameraData&, RenderTexture& color)> sceneDrawer;
  // What the final blit writes when the camera has no target texture.
  RenderTexture* screen = nullptr;

 protected:
  // Per-camera set-up hooks, in the order they run.
  virtual void OnCameraSetupBegin(RenderingData& data) { (void)data; }
  // Returns true when it set up the camera's targets itself (the usual ones are then not made).
  virtual bool SetupCameraTargets(ScriptableRenderContext& ctx, RenderingData& data) { (void)ctx; (void)data; return false; }
  // The pipeline's post-processing reads this.
  virtual RenderTargetIdentifier PostProcessSource(CommandBuffer& cmd) { (void)cmd; return colorAttachment_; }
  // End of a camera's rendering.
  virtual void OnFinishRendering(CommandBuffer& cmd) { (void)cmd; }

 private:
  void RunPostProcessing(ScriptableRenderContext& ctx, RenderingData& data, CommandBuffer& cmd);
  std::vector<std::shared_ptr<ScriptableRendererFeature>> features_;
  std::vector<ScriptableRenderPass*> queue_;
  RenderTargetIdentifier colorAttachment_;
  RenderTargetIdentifier finalSource_;  // what the final blit reads
  int colorTargetId_;
  bool ownsColorTarget_ = false;
};

// The property ids the pipeline's stand-in post-processing reads.
int PostExposureId();
int ContrastId();
int BloomIntensityId();

}  // namespace engine::render
