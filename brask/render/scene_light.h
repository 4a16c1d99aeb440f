#pragma once
// The scene's virtual light, which exists only as global shader values, and the static shadow
// controller that fades the shadow strength by a fixed step per frame, switches the renderer's
// scene shadow feature with it, and can make the light follow a particle.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace Wexa::Frame {

using engine::Color;
using engine::Vector3;
using engine::Vector4;

// The renderer feature that draws the scene's shadows; the shadow controller switches it.
class SceneShadowFeature : public engine::render::ScriptableRendererFeature {
 public:
  int evt = engine::render::RenderPassEvent::AfterRenderingOpaques;
  void Create() override;
  void AddRenderPasses(engine::render::ScriptableRenderer& renderer, engine::render::RenderingData& data) override;

 private:
  std::unique_ptr<engine::render::ScriptableRenderPass> pass_;
};

class VirtualLight : public engine::MonoBehaviour {
  BRASK_TYPE(VirtualLight, "Wexa.Frame", engine::MonoBehaviour)
 public:
  enum class lightTypeEnum : int32_t { Directional = 0, Point = 2 };

  Color envLightColor{1, 1, 1, 1};
  Vector4 lightDir{-1, -1, -1, 0.4f};  // x, y, z become the object's position at start
  Vector4 normalDir{0, 1, 0, 0};
  lightTypeEnum lightType = lightTypeEnum::Directional;
  float globalColorCtrl = 1;

  // The environment alpha of the last light started.
  static float shadowAlpha;

  void Start() override;
  void OnDestroy() override;
  void InitShaderVariant();
  void UpdateColorCtrl(float colorChannel);
  float GetGlobalColorCtrl() const { return globalColorCtrl; }

  // Whether a started light has not been destroyed yet.
  static bool AnyLive() { return live_ > 0; }

 private:
  static int live_;
  bool counted_ = false;
};

// A component whose state is all static: one per scene drives the fade every frame.
class ShadowController : public engine::MonoBehaviour {
  BRASK_TYPE(ShadowController, "Wexa.Frame", engine::MonoBehaviour)
 public:
  using lightTypeEnum = VirtualLight::lightTypeEnum;
  static constexpr float fadeStep = 0.02f;

  static Vector4 defaultPos;
  static float defaultAlpha;
  static lightTypeEnum defaultLightType;
  static float curShadowAlpha;  // the strength in effect
  static float shadowAlpha;     // the target curShadowAlpha fades to
  static Vector4 lightDir;
  static lightTypeEnum lightType;
  static bool isFollowParticle;
  static Vector4 particlePos;
  static lightTypeEnum particleLightType;
  // Held weakly: the renderer owns its features. Empty until a virtual light starts.
  static std::weak_ptr<engine::render::ScriptableRendererFeature> shadowFeature;

  static void InitVirtualLight(float envAlpha, Vector4 lightDir, lightTypeEnum lightType);
  static void UpdateCurrentShadowAlpha(float alpha);
  static void UpdateShadowAlpha(float alpha);
  static void ResetShadow();
  static void SetLightByParticle(Vector3 pos, lightTypeEnum type);
  static void LightUpdate();
  static void UpdateLightByParticle();
  static void UpdateShadowValue(float alpha);
  // Back to the values at process start.
  static void ResetStatics();

  void Update() override;
  void OnDestroy() override;
};

}  // namespace Wexa::Frame
