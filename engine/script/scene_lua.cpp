// Scenes for scripts: a scene is held weakly, so one kept past its unloading reads as destroyed
// (IsValid answers false, any other use raises "attempt to use a destroyed ...").
#include <stdexcept>

#include "engine/core/engine.h"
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

void CheckLoadedIndex(int index) {
  if (index < 0 || index >= SceneManager::sceneCount())
    throw ScriptError("SceneManager.GetSceneAt: index " + std::to_string(index) + " is outside the " +
                      std::to_string(SceneManager::sceneCount()) + " loaded scene(s)");
}

void CheckEngine() {
  if (!Engine::Current()) throw ScriptError("SceneManager.LoadScene: no engine is running");
}

void CheckBuildIndex(int index) {
  CheckEngine();
  if (index < 0 || index >= SceneManager::sceneCountInBuildSettings())
    throw ScriptError("SceneManager.LoadScene: build index " + std::to_string(index) + " is outside the " +
                      std::to_string(SceneManager::sceneCountInBuildSettings()) + " scene(s) in the build");
}

// The engine refuses a load asked for while another unloads its objects; scripts get its text.
template <class S>
void Load(S scene) {
  try {
    SceneManager::LoadScene(scene);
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
      .StaticMethod("GetSceneAt", [](int index) {
        CheckLoadedIndex(index);
        return SceneManager::GetSceneAt(index);
      })
      .StaticMethod("GetSceneByName", &SceneManager::GetSceneByName)
      .StaticMethod("GetSceneByBuildIndex", &SceneManager::GetSceneByBuildIndex)
      .StaticMethod("LoadScene", [](int buildIndex) {
        CheckBuildIndex(buildIndex);
        Load(buildIndex);
      })
      .StaticMethod("LoadScene", [](const std::string& name) {
        CheckEngine();
        Load(name);
      });
}

}  // namespace engine::script
