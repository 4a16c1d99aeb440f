/*
 * Runs a fly-to clip, from the first frame with a bound target to the final snap. ProcessFrame
 * takes the MoveToCurve component from the track's target, hands it the start and destination
 * lists and asks for the copies, which arrive asynchronously through CopyArrived. From then on the
 * director's time becomes a progress value that the curve turns into positions. Pausing near the
 * end, or destroying the playable, puts the copies on their destinations. Template references are
 * counted in assetRefDict until a copy takes its own or ClearRef gives them back.
 * RegisterMoveToKinds connects the clip kind to the timeline and the effect unit.
 */
#include "brask/effects/move_to_control.h"

#include <cmath>

#include "brask/assets/asset_manager.h"
#include "brask/effects/effect_struct.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/template_reference.h"
#include "brask/effects/z_effect_behaviour.h"
#include "brask/effects/z_effect_unit.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/fx/particle_system.h"
#include "engine/ui/ui_panel.h"

namespace ZEffect {

namespace {
// The name is how a copy is found again: template "fx_star" with index 2 gives "fx_star_2", which
// CreateCopies looks up below the target before it loads anything.
std::string CopyName(const std::string& templateName, int i) { return templateName + "_" + std::to_string(i); }

void PlayFirstSystem(engine::GameObject* go) {
  if (auto* s = go->GetComponentInChildren<engine::ParticleSystem>(false)) s->Play();
}
}  // namespace

// Takes the director's current time as the clip's start, replacing the value copied from the
// asset. Callers come here only while no director is held, so a later play doesn't move the start.
// Without a resolver nothing changes and the next frame tries again.
void MoveToControlBehaviour::FindDirector(engine::Playable& playable) {
  engine::PlayableDirector* d = playable.GetGraph().GetResolver();
  if (!d) return;
  playableDirector = d;
  startTime = d->time();
  duration = playable.GetDuration();
}

void MoveToControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                          engine::Object* playerData) {
  // Keeps one flag per start object, so that hasInitList[i] in CreateCopies stays in range.
  if (hasInitList.size() != startPosList.size()) hasInitList.assign(startPosList.size(), false);
  if (!moveToDestCurve) {
    auto* target = dynamic_cast<engine::GameObject*>(playerData);
    if (MoveToCurve* c = target ? target->GetComponent<MoveToCurve>() : nullptr) {
      moveToDestCurve = c;
      // init has to come before CreateCopies: it empties the move list and fills the two lists
      // that IsPaired checks. In the other order no index would count as paired and copies already
      // added would be lost.
      c->init(startPosList, destPosList);
      CreateCopies(c->gameObject());
    }
  }
  if (!playableDirector) FindDirector(playable);
  MoveToCurve* c = moveToDestCurve.get();
  engine::PlayableDirector* d = playableDirector.get();
  if (!c || !d || engine::Object::IsNull(c->gameObject())) return;
  // A zero-length clip counts as finished.
  double progress = duration > 0 ? std::min(d->time() - startTime, duration) / duration : 1;
  // Written as a negated comparison so that NaN also ends up as 1. With start 2 and duration 4, a
  // director time of 3 gives 0.25 and a time of 7 is held at 1.
  if (!(progress <= 1)) progress = 1;
  c->moveToDest(progress);
}

void MoveToControlBehaviour::OnBehaviourPlay(engine::Playable& playable, const engine::FrameData&) {
  if (!playableDirector) FindDirector(playable);
}

// A pause can come in mid-clip as well as at the end, so the time decides whether to snap. With
// start 2 and duration 1, a pause at 2.96 lies 0.04 before the end, inside the window, and snaps;
// a pause at 2.5 leaves the copies where they are.
void MoveToControlBehaviour::OnBehaviourPause(engine::Playable& playable, const engine::FrameData&) {
  engine::PlayableDirector* d = playableDirector.get();
  if (!d) return;
  duration = playable.GetDuration();
  if (d->time() - duration - startTime >= -_kEndWindow)
    if (MoveToCurve* c = moveToDestCurve.get()) c->setDests();
}

void MoveToControlBehaviour::OnPlayableDestroy(engine::Playable&) {
  if (MoveToCurve* c = moveToDestCurve.get()) c->setDests();
  ClearRef();
}

void MoveToControlBehaviour::AddRef(const std::string& address) { ++assetRefDict[address]; }

void MoveToControlBehaviour::ClearRef() {
  // The map is emptied before anything is released, so a second call, such as the destructor's
  // after OnPlayableDestroy, finds nothing to give back twice.
  auto refs = std::move(assetRefDict);
  assetRefDict.clear();
  for (const auto& [address, n] : refs)
    if (n) Wexa::Brask::AssetManager::Instance().ReleaseAsset(address, n);
}

