/*
 * Records shader keyword switches for colour conversion and quality instead of drawing. A feature
 * builds its pass in Create; for a camera that qualifies, AddRenderPasses stores the current
 * target in that pass and enqueues it. Execute then has the concrete pass write its switches into
 * a pooled command buffer, submits the buffer and returns it to the pool.
 */
#include "brask/render/color_space_features.h"

#include "brask/core/quality_manager.h"

namespace Wexa::Brask {

using engine::render::CommandBuffer;
using engine::render::CommandBufferPool;
using engine::render::RenderingData;
using engine::render::RenderTargetHandle;
using engine::render::RenderTargetIdentifier;
using engine::render::ScriptableRenderContext;
using engine::render::ScriptableRenderer;

namespace {

constexpr const char* kGammaToLinear = "_GAMMA_TO_LINEAR_CONVERSION";
constexpr const char* kLinearToGamma = "_LINEAR_TO_GAMMA_CONVERSION";
constexpr const char* kLowEnd = "LOWEND";
constexpr const char* kHigh = "HIGH";

// Read at every frame, so a change of level shows in the next one.
bool AboveLow() { return QualityManager::Instance().deviceLevel != DevicePerformanceLevel::Low; }

void SetKeyword(CommandBuffer& cmd, const char* k, bool on) {
  if (on) cmd.EnableShaderKeyword(k);
  else cmd.DisableShaderKeyword(k);
}

// Both features make the same Setup call from the renderer's colour target.
void SetupAndEnqueue(ColorSpaceKeywordPass* pass, int evt, ScriptableRenderer& renderer) {
  if (!pass) return;
  RenderTargetIdentifier target = renderer.cameraColorTarget();
  RenderTargetHandle handle;
  // Only a temporary target has an id that a handle can carry: temporary 7 gives handle 7, while
  // other kinds give -1.
  handle.id = target.kind == RenderTargetIdentifier::Kind::Temporary ? target.id : -1;
  pass->Setup(evt, target, handle);
  // The renderer gets a raw pointer and the feature keeps ownership, so Create must not replace a
  // pass that is still enqueued.
  renderer.EnqueuePass(pass);
}

}  // namespace

void ColorSpaceKeywordPass::Setup(int event, RenderTargetIdentifier src, RenderTargetHandle dst) {
  renderPassEvent = event;
  source = src;
  destination = dst;
  m_TemporaryColorTexture01.Init("_temporaryColorTexture1");
}

void ColorSpaceKeywordPass::Execute(ScriptableRenderContext& context, RenderingData& data) {
  auto cmd = CommandBufferPool::Get(tag());
  Render(*cmd, data);
  context.ExecuteCommandBuffer(*cmd);
  CommandBufferPool::Release(std::move(cmd));
}

void GammaToLinearPass::Render(CommandBuffer& cmd, RenderingData&) {
  SetKeyword(cmd, kGammaToLinear, AboveLow());
  // Written even though it is off, because the other pass may have left it on. At Low both
  // conversion keywords therefore end up off.
  SetKeyword(cmd, kLinearToGamma, false);
}

void LinearToGammaPass::Render(CommandBuffer& cmd, RenderingData&) {
  bool above = AboveLow();
  SetKeyword(cmd, kGammaToLinear, false);
  SetKeyword(cmd, kLinearToGamma, above);
  // Both quality keywords are written each time. After a change from High to Low, setting only
  // LOWEND would leave HIGH on beside it.
  SetKeyword(cmd, kLowEnd, !above);
  SetKeyword(cmd, kHigh, above);
}

void GammaToLinearFeature::Create() { pass_ = std::make_unique<GammaToLinearPass>(); }

void GammaToLinearFeature::AddRenderPasses(ScriptableRenderer& renderer, RenderingData& data) {
  if (data.cameraData.resolveFinalTarget) SetupAndEnqueue(pass_.get(), evt, renderer);
}

void LinearToGammaFeature::Create() { pass_ = std::make_unique<LinearToGammaPass>(); }

void LinearToGammaFeature::AddRenderPasses(ScriptableRenderer& renderer, RenderingData& data) {
  if (data.cameraData.renderType == engine::CameraRenderType::Base) SetupAndEnqueue(pass_.get(), evt, renderer);
}

}  // namespace Wexa::Brask
