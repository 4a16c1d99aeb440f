/*
 * Starts timeline effects on game objects and tracks the units that run them. AddEffect parses a
 * description and hands it to StartTimeline, which prepares the host's components, applies the
 * start state and requests the timeline. When the load completes, LoadPlayableAssetCallBack
 * initialises the unit, binds its tracks, runs the created callback and plays it. Nested effects
 * go through AddSubTimeline, which binds without playing. The calls share one State with the unit
 * list and the track binders. Loads and script callbacks can destroy objects, so handles, weak
 * pointers and the disposed flag are tested again after them.
 */
#include "brask/effects/z_effect_helper.h"

#include <optional>

#include "brask/assets/asset_manager.h"
#include "brask/assets/asset_packet_manager.h"
#include "brask/effects/curve_tracks.h"
#include "brask/effects/track_handles.h"
#include "brask/effects/z_effect_behaviour.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/script/lua_stack.h"

namespace ZEffect {

using Wexa::Brask::AssetManager;
using Wexa::Brask::AssetPacketManager;

// Built by the first call of state(). Nothing run by this constructor may call unitList,
// unitToRemove or trackHandleDict, because entering the initialisation of a function-local static
// again from within itself is undefined behaviour.
struct ZEffectHelper::State {
  // GetUnit puts a strong reference here, so a unit outlives a caller that drops it; CheckUnit
  // takes it out once the unit's zEffectBehavor handle is empty.
  std::list<std::shared_ptr<ZEffectUnit>> unitList;
  // Working list of CheckUnit, emptied at the end of each run; its strong references keep a unit
  // alive while it is being taken out of unitList.
  std::vector<std::shared_ptr<ZEffectUnit>> unitToRemove;
  // CreateTrackAsset finds binders here by track type and skips a track whose type has no entry,
  // so a new track type needs its own add line in the constructor.
  std::map<TimelineTrackType, std::unique_ptr<HandleBase>> trackHandleDict;
  State() {
    RegisterEffectKinds();
    using T = TimelineTrackType;
    // The map owns the binder from here on. emplace keeps an existing entry, so a second add for
    // the same type would delete the new binder and leave the first in place.
    auto add = [this](T t, HandleBase* h) { trackHandleDict.emplace(t, std::unique_ptr<HandleBase>(h)); };
    add(T::activation, new ActivationTrackHandle);
    add(T::alpha, new AlphaTrackHandle);
    add(T::animation, new AnimationTrackHandle);
    add(T::audio, new AudioTrackHandle);
    add(T::color, new ColorTrackHandle);
    add(T::moveToDest, new MoveToDestHandle);
    add(T::particle, new ParticleTrackHandle);
    add(T::playableControl, new PlayableControlTrackHandle);
    add(T::position, new PositionTrackHandle);
    add(T::refEffect, new RefEffectTrackHandle);
    add(T::rotation, new RotationTrackHandle);
    add(T::scale, new ScaleTrackHandle);
    add(T::signal, new SignalHandle);
    add(T::size, new SizeTrackHandle);
    add(T::skew, new SkewTrackHandle);
  }
};

ZEffectHelper::State& ZEffectHelper::state() {
  static State s;
  return s;
}
std::list<std::shared_ptr<ZEffectUnit>>& ZEffectHelper::unitList() { return state().unitList; }
std::vector<std::shared_ptr<ZEffectUnit>>& ZEffectHelper::unitToRemove() { return state().unitToRemove; }
const std::map<TimelineTrackType, std::unique_ptr<HandleBase>>& ZEffectHelper::trackHandleDict() {
  return state().trackHandleDict;
}

namespace {

// A script callback's error is reported once and the effect goes on.
template <class F>
void Guarded(const std::string& effectName, const char* what, F&& f) {
  // Catches what derives from std::exception; anything else thrown still travels up to the caller.
  try {
    f();
  } catch (const std::exception& e) {
    engine::Debug::LogException("effect \"" + effectName + "\" " + what + ": " + e.what());
  }
}

// Tells the script that an effect is over when no timeline can send the signal. The name is the
// one that the reactions in BindSignalReceiver compare with, but the signal argument is null here,
// so a callback has to cope with that.
void SendFinal(const std::string& effectName, const SignalReceiveCallback& cb) {
  if (cb) Guarded(effectName, "signal callback", [&] { cb("final", nullptr); });
}

// Repeated starts on one host reuse its component instead of stacking a second one.
template <class C>
C* GetOrAdd(engine::GameObject* go) {
  if (C* c = go->GetComponent<C>()) return c;
  return go->AddComponent<C>();
}

// Parsed descriptions of loaded text assets, so that starting an effect again does not parse its
// description again. An entry holds its asset weakly and the bytes it was parsed from; only
// descriptions that parsed are kept, at most kCachedDescriptions of them.
constexpr size_t kCachedDescriptions = 64;
// A hit needs the same pointer, equal bytes and a live asset. The pointer alone is not enough: a
// new asset can take the memory of a freed one, and bytes changed in place must be parsed again.
std::shared_ptr<const EffectStruct> ParseDescription(const engine::TextAsset& asset, const std::string& effectName) {
  struct Entry {
    std::weak_ptr<const engine::Object> asset;
    const engine::TextAsset* raw;
    std::vector<uint8_t> bytes;
    std::shared_ptr<const EffectStruct> description;
  };
  static std::vector<Entry> cache;
  // Expired entries go first, so they neither hold on to their bytes nor use up places in the
  // cache.
  std::erase_if(cache, [](const Entry& e) { return e.asset.expired(); });
  for (const Entry& e : cache)
    if (e.raw == &asset && e.bytes == asset.bytes && !e.asset.expired()) return e.description;
  const auto& bytes = asset.bytes;
  auto parsed = std::make_shared<const EffectStruct>(
      ParseEffectStruct(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), effectName));
  // Eviction goes by insertion, not by last use: with 64 entries held, the next new description
  // pushes out the one stored earliest, even if it was matched a moment ago.
  if (cache.size() >= kCachedDescriptions) cache.erase(cache.begin());
  // For an asset that no shared_ptr owns, weak_from_this gives an empty pointer, which counts as
  // expired; such an entry is never matched and is dropped at the next call.
  cache.push_back({asset.weak_from_this(), &asset, bytes, parsed});
  return parsed;
}

// A plain copy of the script's flags, so StartTimeline can apply them a second time after
// replacing an effect and still move the table into the pending load.
struct BehaviourOptions {
  bool shareMaterialBool = false, skipDestCheck = false, alphaSubParticle = false, alphaSubSpine = false;
};

// A present key read with the binding layer's boolean conversion, an absent one as false.
bool ReadFlag(const engine::script::LuaTable& tb, const char* key) {
  return tb.Get<std::optional<bool>>(key).value_or(false);
}
BehaviourOptions ReadBehaviourOptions(const engine::script::LuaTable& tb) {
  BehaviourOptions o;
  // An empty, non-table or dead reference is turned away before any key is read, and all four
  // flags stay false.
  if (tb.empty() || tb.type() != engine::script::LuaType::Table || !tb.alive()) return o;
  o.shareMaterialBool = ReadFlag(tb, "shareMaterialBool");
  o.skipDestCheck = ReadFlag(tb, "skipDestCheck");
  o.alphaSubParticle = ReadFlag(tb, "alphaSubParticle");
  o.alphaSubSpine = ReadFlag(tb, "alphaSubSpine");
  return o;
}
// Writes all four flags, false ones included, so a reused behaviour does not keep an option from
// the effect that ran on the host before.
ZEffectBehaviour* AddBehaviourWith(engine::GameObject* host, const BehaviourOptions& o) {
  ZEffectBehaviour* b = ZEffectBehaviour::AddBehaviour(host);
  if (!b) return nullptr;
  b->shareMaterialBool = o.shareMaterialBool;
  b->skipDestCheck = o.skipDestCheck;
  b->alphaSubParticle = o.alphaSubParticle;
  b->alphaSubSpine = o.alphaSubSpine;
  return b;
}

}  // namespace

