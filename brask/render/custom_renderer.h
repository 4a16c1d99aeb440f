#pragma once
// The framework's renderer: the pipeline's standard renderer with a post texture swap chain the
// effect chain writes in turn (read by the pipeline's post-processing), and the screen-capture
// set-up by camera depth with the two pre-camera capture targets.
#include <string>

#include "engine/render/renderer.h"

namespace Wexa::Brask {

using engine::render::CommandBuffer;
using engine::render::RenderTargetHandle;
using engine::render::RenderTextureDescriptor;

class PostBufferSystem {
 public:
  struct SwapBuffer {
    RenderTargetHandle rt;
    int name = 0;
  };
  // A's target is the base name followed by "A", B's by "B".
  explicit PostBufferSystem(const std::string& baseName);

  // Obtains A on first use since the last clear; the front buffer.
  RenderTargetHandle GetFrontBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, engine::render::FilterMode f);
  RenderTargetHandle GetFrontBuffer() const { return frontBuffer().rt; }
  RenderTargetHandle GetBackBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, engine::render::FilterMode f);
  RenderTargetHandle GetBackBuffer() const { return backBuffer().rt; }
  RenderTargetHandle GetBufferA() const { return m_A.rt; }
  // Obtains B on first use since the last clear; exchanges front and back.
  void Swap(CommandBuffer& cmd, const RenderTextureDescriptor& d, engine::render::FilterMode f);
  // Releases what was obtained; A is the front again.
  void Clear(CommandBuffer& cmd);
  const SwapBuffer& frontBuffer() const { return m_AisBackBuffer ? m_B : m_A; }
  const SwapBuffer& backBuffer() const { return m_AisBackBuffer ? m_A : m_B; }
  bool allocatedA() const { return m_RTAisAllocated; }
  bool allocatedB() const { return m_RTBisAllocated; }

  // Which buffer is the back one: one flag for the whole process, shared by every renderer.
  static bool m_AisBackBuffer;

 private:
  void Initialize(SwapBuffer& b, bool& allocated, CommandBuffer& cmd, RenderTextureDescriptor d, engine::render::FilterMode f);
  SwapBuffer m_A, m_B;
  bool m_RTAisAllocated = false, m_RTBisAllocated = false;
};

class CustomRenderer : public engine::render::ScriptableRenderer {
 public:
  CustomRenderer();

  RenderTargetHandle GetCustomPostTexture(CommandBuffer& cmd, const RenderTextureDescriptor& d, engine::render::FilterMode f) override;
  void SwapPostBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, engine::render::FilterMode f) override;
  RenderTargetHandle GetCurrentPostTexture(CommandBuffer& cmd) override;
  // Cameras at −2 and −3 (the pre-camera captures) and below −4 reach no target.
  bool MakesFinalBlit(const engine::render::CameraData& c) const override;
  static RenderTextureDescriptor CreatePreCameraDescriptor(const engine::render::CameraData& c);
  const PostBufferSystem& postBuffers() const { return m_PostBufferSystem; }

  // The screen-capture switch.
  static bool enableScreenCapture;
  static RenderTargetHandle m_PreCameraTargetA, m_PreCameraTargetB;

 protected:
  void OnCameraSetupBegin(engine::render::RenderingData& data) override;
  bool SetupCameraTargets(engine::render::ScriptableRenderContext& ctx, engine::render::RenderingData& data) override;
  engine::render::RenderTargetIdentifier PostProcessSource(CommandBuffer& cmd) override;
  void OnFinishRendering(CommandBuffer& cmd) override;

 private:
  PostBufferSystem m_PostBufferSystem{"_PostAttachment"};
};

}  // namespace Wexa::Brask
