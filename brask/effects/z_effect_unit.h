#pragma once
// The handle of one effect playing on one host: it owns the host's director while the effect
// lives, knows the timeline's outputs, clips and signal markers by name, and keeps the
// particles, nested effects and visibility records of the effect.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/effects/effect_struct.h"
#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/script/lua_ref.h"
#include "engine/timeline/builtin_tracks.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/signal_receiver.h"
#include "engine/ui/ui_object.h"

namespace ZEffect {

namespace tl = engine;

class ZEffectUnit;
class ZEffectBehaviour;

}  // namespace ZEffect

namespace Wexa::Brask {
// Called once the unit is bound and before it plays.
using EffectCreateCallback = engine::Delegate<void(std::shared_ptr<ZEffect::ZEffectUnit> unit)>;
// Called for every signal that fires; with "final" and no asset when the description is missing.
using SignalReceiveCallback = engine::Delegate<void(const std::string& name, engine::SignalAsset* signal)>;
}  // namespace Wexa::Brask

namespace ZEffect {

using Wexa::Brask::EffectCreateCallback;
using Wexa::Brask::SignalReceiveCallback;

struct EffectGoState {
  engine::Handle<engine::GameObject> go;
  bool isActive = false;
  bool operator==(const EffectGoState& o) const { return go == o.go && isActive == o.isActive; }
};

struct SubEffectInfo {
  engine::Handle<engine::GameObject> go;
  EffectStruct effectStruct;
  std::string effectName;
};

// Handles compare by identity; a dead object's handle still finds its entry.
struct HandleLess {
  template <class T>
  bool operator()(const engine::Handle<T>& a, const engine::Handle<T>& b) const {
    return a.weak().owner_before(b.weak());
  }
};

class ZEffectUnit : public std::enable_shared_from_this<ZEffectUnit> {
 public:
  std::string name;
  SignalReceiveCallback signalReceiveCallback;
  engine::Handle<tl::PlayableDirector> director;
  engine::Handle<tl::TimelineAsset> asset;
  std::string assetName;
  engine::Handle<engine::GameObject> owner;
  engine::Handle<ZEffectBehaviour> zEffectBehaviour;
  engine::Handle<ZEffectBehaviour> zEffectBehavor;
  engine::Handle<tl::SignalReceiver> signalReceiver;
  std::vector<std::string> particleNameList;
  std::vector<EffectGoState> effectGoStateList;
  std::map<engine::Handle<engine::GameObject>, EffectGoState, HandleLess> effectGoStateDict;
  std::map<std::string, engine::Handle<tl::TrackAsset>> bindingsDict;
  std::map<std::string, engine::Handle<tl::SignalEmitter>> markerDict;
  std::map<std::string, std::map<std::string, engine::Handle<tl::PlayableAsset>>> clipDict;
  std::map<std::string, engine::Handle<tl::PlayableAsset>> particleAssetDict;
  std::vector<SubEffectInfo> subEffectInfos;
  static inline engine::Handle<engine::ui::UIObject> gObject;
  bool disposed = false;
  std::map<std::string, engine::Handle<engine::GameObject>> particleSystemDict;
  std::map<std::string, engine::Handle<tl::PlayableAsset>> moveAssetDict;
  bool isRemove = false;
  bool isLoop = false;

  const std::string& loadAssetName() const { return _loadAssetName; }
  void set_loadAssetName(const std::string& address);
  std::shared_ptr<ZEffectUnit> rootUnit() const { return _rootUnit.lock(); }
  void set_rootUnit(const std::shared_ptr<ZEffectUnit>& u);
  std::shared_ptr<ZEffectUnit> parentUnit() const { return _parentUnit.lock(); }
  void set_parentUnit(const std::shared_ptr<ZEffectUnit>& u);
  const std::string& effectName() const { return _effectName; }
  void set_effectName(const std::string& n) {
    if (n != _effectName) _effectName = n;
  }
  int32_t depth() const { return _depth; }
  void set_depth(int32_t d) {
    if (d != _depth) _depth = d;
  }
  bool useDefaultScale() const { return _useDefaultScale; }

  // Director-backed properties; they raise an error on a unit without a director.
  int32_t mode() const;
  void set_mode(int32_t m);
  double time() const;
  void set_time(double t);
  int32_t state() const;
  bool playOnAwake() const;
  void set_playOnAwake(bool v);

