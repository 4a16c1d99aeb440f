#pragma once
// Callback types of the UI root and the package loading that scripts implement.
#include <memory>
#include <string>

#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {
class UIPackage;
}

namespace Wexa::Brask {

using ComponentLoadedCallback = engine::Delegate<void(engine::GameObject* parentGO, std::shared_ptr<engine::ui::UIComponent> comp,
                                                      const std::string& userData, engine::GameObject* container)>;
using PrefabLoadedCallback =
    engine::Delegate<void(std::shared_ptr<engine::ui::UIComponent> comp, std::shared_ptr<engine::ui::UIComponent> parentComp)>;
using SceneLoadedCallback = engine::Delegate<void(engine::GameObject* go, const std::string& sceneName)>;
using LateUpdateCallback = engine::Delegate<void()>;
// Scripts' own callbacks before a scene is destroyed.
using PreSceneDestroyCallback = engine::Delegate<void()>;
using ComponentCallback = engine::Delegate<void(std::shared_ptr<engine::ui::UIComponent> comp)>;
// The package registry's completion: (name, the package or nothing).
using AddressableLoadAsync = engine::Delegate<void(const std::string& name, engine::ui::UIPackage* item)>;

}  // namespace Wexa::Brask