// Covers the description stage of a start. A missing or destroyed object ends it silently. A
// resource not yet downloaded ends it with "final", after requesting the download if
// autoDownloadEffect is set; this call does not start the effect when that download finishes.
void ZEffectHelper::AddEffect(const std::string& effectName, engine::ui::UIObject* gObject,
                              EffectCreateCallback luaCallBack, SignalReceiveCallback signalReceiveCallback,
                              engine::script::LuaTable tb, engine::TextAsset* textAsset, tl::TimelineAsset*) {
  if (engine::Object::IsNull(gObject) || engine::Object::IsNull(gObject->displayObject())) return;
  // A handle: finishing the load may run completions that destroy the object.
  const engine::Handle<engine::GameObject> host = gObject->displayObject();
  const std::string address = EffectDescriptionAddress(effectName);
  auto& packets = AssetPacketManager::Instance();
  if (!packets.hasResDownloaded(address)) {
    if (packets.autoDownloadEffect) packets.downloadRes(address, Wexa::Brask::ActionBool());
    engine::Debug::Log("[packet] no ZE res:" + address);
    SendFinal(effectName, signalReceiveCallback);
    return;
  }
  // The loaded description's reference goes back on every path, a parse error included.
  struct Release {
    std::string address;
    ~Release() {
      if (!address.empty()) AssetManager::Instance().ReleaseAsset(address, 1);
    }
  } release;
  // A text asset passed in by the caller leaves release.address empty, so no reference is given
  // back that this call did not take.
  engine::TextAsset* description = textAsset;
  if (!description) {
    release.address = address;
    description = AssetManager::Instance().LoadAssetSync<engine::TextAsset>(address);
  }
  if (engine::Object::IsNull(description)) return;
  std::shared_ptr<const EffectStruct> effect;
  try {
    effect = ParseDescription(*description, effectName);
  } catch (const EffectDescriptionError&) {
    // The script gets its "final" before the error goes on to the caller, since no unit exists yet
    // that could send one.
    SendFinal(effectName, signalReceiveCallback);
    throw;
  }
  if (!host) return;
  // effect is copied, not moved, because effect->timelineName in the same call reads through it
  // and the order in which arguments are evaluated is not fixed.
  StartTimeline(effectName, host.get(), effect->timelineName, effect, std::move(luaCallBack),
                std::move(signalReceiveCallback), std::move(tb));
}

