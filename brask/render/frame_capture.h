#pragma once
// The blurred frame capture: a feature that enqueues its pass on the frame's last screen camera;
// on request the pass blurs a reduced copy of the frame and copies it into the texture kept by
// PostProcessManager, once per request.
#include <memory>

#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace Wexa::Brask {

struct CustomPostProcessFrameData {
  struct Shaders {
    std::shared_ptr<engine::render::Shader> blur;
  } shaders;
  static std::shared_ptr<CustomPostProcessFrameData> StandIns();
};

class FrameMaterialLibrary {
 public:
  explicit FrameMaterialLibrary(const CustomPostProcessFrameData& data);
  void Cleanup() { gaussianBlur.reset(); }
  std::shared_ptr<engine::render::Material> gaussianBlur;
};

class CustomPostProcessFramePass : public engine::render::ScriptableRenderPass {
 public:
  explicit CustomPostProcessFramePass(std::shared_ptr<CustomPostProcessFrameData> data);
  void Setup(int event, engine::render::RenderTargetIdentifier source, engine::render::RenderTargetHandle destination);
  void Execute(engine::render::ScriptableRenderContext& context, engine::render::RenderingData& data) override;
  void Render(engine::render::CommandBuffer& cmd, engine::render::RenderingData& data);

  engine::render::RenderTargetIdentifier m_ColorAttachment;
  engine::render::RenderTargetIdentifier m_ColorAttachment2;
  static constexpr const char* _renderPostProcessingTag = "Render CustomPostProcessing Effects";
  static int blurCount;
  static int downSample;
  static float offset;

 private:
  std::shared_ptr<CustomPostProcessFrameData> _data;
  FrameMaterialLibrary _FrameMaterialLibrary;
  engine::render::RenderTargetHandle m_BlurScratch;
};

class CustomPostProcessFrameFeature : public engine::render::ScriptableRendererFeature {
 public:
  int evt = engine::render::RenderPassEvent::AfterRendering;
  std::shared_ptr<CustomPostProcessFrameData> postData;
  void Create() override;
  void AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData& data) override;

 private:
  std::unique_ptr<CustomPostProcessFramePass> _postProcessPass;
};

}  // namespace Wexa::Brask
