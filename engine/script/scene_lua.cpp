// Scenes for scripts: a scene is held weakly, so one kept past its unloading reads as destroyed
// (IsValid answers false, any other use raises "attempt to use a destroyed ...").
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

void CheckEngine(const std::string& name) {
  Engine* e = Engine::Current();
  if (!e) throw ScriptError("SceneManager.LoadScene: no engine is running");
  if (e->loadingScene())
    throw ScriptError("SceneManager.LoadScene: scene \"" + name + "\" cannot be loaded while scene \"" + e->activeScene().name() +
                      "\" is being unloaded");
}

void CheckBuildIndex(int index) {
  if (!Engine::Current()) throw ScriptError("SceneManager.LoadScene: no engine is running");
  if (index < 0 || index >= SceneManager::sceneCountInBuildSettings())
    throw ScriptError("SceneManager.LoadScene: build index " + std::to_string(index) + " is outside the " +
                      std::to_string(SceneManager::sceneCountInBuildSettings()) + " scene(s) in the build");
  CheckEngine(Engine::Current()->scenesInBuild[static_cast<size_t>(index)]);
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
        SceneManager::LoadScene(buildIndex);
      })
      .StaticMethod("LoadScene", [](const std::string& name) {
        CheckEngine(name);
        SceneManager::LoadScene(name);
      });
}

}  // namespace engine::script
