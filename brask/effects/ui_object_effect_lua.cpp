// addEffect on every UI object for scripts, in its two forms.
#include "brask/bindings.h"
#include "brask/effects/z_effect_helper.h"
#include "engine/script/class_binder.h"

void BindUIObjectEffects() {
  using engine::script::LuaTable;
  using engine::ui::UIObject;
  using ZEffect::EffectCreateCallback;
  using ZEffect::SignalReceiveCallback;
  // The asset manager table and the timeline asset are accepted and not used; the options table
  // may be left out.
  engine::script::ClassBinder<UIObject>::Extend()
      .Method("addEffect",
              [](UIObject& o, const std::string& effectName, LuaTable /*assetManager*/, EffectCreateCallback created,
                 SignalReceiveCallback signal, LuaTable tb) {
                ZEffect::ZEffectHelper::AddEffect(effectName, &o, std::move(created), std::move(signal), std::move(tb),
                                                  nullptr, nullptr);
              })
      .Method("addEffect", [](UIObject& o, engine::TextAsset* textAsset, engine::Object* /*playableAsset*/,
                              LuaTable /*assetManager*/, EffectCreateCallback created, SignalReceiveCallback signal,
                              LuaTable tb) {
        ZEffect::ZEffectHelper::AddEffect("", &o, std::move(created), std::move(signal), std::move(tb), textAsset, nullptr);
      })
      .Method("addEffect", [](UIObject& o, const std::string& effectName, LuaTable /*assetManager*/,
                              EffectCreateCallback created, SignalReceiveCallback signal) {
        ZEffect::ZEffectHelper::AddEffect(effectName, &o, std::move(created), std::move(signal), {}, nullptr, nullptr);
      })
      .Method("addEffect", [](UIObject& o, engine::TextAsset* textAsset, engine::Object* /*playableAsset*/,
                              LuaTable /*assetManager*/, EffectCreateCallback created, SignalReceiveCallback signal) {
        ZEffect::ZEffectHelper::AddEffect("", &o, std::move(created), std::move(signal), {}, textAsset, nullptr);
      });
}
