#pragma once
// A clip that puts an object at a world position when it starts and at the world origin when it
// stops.
#include <memory>

#include "brask/effects/exposed_reference.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/timeline/timeline_asset.h"

namespace ZExtend::Timeline {

class MoveObjectBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::GameObject> Go;
  engine::Vector3 Pos;
  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(engine::Playable& playable, const engine::FrameData& info) override;
};

class MoveObjectClip : public engine::PlayableAsset {
  BRASK_TYPE(MoveObjectClip, "ZExtend.Timeline", PlayableAsset)
 public:
  ExposedReference<engine::GameObject> go;  // "go": the director's reference name
  engine::Vector3 pos;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
};

}  // namespace ZExtend::Timeline
