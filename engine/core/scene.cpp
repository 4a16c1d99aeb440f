/*
 * Answers scene queries from the current engine and hands loads over to it. The engine is looked
 * up on each call; without one the counts are zero and lookups by name or build index give null,
 * while GetSceneAt and LoadScene throw. At most one scene counts as loaded, so every lookup tests
 * just the active one.
 */
#include "engine/core/scene.h"

#include <stdexcept>

#include "engine/core/engine.h"

namespace engine {

std::string SceneNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in first place is kept: "a/Main.x" gives "Main", but "a/.x" stays ".x".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

namespace {
Engine& CurrentEngine(const char* what) {
  Engine* e = Engine::Current();
  if (!e) throw std::logic_error(std::string("SceneManager.") + what + ": no engine is running");
  return *e;
}
}  // namespace

// The name is taken from the member, as the parameter has been moved from by then; path_ must stay
// declared before name_.
Scene::Scene(Engine& engine, std::string path, int buildIndex, int handle, bool keepsAcrossLoads)
    : engine_(&engine),
      path_(std::move(path)),
      name_(SceneNameOfPath(path_)),
      buildIndex_(buildIndex),
      handle_(handle),
      keepsAcrossLoads_(keepsAcrossLoads) {}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  if (!engine_) return out;
  // Both scenes draw on the engine's single object list, and the flag comparison tells their roots
  // apart.
  for (auto& g : engine_->sceneObjects())
    if (!g->destroyed() && !g->transform()->parent() && g->dontDestroyOnLoad() == keepsAcrossLoads_) out.push_back(g.get());
  return out;
}

Scene* SceneManager::GetActiveScene() {
  Engine* e = Engine::Current();
  return e ? &e->activeScene() : nullptr;
}

int SceneManager::sceneCount() { return Engine::Current() ? 1 : 0; }

int SceneManager::sceneCountInBuildSettings() {
  Engine* e = Engine::Current();
  return e ? static_cast<int>(e->scenesInBuild.size()) : 0;
}

Scene* SceneManager::GetSceneAt(int index) {
  // With no engine the count is 0, so even index 0 throws.
  if (index < 0 || index >= sceneCount())
    throw std::out_of_range("SceneManager.GetSceneAt: index " + std::to_string(index) + " is outside the " +
                            std::to_string(sceneCount()) + " loaded scene(s)");
  return GetActiveScene();
}

Scene* SceneManager::GetSceneByName(const std::string& name) {
  Scene* s = GetActiveScene();
  return s && (s->name() == name || s->path() == name) ? s : nullptr;
}

Scene* SceneManager::GetSceneByBuildIndex(int buildIndex) {
  Scene* s = GetActiveScene();
  // Scenes outside the build list carry -1, so a negative index must not match them.
  return s && buildIndex >= 0 && s->buildIndex() == buildIndex ? s : nullptr;
}

void SceneManager::LoadScene(const std::string& name) { CurrentEngine("LoadScene").LoadScene(name); }

void SceneManager::LoadScene(int buildIndex) {
  Engine& e = CurrentEngine("LoadScene");
  if (buildIndex < 0 || buildIndex >= static_cast<int>(e.scenesInBuild.size()))
    throw std::out_of_range("SceneManager.LoadScene: build index " + std::to_string(buildIndex) + " is outside the " +
                            std::to_string(e.scenesInBuild.size()) + " scene(s) in the build");
  e.LoadScene(e.scenesInBuild[buildIndex]);
}

}  // namespace engine
