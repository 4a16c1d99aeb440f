/*
 * Makes a blurred, reduced copy of the frame when PostProcessManager has a request pending. The
 * feature enqueues its pass on the last screen camera, and Execute returns at once when nothing
 * was requested. Render shrinks the image into a post texture, blurs it back and forth between
 * that texture and a scratch target, copies the result into the manager's texture and then clears
 * the request.
 */
#include "brask/render/frame_capture.h"

#include <algorithm>

#include "brask/render/custom_post_process.h"
#include "brask/render/post_process_manager.h"
#include "engine/render/stand_in_shaders.h"

namespace Wexa::Brask {

using engine::render::CommandBuffer;
using engine::render::CommandBufferPool;
using engine::render::FilterMode;
using engine::render::RenderTargetHandle;
using engine::render::RenderTargetIdentifier;
using engine::render::RenderTextureDescriptor;

// With these defaults the copy has half the width and height (a shift of 1), and the two passes
// set _offsets to 0.375 and 0.75, from 15 / 40 times the pass number.
int CustomPostProcessFramePass::blurCount = 2;
int CustomPostProcessFramePass::downSample = 1;
float CustomPostProcessFramePass::offset = 15;

std::shared_ptr<CustomPostProcessFrameData> CustomPostProcessFrameData::StandIns() {
  engine::render::RegisterStandInShaders();
  auto d = std::make_shared<CustomPostProcessFrameData>();
  d->shaders.blur = engine::render::Shader::Find(engine::render::kBlurShader);
  return d;
}

FrameMaterialLibrary::FrameMaterialLibrary(const CustomPostProcessFrameData& data)
    : gaussianBlur(MaterialLibrary::Load(data.shaders.blur)) {}

// The data must not be null, since it is dereferenced for the materials. _data is declared before
// the library, so it is already filled when the library reads it.
CustomPostProcessFramePass::CustomPostProcessFramePass(std::shared_ptr<CustomPostProcessFrameData> data)
    : _data(std::move(data)), _FrameMaterialLibrary(*_data) {
  m_BlurScratch.Init("_FrameCaptureBlur");
}

void CustomPostProcessFramePass::Setup(int event, RenderTargetIdentifier source, RenderTargetHandle) {
  renderPassEvent = event;
  m_ColorAttachment = source;
}

void CustomPostProcessFramePass::Execute(engine::render::ScriptableRenderContext& context, engine::render::RenderingData& data) {
  if (!PostProcessManager::captureFrame()) return;
  auto cmd = CommandBufferPool::Get(_renderPostProcessingTag);
  Render(*cmd, data);
  context.ExecuteCommandBuffer(*cmd);
  CommandBufferPool::Release(std::move(cmd));
}

void CustomPostProcessFramePass::Render(CommandBuffer& cmd, engine::render::RenderingData& data) {
  RenderTextureDescriptor desc = data.cameraData.cameraTargetDescriptor;
  // The clamp keeps the shift count valid for a negative or huge downSample, and the floor of 1
  // keeps a size: a width of 3 shifted by 2 would otherwise be 0.
  int shift = std::clamp(downSample, 0, 16);
  desc.width = std::max(1, desc.width >> shift);
  desc.height = std::max(1, desc.height >> shift);
  desc.depthBufferBits = 0;
  // May change m_ColorAttachment to the post texture written last, so it has to run before the
  // copy that reads it.
  m_ColorAttachment2 = NextPostTexture(*data.renderer, cmd, desc, m_ColorAttachment);
  cmd.BeginSample("GaussianBlur");
  cmd.Blit(m_ColorAttachment, m_ColorAttachment2);
  RenderTargetIdentifier result = m_ColorAttachment2;
  engine::render::Material* mat = _FrameMaterialLibrary.gaussianBlur.get();
  if (blurCount >= 1) {
    // The odd passes write a scratch target of the reduced size, never the pass's source (the
    // camera's image, which still reaches the screen).
    RenderTargetIdentifier scratch = m_BlurScratch.Identifier();
    cmd.GetTemporaryRT(m_BlurScratch.id, desc, FilterMode::Point);
    float v = offset / 40.0f;
    // Pass 1 goes from the post texture to the scratch target and pass 2 comes back, so an even
    // count ends in the post texture and an odd one in the scratch.
    for (int i = 1; i <= blurCount; ++i) {
      if (mat) mat->SetFloat("_offsets", v * static_cast<float>(i));
      bool odd = i % 2 == 1;
      cmd.Blit(odd ? m_ColorAttachment2 : scratch, odd ? scratch : m_ColorAttachment2, mat);
    }
    result = blurCount % 2 == 0 ? m_ColorAttachment2 : scratch;
  }
  PostProcessManager::GenerateFrameTexture();
  if (auto tex = PostProcessManager::texture()) cmd.Blit(result, RenderTargetIdentifier::Of(tex.get()));
  // Released only after the final copy, because the scratch target may hold the result.
  if (blurCount >= 1) cmd.ReleaseTemporaryRT(m_BlurScratch.id);
  cmd.EndSample("GaussianBlur");
  PostProcessManager::StopCaptureFrame();
}

// Without data there is no pass, and AddRenderPasses then does nothing.
void CustomPostProcessFrameFeature::Create() {
  _postProcessPass = postData ? std::make_unique<CustomPostProcessFramePass>(postData) : nullptr;
}

void CustomPostProcessFrameFeature::AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData& data) {
  // Only the frame's last camera that reaches the screen.
  if (!_postProcessPass || !data.cameraData.resolveFinalTarget || !data.cameraData.isLastScreenCamera) return;
  _postProcessPass->renderPassEvent = evt;
  _postProcessPass->m_ColorAttachment = renderer.cameraColorTarget();
  renderer.EnqueuePass(_postProcessPass.get());
}

}  // namespace Wexa::Brask
