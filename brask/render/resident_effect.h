#pragma once
// Components for long-lived effects: one keeps its particles' opacity at an animatable alpha, the
// other fades the effect's opacity along a curve over a given time.
#include <memory>
#include <optional>
#include <vector>

#include "brask/render/effect_util.h"
#include "engine/core/component.h"
#include "engine/fx/animation_curve.h"

namespace Wexa::Frame {

class ResidentAlphaBehaviour : public engine::MonoBehaviour {
  BRASK_TYPE(ResidentAlphaBehaviour, "Wexa.Frame", engine::MonoBehaviour)
 public:
  float alpha = 1;  // animatable; below 0 pauses the behaviour
  float lastAlpha = -1;
  // Weak: the systems belong to their objects. The colours are each system's start colour
  // minimum and maximum as found, parallel to the systems.
  std::vector<engine::Handle<engine::ParticleSystem>> _particles;
  std::vector<engine::Color> _minColors;
  std::vector<engine::Color> _maxColors;

  // Lists every particle system on the object and below, active or not, with its colours; only
  // the first time, so colours already scaled are never taken for the originals.
  void Init();

  void OnEnable() override;
  void Start() override { AlphaStep(); }
  void Update() override { AlphaStep(); }
  // Gives the systems the colours they had when found.
  void OnDisable() override;
  void OnDestroy() override;

  // The engine's approximate equality of floats.
  static bool Approximately(float a, float b);

 private:
  void AlphaStep();
  void Apply(float scale);
  bool gathered_ = false;
};

class ResidentEffectUtil : public engine::MonoBehaviour {
  BRASK_TYPE(ResidentEffectUtil, "Wexa.Frame", engine::MonoBehaviour)
 public:
  // Starts a fade of `sumTime` seconds to the opacity scale `targetScale`, along `curve`
  // (0 gives full opacity, 1 gives the target).
  void updateResidentEffect(float sumTime, float targetScale, const engine::AnimationCurve& curve);

  void Start() override;
  void Update() override;

  const EffectUtil* effectUtil() const { return _effectUtil.get(); }
  float curTime() const { return _curTime; }
  float sumTime() const { return _sumTime; }

 private:
  std::unique_ptr<EffectUtil> _effectUtil;
  std::optional<engine::AnimationCurve> _curve;
  float _curTime = 0;
  float _sumTime = 0;  // 0 or less: no fade running
  float _targetScale = 0;
};

// Lets object templates carry both components ("alpha" for the first).
void RegisterResidentEffectKinds();

}  // namespace Wexa::Frame
