#pragma once
// The particle track and its clips: a clip instantiates its particle template by address below
// the track's target the first time it runs, scales it to the UI's pixel space, records it with
// the effect unit and plays it. The seeding class for particle system trees completes the set.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "brask/effects/template_reference.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/fx/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_asset.h"

namespace ZEffect {

class ParticleControlAsset : public engine::PlayableAsset {
  BRASK_TYPE(ParticleControlAsset, "ZEffect", PlayableAsset)
 public:
  static constexpr int maxRandInt = 10000;
  uint32_t particleRandomSeed = 0;
  // The template's name: only "is set" and the name are read.
  std::string transform;
  std::string particleName;
  engine::Vector3 pos;

  bool Read(engine::JsonFields& in) override;
  void OnLoaded() override;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
};

class ParticleControlTrack : public engine::TrackAsset {
  BRASK_TYPE(ParticleControlTrack, "ZEffect", TrackAsset)
 public:
  ParticleControlTrack();
  std::string defaultClipKind() const override { return "ParticleControlAsset"; }
};

class ParticleControlBehaviour : public engine::PlayableBehaviour,
                                 public std::enable_shared_from_this<ParticleControlBehaviour> {
 public:
  std::string particleName;
  engine::Handle<engine::ParticleSystem> particleSystem;
  float lastPlayableTime = std::numeric_limits<float>::max();
  float lastParticleTime = std::numeric_limits<float>::max();
  uint32_t randomSeed = 1;
  engine::Vector3 pos;
  engine::Handle<engine::Animator> cacheAnimator;
  std::string prefabPath = "ZE/Effects/";
  bool hasInit = false;
  engine::Handle<engine::PlayableDirector> playableDirector;
  std::map<std::string, uint32_t> assetRefDict;

  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData& info) override;
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;
  void OnPlayableDestroy(engine::Playable& playable) override;

  void AddRef(const std::string& address) { ++assetRefDict[address]; }
  // Gives back every reference still held, with its count.
  void ClearRef();
  void Simulate(float time, bool restart);

  // The scale an unattached instance gets below a target of world scale `lossy`: the UI's pixel
  // space over the stage camera (h: root height / (2 x camera size), a: the adapter scale), the
  // third component repeating the first. Zero or non-finite h and a count as 1.
  static engine::Vector3 UIScale(engine::Vector3 lossy, float rootHeight, float cameraSize, float adapterScale);

 private:
  void OnArrive(engine::GameObject* instance, engine::Handle<engine::GameObject> target, const std::string& address);
};

class ParticleSystemController {
 public:
  uint32_t randomSeed = 0;
  ParticleSystemController(uint32_t seed, engine::ParticleSystem* system) { SetParticleRandomSeed(system, seed); }
  void SetParticleRandomSeed(engine::ParticleSystem* system, uint32_t seed);
};

// Registers the particle track, its clip and the unit's hooks for particle clips.
void RegisterParticleKinds();

}  // namespace ZEffect
