#pragma once
// The effect chain: the data naming the sixteen shaders, the material library made from it, the
// renderer feature that enqueues the pass for cameras with post-processing, and the pass that
// runs every active effect in a fixed order through the renderer's post texture pair.
#include <array>
#include <memory>

#include "brask/render/volume_effects.h"
#include "engine/render/renderer.h"

namespace Wexa::Brask {

using engine::render::RenderingData;
using engine::render::RenderTargetIdentifier;
using engine::render::ScriptableRenderContext;
using engine::render::ScriptableRenderer;
using engine::render::Shader;

// One step of the swap chain: when a post texture was written for this camera, `source` becomes
// it and the other one turns front; returns the front post texture to write.
RenderTargetIdentifier NextPostTexture(ScriptableRenderer& r, engine::render::CommandBuffer& cmd,
                                       const engine::render::RenderTextureDescriptor& d, RenderTargetIdentifier& source);

struct CustomPostProcessData {
  struct Shaders {
    std::shared_ptr<Shader> gaussianBlur, radialLine, speedLine, threshold, ditherPattern, noisePattern, radialBlur,
        chromaticDispersion, invert, distortionTwirl, manga1, manga2, screenBroken, oldMovie, cartoonMotionBlur,
        filterDistortionRing;
  } shaders;
  // The stand-in shaders: the real blur, invert and threshold, and recording pass-throughs named
  // "Hidden/Brask/<Effect>" for the others.
  static std::shared_ptr<CustomPostProcessData> StandIns();
};

class MaterialLibrary {
 public:
  explicit MaterialLibrary(const CustomPostProcessData& data);
  // An empty material when the shader is empty or not supported.
  static std::shared_ptr<Material> Load(const std::shared_ptr<Shader>& shader);
  void Cleanup();
  std::shared_ptr<Material> gaussianBlur, radialLine, speedLine, threshold, ditherPattern, noisePattern, radialBlur,
      chromaticDispersion, invert, distortionTwirl, manga1, manga2, screenBroken, oldMovie, cartoonMotionBlur,
      filterDistortionRing;
};

class CustomPostProcessPass : public engine::render::ScriptableRenderPass {
 public:
  explicit CustomPostProcessPass(std::shared_ptr<CustomPostProcessData> data);
  void Setup(int renderPassEvent, RenderTargetIdentifier source, engine::render::RenderTargetHandle destination);
  void Execute(ScriptableRenderContext& context, RenderingData& data) override;
  void Render(engine::render::CommandBuffer& cmd, RenderingData& data);
  const MaterialLibrary& materialLibrary() const { return _materialLibrary; }

  static constexpr const char* _renderPostProcessingTag = "Render CustomPostProcessing Effects";

 private:
  void BlitPostProcess(engine::render::CommandBuffer& cmd, RenderingData& data, const engine::render::RenderTextureDescriptor& opaqueDesc, Material* material);
  void _doGaussianBlur(engine::render::CommandBuffer& cmd, RenderingData& data);
  void DoEffect(const PostEffect& effect, Material* material, engine::render::CommandBuffer& cmd, RenderingData& data);

  GaussianBlur* _gaussianBlur = nullptr;
  std::array<PostEffect*, 15> _others{};  // radial line ... filter distortion ring, in chain order
  std::shared_ptr<CustomPostProcessData> _data;
  MaterialLibrary _materialLibrary;
  RenderTargetIdentifier m_ColorAttachment;
  engine::render::RenderTargetHandle m_Destination;
  engine::render::RenderTargetHandle m_TemporaryColorTexture02;
};

class CustomPostProcessRendererFeature : public engine::render::ScriptableRendererFeature {
 public:
  int evt = engine::render::RenderPassEvent::AfterRenderingTransparents;
  std::shared_ptr<CustomPostProcessData> postData;
  void Create() override;
  void AddRenderPasses(ScriptableRenderer& renderer, RenderingData& data) override;
  CustomPostProcessPass* pass() const { return _postProcessPass.get(); }

 private:
  std::unique_ptr<CustomPostProcessPass> _postProcessPass;
};

}  // namespace Wexa::Brask