std::shared_ptr<ZEffectUnit> ZEffectHelper::AddTimeline(const std::string& effectName, engine::GameObject* go,
                                                        const std::string& timelineName,
                                                        const EffectStruct& effectStruct,
                                                        EffectCreateCallback luaCallBack,
                                                        SignalReceiveCallback signalReceiveCallback,
                                                        engine::script::LuaTable tb, tl::TimelineAsset*) {
  // The copy lets the description outlive the caller's reference, which may be gone by the time
  // the timeline load completes.
  return StartTimeline(effectName, go, timelineName, std::make_shared<const EffectStruct>(effectStruct),
                       std::move(luaCallBack), std::move(signalReceiveCallback), std::move(tb));
}

// Three cases: a host already on this timeline replays its current unit without a load; a host on
// another timeline has that unit destroyed and replaced; a host without a unit gets a new one. A
// new unit may still be waiting for its timeline when it is returned.
std::shared_ptr<ZEffectUnit> ZEffectHelper::StartTimeline(const std::string& effectName, engine::GameObject* go,
                                                          const std::string& timelineName,
                                                          std::shared_ptr<const EffectStruct> shared,
                                                          EffectCreateCallback luaCallBack,
                                                          SignalReceiveCallback signalReceiveCallback,
                                                          engine::script::LuaTable tb) {
  const EffectStruct& effectStruct = *shared;
  if (engine::Object::IsNull(go)) return nullptr;
  engine::Handle<tl::PlayableDirector> director = GetOrAdd<tl::PlayableDirector>(go);
  const BehaviourOptions options = ReadBehaviourOptions(tb);
  engine::Handle<ZEffectBehaviour> behaviour = AddBehaviourWith(go, options);
  if (!behaviour) return nullptr;
  const std::string folder = GetRealTimeLinePath(effectStruct);
  if (std::shared_ptr<ZEffectUnit> current = behaviour->zEffectUnit()) {
    if (current->name == timelineName) {
      // Puts the host and its nested effects back to their start values before the replay, and
      // records the clip ends again, which AddBehaviour has just cleared.
      InitSubObjectState(effectStruct, go);
      if (luaCallBack) Guarded(effectName, "created callback", [&] { luaCallBack(current); });
      // The created callback may have disposed the unit, so the flag is read after it.
      if (engine::Application::isPlaying() && !current->disposed) current->Play();
      return current;
    }
    current->Destory();
    if (engine::Object::IsNull(go)) return nullptr;
    // Destory removes the unit's director and behaviour at once, so both handles are taken anew. A
    // director that the old unit did not hold is still on the host and is reused.
    director = GetOrAdd<tl::PlayableDirector>(go);
    behaviour = AddBehaviourWith(go, options);
    if (!behaviour) return nullptr;
  }
  std::shared_ptr<ZEffectUnit> unit = GetUnit();
  unit->set_effectName(effectName);
  // Set before the load, so that the completion can tell whether the unit still stands for this
  // timeline, and so that a second start under the same name takes the replay path above instead
  // of loading again.
  unit->name = timelineName;
  // CheckUnit watches this handle: once the behaviour is destroyed, the unit can leave unitList.
  unit->zEffectBehavor = behaviour;
  behaviour->set_zEffectUnit(unit);
  InitGObjectStartState(effectStruct, go);
  // Outside play mode the start values are applied but no timeline is requested.
  if (!engine::Application::isPlaying()) return unit;
  const std::string address = folder + timelineName + ".playable";
  unit->set_loadAssetName(address);
  // What the completion needs, moved out when it runs: the loader may keep the completion after
  // that, and the script callbacks and the table must not stay with it.
  struct Pending {
    std::string effectName, timelineName, address;
    engine::Handle<engine::GameObject> host;
    engine::Handle<tl::PlayableDirector> director;
    engine::Handle<ZEffectBehaviour> behaviour;
    // Weak, so that a slow load does not keep a removed unit alive.
    std::weak_ptr<ZEffectUnit> unit;
    std::shared_ptr<const EffectStruct> effectStruct;
    EffectCreateCallback luaCallBack;
    SignalReceiveCallback signalReceiveCallback;
    engine::script::LuaTable tb;
  };
  auto pending = std::make_shared<Pending>(Pending{effectName, timelineName, address, go, director, behaviour, unit,
                                                   shared, std::move(luaCallBack),
                                                   std::move(signalReceiveCallback), std::move(tb)});
  AssetManager::Instance().LoadAssetAsync<tl::TimelineAsset>(
      address, engine::Delegate<void(tl::TimelineAsset*)>([pending](tl::TimelineAsset* asset) mutable {
        if (!pending) return;
        // Leaves the captured pointer null, which the test above catches if this delegate is
        // called again.
        const std::shared_ptr<Pending> p = std::move(pending);
        std::shared_ptr<ZEffectUnit> u = p->unit.lock();
        tl::PlayableDirector* d = p->director.get();
        // By now the effect may have been removed, replaced or deprived of its host; the
        // completion is then dropped without running a callback.
        if (!u || !d || u->disposed || u->name != p->timelineName || !p->host) return;
        // The script callbacks are copied because the signal callback is needed again below when
        // the asset is null. The table is moved, as only Init reads it.
        LoadPlayableAssetCallBack(p->effectName, p->host.get(), u, p->timelineName, d, asset, p->behaviour.get(),
                                  *p->effectStruct, p->luaCallBack, p->signalReceiveCallback, std::move(p->tb));
        // Dispose releases assetName or, if that is empty, _loadAssetName, but not both; the two
        // hold the same address, so one load is matched by one release. A unit disposed during the
        // callbacks has already given its reference back.
        if (!u->disposed) u->assetName = p->address;
        if (!asset) {
          engine::Debug::LogError("effect \"" + p->effectName + "\": its timeline " + p->address + " did not load");
          SendFinal(p->effectName, p->signalReceiveCallback);
        }
      }));
  return unit;
}

