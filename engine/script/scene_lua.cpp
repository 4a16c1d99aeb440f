// Scenes for scripts: a scene is held weakly, so one kept past its unloading reads as destroyed
// (IsValid answers false, any other use raises "attempt to use a destroyed ...").
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/script/bind_core.h"
#include "engine/script/class_binder.h"

namespace engine::script {

namespace {

// False for an unloaded scene, and for anything that is not a scene.
int SceneIsValid(lua_State* L) {
  BoxHeader* h = ToBox(L, 1);
  auto* s = h && BoxAlive(h) && h->kind != BoxKind::Value ? static_cast<Scene*>(CastBox(h, ClassOf<Scene>::def)) : nullptr;
  lua_pushboolean(L, s && s->IsValid());
  return 1;
}

// The scene manager's refusals (no engine, an index outside its lists, a load while another
// unloads its objects) reach scripts as script errors with its text.
template <class F>
auto Refusable(F&& f) {
  try {
    return f();
  } catch (const std::logic_error& e) {
    throw ScriptError(e.what());
  }
}

struct SceneManagerTag {};

}  // namespace

void BindScenes() {
  ClassBinder<Scene>("Engine.SceneManagement", "Scene")
      .Property("name", [](Scene& s) { return s.name(); })
      .Property("path", [](Scene& s) { return s.path(); })
      .Property("buildIndex", &Scene::buildIndex)
      .Property("handle", &Scene::handle)
      .Property("isLoaded", &Scene::isLoaded)
      .Property("rootCount", &Scene::rootCount)
      .Method("GetRootGameObjects", &Scene::GetRootGameObjects)
      .RawMethod("IsValid", &SceneIsValid);

  ClassBinder<SceneManagerTag>("Engine.SceneManagement", "SceneManager")
      .StaticProperty("sceneCount", &SceneManager::sceneCount)
      .StaticProperty("sceneCountInBuildSettings", &SceneManager::sceneCountInBuildSettings)
      .StaticMethod("GetActiveScene", &SceneManager::GetActiveScene)
      .StaticMethod("GetSceneAt", [](int index) { return Refusable([&] { return SceneManager::GetSceneAt(index); }); })
      .StaticMethod("GetSceneByName", &SceneManager::GetSceneByName)
      .StaticMethod("GetSceneByBuildIndex", &SceneManager::GetSceneByBuildIndex)
      .StaticMethod("LoadScene", [](int buildIndex) { Refusable([&] { SceneManager::LoadScene(buildIndex); }); })
      .StaticMethod("LoadScene", [](const std::string& name) { Refusable([&] { SceneManager::LoadScene(name); }); });
}

}  // namespace engine::script