  // Life
  void Init(const std::string& name, tl::PlayableDirector* director, tl::TimelineAsset* asset, int32_t mode,
            engine::script::LuaTable tb);
  void Play();
  void Stop();
  void Pause();
  void Resume();
  void Dispose();
  void Destory();
  void Clear();

  // Bindings and markers
  void SetBinding(const std::string& trackName, engine::Object* object);
  void JumpToMaker(const std::string& markerName);

  // Signals
  void BindSignalReceiver(tl::SignalReceiver* receiver, SignalReceiveCallback receiveCallBack);
  void RemoveSingleReceiver();

  // Particles
  static engine::Transform* GetTransform(engine::Transform* root, const std::string& name);
  void AddParticleName(const std::string& name);
  void AddParticleGo(const std::string& name, engine::GameObject* object);
  bool ParticleIsAdd(const std::string& name) const;
  engine::GameObject* GetParticle(const std::string& name) const;
  void SetParticlePos(const std::string& name, engine::Vector3 position);
  void AddParticleAsset(const std::string& name, tl::PlayableAsset* asset);
  void RemoveParticle(const std::string& name);
  void RemoveAllParticle();
  void StopParticle(const std::string& name);
  void StopAllParticle();
  void PauseParticle(const std::string& name);
  void PauseAllParticle();
  void PlayParticle(const std::string& name);
  void PlayAllParticle();

  // Fly-to clips
  void AddMoveToAsset(const std::string& name, tl::PlayableAsset* asset);
  void SetMoveAssetData(const std::string& moveAssetName, const std::vector<engine::ui::UIObject*>& startObjectList,
                        const std::vector<engine::ui::UIObject*>& destObjectList);

  // Visibility
  void AddGoState(const EffectGoState& record);
  void RemoveGoState(const EffectGoState& record);
  void SetGoState(engine::GameObject* object);
  void ShowEffectGoList();
  void HideEffectGoList();

  // Nested effects
  void AddSubEffectInfo(engine::GameObject* host, const EffectStruct& description, const std::string& effectName);
  std::vector<SubEffectInfo>& GetAllSubEffectInfos() { return subEffectInfos; }
  void RemoveAllSubEffectInfos() { subEffectInfos.clear(); }

  // For the framework: the clip asset recorded under a track and display name, as T.
  template <class T>
  T* GetClip(const std::string& trackName, const std::string& clipName) const {
    tl::PlayableAsset* a = FindClip(trackName, clipName);
    return dynamic_cast<T*>(a);
  }
  template <class T>
  T* GetTrack(const std::string& trackName) const {
    auto it = bindingsDict.find(trackName);
    return it == bindingsDict.end() ? nullptr : dynamic_cast<T*>(it->second.get());
  }

  // Clip kinds of later tracks record themselves in Init (particle and fly-to assets): a
  // recorder answers true when it took the clip.
  using ClipRecorder = std::function<bool(ZEffectUnit& unit, const std::string& streamName,
                                          const std::string& displayName, tl::PlayableAsset* asset)>;
  static void AddClipRecorder(ClipRecorder r) { ClipRecorders().push_back(std::move(r)); }
  // What SetMoveAssetData hands the fly-to asset: its start and destination transforms.
  static inline std::function<void(tl::PlayableAsset* asset, std::vector<engine::Handle<engine::Transform>> starts,
                                   std::vector<engine::Handle<engine::Transform>> dests)>
      moveAssetDataSetter;
  // What SetParticlePos hands the particle asset: the position later spawns start from.
  static inline std::function<void(tl::PlayableAsset* asset, engine::Vector3 position)> particleAssetPosSetter;

 private:
  tl::PlayableDirector* Director(const char* what) const;
  tl::PlayableAsset* FindClip(const std::string& trackName, const std::string& clipName) const;
  void EmptyCollections();
  // The signal emitters of every signal-track output.
  std::vector<tl::SignalEmitter*> SignalEmitters() const;
  static std::vector<ClipRecorder>& ClipRecorders() {
    static std::vector<ClipRecorder> r;
    return r;
  }

  std::string _loadAssetName;
  std::weak_ptr<ZEffectUnit> _rootUnit, _parentUnit;
  std::string _effectName;
  int32_t _depth = 0;
  bool _useDefaultScale = false;
  friend class ZEffectHelper;
};

}  // namespace ZEffect
