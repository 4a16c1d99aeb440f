// The effect unit for scripts: CS.ZEffect.ZEffectUnit, and the two effect callback types.
#include "brask/bindings.h"
#include "brask/effects/curve_tracks.h"
#include "brask/effects/z_effect_behaviour.h"
#include "brask/effects/z_effect_helper.h"
#include "brask/ui/ui_root.h"
#include "brask/effects/z_effect_unit.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using ZEffect::EffectGoState;
using ZEffect::ZEffectUnit;

// Publishes effect units to scripts, along with the two record types they use and the two callback
// types of the effect code. It also points the UI root's sweep hook at the helper's unit check, so
// binding and the per-frame cleanup are set up in one call. Most entries forward straight to the
// unit's own methods, while small lambdas bridge what scripts can't use directly: handles become
// plain object pointers, and nested-effect records are handed out as copies.
void BindZEffectUnit() {
  // The UI root's per-frame sweep drops the units whose hosts are gone.
  Wexa::Brask::UIRoot::effectSweep = [] { ZEffect::ZEffectHelper::CheckUnit(); };
  ZEffect::RegisterEffectKinds();
  engine::script::RegisterCallbackType<Wexa::Brask::EffectCreateCallback>("Wexa.Brask.EffectCreateCallback");
  // BindSignalReceiver, bound below, takes this type as its second parameter.
  engine::script::RegisterCallbackType<Wexa::Brask::SignalReceiveCallback>("Wexa.Brask.SignalReceiveCallback");

  // Scripts can build this record themselves, because AddGoState and RemoveGoState take one as
  // their argument. A new record has an empty go and isActive false. Its equality covers both
  // fields, so two records for the same object, one active and one not, count as different.
  ClassBinder<EffectGoState>("ZEffect", "EffectGoState")
      .Constructor<>()
      .Property("go", [](EffectGoState& s) { return s.go.get(); },
                [](EffectGoState& s, engine::GameObject* g) { s.go = g; })
      .Field("isActive", &EffectGoState::isActive);

  // Read-only for scripts: there is no constructor and no setter, and the effectStruct field is
  // not exposed. Instances come from GetAllSubEffectInfos below.
  ClassBinder<ZEffect::SubEffectInfo>("ZEffect", "SubEffectInfo")
      .Property("go", [](ZEffect::SubEffectInfo& s) { return s.go.get(); })
      .Property("effectName", [](ZEffect::SubEffectInfo& s) { return s.effectName; });

  using U = ZEffectUnit;
  // The strings are the names scripts use, so spellings such as Destory, JumpToMaker and
  // zEffectBehavor must stay even if the C++ side is renamed. Writing disposed or director only
  // assigns that field; it doesn't run Dispose or Init. parentUnit and rootUnit are held weakly
  // and read as null once that unit is gone. gObject is one value shared by all units.
  ClassBinder<U>("ZEffect", "ZEffectUnit")
      .Property("name", [](U& u) { return u.name; }, [](U& u, const std::string& v) { u.name = v; })
      .Property("assetName", [](U& u) { return u.assetName; }, [](U& u, const std::string& v) { u.assetName = v; })
      .Property("loadAssetName", &U::loadAssetName, &U::set_loadAssetName)
      .Property("effectName", &U::effectName, &U::set_effectName)
      .Property("depth", &U::depth, &U::set_depth)
      .Property("parentUnit", &U::parentUnit, &U::set_parentUnit)
      .Property("rootUnit", &U::rootUnit, &U::set_rootUnit)
      .Property("director", [](U& u) { return u.director.get(); },
                [](U& u, engine::PlayableDirector* d) { u.director = d; })
      .Property("disposed", [](U& u) { return u.disposed; }, [](U& u, bool v) { u.disposed = v; })
      .Property("zEffectBehavor", [](U& u) { return u.zEffectBehavor.get(); },
                [](U& u, ZEffect::ZEffectBehaviour* b) { u.zEffectBehavor = b; })
      .StaticProperty("gObject", [] { return ZEffectUnit::gObject.get(); },
                      [](engine::ui::UIObject* o) { ZEffectUnit::gObject = o; })
      .Property("mode", &U::mode, &U::set_mode)
      .Property("time", &U::time, &U::set_time)
      .Property("state", &U::state)
      .Property("playOnAwake", &U::playOnAwake, &U::set_playOnAwake)
      .Property("useDefaultScale", &U::useDefaultScale)
      .Method("Init", &U::Init)
      .Method("Play", &U::Play)
      .Method("Stop", &U::Stop)
      .Method("Pause", &U::Pause)
      .Method("Resume", &U::Resume)
      .Method("Dispose", &U::Dispose)
      .Method("Destory", &U::Destory)
      .Method("Clear", &U::Clear)
      .Method("SetBinding", &U::SetBinding)
      .Method("JumpToMaker", &U::JumpToMaker)
      .Method("BindSignalReceiver", &U::BindSignalReceiver)
      .Method("RemoveSingleReceiver", &U::RemoveSingleReceiver)
      .Method("AddParticleName", &U::AddParticleName)
      .Method("AddParticleGo", &U::AddParticleGo)
      .Method("ParticleIsAdd", &U::ParticleIsAdd)
      .Method("GetParticle", &U::GetParticle)
      .Method("SetParticlePos", &U::SetParticlePos)
      .Method("AddParticleAsset", &U::AddParticleAsset)
      .Method("RemoveParticle", &U::RemoveParticle)
      .Method("RemoveAllParticle", &U::RemoveAllParticle)
      .Method("StopParticle", &U::StopParticle)
      .Method("StopAllParticle", &U::StopAllParticle)
      .Method("PauseParticle", &U::PauseParticle)
      .Method("PauseAllParticle", &U::PauseAllParticle)
      .Method("PlayParticle", &U::PlayParticle)
      .Method("PlayAllParticle", &U::PlayAllParticle)
      .Method("AddMoveToAsset", &U::AddMoveToAsset)
      .Method("SetMoveAssetData", &U::SetMoveAssetData)
      .Method("AddGoState", &U::AddGoState)
      .Method("RemoveGoState", &U::RemoveGoState)
      .Method("SetGoState", &U::SetGoState)
      .Method("ShowEffectGoList", &U::ShowEffectGoList)
      .Method("HideEffectGoList", &U::HideEffectGoList)
      .Method("GetAllSubEffectInfos",
              [](U& u) {
                // The unit keeps its records by value in a vector, where adding or clearing would
                // invalidate pointers to them. Scripts therefore get a separate copy of each: with
                // two records, a script holding the result still has both after
                // RemoveAllSubEffectInfos, while a new call returns an empty list.
                std::vector<std::shared_ptr<ZEffect::SubEffectInfo>> out;
                for (const auto& info : u.GetAllSubEffectInfos()) out.push_back(std::make_shared<ZEffect::SubEffectInfo>(info));
                return out;
              })
      .Method("RemoveAllSubEffectInfos", &U::RemoveAllSubEffectInfos);
}
