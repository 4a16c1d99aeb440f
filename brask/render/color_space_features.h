#pragma once
// Two renderer features whose passes draw nothing: each records global keyword changes that tell
// the game's shaders which colour-space conversion and which quality branch to take, by the
// device performance level. The keywords last until changed, so a draw sees what the last of
// these passes executed before it left.
#include <memory>

#include "engine/render/renderer.h"

namespace Wexa::Brask {

// Shared by both passes: the Setup values (kept, not used when rendering) and the pooled command
// buffer that Execute fills through Render.
class ColorSpaceKeywordPass : public engine::render::ScriptableRenderPass {
 public:
  void Setup(int renderPassEvent, engine::render::RenderTargetIdentifier source, engine::render::RenderTargetHandle destination);
  void Execute(engine::render::ScriptableRenderContext& context, engine::render::RenderingData& data) override;
  virtual void Render(engine::render::CommandBuffer& cmd, engine::render::RenderingData& data) = 0;

  engine::render::RenderTargetIdentifier source;
  engine::render::RenderTargetHandle destination;
  engine::render::RenderTargetHandle m_TemporaryColorTexture01;

 protected:
  virtual const char* tag() const = 0;
};

class GammaToLinearPass : public ColorSpaceKeywordPass {
 public:
  static constexpr const char* _renderPostProcessingTag = "Gamma To Linear";
  // Gamma-to-linear on at Mid and High, linear-to-gamma off.
  void Render(engine::render::CommandBuffer& cmd, engine::render::RenderingData& data) override;

 protected:
  const char* tag() const override { return _renderPostProcessingTag; }
};

class LinearToGammaPass : public ColorSpaceKeywordPass {
 public:
  static constexpr const char* _renderPostProcessingTag = "Linear To Gamma";
  // Gamma-to-linear off; linear-to-gamma and "HIGH" on at Mid and High; "LOWEND" on at Low.
  void Render(engine::render::CommandBuffer& cmd, engine::render::RenderingData& data) override;

 protected:
  const char* tag() const override { return _renderPostProcessingTag; }
};

// Enqueues its pass for the camera that resolves to the final target (the last of its stack).
class GammaToLinearFeature : public engine::render::ScriptableRendererFeature {
 public:
  int evt = engine::render::RenderPassEvent::AfterRenderingTransparents;
  void Create() override;
  void AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData& data) override;
  GammaToLinearPass* gammaToLinearPass() const { return pass_.get(); }

 private:
  std::unique_ptr<GammaToLinearPass> pass_;
};

// Enqueues its pass for base cameras only (not for the overlays of a stack).
class LinearToGammaFeature : public engine::render::ScriptableRendererFeature {
 public:
  int evt = engine::render::RenderPassEvent::AfterRenderingTransparents;
  void Create() override;
  void AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData& data) override;
  LinearToGammaPass* linearToGammaPass() const { return pass_.get(); }

 private:
  std::unique_ptr<LinearToGammaPass> pass_;
};

}  // namespace Wexa::Brask