// Handles each start in one of three ways: a pair with a missing end is skipped, a child already
// carrying the copy's name is reused and played, and otherwise one load is requested.
// moveToDestCurve must be set, since it is used here without a check.
void MoveToControlBehaviour::CreateCopies(engine::GameObject* target) {
  if (engine::Object::IsNull(target)) return;
  MoveToCurve* curve = moveToDestCurve.get();
  for (size_t i = 0; i < startPosList.size(); ++i) {
    const int index = static_cast<int>(i);
    if (!curve->IsPaired(index)) continue;
    if (engine::Transform* child = target->transform()->FindChild(CopyName(prefabName, index))) {
      curve->addMoveObject(child->gameObject(), index);
      PlayFirstSystem(child->gameObject());
      continue;
    }
    if (hasInitList[i]) continue;
    // Worked out before the flag and the count change, so a throw leaves neither a marked index
    // nor a counted reference behind.
    const std::string address = EffectTemplateAddress(prefabName);  // throws for a name without "_"
    hasInitList[i] = true;
    AddRef(address);
    // Held weakly so that a pending load doesn't keep the behaviour alive after its graph has
    // dropped it; the target is held through a handle for the same reason.
    std::weak_ptr<MoveToControlBehaviour> self = weak_from_this();
    engine::Handle<engine::GameObject> host(target);
    Wexa::Brask::AssetManager::Instance().InstantiateAsync(
        address, Wexa::Brask::ActionObject([self, index, host, address](engine::Object* o) {
          auto* copy = dynamic_cast<engine::GameObject*>(o);
          if (!copy) return;  // the reference stays counted and is given back with the rest
          auto b = self.lock();
          if (!b || !host) {
            // The clip is gone and gave its references back: no copy may outlive its template's.
            engine::Object::Destroy(copy);
            return;
          }
          b->CopyArrived(copy, index, host.get(), address);
        }));
  }
}

void MoveToControlBehaviour::CopyArrived(engine::GameObject* copy, int i, engine::GameObject* target,
                                         const std::string& address) {
  // The copy now holds the reference it was made with.
  auto& n = assetRefDict[address];
  // The count is unsigned, and operator[] yields 0 when ClearRef has already emptied the map; the
  // test keeps it from wrapping round to 4294967295. An entry left at 0 is skipped by ClearRef.
  if (n) --n;
  copy->AddComponent<TemplateReference>()->address = address;

  const engine::Vector3 l = target->transform()->lossyScale();
  float a = engine::ui::UIContentScaler::adapterScale();
  if (!(a > 0) || !std::isfinite(a)) a = 1;  // a scaler not yet set up must not divide by zero
  // Set before SetParent, while the copy isn't yet below the target. A target world scale of 2
  // with an adapter scale of 0.5 gives 4; depth repeats the x value.
  copy->transform()->set_localScale({l.x / a, l.y / a, l.x / a});
  copy->transform()->SetParent(target->transform(), true);
  const std::string name = CopyName(prefabName, i);
  copy->set_name(name);
  if (!target->GetComponent<ParticleBehaviour>()) target->AddComponent<ParticleBehaviour>();
  if (auto* effect = target->GetComponent<ZEffectBehaviour>())
    if (auto unit = effect->zEffectUnit()) unit->AddParticleGo(name, copy);
  // Must follow SetParent: the curve converts both end positions into the space of the copy's
  // parent at this moment, and without the parent it would store world positions.
  if (MoveToCurve* c = moveToDestCurve.get()) c->addMoveObject(copy, i);
}

// The behaviour gets its own copies of the lists, so the start and destination objects must be set
// on the asset before this runs. The template name comes from transform.
std::shared_ptr<engine::PlayableBehaviour> MoveToControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = std::make_shared<MoveToControlBehaviour>();
  b->transform = transform;
  b->prefabName = transform;
  b->startPosList = startPosList;
  b->destPosList = destPosList;
  b->startTime = startTime;
  return b;
}

// The start and destination lists don't come from the data; they are filled later through
// ZEffectUnit::moveAssetDataSetter.
bool MoveToControlAsset::Read(engine::JsonFields& in) {
  in.Text("transform", transform);
  in.Text("prefabName", prefabName);
  in.Number("startTime", startTime);
  in.Number("endTime", endTime);
  return in.ok();
}

void RegisterMoveToKinds() {
  // The static initialiser runs once however often the function is called, so the clip recorder
  // isn't added a second time.
  static const bool done = [] {
    engine::TimelineRegistry::RegisterTrack<MoveToControlTrack>("MoveToControlTrack");
    engine::TimelineRegistry::RegisterClip<MoveToControlAsset>("MoveToControlAsset");
    engine::ComponentTypes::Register<TemplateReference>();
    ZEffectUnit::AddClipRecorder([](ZEffectUnit& unit, const std::string& stream, const std::string& display,
                                    engine::PlayableAsset* asset) {
      if (!dynamic_cast<MoveToControlAsset*>(asset)) return false;
      unit.AddMoveToAsset(stream + "_" + display, asset);
      return true;
    });
    // Assets of another kind are left untouched. The count is taken first, because the lists are
    // moved from straight afterwards.
    ZEffectUnit::moveAssetDataSetter = [](engine::PlayableAsset* asset,
                                          std::vector<engine::Handle<engine::Transform>> starts,
                                          std::vector<engine::Handle<engine::Transform>> dests) {
      auto* a = dynamic_cast<MoveToControlAsset*>(asset);
      if (!a) return;
      a->count = static_cast<int32_t>(starts.size());
      a->startPosList = std::move(starts);
      a->destPosList = std::move(dests);
    };
    return true;
  }();
  (void)done;
}

}  // namespace ZEffect