// Takes no script callbacks or options and does not play. The nested unit acts as its own root
// during binding and knows the effect above it through parentUnit. A host that already carries
// this timeline gets its current unit back.
std::shared_ptr<ZEffectUnit> ZEffectHelper::AddSubTimeline(const std::string& effectName, engine::GameObject* go,
                                                           const std::shared_ptr<ZEffectUnit>&,
                                                           const std::shared_ptr<ZEffectUnit>& parentUnit,
                                                           const EffectStruct& effectStruct,
                                                           tl::TimelineAsset* playableAsset) {
  if (engine::Object::IsNull(go)) return nullptr;
  const std::string& timelineName = effectStruct.timelineName;
  engine::Handle<tl::PlayableDirector> director = GetOrAdd<tl::PlayableDirector>(go);
  engine::Handle<ZEffectBehaviour> behaviour = ZEffectBehaviour::AddBehaviour(go);
  if (!behaviour) return nullptr;
  if (auto current = behaviour->zEffectUnit(); current && current->name == timelineName) return current;
  std::shared_ptr<ZEffectUnit> unit = GetUnit();
  unit->set_parentUnit(parentUnit);
  unit->set_effectName(effectName);
  unit->zEffectBehavor = behaviour;
  behaviour->set_zEffectUnit(unit);
  InitGObjectStartState(effectStruct, go);
  if (!engine::Application::isPlaying()) return unit;
  if (playableAsset) {
    // With a ready timeline this method stores no address on the unit, so Dispose has no load of
    // its own to pay back.
    LoadPlayableAssetCallBack(effectName, go, unit, timelineName, director.get(), playableAsset, behaviour.get(),
                              effectStruct, parentUnit);
    return unit;
  }
  const std::string address = GetRealTimeLinePath(effectStruct) + timelineName + ".playable";
  // The unit holds the requested reference, so a unit disposed before the load completes gives
  // it back.
  unit->set_loadAssetName(address);
  engine::Handle<engine::GameObject> host = go;
  std::weak_ptr<ZEffectUnit> weakUnit = unit;
  std::weak_ptr<ZEffectUnit> weakParent = parentUnit;
  // The [=] capture copies the objects behind the reference parameters, so the closure has its own
  // strings and its own EffectStruct after the caller has returned. Both units go in as weak
  // pointers, so the load keeps neither alive.
  AssetManager::Instance().LoadAssetAsync<tl::TimelineAsset>(
      address, engine::Delegate<void(tl::TimelineAsset*)>([=](tl::TimelineAsset* asset) {
        std::shared_ptr<ZEffectUnit> u = weakUnit.lock();
        tl::PlayableDirector* d = director.get();
        if (!u || u->disposed || !d || !host) return;
        LoadPlayableAssetCallBack(effectName, host.get(), u, timelineName, d, asset, behaviour.get(), effectStruct,
                                  weakParent.lock());
        if (!u->disposed) u->assetName = address;
      }));
  return unit;
}

