/*
 * Declares the static entry points for starting effects and the access to their shared state.
 * AddEffect and AddTimeline both lead to StartTimeline, while nested effects enter through
 * AddSubTimeline. Once a timeline is at hand, these paths go through LoadPlayableAssetCallBack,
 * which initialises the unit made by GetUnit and passes it to CreateTrackAsset.
 */
#pragma once
// Starts effects: turns an effect name into asset addresses, loads the description and the
// timeline, puts a director and an effect behaviour on the host, makes the unit, binds every
// track through the binder of its type, and keeps every unit until its host's behaviour is gone.
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/effects/effect_struct.h"
#include "brask/effects/z_effect_unit.h"
#include "engine/assets/text_asset.h"
#include "engine/core/game_object.h"
#include "engine/script/lua_ref.h"
#include "engine/ui/ui_object.h"

namespace ZEffect {

// Declarations are enough here, since the header names both types only behind pointers and
// references; State, which owns the binders, is defined where HandleBase is complete.
class HandleBase;
class ZEffectBehaviour;

class ZEffectHelper {
 public:
  // A description that does not parse raises an error for the caller, after the signal callback
  // has received "final".
  static void AddEffect(const std::string& effectName, engine::ui::UIObject* gObject, EffectCreateCallback luaCallBack,
                        SignalReceiveCallback signalReceiveCallback, engine::script::LuaTable tb,
                        engine::TextAsset* textAsset, tl::TimelineAsset* playableAsset);
  // Returns null when the host is gone or gets no behaviour. A returned unit may still be loading;
  // luaCallBack marks the point where its tracks are bound.
  static std::shared_ptr<ZEffectUnit> AddTimeline(const std::string& effectName, engine::GameObject* go,
                                                  const std::string& timelineName, const EffectStruct& effectStruct,
                                                  EffectCreateCallback luaCallBack,
                                                  SignalReceiveCallback signalReceiveCallback,
                                                  engine::script::LuaTable tb, tl::TimelineAsset* playableAsset = nullptr);
  // Has no callback to report when binding is done, and leaves the unit unplayed.
  static std::shared_ptr<ZEffectUnit> AddSubTimeline(const std::string& effectName, engine::GameObject* go,
                                                     const std::shared_ptr<ZEffectUnit>& rootUnit,
                                                     const std::shared_ptr<ZEffectUnit>& parentUnit,
                                                     const EffectStruct& effectStruct, tl::TimelineAsset* playableAsset);
  // asset may be null: the unit is then initialised without tracks, and the created callback still
  // runs.
  static void LoadPlayableAssetCallBack(const std::string& effectName, engine::GameObject* go,
                                        const std::shared_ptr<ZEffectUnit>& unit, const std::string& timelineName,
                                        tl::PlayableDirector* director, tl::TimelineAsset* asset,
                                        ZEffectBehaviour* behaviour, const EffectStruct& effectStruct,
                                        EffectCreateCallback luaCallBack, SignalReceiveCallback signalReceiveCallback,
                                        engine::script::LuaTable tb);
  static void LoadPlayableAssetCallBack(const std::string& effectName, engine::GameObject* go,
                                        const std::shared_ptr<ZEffectUnit>& unit, const std::string& timelineName,
                                        tl::PlayableDirector* director, tl::TimelineAsset* asset,
                                        ZEffectBehaviour* behaviour, const EffectStruct& effectStruct,
                                        const std::shared_ptr<ZEffectUnit>& parentUnit);
  // Call it after unit->Init, which empties the collections that binding fills and reads. The host
  // is tested again before each track.
  static void CreateTrackAsset(const std::string& effectName, const std::shared_ptr<ZEffectUnit>& unit,
                               const std::shared_ptr<ZEffectUnit>& rootUnit, engine::GameObject* go,
                               ZEffectBehaviour* behaviour, const EffectStruct& effectStruct,
                               SignalReceiveCallback signalReceiveCallback,
                               const std::shared_ptr<ZEffectUnit>& parentUnit);
  static std::string GetRealTimeLinePath(const EffectStruct& effectStruct);
  static std::shared_ptr<ZEffectUnit> GetUnit();
  // Has to be called from time to time; until then unitList keeps units alive whose behaviour is
  // gone.
  static void CheckUnit();
  // Replaces the behaviour's clip records along with the visible start values, so a call during
  // playback also changes which ends are still to be applied.
  static void InitGObjectStartState(const EffectStruct& effectStruct, engine::GameObject* go,
                                    const std::string& effectName = "");
  static void InitSubObjectState(const EffectStruct& effectStruct, engine::GameObject* go,
                                 const std::string& effectName = "");
  // A null parent gives null at once, without the search through the scene.
  static engine::GameObject* GetGameObject(engine::Transform* parent, const std::string& gameObjectName,
                                           const std::string& effectName = "");
  static engine::GameObject* FindGameObjectInScene(const std::string& name);

  // Static state, made once on first use.
  static std::list<std::shared_ptr<ZEffectUnit>>& unitList();
  static std::vector<std::shared_ptr<ZEffectUnit>>& unitToRemove();
  // The same binder objects serve all effects, so whatever a binder stores in itself is shared
  // between units.
  static const std::map<TimelineTrackType, std::unique_ptr<HandleBase>>& trackHandleDict();

 private:
  // AddTimeline with a description that the pending timeline load shares.
  static std::shared_ptr<ZEffectUnit> StartTimeline(const std::string& effectName, engine::GameObject* go,
                                                    const std::string& timelineName,
                                                    std::shared_ptr<const EffectStruct> effectStruct,
                                                    EffectCreateCallback luaCallBack,
                                                    SignalReceiveCallback signalReceiveCallback,
                                                    engine::script::LuaTable tb);
  struct State;
  static State& state();
};

}  // namespace ZEffect
