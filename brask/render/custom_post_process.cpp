/*
 * Records a chain of full-screen effects over the camera's colour. The feature builds the pass
 * from the shader data, and Setup gives the chain its starting source. Execute looks up the effect
 * settings in the volume stack, then Render records the blur first and the other active effects in
 * a fixed order. The steps share m_ColorAttachment: NextPostTexture points it at the latest result
 * and returns the texture to write, so each effect builds on the one before.
 */
#include "brask/render/custom_post_process.h"

#include <algorithm>

#include "engine/render/stand_in_shaders.h"

namespace Wexa::Brask {

using engine::render::CommandBuffer;
using engine::render::CommandBufferPool;
using engine::render::FilterMode;
using engine::render::RenderTargetHandle;
using engine::render::RenderTextureDescriptor;

// Advances the chain by one step and updates `source` in place. While no custom post texture is in
// use, the caller's source stays and is read first; later steps read what the previous step wrote.
// Call it once per step, and only when a blit into the returned texture follows, or the next step
// would read a texture nobody filled.
RenderTargetIdentifier NextPostTexture(ScriptableRenderer& r, CommandBuffer& cmd, const RenderTextureDescriptor& d,
                                       RenderTargetIdentifier& source) {
  if (r.hasUseCustomPostTexture) {
    // Taken before the swap, which changes which texture counts as current.
    source = r.GetCurrentPostTexture(cmd).Identifier();
    r.SwapPostBuffer(cmd, d, FilterMode::Point);
  }
  return r.GetCustomPostTexture(cmd, d, FilterMode::Point).Identifier();
}

std::shared_ptr<CustomPostProcessData> CustomPostProcessData::StandIns() {
  engine::render::RegisterStandInShaders();
  auto d = std::make_shared<CustomPostProcessData>();
  auto& s = d->shaders;
  auto pass = [](const char* n) { return engine::render::RegisterPassThroughShader(std::string("Hidden/Brask/") + n); };
  s.gaussianBlur = Shader::Find(engine::render::kBlurShader);
  s.radialLine = pass("RadialLine");
  s.speedLine = pass("SpeedLine");
  s.threshold = Shader::Find(engine::render::kThresholdShader);
  s.ditherPattern = pass("DitherPattern");
  s.noisePattern = pass("NoisePattern");
  s.radialBlur = pass("RadialBlur");
  s.chromaticDispersion = pass("ChromaticDispersion");
  s.invert = Shader::Find(engine::render::kInvertShader);
  s.distortionTwirl = pass("DistortionTwirl");
  s.manga1 = pass("Manga1");
  s.manga2 = pass("Manga2");
  s.screenBroken = pass("ScreenBroken");
  s.oldMovie = pass("OldMovie");
  s.cartoonMotionBlur = pass("CartoonMotionBlur");
  s.filterDistortionRing = pass("FilterDistortionRing");
  return d;
}

std::shared_ptr<Material> MaterialLibrary::Load(const std::shared_ptr<Shader>& shader) {
  // A null material is how a missing or unsupported shader is reported; the recording code tests
  // for it and skips that effect.
  if (!shader || !shader->isSupported()) return nullptr;
  return engine::MakeObject<Material>(shader);
}

MaterialLibrary::MaterialLibrary(const CustomPostProcessData& data) {
  auto& s = data.shaders;
  gaussianBlur = Load(s.gaussianBlur);
  radialLine = Load(s.radialLine);
  speedLine = Load(s.speedLine);
  threshold = Load(s.threshold);
  ditherPattern = Load(s.ditherPattern);
  noisePattern = Load(s.noisePattern);
  radialBlur = Load(s.radialBlur);
  chromaticDispersion = Load(s.chromaticDispersion);
  invert = Load(s.invert);
  distortionTwirl = Load(s.distortionTwirl);
  manga1 = Load(s.manga1);
  manga2 = Load(s.manga2);
  screenBroken = Load(s.screenBroken);
  oldMovie = Load(s.oldMovie);
  cartoonMotionBlur = Load(s.cartoonMotionBlur);
  filterDistortionRing = Load(s.filterDistortionRing);
}

// Drops the library's references. Recording afterwards is still possible: each effect then finds a
// null material and is skipped.
void MaterialLibrary::Cleanup() {
  for (auto* m : {&gaussianBlur, &radialLine, &speedLine, &threshold, &ditherPattern, &noisePattern, &radialBlur,
                  &chromaticDispersion, &invert, &distortionTwirl, &manga1, &manga2, &screenBroken, &oldMovie,
                  &cartoonMotionBlur, &filterDistortionRing})
    m->reset();
}

// The library is built from *_data, so `data` must not be null and _data must stay declared before
// _materialLibrary, as members initialise in declaration order.
CustomPostProcessPass::CustomPostProcessPass(std::shared_ptr<CustomPostProcessData> data)
    : _data(std::move(data)), _materialLibrary(*_data) {}

void CustomPostProcessPass::Setup(int event, RenderTargetIdentifier source, RenderTargetHandle destination) {
  renderPassEvent = event;
  // Has to be set again for each run, because recording the chain overwrites it with intermediate
  // textures.
  m_ColorAttachment = source;
  m_Destination = destination;
  m_TemporaryColorTexture02.Init("m_TemporaryColorTexture02");
}

void CustomPostProcessPass::Execute(ScriptableRenderContext& context, RenderingData& data) {
  auto& stack = *data.volumeStack;
  _gaussianBlur = stack.GetComponent<GaussianBlur>();
  // This order is both the order of application and the index into the material array in Render.
  // Entry 2, for example, is Threshold and is drawn with m.threshold, so an effect added or moved
  // here must be added or moved there too.
  _others = {stack.GetComponent<RadialLine>(), stack.GetComponent<SpeedLine>(), stack.GetComponent<Threshold>(),
             stack.GetComponent<DitherPattern>(), stack.GetComponent<NoisePattern>(), stack.GetComponent<RadialBlur>(),
             stack.GetComponent<ChromaticDispersion>(), stack.GetComponent<Invert>(), stack.GetComponent<DistortionTwirl>(),
             stack.GetComponent<Manga1>(), stack.GetComponent<Manga2>(), stack.GetComponent<ScreenBroken>(),
             stack.GetComponent<OldMovie>(), stack.GetComponent<CartoonMotionBlur>(), stack.GetComponent<FilterDistortionRing>()};
  auto cmd = CommandBufferPool::Get(_renderPostProcessingTag);
  Render(*cmd, data);
  context.ExecuteCommandBuffer(*cmd);
  CommandBufferPool::Release(std::move(cmd));
}

void CustomPostProcessPass::Render(CommandBuffer& cmd, RenderingData& data) {
  // Nothing is recorded for the scene view; Execute still submits and releases the empty buffer.
  if (data.cameraData.isSceneViewCamera) return;
  if (_gaussianBlur && _gaussianBlur->IsActive()) _doGaussianBlur(cmd, data);
  auto& m = _materialLibrary;
  Material* mats[15] = {m.radialLine.get(), m.speedLine.get(), m.threshold.get(), m.ditherPattern.get(),
                        m.noisePattern.get(), m.radialBlur.get(), m.chromaticDispersion.get(), m.invert.get(),
                        m.distortionTwirl.get(), m.manga1.get(), m.manga2.get(), m.screenBroken.get(),
                        m.oldMovie.get(), m.cartoonMotionBlur.get(), m.filterDistortionRing.get()};
  for (size_t i = 0; i < _others.size(); ++i)
    if (_others[i] && _others[i]->IsActive()) DoEffect(*_others[i], mats[i], cmd, data);
}

void CustomPostProcessPass::BlitPostProcess(CommandBuffer& cmd, RenderingData& data, const RenderTextureDescriptor& opaqueDesc,
                                            Material* material) {
  // Kept as a statement of its own before the blit: the call changes m_ColorAttachment by
  // reference, and the blit must read the new value.
  RenderTargetIdentifier dst = NextPostTexture(*data.renderer, cmd, opaqueDesc, m_ColorAttachment);
  cmd.Blit(m_ColorAttachment, dst, material);
}

void CustomPostProcessPass::DoEffect(const PostEffect& effect, Material* material, CommandBuffer& cmd, RenderingData& data) {
  if (!material) return;  // no shader: the step is skipped and the chain left as it was
  RenderTextureDescriptor desc = data.cameraData.cameraTargetDescriptor;
  cmd.BeginSample(effect.sampleName());
  effect.ApplyTo(*material);
  BlitPostProcess(cmd, data, desc, material);
  cmd.EndSample(effect.sampleName());
}

void CustomPostProcessPass::_doGaussianBlur(CommandBuffer& cmd, RenderingData& data) {
  const GaussianBlur& g = *_gaussianBlur;
  Material* mat = _materialLibrary.gaussianBlur.get();
  int blurCount = g.blurCount.value();
  // Leaves before NextPostTexture is called, so an inactive blur does not advance the chain.
  if (blurCount <= 0 || !mat) return;
  // The clamp keeps the shift valid, as a negative or too large one is undefined. A shift of 2
  // turns 1920x1080 into 480x270; at 16 both sides would reach 0, so they are held at 1.
  int shift = std::clamp(g.downSample.value(), 0, 16);
  RenderTextureDescriptor desc = data.cameraData.cameraTargetDescriptor;
  desc.width = std::max(1, desc.width >> shift);
  desc.height = std::max(1, desc.height >> shift);
  desc.depthBufferBits = 0;
  RenderTargetIdentifier P = NextPostTexture(*data.renderer, cmd, desc, m_ColorAttachment);
  RenderTargetIdentifier T = m_TemporaryColorTexture02.Identifier();
  cmd.GetTemporaryRT(m_TemporaryColorTexture02.id, desc, g.filterMode.value());
  cmd.BeginSample("GaussianBlur");
  float v = g.indensity.value() / 40.0f;
  mat->SetFloat("_offsets", v);
  // The blits alternate between P and T, and the starting side is chosen so that the last one
  // lands in P, where the chain continues. A count of 3 goes source to P, P to T, T to P; a count
  // of 2 goes source to T, T to P. The first blit uses no blur material, so a count of 1 only
  // copies into the smaller texture.
  bool odd = blurCount % 2 == 1;
  cmd.Blit(m_ColorAttachment, odd ? P : T);
  for (int k = 2; k <= blurCount; ++k) {
    mat->SetFloat("_offsets", v * static_cast<float>(k));
    bool fromP = (k % 2 == 0) == odd;  // odd counts start in P, even ones in T
    cmd.Blit(fromP ? P : T, fromP ? T : P, mat);
  }
  // T can go here because the final result is in P for odd and even counts alike.
  cmd.ReleaseTemporaryRT(m_TemporaryColorTexture02.id);
  cmd.EndSample("GaussianBlur");
}

void CustomPostProcessRendererFeature::Create() {
  // The pass dereferences its data on construction, so without data no pass is made and
  // AddRenderPasses enqueues nothing.
  _postProcessPass = postData ? std::make_unique<CustomPostProcessPass>(postData) : nullptr;
}

void CustomPostProcessRendererFeature::AddRenderPasses(ScriptableRenderer& renderer, RenderingData& data) {
  if (!_postProcessPass || !data.cameraData.postProcessEnabled) return;
  _postProcessPass->Setup(evt, renderer.cameraColorTarget(), RenderTargetHandle::CameraTarget());
  renderer.EnqueuePass(_postProcessPass.get());
}

}  // namespace Wexa::Brask