// The order matters. Init empties the unit's collections and fills bindingsDict, so it precedes
// the binders; the created callback then sees a bound unit, and Play comes last. A null asset goes
// through the same steps with no tracks recorded.
void ZEffectHelper::LoadPlayableAssetCallBack(const std::string& effectName, engine::GameObject* go,
                                              const std::shared_ptr<ZEffectUnit>& unit, const std::string& timelineName,
                                              tl::PlayableDirector* director, tl::TimelineAsset* asset,
                                              ZEffectBehaviour* behaviour, const EffectStruct& effectStruct,
                                              EffectCreateCallback luaCallBack,
                                              SignalReceiveCallback signalReceiveCallback,
                                              engine::script::LuaTable tb) {
  unit->Init(timelineName, director, asset, effectStruct.mode, std::move(tb));
  CreateTrackAsset(effectName, unit, unit, go, behaviour, effectStruct, signalReceiveCallback, nullptr);
  // The director is fetched again because a binder may have destroyed it. With playOnAwake off,
  // playback waits for the explicit Play below.
  if (tl::PlayableDirector* d = unit->director.get()) d->playOnAwake = false;
  if (luaCallBack) Guarded(effectName, "created callback", [&] { luaCallBack(unit); });
  if (engine::Application::isPlaying() && !unit->disposed) unit->Play();
}

