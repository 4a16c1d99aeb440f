#pragma once
// The component on every effect host: the effect's script options, the link to its unit, and
// the end values of its clips applied even when frames are skipped or the director stops early.
#include <memory>
#include <vector>

#include "brask/effects/effect_struct.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/timeline/builtin_tracks.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/signal_receiver.h"

namespace ZEffect {

class ZEffectUnit;

struct ClipGoDestStruct {
  engine::Handle<engine::GameObject> go;
  float endTime = 0;
  engine::Vector3 dest;
  TimelineTrackType timelineTrackType = TimelineTrackType::activation;
};

class ZEffectBehaviour : public engine::MonoBehaviour {
  BRASK_TYPE(ZEffectBehaviour, "ZEffect", MonoBehaviour)
 public:
  ~ZEffectBehaviour() override;

  // Changed through addClipGoStruct and ClearClipGoStructs (they keep the first end current).
  std::unique_ptr<std::vector<ClipGoDestStruct>> _clipGoDestStructs;
  engine::Handle<engine::PlayableDirector> _playableDirector;
  float _curTime = 0;
  bool shareMaterialBool = false;
  bool skipDestCheck = false;
  bool alphaSubParticle = false;
  bool alphaSubSpine = false;
  bool checkDestBool = false;
  static inline bool enableCheckDestBool = true;

  std::shared_ptr<ZEffectUnit> zEffectUnit() const { return _zEffectUnit; }
  void set_zEffectUnit(std::shared_ptr<ZEffectUnit> u) { _zEffectUnit = std::move(u); }

  // The host's behaviour, added when missing; its records cleared and its time reset.
  static ZEffectBehaviour* AddBehaviour(engine::GameObject* host);
  void addClipGoStruct(const ClipGoDestStruct& record);
  void ClearClipGoStructs();
  void CheckDest();
  void CheckDestByEdit();
  void initUnit(std::shared_ptr<ZEffectUnit> unit) { set_zEffectUnit(std::move(unit)); }
  void SignalReceiver(engine::SignalAsset* /*signal*/) {}

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void FindDirector();
  void Unsubscribe();
  // Whether an end at `endTime` is due at director time d.
  bool Due(float endTime, float d) const;
  static void ApplyRecord(const ClipGoDestStruct& r);
  // CheckDest given the live director (_playableDirector.get()); the walk of the due records
  // at director time d is ApplyDue.
  void CheckDestOn(engine::PlayableDirector* director);
  void ApplyDue(float d);
  // The earliest end time of the records (+inf when none has one), so that a frame before it
  // skips the walk; counted again when the list is not the one it was counted for.
  float FirstEnd();
  void CountFirstEnd();

  uint64_t listVersion_ = 0;  // bumped by every change made through the list's own calls
  struct {
    uint64_t version = ~uint64_t{0};
    const std::vector<ClipGoDestStruct>* list = nullptr;
    size_t size = 0;
    float end = 0;
  } firstEnd_;

  std::shared_ptr<ZEffectUnit> _zEffectUnit;
  engine::Handle<engine::PlayableDirector> subscribed_;
  engine::PlayableDirector::DirectorEvent::D onPlayed_, onStopped_;
};

}  // namespace ZEffect
