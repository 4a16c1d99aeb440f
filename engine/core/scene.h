#pragma once
// Scenes: the loaded scene that holds the game's objects and the scene of objects kept across
// scene loads. The engine owns both; loading another scene unloads the active one, so a handle
// kept past that reads as unloaded (and a script's as destroyed).
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;

// A scene path's last component without its extension: the scene's name.
std::string SceneNameOfPath(const std::string& path);

class Scene : public std::enable_shared_from_this<Scene> {
 public:
  // The name is the path's last component without its extension.
  Scene(Engine& engine, std::string path, int buildIndex, int handle, bool keepsAcrossLoads);

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // Its place in the engine's list of scenes in the build; -1 when it is not in it.
  int buildIndex() const { return buildIndex_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return engine_ != nullptr; }
  bool IsValid() const { return isLoaded(); }
  // The live objects at the top of the scene's hierarchy, in creation order.
  std::vector<GameObject*> GetRootGameObjects() const;
  int rootCount() const { return static_cast<int>(GetRootGameObjects().size()); }

 private:
  friend class Engine;
  Engine* engine_;  // nullptr once unloaded
  std::string path_, name_;
  int buildIndex_, handle_;
  bool keepsAcrossLoads_;
};

// The scripts' way to the scenes (the engine of this process's).
class SceneManager {
 public:
  static Scene* GetActiveScene();
  // Loaded scenes, the keep-across-loads one not counted.
  static int sceneCount();
  static int sceneCountInBuildSettings();
  // Throws std::out_of_range for an index outside the loaded scenes.
  static Scene* GetSceneAt(int index);
  // The loaded scene with that name or path; nullptr when none is.
  static Scene* GetSceneByName(const std::string& name);
  static Scene* GetSceneByBuildIndex(int buildIndex);
  // Unloads the active scene (every object not kept across loads is destroyed) and makes the
  // named one active; a name outside the build list loads a scene with build index -1.
  static void LoadScene(const std::string& name);
  // Throws std::out_of_range for an index outside the build list.
  static void LoadScene(int buildIndex);
};

}  // namespace engine