// The variant for nested effects: binders get an empty signal callback and the parent unit, and
// the unit is not played here.
void ZEffectHelper::LoadPlayableAssetCallBack(const std::string& effectName, engine::GameObject* go,
                                              const std::shared_ptr<ZEffectUnit>& unit, const std::string& timelineName,
                                              tl::PlayableDirector* director, tl::TimelineAsset* asset,
                                              ZEffectBehaviour* behaviour, const EffectStruct& effectStruct,
                                              const std::shared_ptr<ZEffectUnit>& parentUnit) {
  unit->Init(timelineName, director, asset, effectStruct.mode, engine::script::LuaTable());
  CreateTrackAsset(effectName, unit, unit, go, behaviour, effectStruct, SignalReceiveCallback(), parentUnit);
  if (tl::PlayableDirector* d = unit->director.get()) d->playOnAwake = false;
}

void ZEffectHelper::CreateTrackAsset(const std::string& effectName, const std::shared_ptr<ZEffectUnit>& unit,
                                     const std::shared_ptr<ZEffectUnit>& rootUnit, engine::GameObject* go,
                                     ZEffectBehaviour* behaviour, const EffectStruct& effectStruct,
                                     SignalReceiveCallback signalReceiveCallback,
                                     const std::shared_ptr<ZEffectUnit>& parentUnit) {
  unit->set_rootUnit(rootUnit);
  // Both loaders above pass the unit as its own root, so a load raises that unit's own depth by
  // one, for instance from 0 to 1. A pass whose parent is the root leaves the depth alone.
  if (!parentUnit || rootUnit != parentUnit) rootUnit->set_depth(rootUnit->depth() + 1);
  const auto& handles = trackHandleDict();
  for (const TrackInfoStruct& info : effectStruct.trackInfoList) {
    auto it = handles.find(info.timelineTrackType);
    if (it == handles.end()) continue;
    if (engine::Object::IsNull(go)) return;  // a binder's callback destroyed the host
    // A report only: the binder below still runs. Without a timeline bindingsDict is empty and the
    // message would come for track after track, so that case is left out, as are audio tracks.
    if (unit->asset && !unit->bindingsDict.count(info.trackName) && info.timelineTrackType != TimelineTrackType::audio)
      engine::Debug::LogError("effect \"" + effectName + "\": track \"" + info.trackName + "\" is not in timeline \"" +
                              unit->name + "\"");
    it->second->CreateAsset(info, effectName, unit, rootUnit, go, behaviour, effectStruct, signalReceiveCallback,
                            parentUnit);
  }
}

// The folder follows from the timeline's name, not from the effect's name.
std::string ZEffectHelper::GetRealTimeLinePath(const EffectStruct& effectStruct) {
  return TimelineFolder(effectStruct.timelineName);
}

std::shared_ptr<ZEffectUnit> ZEffectHelper::GetUnit() {
  auto unit = std::make_shared<ZEffectUnit>();
  unitList().push_back(unit);
  return unit;
}

// Units are collected first and removed afterwards, because removing from the list inside the
// first loop would invalidate its iterator.
void ZEffectHelper::CheckUnit() {
  auto& list = unitList();
  auto& remove = unitToRemove();
  for (auto& u : list)
    if (!u->zEffectBehavor) remove.push_back(u);
  for (auto& u : remove) {
    // A host destroyed without Destory reaches Dispose here, which gives back its timeline
    // reference; a unit that Destory has already ended is just dropped from the list.
    if (!u->disposed) u->Dispose();
    list.remove(u);
  }
  remove.clear();
}

// Resets a tree of effects, the host first and then the nested hosts recorded on its unit. A
// nested host that is gone arrives as null and ends its branch at the first test.
void ZEffectHelper::InitSubObjectState(const EffectStruct& effectStruct, engine::GameObject* go, const std::string&) {
  if (engine::Object::IsNull(go)) return;
  InitGObjectStartState(effectStruct, go);
  auto* behaviour = go->GetComponent<ZEffectBehaviour>();
  std::shared_ptr<ZEffectUnit> unit = behaviour ? behaviour->zEffectUnit() : nullptr;
  if (!unit) return;
  // A copy: the nested pass may start effects that record more.
  const std::vector<SubEffectInfo> nested = unit->subEffectInfos;
  for (const SubEffectInfo& info : nested) InitSubObjectState(info.effectStruct, info.go.get());
}

