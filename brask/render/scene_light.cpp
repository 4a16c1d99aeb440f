/*
 * Publishes a virtual light as global shader values and fades the strength of its shadow. A
 * starting light writes its own values, then hands them to the shadow controller as the defaults
 * that a reset returns to. From then on the controller's per-frame update moves the current
 * strength towards the target, switches the shadow feature and copies a followed particle into the
 * light. The controller's state is static, so all its instances and callers work on the same
 * values.
 */
#include "brask/render/scene_light.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/transform.h"
#include "engine/render/pipeline.h"

namespace Wexa::Frame {

using engine::render::CurrentGlobals;
using engine::render::PropertyToID;

namespace {

constexpr const char* kSceneShadow = "_SCENE_SHADOW";
constexpr const char* kUiShadow = "_UI_SHADOW";

// Shader property ids, looked up once and reused for each write.
struct Ids {
  int virtualLight = PropertyToID("_VirtualLight");
  int virtualLightType = PropertyToID("_VirtualLightType");
  int virtualNormal = PropertyToID("_VirtualNormal");
  int envLightColor = PropertyToID("_SpineEnvLightColor");
  int globeColorCtrl = PropertyToID("_GlobeColorCtrl");
  int shadowAlpha = PropertyToID("_SpineShadowAlpha");
};
// Built on the first call rather than at program start, so no id is requested during static
// initialisation.
const Ids& ids() {
  static const Ids i;
  return i;
}

Vector4 AsVector(Color c) { return {c.r, c.g, c.b, c.a}; }

class SceneShadowPass : public engine::render::ScriptableRenderPass {
 public:
  void Execute(engine::render::ScriptableRenderContext& context, engine::render::RenderingData&) override {
    auto cmd = engine::render::CommandBufferPool::Get("Scene Shadow");
    cmd->BeginSample("Scene Shadow");
    cmd->EndSample("Scene Shadow");
    context.ExecuteCommandBuffer(*cmd);
    // The buffer goes back to the pool only after the context has been given its commands; cmd is
    // empty from here on.
    engine::render::CommandBufferPool::Release(std::move(cmd));
  }
};

}  // namespace

// Must run before AddRenderPasses, which uses pass_ without a null check.
void SceneShadowFeature::Create() { pass_ = std::make_unique<SceneShadowPass>(); }

void SceneShadowFeature::AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData&) {
  // Copied each time the pass is queued, so a changed evt takes effect at the next queueing. The
  // renderer gets a plain pointer and the feature keeps ownership.
  pass_->renderPassEvent = evt;
  renderer.EnqueuePass(pass_.get());
}

// ---- VirtualLight

float VirtualLight::shadowAlpha = 1;
int VirtualLight::live_ = 0;

void VirtualLight::Start() {
  shadowAlpha = envLightColor.a;
  if (auto* g = CurrentGlobals()) {
    g->DisableKeyword(kUiShadow);
    g->EnableKeyword(kSceneShadow);
  }
  // Runs before the hand-over below because it replaces lightDir's x, y and z with the object's
  // position. A light at (3, 5, 2) thus gives the controller (3, 5, 2, 0.4) with the default w.
  InitShaderVariant();
  ShadowController::InitVirtualLight(shadowAlpha, lightDir, lightType);
  // The flag keeps the count right: a second Start adds nothing, and a light destroyed before
  // Start takes nothing away.
  if (!counted_) ++live_;
  counted_ = true;
}

void VirtualLight::OnDestroy() {
  if (counted_) --live_;
  counted_ = false;
  if (auto* g = CurrentGlobals()) {
    // If another counted light remains, the controller's next Update turns this keyword on again.
    g->DisableKeyword(kSceneShadow);
    g->SetVector(ids().envLightColor, {1, 1, 1, 1});
  }
}

// Sends all the light's fields to the shaders, so it can be called again after they change.
// Without a transform lightDir keeps its value. The alpha sent is the static one that Start took
// from envLightColor, so a later change of that colour's alpha does not reach it here.
void VirtualLight::InitShaderVariant() {
  if (auto* t = transform()) {
    Vector3 p = t->position();
    lightDir.x = p.x, lightDir.y = p.y, lightDir.z = p.z;
  }
  auto* g = CurrentGlobals();
  if (!g) return;
  g->SetVector(ids().virtualLight, lightDir);
  g->SetInt(ids().virtualLightType, static_cast<int>(lightType));
  g->SetVector(ids().virtualNormal, normalDir);
  g->SetVector(ids().envLightColor, AsVector(envLightColor));
  g->SetFloat(ids().globeColorCtrl, globalColorCtrl);
  g->SetFloat(ids().shadowAlpha, shadowAlpha);
}

void VirtualLight::UpdateColorCtrl(float colorChannel) {
  // Stored even when there are no globals, so a later InitShaderVariant can still send it.
  globalColorCtrl = colorChannel;
  if (auto* g = CurrentGlobals()) g->SetFloat(ids().globeColorCtrl, colorChannel);
}

// ---- ShadowController

