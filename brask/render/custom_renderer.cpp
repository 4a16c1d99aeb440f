/*
 * Keeps a pair of post textures that effects write in turn, and sends base cameras at two exact
 * depths into capture targets. GetCustomPostTexture hands out the front texture and marks that the
 * camera has a post result; SwapPostBuffer exchanges front and back so the next step can read what
 * the last one wrote. PostProcessSource returns the front texture only while that mark is set.
 * OnCameraSetupBegin clears the mark, and OnFinishRendering releases the textures.
 */
#include "brask/render/custom_renderer.h"

#include "engine/render/render_context.h"

namespace Wexa::Brask {

using engine::render::CameraData;
using engine::render::CommandBufferPool;
using engine::render::FilterMode;
using engine::render::PropertyToID;
using engine::render::RenderingData;
using engine::render::RenderTargetIdentifier;
using engine::render::TextureFormat;

bool PostBufferSystem::m_AisBackBuffer = false;
bool CustomRenderer::enableScreenCapture = false;
RenderTargetHandle CustomRenderer::m_PreCameraTargetA;
RenderTargetHandle CustomRenderer::m_PreCameraTargetB;

PostBufferSystem::PostBufferSystem(const std::string& baseName) {
  m_A.rt.Init(baseName + "A");
  m_A.name = m_A.rt.id;
  m_B.rt.Init(baseName + "B");
  m_B.name = m_B.rt.id;
}

// The descriptor is taken by value, so dropping depth and multisampling here leaves the caller's
// copy as it was.
void PostBufferSystem::Initialize(SwapBuffer& b, bool& allocated, CommandBuffer& cmd, RenderTextureDescriptor d, FilterMode f) {
  d.depthBufferBits = 0;
  d.msaaSamples = 1;  // post textures are read by the next step, so never multisampled
  cmd.GetTemporaryRT(b.name, d, f);
  allocated = true;
}

// Checks only A, because B can be the front only after Swap, and Swap obtains B itself. A first
// call returns A; after one Swap the same call returns B.
RenderTargetHandle PostBufferSystem::GetFrontBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f) {
  if (!m_RTAisAllocated) Initialize(m_A, m_RTAisAllocated, cmd, d, f);
  return frontBuffer().rt;
}

RenderTargetHandle PostBufferSystem::GetBackBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f) {
  if (!m_RTBisAllocated) Initialize(m_B, m_RTBisAllocated, cmd, d, f);
  return backBuffer().rt;
}

void PostBufferSystem::Swap(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f) {
  if (!m_RTBisAllocated) Initialize(m_B, m_RTBisAllocated, cmd, d, f);
  m_AisBackBuffer = !m_AisBackBuffer;
}

// Releases only what the flags say was obtained. Resetting the flags makes the next request obtain
// textures again, with the descriptor passed then.
void PostBufferSystem::Clear(CommandBuffer& cmd) {
  if (m_RTAisAllocated) cmd.ReleaseTemporaryRT(m_A.name);
  if (m_RTBisAllocated) cmd.ReleaseTemporaryRT(m_B.name);
  m_AisBackBuffer = false;
  m_RTAisAllocated = m_RTBisAllocated = false;
}

CustomRenderer::CustomRenderer() {
  m_PreCameraTargetA.Init("_PreCameraCaptureA");
  m_PreCameraTargetB.Init("_PreCameraCaptureB");
}

// Setting the mark here is what makes PostProcessSource pick the post texture instead of the base
// renderer's source.
RenderTargetHandle CustomRenderer::GetCustomPostTexture(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f) {
  hasUseCustomPostTexture = true;
  return m_PostBufferSystem.GetFrontBuffer(cmd, d, f);
}

void CustomRenderer::SwapPostBuffer(CommandBuffer& cmd, const RenderTextureDescriptor& d, FilterMode f) {
  m_PostBufferSystem.Swap(cmd, d, f);
}

// Obtains nothing, so a texture must already have been requested for this camera.
RenderTargetHandle CustomRenderer::GetCurrentPostTexture(CommandBuffer&) { return m_PostBufferSystem.GetFrontBuffer(); }

bool CustomRenderer::MakesFinalBlit(const CameraData& c) const { return c.depth >= -1 || c.depth == -4; }

RenderTextureDescriptor CustomRenderer::CreatePreCameraDescriptor(const CameraData& c) {
  RenderTextureDescriptor d;
  d.width = c.cameraTargetDescriptor.width;
  d.height = c.cameraTargetDescriptor.height;
  d.format = TextureFormat::B10G11R11;
  d.useMipMap = d.autoGenerateMips = false;
  d.depthBufferBits = 0;
  d.msaaSamples = 1;
  return d;
}

// With capture on, base cameras below −3, such as one at −4, get the same colour format as the
// capture targets.
void CustomRenderer::OnCameraSetupBegin(RenderingData& data) {
  hasUseCustomPostTexture = false;
  CameraData& c = data.cameraData;
  if (c.renderType == engine::CameraRenderType::Base && enableScreenCapture && c.depth < -3)
    c.cameraTargetDescriptor.format = TextureFormat::B10G11R11;
}

bool CustomRenderer::SetupCameraTargets(engine::render::ScriptableRenderContext& ctx, RenderingData& data) {
  const CameraData& c = data.cameraData;
  if (c.renderType != engine::CameraRenderType::Base) return false;
  // Only the two exact depths capture; a base camera elsewhere in (−4, −1) keeps its usual
  // targets (and, like the captures, makes no final blit).
  const RenderTargetHandle* target = c.depth == -3 ? &m_PreCameraTargetA : c.depth == -2 ? &m_PreCameraTargetB : nullptr;
  if (!target) return false;
  auto cmd = CommandBufferPool::Get("Pre Camera Capture");
  // The two targets are told apart by exact depth: −3 writes A and −2 writes B. The image is also
  // published as a global texture under the target's own id, so later shaders can sample it.
  set_cameraColorTarget(target->Identifier());
  cmd->GetTemporaryRT(target->id, CreatePreCameraDescriptor(c), FilterMode::Point);
  cmd->SetGlobalTexture(target->id, target->Identifier());
  ctx.ExecuteCommandBuffer(*cmd);
  CommandBufferPool::Release(std::move(cmd));
  return true;
}

RenderTargetIdentifier CustomRenderer::PostProcessSource(CommandBuffer& cmd) {
  if (hasUseCustomPostTexture) return GetCurrentPostTexture(cmd).Identifier();
  return ScriptableRenderer::PostProcessSource(cmd);
}

void CustomRenderer::OnFinishRendering(CommandBuffer& cmd) { m_PostBufferSystem.Clear(cmd); }

}  // namespace Wexa::Brask