void ZEffectHelper::InitGObjectStartState(const EffectStruct& effectStruct, engine::GameObject* go, const std::string&) {
  if (engine::Object::IsNull(go)) return;
  auto* behaviour = go->GetComponent<ZEffectBehaviour>();
  // Clearing first keeps replays from piling up records: a description with two clips leaves two
  // records after the second pass, not four.
  if (behaviour) behaviour->ClearClipGoStructs();
  for (const TrackInfoStruct& info : effectStruct.trackInfoList) {
    engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName);
    if (!target) continue;
    engine::ui::UIObject* ui = UIObjectOf(target);
    if (!ui) return;  // the pass ends at the first target that is not a UI object
    // Clip ends are recorded for tracks of every type, including those for which the switch below
    // sets no start value.
    if (behaviour)
      for (const TrackClipStruct& clip : info.trackClipStructs)
        behaviour->addClipGoStruct({target, clip.endTime, clip.dest, info.timelineTrackType});
    const engine::Vector3 s = info.start;
    switch (info.timelineTrackType) {
      // The start value is a factor on the object's own alpha: a start of 0.5 with an originAlpha
      // of 0.8 sets 0.4.
      case TimelineTrackType::alpha: ui->set_alpha(s.x * ui->originAlpha); break;
      case TimelineTrackType::size: ui->SetSize(s.x, s.y); break;
      case TimelineTrackType::skew: ui->SetSkew(s.x, s.y); break;
      // Start positions count from relationOffset: a start of (10, 20) with an offset of (100, 0)
      // puts the object at (110, 20).
      case TimelineTrackType::position: ui->SetXY(s.x + ui->relationOffset.x, s.y + ui->relationOffset.y); break;
      case TimelineTrackType::scale: ui->SetScale(s.x, s.y); break;
      case TimelineTrackType::rotation:
        ui->SetRotationZ(s.z);
        ui->SetRotationX(s.x);
        ui->SetRotationY(s.y);
        break;
      default: break;
    }
  }
}

namespace {
// The path without its first "Container" and the one character after it; empty when the name
// holds none. A name ending in "Container" loses just that word.
std::string WithoutContainer(const std::string& name) {
  const size_t at = name.find("Container");
  if (at == std::string::npos) return "";
  std::string out = name;
  // In "a/Container/b" the word is found at 2 and ten characters go, leaving "a/b". In
  // "a/Container" only nine characters remain from there, so the minimum is 9 and "a/" is left.
  out.erase(at, std::min<size_t>(10, name.size() - at));
  return out;
}
}  // namespace

// The search widens step by step: the path below the parent, that path without its Container part,
// then the scene with the full and the shortened name. An object below the host therefore wins
// over one of the same name elsewhere.
engine::GameObject* ZEffectHelper::GetGameObject(engine::Transform* parent, const std::string& gameObjectName,
                                                 const std::string&) {
  if (!parent) return nullptr;
  if (engine::Transform* t = parent->Find(gameObjectName)) return t->gameObject();
  const std::string shortened = WithoutContainer(gameObjectName);
  const bool hasContainer = gameObjectName.find("Container") != std::string::npos;
  if (hasContainer)
    if (engine::Transform* t = parent->Find(shortened)) return t->gameObject();
  if (engine::GameObject* g = FindGameObjectInScene(gameObjectName)) return g;
  if (hasContainer) return FindGameObjectInScene(shortened);
  return nullptr;
}

// Compares whole object names, so a path such as "a/b" matches only an object with exactly that
// name. Of several matches the first in AllObjects order is returned, inactive ones included, and
// a miss costs a walk over the entire collection.
engine::GameObject* ZEffectHelper::FindGameObjectInScene(const std::string& name) {
  for (const auto& o : engine::Object::AllObjects()) {
    auto* g = dynamic_cast<engine::GameObject*>(o.get());
    if (!g || g->destroyed() || !g->inScene()) continue;  // templates are never targets
    if (g->hideFlags() == engine::NotEditable || g->hideFlags() == engine::HideAndDontSave) continue;
    if (g->name() == name) return g;
  }
  return nullptr;
}

}  // namespace ZEffect
