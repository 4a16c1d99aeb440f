#pragma once
// The fly-to track: its clip makes one copy of a template per start object below the track's
// target, moves the copies toward their destination objects by the clip's progress and snaps
// them there when the clip ends.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/effects/move_to_curve.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_registry.h"

namespace ZEffect {

class MoveToControlBehaviour : public engine::PlayableBehaviour,
                               public std::enable_shared_from_this<MoveToControlBehaviour> {
 public:
  std::string transform;  // the template's name; empty when the clip has none
  std::string prefabName;
  std::vector<engine::Handle<engine::Transform>> startPosList, destPosList;
  std::string prefabPath = "ZE/Effects/";
  engine::Handle<MoveToCurve> moveToDestCurve;
  engine::Handle<engine::PlayableDirector> playableDirector;
  double startTime = 0;
  double duration = 0;
  std::vector<bool> hasInitList;
  // References taken for copies not yet arrived; an arrived copy holds its own.
  std::map<std::string, uint32_t> assetRefDict;
  static constexpr double _kEndWindow = 0.05;

  ~MoveToControlBehaviour() override { ClearRef(); }
  void ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) override;
  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData&) override;
  void OnBehaviourPause(engine::Playable& playable, const engine::FrameData&) override;
  void OnPlayableDestroy(engine::Playable&) override;
  void AddRef(const std::string& address);
  void ClearRef();

 private:
  void FindDirector(engine::Playable& playable);
  void CreateCopies(engine::GameObject* target);
  void CopyArrived(engine::GameObject* copy, int index, engine::GameObject* target, const std::string& address);
};

class MoveToControlAsset : public engine::PlayableAsset {
  BRASK_TYPE(MoveToControlAsset, "ZEffect", PlayableAsset)
 public:
  std::string transform;  // the template's name; empty when the clip has none
  std::string prefabName;  // declared, not read
  double startTime = 0, endTime = 0;
  std::vector<engine::Handle<engine::Transform>> startPosList, destPosList;
  int32_t count = 0;

  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
};

class MoveToControlTrack : public engine::TrackAsset {
  BRASK_TYPE(MoveToControlTrack, "ZEffect", TrackAsset)
 public:
  std::string defaultClipKind() const override { return "MoveToControlAsset"; }
};

// The fly-to track and clip kinds, the unit's recording of fly-to clips and its list setter.
void RegisterMoveToKinds();

}  // namespace ZEffect
