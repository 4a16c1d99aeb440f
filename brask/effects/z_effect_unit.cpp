/*
 * Runs one effect after its start: a unit ties a director, a timeline and a host object together
 * and offers playback, signals, particles, fly-to clips and visibility on top. Init comes first,
 * since it empties the collections and fills the track, marker and clip tables that later calls
 * look up by name. Dispose ends the unit once and gives back its asset reference, while Destory
 * also removes its components from the host. Engine objects are held through handles that can turn
 * null, so methods test them at each use.
 */
#include "brask/effects/z_effect_unit.h"

#include <algorithm>
#include <stdexcept>

#include "brask/assets/asset_manager.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/z_effect_behaviour.h"
#include "engine/assets/material.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/fx/particle_system.h"
#include "engine/script/lua_stack.h"

namespace ZEffect {

using Wexa::Brask::AssetManager;

// Each stored address stands for one loaded reference, so the earlier one is released before it is
// overwritten. Storing the same address again after a second load also leaves one reference held.
void ZEffectUnit::set_loadAssetName(const std::string& address) {
  if (!_loadAssetName.empty()) AssetManager::Instance().ReleaseAsset(_loadAssetName, 1);
  _loadAssetName = address;
}
// The link is weak because a unit can be its own root, as the loaders in ZEffectHelper make it; a
// strong link would then keep the unit alive by itself.
void ZEffectUnit::set_rootUnit(const std::shared_ptr<ZEffectUnit>& u) {
  if (u != _rootUnit.lock()) _rootUnit = u;
}
void ZEffectUnit::set_parentUnit(const std::shared_ptr<ZEffectUnit>& u) {
  if (u != _parentUnit.lock()) _parentUnit = u;
}

// For operations that make no sense without a director: the error names the calling member and the
// effect. Play, Stop and playOnAwake test the handle themselves and do not throw.
tl::PlayableDirector* ZEffectUnit::Director(const char* what) const {
  tl::PlayableDirector* d = director.get();
  if (!d) throw std::runtime_error("ZEffectUnit." + std::string(what) + ": the effect \"" + _effectName + "\" has no director");
  return d;
}

int32_t ZEffectUnit::mode() const { return static_cast<int32_t>(Director("mode")->extrapolationMode()); }
void ZEffectUnit::set_mode(int32_t m) {
  tl::PlayableDirector* d = Director("mode");
  // The range is checked before the cast below, so only 0, 1 and 2 become a DirectorWrapMode; 3 or
  // -1 throws and leaves the director unchanged.
  if (m < 0 || m > 2) throw std::invalid_argument("ZEffectUnit.mode: " + std::to_string(m) + " is not 0 (hold), 1 (loop) or 2 (none)");
  if (static_cast<int32_t>(d->extrapolationMode()) != m) d->set_extrapolationMode(static_cast<tl::DirectorWrapMode>(m));
}
double ZEffectUnit::time() const { return Director("time")->time(); }
void ZEffectUnit::set_time(double t) { Director("time")->set_time(t); }
int32_t ZEffectUnit::state() const { return static_cast<int32_t>(Director("state")->state()); }
bool ZEffectUnit::playOnAwake() const {
  tl::PlayableDirector* d = director.get();
  return d && d->playOnAwake;
}
void ZEffectUnit::set_playOnAwake(bool v) {
  if (tl::PlayableDirector* d = director.get(); d && d->playOnAwake != v) d->playOnAwake = v;
}

// Used by Init and by Dispose, so whatever binders or scripts add must be added after Init and is
// gone after Dispose.
void ZEffectUnit::EmptyCollections() {
  particleNameList.clear();
  effectGoStateList.clear();
  effectGoStateDict.clear();
  bindingsDict.clear();
  markerDict.clear();
  clipDict.clear();
  particleAssetDict.clear();
  subEffectInfos.clear();
  particleSystemDict.clear();
  moveAssetDict.clear();
}

void ZEffectUnit::Init(const std::string& n, tl::PlayableDirector* d, tl::TimelineAsset* a, int32_t m,
                       engine::script::LuaTable tb) {
  owner = d ? d->gameObject() : nullptr;
  // The director shares ownership of the timeline. shared_from_this needs an asset that a
  // shared_ptr already owns and throws std::bad_weak_ptr otherwise.
  if (d) d->set_playableAsset(a ? std::static_pointer_cast<tl::TimelineAsset>(a->shared_from_this()) : nullptr);
  zEffectBehaviour = owner ? owner->GetComponent<ZEffectBehaviour>() : nullptr;
  name = n;
  director = d;
  asset = a;
  // A mode outside 0 to 2 in a description is skipped here, where set_mode would throw, and the
  // director keeps its current mode.
  if (d && m >= 0 && m <= 2) set_mode(m);
  EmptyCollections();
  if (a) {
    for (const tl::PlayableBinding& output : a->outputs()) {
      tl::TrackAsset* track = output.sourceObject;
      bindingsDict[output.streamName] = track;
      if (!track) continue;
      // Markers are keyed by the name of their signal, so when two emitters send the same signal,
      // the one visited last is the one that JumpToMaker finds.
      for (const auto& marker : track->GetMarkers())
        if (auto* emitter = dynamic_cast<tl::SignalEmitter*>(marker.get()); emitter && emitter->asset)
          markerDict[emitter->asset->name()] = emitter;
      auto& clips = clipDict[output.streamName];
      for (const auto& clip : track->GetClips()) {
        // The first clip of a name on a track is kept; later ones with that name are neither
        // stored nor offered to the recorders.
        if (clips.count(clip->displayName)) continue;
        tl::PlayableAsset* clipAsset = clip->asset.get();
        // Recorders are tried in order until one returns true, so at most one of them claims a
        // clip.
        for (auto& record : ClipRecorders())
          if (record(*this, output.streamName, clip->displayName, clipAsset)) break;
        clips[clip->displayName] = clipAsset;
      }
    }
  }
  // Options come after the description's mode, so the script has the last word: a description with
  // mode 2 and loop = false ends up in mode 0, and loop = true gives mode 1. An absent key leaves
  // its field as it was.
  if (!tb.empty() && tb.type() == engine::script::LuaType::Table && tb.alive()) {
    if (auto loop = tb.Get<std::optional<bool>>("loop")) {
      isLoop = *loop;
      if (director) set_mode(isLoop ? 1 : 0);
    }
    if (auto remove = tb.Get<std::optional<bool>>("remove")) isRemove = *remove;
    if (auto scale = tb.Get<std::optional<bool>>("defaultScale")) _useDefaultScale = *scale;
  }
  tb = engine::script::LuaTable();  // the table goes back now, not with the unit
}

void ZEffectUnit::Play() {
  tl::PlayableDirector* d = director.get();
  if (!d) return;
  // Stopping first makes Play a restart even when the director is already running.
  d->Stop();
  d->Play();
  // Clears particles still alive from an earlier run.
  StopAllParticle();
}
// Without a director it returns before the particles are touched.
void ZEffectUnit::Stop() {
  tl::PlayableDirector* d = director.get();
  if (!d) return;
  d->Stop();
  StopAllParticle();
}
// Throws without a director, and does so before any particle is changed.
void ZEffectUnit::Pause() {
  Director("Pause")->Pause();
  PauseAllParticle();
}
void ZEffectUnit::Resume() {
  Director("Resume")->Resume();
  PlayAllParticle();
}

void ZEffectUnit::Dispose() {
  if (disposed) return;
  // Set before the work below, so a second call, even one made from inside Stop, returns at once.
  disposed = true;
  EmptyCollections();
  _rootUnit.reset();
  _parentUnit.reset();
  // Needs the director, so it runs before the handle is reset. particleNameList is empty by now,
  // so it stops only the director.
  Stop();
  if (engine::Application::isPlaying()) {
    zEffectBehaviour.reset();
    director.reset();
  }
  // Before the load completes only _loadAssetName is set, and afterwards both names hold the same
  // address. Releasing one of them gives back exactly the reference that the load took.
  if (!assetName.empty()) AssetManager::Instance().ReleaseAsset(assetName, 1);
  else if (!_loadAssetName.empty()) AssetManager::Instance().ReleaseAsset(_loadAssetName, 1);
  _loadAssetName.clear();
  assetName.clear();
  asset.reset();
  name.clear();
  signalReceiveCallback.reset();
}

// The order matters: removing particles and signal reactions reads particleNameList and
// bindingsDict, which Dispose empties, so Dispose comes last.
void ZEffectUnit::Destory() {
  // Whoever calls this (a signal listener) may hold the last other reference.
  std::shared_ptr<ZEffectUnit> keep = shared_from_this();
  RemoveAllParticle();
  RemoveSingleReceiver();
  Stop();
  if (ZEffectBehaviour* b = zEffectBehaviour.get()) {
    // The handle is emptied before the component is destroyed, so code that runs during the
    // destruction no longer finds it here. The director and the receiver below are treated the
    // same way.
    zEffectBehaviour.reset();
    engine::Object::DestroyImmediate(b);
  }
  if (tl::PlayableDirector* d = director.get()) {
    director.reset();
    engine::Object::DestroyImmediate(d);
  }
  if (tl::SignalReceiver* r = signalReceiver.get()) {
    signalReceiver.reset();
    engine::Object::DestroyImmediate(r);
  }
  Dispose();
}

// Unlike EmptyCollections it keeps bindingsDict, markerDict and clipDict, so SetBinding,
// JumpToMaker and FindClip go on working.
void ZEffectUnit::Clear() {
  effectGoStateList.clear();
  particleNameList.clear();
  particleAssetDict.clear();
  particleSystemDict.clear();
  moveAssetDict.clear();
}

// A track name that the timeline does not have is ignored, as is a call without a director.
void ZEffectUnit::SetBinding(const std::string& trackName, engine::Object* object) {
  auto it = bindingsDict.find(trackName);
  if (it == bindingsDict.end()) return;
  if (tl::PlayableDirector* d = director.get(); d && it->second) d->SetGenericBinding(it->second.get(), object);
}

// Only moves the director's time: with a signal "hit" emitted at 1.5, the time becomes 1.5, and
// playback is neither started nor stopped here. An unknown name throws.
void ZEffectUnit::JumpToMaker(const std::string& markerName) {
  auto it = markerDict.find(markerName);
  if (it == markerDict.end()) throw std::out_of_range("ZEffectUnit.JumpToMaker: no signal marker \"" + markerName + "\"");
  if (tl::SignalEmitter* e = it->second.get()) Director("JumpToMaker")->set_time(e->time);
}

// Includes emitters that have no signal set, so callers test asset before using it.
std::vector<tl::SignalEmitter*> ZEffectUnit::SignalEmitters() const {
  std::vector<tl::SignalEmitter*> out;
  for (const auto& [streamName, track] : bindingsDict) {
    auto* signals = dynamic_cast<tl::SignalTrack*>(track.get());
    if (!signals) continue;
    for (const auto& m : signals->GetMarkers())
      if (auto* e = dynamic_cast<tl::SignalEmitter*>(m.get())) out.push_back(e);
  }
  return out;
}

// Reads the emitters from bindingsDict, so Init must have run. A null receiver still replaces the
// stored receiver and callback, but adds no reactions.
void ZEffectUnit::BindSignalReceiver(tl::SignalReceiver* receiver, SignalReceiveCallback receiveCallBack) {
  signalReceiver = receiver;
  signalReceiveCallback = std::move(receiveCallBack);
  if (!receiver) return;
  std::weak_ptr<ZEffectUnit> weak = weak_from_this();
  for (tl::SignalEmitter* e : SignalEmitters()) {
    std::shared_ptr<tl::SignalAsset> signal = e->asset;
    if (!signal) continue;
    // Two emitters may share one signal; taking out the earlier reaction leaves one per signal, so
    // the callback does not run twice for one firing.
    if (receiver->HasReaction(signal.get())) receiver->Remove(signal.get());
    std::weak_ptr<tl::SignalAsset> weakSignal = signal;
    tl::SignalReaction reaction;
    // The reaction lives in the receiver and holds unit and signal weakly, so it keeps neither
    // alive and does nothing once one of them is gone.
    reaction.Add([weak, weakSignal] {
      std::shared_ptr<ZEffectUnit> u = weak.lock();
      std::shared_ptr<tl::SignalAsset> fired = weakSignal.lock();
      if (!u || !fired) return;
      const std::string firedName = fired->name();
      // Works on a copy, because the script may dispose the unit from inside the callback, and
      // Dispose resets the stored one while it is still running.
      if (SignalReceiveCallback cb = u->signalReceiveCallback) {
        try {
          cb(firedName, fired.get());
        } catch (const std::exception& ex) {
          engine::Debug::LogException("effect \"" + u->effectName() + "\" signal callback: " + ex.what());
        }
      }
      // Runs after the callback, even one that threw, so the script hears of "final" before the
      // effect is taken down.
      if (firedName == "final" && u->isRemove) u->Destory();
    });
    receiver->AddReaction(signal, std::move(reaction));
  }
}

void ZEffectUnit::RemoveSingleReceiver() {
  tl::SignalReceiver* r = signalReceiver.get();
  if (!r) return;
  for (tl::SignalEmitter* e : SignalEmitters())
    if (tl::SignalAsset* s = e->asset.get(); s && r->HasReaction(s)) r->Remove(s);
}

// ---- particles ------------------------------------------------------------------------------

engine::Transform* ZEffectUnit::GetTransform(engine::Transform* root, const std::string& n) {
  if (!root) return nullptr;
  engine::Transform* found = nullptr;
  std::vector<engine::Transform*> pending{root};
  while (!pending.empty() && !found) {
    engine::Transform* t = pending.back();
    pending.pop_back();
    // An inactive object hides its whole subtree from the search; the root is searched even when
    // it is inactive itself.
    if (t != root && !t->gameObject()->activeSelf()) continue;
    if (t->gameObject()->name() == n) found = t;
    const auto& children = t->children();
    // Pushed in reverse so that the first child is popped first: for children A and B, A and all
    // below it are visited before B, and the first match in that order wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  return found;
}

void ZEffectUnit::AddParticleName(const std::string& n) {
  if (!n.empty() && std::find(particleNameList.begin(), particleNameList.end(), n) == particleNameList.end())
    particleNameList.push_back(n);
}
// The first object recorded for a name stays; a later one under that name is ignored.
void ZEffectUnit::AddParticleGo(const std::string& n, engine::GameObject* object) {
  if (engine::Object::IsNull(object)) return;
  AddParticleName(n);
  if (!particleSystemDict.count(n)) particleSystemDict[n] = object;
}
bool ZEffectUnit::ParticleIsAdd(const std::string& n) const { return particleSystemDict.count(n) != 0; }

engine::GameObject* ZEffectUnit::GetParticle(const std::string& n) const {
  // A recorded name settles the answer: if its object has been destroyed, the result is null and
  // the subtree is not searched.
  if (auto it = particleSystemDict.find(n); it != particleSystemDict.end()) return it->second.get();
  engine::Transform* t = GetTransform(owner ? owner->transform() : nullptr, n);
  return t ? t->gameObject() : nullptr;
}

// An unknown name throws, but a recorded asset that is gone ends the call quietly. The position
// goes to the object and, if particleAssetPosSetter is set, to the clip asset as well.
void ZEffectUnit::SetParticlePos(const std::string& n, engine::Vector3 position) {
  auto it = particleAssetDict.find(n);
  if (it == particleAssetDict.end()) throw std::out_of_range("ZEffectUnit.SetParticlePos: no particle \"" + n + "\"");
  tl::PlayableAsset* a = it->second.get();
  if (!a) return;
  if (engine::Transform* t = GetTransform(owner ? owner->transform() : nullptr, n)) t->set_localPosition(position);
  if (particleAssetPosSetter) particleAssetPosSetter(a, position);
}

void ZEffectUnit::AddParticleAsset(const std::string& n, tl::PlayableAsset* a) {
  if (!n.empty() && !particleAssetDict.count(n)) particleAssetDict[n] = a;
}

void ZEffectUnit::RemoveParticle(const std::string& n) {
  engine::Transform* t = nullptr;
  // A recorded object that has been destroyed is passed over here, and the search by name below
  // takes its place.
  if (auto it = particleSystemDict.find(n); it != particleSystemDict.end() && it->second) t = it->second->transform();
  if (!t) t = GetTransform(owner ? owner->transform() : nullptr, n);
  if (!t) return;
  engine::GameObject* parent = t->parent() ? t->parent()->gameObject() : nullptr;
  if (parent)
    if (auto* group = parent->GetComponent<engine::SortingGroup>()) engine::Object::DestroyImmediate(group);
  // Materials and renderers are taken off the parent's ParticleBehaviour while they still exist,
  // before the particle object is destroyed.
  if (auto* particles = parent ? parent->GetComponent<ParticleBehaviour>() : nullptr)
    for (auto* r : t->gameObject()->GetComponentsInChildren<engine::Renderer>(true)) {
      particles->removeMaterial(r->sharedMaterial());
      particles->removeRenderer(r);
    }
  // A handle, because destroying the particle can run code that destroys the parent too.
  engine::Handle<engine::GameObject> parentHandle = parent;
  engine::Object::DestroyImmediate(t->gameObject());
  if (engine::GameObject* p = parentHandle.get())
    if (auto* particles = p->GetComponent<ParticleBehaviour>()) engine::Object::DestroyImmediate(particles);
  particleNameList.erase(std::remove(particleNameList.begin(), particleNameList.end(), n), particleNameList.end());
  particleSystemDict.erase(n);
}
void ZEffectUnit::RemoveAllParticle() {
  // A copy is needed: RemoveParticle erases from particleNameList, which would invalidate both the
  // loop and the name passed by reference.
  const std::vector<std::string> names = particleNameList;
  for (const auto& n : names) RemoveParticle(n);
}

namespace {
// The first active particle system in the subtree of the transform named `n` below `root`.
engine::ParticleSystem* FirstSystem(engine::GameObject* root, const std::string& n) {
  // Inactive objects are left out twice, by GetTransform on the way down and by the false argument
  // within the subtree.
  engine::Transform* t = ZEffectUnit::GetTransform(root ? root->transform() : nullptr, n);
  return t ? t->gameObject()->GetComponentInChildren<engine::ParticleSystem>(false) : nullptr;
}
}  // namespace

void ZEffectUnit::StopParticle(const std::string& n) {
  if (auto* s = FirstSystem(owner.get(), n)) s->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
}
// Pausing clears the live particles, so Resume starts them again through PlayParticle and does not
// continue from a frozen state.
void ZEffectUnit::PauseParticle(const std::string& n) { StopParticle(n); }
void ZEffectUnit::PlayParticle(const std::string& n) {
  if (auto* s = FirstSystem(owner.get(), n)) s->Play(true);
}
void ZEffectUnit::StopAllParticle() {
  for (const auto& n : std::vector<std::string>(particleNameList)) StopParticle(n);
}
void ZEffectUnit::PauseAllParticle() {
  for (const auto& n : std::vector<std::string>(particleNameList)) PauseParticle(n);
}
void ZEffectUnit::PlayAllParticle() {
  for (const auto& n : std::vector<std::string>(particleNameList)) PlayParticle(n);
}

// ---- fly-to clips ---------------------------------------------------------------------------

void ZEffectUnit::AddMoveToAsset(const std::string& n, tl::PlayableAsset* a) {
  if (!n.empty() && !moveAssetDict.count(n)) moveAssetDict[n] = a;
}

void ZEffectUnit::SetMoveAssetData(const std::string& moveAssetName,
                                   const std::vector<engine::ui::UIObject*>& startObjectList,
                                   const std::vector<engine::ui::UIObject*>& destObjectList) {
  auto it = moveAssetDict.find(moveAssetName);
  if (it == moveAssetDict.end() || !it->second) return;
  auto transforms = [](const std::vector<engine::ui::UIObject*>& objects) {
    std::vector<engine::Handle<engine::Transform>> out;
    // Missing or destroyed objects are dropped, not kept as gaps: three entries with one destroyed
    // give a list of two.
    for (engine::ui::UIObject* o : objects)
      if (!engine::Object::IsNull(o) && !engine::Object::IsNull(o->displayObject()))
        out.emplace_back(o->displayObject()->transform());
    return out;
  };
  if (moveAssetDataSetter) moveAssetDataSetter(it->second.get(), transforms(startObjectList), transforms(destObjectList));
}

// ---- visibility -----------------------------------------------------------------------------

void ZEffectUnit::AddGoState(const EffectGoState& record) {
  // Records of one object that compare unequal both stay in the list, while the dictionary, keyed
  // by object, keeps the later one.
  if (std::find(effectGoStateList.begin(), effectGoStateList.end(), record) == effectGoStateList.end())
    effectGoStateList.push_back(record);
  for (const auto& [go, r] : effectGoStateDict)
    if (r == record) return;
  effectGoStateDict[record.go] = record;
}
void ZEffectUnit::RemoveGoState(const EffectGoState& record) {
  auto it = std::find(effectGoStateList.begin(), effectGoStateList.end(), record);
  if (it != effectGoStateList.end()) effectGoStateList.erase(it);
  for (const auto& [go, r] : effectGoStateDict)
    if (r == record) {
      // The erase invalidates the loop's iterator, so the return must follow at once.
      effectGoStateDict.erase(record.go);
      return;
    }
}
void ZEffectUnit::SetGoState(engine::GameObject* object) {
  auto it = effectGoStateDict.find(engine::Handle<engine::GameObject>(object));
  if (it == effectGoStateDict.end() || engine::Object::IsNull(object)) return;
  object->SetActive(it->second.isActive);
}
// Restores each object's recorded state, which may be inactive, so showing does not turn
// everything on. The loop runs over a copy because SetActive can run code that changes the list.
void ZEffectUnit::ShowEffectGoList() {
  for (const EffectGoState& r : std::vector<EffectGoState>(effectGoStateList))
    if (engine::GameObject* g = r.go.get()) g->SetActive(r.isActive);
}
void ZEffectUnit::HideEffectGoList() {
  for (const EffectGoState& r : std::vector<EffectGoState>(effectGoStateList))
    if (engine::GameObject* g = r.go.get()) g->SetActive(false);
}

// InitSubObjectState walks these entries on a replay. Duplicates are not filtered, so a host added
// twice is reset twice.
void ZEffectUnit::AddSubEffectInfo(engine::GameObject* host, const EffectStruct& description, const std::string& n) {
  subEffectInfos.push_back({host, description, n});
}

// The error is logged when the track or the clip name is unknown. A known clip whose asset is gone
// gives null without a message.
tl::PlayableAsset* ZEffectUnit::FindClip(const std::string& trackName, const std::string& clipName) const {
  auto t = clipDict.find(trackName);
  if (t != clipDict.end()) {
    auto c = t->second.find(clipName);
    if (c != t->second.end()) return c->second.get();
  }
  engine::Debug::LogError("GetClip Error, Track does not contain clip, trackName: " + trackName + ", clipName: " + clipName);
  return nullptr;
}

}  // namespace ZEffect
