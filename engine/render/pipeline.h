#pragma once
// The frame driver: at the kernel's render step, renders every enabled camera, bases by depth
// each followed by its stack of overlay cameras, with the volumes blended for each camera.
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/render_context.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_pool.h"
#include "engine/render/volume.h"

namespace engine::render {

class RenderPipeline : public FrameRenderer {
 public:
  RenderPipeline();
  ~RenderPipeline() override;
  // The pipeline of `e`, installed on first use.
  static RenderPipeline& Of(Engine& e);
  // The pipeline of the current engine; nullptr without one or while it is torn down.
  static RenderPipeline* Current();

  void RenderFrame() override;

  ScriptableRenderer& renderer() { return *renderer_; }
  void set_renderer(std::shared_ptr<ScriptableRenderer> r);
  // What cameras without a target texture render to; sized to the screen at every frame.
  RenderTexture& screen() { return *screen_; }
  VolumeManager& volumes() { return volumes_; }
  TemporaryPool& pool() { return pool_; }
  GlobalShaderState& globals() { return globals_; }
  ScriptableRenderContext& context() { return context_; }
  int64_t framesRendered() const { return frames_; }
  // The cameras of the last frame still alive, in the order rendered.
  std::vector<Camera*> renderedCameras() const;

 private:
  // Cameras are held weakly across the frame: rendering one may destroy a later one.
  using Stack = std::vector<Handle<Camera>>;
  void RenderStack(const Stack& stack, bool lastToScreen);
  CameraData MakeCameraData(Camera* c, Camera* base) const;
  TemporaryPool pool_;
  GlobalShaderState globals_;
  ScriptableRenderContext context_;
  VolumeManager volumes_;
  std::shared_ptr<ScriptableRenderer> renderer_;
  std::shared_ptr<RenderTexture> screen_;
  std::vector<Handle<Camera>> rendered_;
  int64_t frames_ = 0;
};

}  // namespace engine::render
