/*
 * Applies opacity changes to particle effects in two independent ways. The first component records
 * each particle system's start colours once, then rewrites their alpha from those records whenever
 * its own alpha has moved noticeably, and puts the recorded colours back when disabled. The second
 * runs a timed fade: a request stores the curve and duration, and the per-frame update turns
 * elapsed time into one opacity scale that it hands to its effect helper.
 */
#include "brask/render/resident_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/assets/object_template.h"
#include "engine/core/component_registry.h"
#include "engine/core/time.h"

namespace Wexa::Frame {

bool ResidentAlphaBehaviour::Approximately(float a, float b) {
  // The tiny floor matters at zero: the comparison below is strict, so without it 0 and 0 would
  // count as different. For 0.5 against 0.5000001 the bound is about 5e-7 and the gap about 1e-7,
  // so they match.
  const float bound = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                               8 * std::numeric_limits<float>::denorm_min());
  return std::fabs(b - a) < bound;
}

void ResidentAlphaBehaviour::Init() {
  if (gathered_ || !gameObject()) return;
  gathered_ = true;
  for (engine::ParticleSystem* p : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) {
    _particles.emplace_back(p);
    _minColors.push_back(p->main().startColor.colorMin);
    _maxColors.push_back(p->main().startColor.colorMax);
  }
}

void ResidentAlphaBehaviour::OnEnable() { Init(); }

void ResidentAlphaBehaviour::AlphaStep() {
  if (alpha < 0 || _particles.empty()) return;
  if (Approximately(alpha, lastAlpha)) return;
  Apply(alpha);
  lastAlpha = alpha;
}

void ResidentAlphaBehaviour::Apply(float scale) {
  const size_t n = std::min({_particles.size(), _minColors.size(), _maxColors.size()});
  for (size_t i = 0; i < n; ++i) {
    engine::ParticleSystem* p = _particles[i].get();
    if (!p) continue;
    // Scaling starts from the recorded colours, so calls don't compound: a recorded alpha of 0.8
    // gives 0.4 at scale 0.5, then 0.2 at 0.25.
    engine::Color lo = _minColors[i], hi = _maxColors[i];
    lo.a *= scale;
    hi.a *= scale;
    // The mode stays; only the two colours change.
    p->main().startColor.colorMin = lo;
    p->main().startColor.colorMax = hi;
  }
}

void ResidentAlphaBehaviour::OnDisable() {
  Apply(1);
  lastAlpha = -1;  // applied again when enabled
}

void ResidentAlphaBehaviour::OnDestroy() {
  _particles.clear();
  _minColors.clear();
}

void ResidentEffectUtil::updateResidentEffect(float sumTime, float targetScale, const engine::AnimationCurve& curve) {
  _curve = curve;
  _curTime = 0;
  _sumTime = sumTime;
  _targetScale = targetScale;
}

void ResidentEffectUtil::Start() { _effectUtil = std::make_unique<EffectUtil>(gameObject()); }

void ResidentEffectUtil::Update() {
  // A fade requested before Start waits here without using up its time.
  if (!(_sumTime > 0) || !_effectUtil || !_curve) return;
  _curTime += engine::Time::deltaTime();
  const float t = _curTime < _sumTime ? _curTime / _sumTime : 1;
  // With target 0.2 and a curve value of 0.5 this gives 0.2 + 0.5 * 0.8 = 0.6.
  const float scale = _targetScale + (1 - _curve->Evaluate(t)) * (1 - _targetScale);
  _effectUtil->updateOpacity(scale);
  // Cleared only after the scale for t = 1 has been applied, so the fade ends on the curve's last
  // value.
  if (t >= 1) _sumTime = 0;
}

void RegisterResidentEffectKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::ComponentTypes::Register<ResidentAlphaBehaviour>([](engine::Component& c, const rapidjson::Value& d) {
      static_cast<ResidentAlphaBehaviour&>(c).alpha = engine::template_json::Number(d, "alpha", 1);
    });
    engine::ComponentTypes::Register<ResidentEffectUtil>();
  });
}

}  // namespace Wexa::Frame