Vector4 ShadowController::defaultPos{0, 0, 0, 0.4f};
float ShadowController::defaultAlpha = 1;
ShadowController::lightTypeEnum ShadowController::defaultLightType = lightTypeEnum::Directional;
float ShadowController::curShadowAlpha = 1;
float ShadowController::shadowAlpha = 1;
Vector4 ShadowController::lightDir{-1, -1, -1, 0.4f};
ShadowController::lightTypeEnum ShadowController::lightType = lightTypeEnum::Directional;
bool ShadowController::isFollowParticle = false;
Vector4 ShadowController::particlePos{-1, -1, -1, 0.4f};
ShadowController::lightTypeEnum ShadowController::particleLightType = lightTypeEnum::Directional;
std::weak_ptr<engine::render::ScriptableRendererFeature> ShadowController::shadowFeature;

// These values repeat the initialisers above and must change with them. Nothing is written to the
// shaders, and VirtualLight's own statics stay as they are.
void ShadowController::ResetStatics() {
  defaultPos = {0, 0, 0, 0.4f};
  defaultAlpha = 1;
  defaultLightType = lightTypeEnum::Directional;
  curShadowAlpha = 1;
  shadowAlpha = 1;
  lightDir = {-1, -1, -1, 0.4f};
  lightType = lightTypeEnum::Directional;
  isFollowParticle = false;
  particlePos = {-1, -1, -1, 0.4f};
  particleLightType = lightTypeEnum::Directional;
  shadowFeature.reset();
}

// Sets the defaults and the fade target but leaves curShadowAlpha and lightDir alone: Update fades
// the strength over, and ResetShadow copies the position.
void ShadowController::InitVirtualLight(float envAlpha, Vector4 dir, lightTypeEnum type) {
  defaultPos = dir;
  shadowAlpha = defaultAlpha = envAlpha;
  defaultLightType = type;
  isFollowParticle = false;
  particlePos = dir;
  particleLightType = type;
  // Found by its type, not by its place in the renderer's list.
  shadowFeature.reset();
  auto* pipeline = engine::Camera::main() ? engine::render::RenderPipeline::Current() : nullptr;
  if (!pipeline) return;
  for (auto& f : pipeline->renderer().features())
    if (dynamic_cast<SceneShadowFeature*>(f.get())) {
      shadowFeature = f;
      // An earlier fade to 0 may have left the feature switched off.
      f->isActive = true;
      break;
    }
}

void ShadowController::UpdateCurrentShadowAlpha(float alpha) {
  curShadowAlpha = alpha;
  UpdateShadowValue(alpha);
}

void ShadowController::UpdateShadowAlpha(float alpha) { shadowAlpha = alpha; }

// The light returns to its defaults at once, while the strength fades back through Update.
void ShadowController::ResetShadow() {
  lightDir = defaultPos;
  lightType = defaultLightType;
  isFollowParticle = false;
  shadowAlpha = defaultAlpha;
  LightUpdate();
}

void ShadowController::SetLightByParticle(Vector3 pos, lightTypeEnum type) {
  isFollowParticle = true;
  // The w of 0 never reaches the shaders: UpdateLightByParticle copies x, y and z only, so
  // lightDir keeps its own w.
  particlePos = {pos.x, pos.y, pos.z, 0};
  particleLightType = type;
}

void ShadowController::LightUpdate() {
  auto* g = CurrentGlobals();
  if (!g) return;
  g->SetVector(ids().virtualLight, lightDir);
  g->SetInt(ids().virtualLightType, static_cast<int>(lightType));
}

void ShadowController::UpdateLightByParticle() {
  lightDir.x = particlePos.x, lightDir.y = particlePos.y, lightDir.z = particlePos.z;
  lightType = particleLightType;
  LightUpdate();
}

// The feature goes off only at exactly 0 and on above 0; a negative alpha changes neither. The
// shader value is written even when the feature is gone.
void ShadowController::UpdateShadowValue(float alpha) {
  if (auto f = shadowFeature.lock()) {
    if (alpha == 0 && f->isActive) f->isActive = false;
    else if (alpha > 0 && !f->isActive) f->isActive = true;
  }
  if (auto* g = CurrentGlobals()) g->SetFloat(ids().shadowAlpha, alpha);
}

void ShadowController::Update() {
  if (curShadowAlpha != shadowAlpha) {
    curShadowAlpha += curShadowAlpha < shadowAlpha ? fadeStep : -fadeStep;
    // Lands exactly on the target, which ends the fade and lets a fade-out reach the exact 0 that
    // switches the feature off. From 1 to 0.95 the steps are 0.98, then 0.96, which is within 0.02
    // and becomes 0.95. The step is per call, not per second, so two live controllers would fade
    // twice as fast.
    if (std::fabs(shadowAlpha - curShadowAlpha) < fadeStep) curShadowAlpha = shadowAlpha;
    UpdateShadowValue(curShadowAlpha);
  }
  if (isFollowParticle) UpdateLightByParticle();
  // Only a live virtual light's scene wants the scene shadows back.
  if (auto* g = CurrentGlobals(); g && VirtualLight::AnyLive() && !g->IsKeywordEnabled(kSceneShadow))
    g->EnableKeyword(kSceneShadow);
}

// Changes only the target, so the strength drops only if another controller keeps updating.
void ShadowController::OnDestroy() { shadowAlpha = 0; }

}  // namespace Wexa::Frame
