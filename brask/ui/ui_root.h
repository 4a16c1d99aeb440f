#pragma once
// The component through which scripts put UI on the screen: eight layers of windows with
// sorting orders numbered per layer, package reference counts with per-frame unloading of the
// surplus, the per-frame touch hand-off, and the late-update and screen-size callbacks.
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/core/delegates.h"
#include "brask/ui/ui_callbacks.h"
#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/delegate.h"
#include "engine/script/lua_ref.h"
#include "engine/ui/ui_component.h"

namespace Wexa::Brask {

// Makes the UI root the asset manager's UI package host (its PreloadUIPackages).
void InstallUIPackageHost();

class UIRoot : public engine::MonoBehaviour {
  BRASK_TYPE(UIRoot, "Wexa.Brask", MonoBehaviour)
 public:
  UIRoot();
  ~UIRoot() override;

  // Assigned in the scene; held weakly, so each reads as null once its object is destroyed.
  engine::Handle<engine::Transform> sceneRootTrans, resourcesTrans, videoRootTrans, screenCaptureTrans, storyTrans;
  engine::Handle<engine::Camera> mainCamera, stageCamera;

  static const std::array<std::string, 8> ORDER_NAME;
  int32_t DELAY_FRAME_TO_UNLOAD = 150;
  int32_t uselessPackageLimit() const { return uselessPackageLimit_; }
  // Clamped to 0 or more.
  void set_uselessPackageLimit(int32_t v) { uselessPackageLimit_ = v < 0 ? 0 : v; }
  ActionString onPackageChange;
  engine::Delegate<void()> screenSizeChangedCB;

  static UIRoot* instance() { return s_instance; }
  engine::GameObject* persistRoot() const { return _persistRoot.get(); }
  const std::string& uiRootFolder() const { return _uiRootFolder; }
  void set_uiRootFolder(const std::string& f) { _uiRootFolder = f; }
  float leftOffset() const;
  void set_leftOffset(float v);
  float physicalTopOffset() const;
  void set_physicalTopOffset(float v);

  // The whole late-update list: reading gives a callback that calls every entry; setting
  // replaces the list with one callback (nothing empties it).
  LateUpdateCallback lateUpdateCB() const;
  void set_lateUpdateCB(LateUpdateCallback cb);
  void setLateUpdateCB(bool isAdd, LateUpdateCallback cb);
  size_t lateUpdateCount() const { return _lateUpdateCB.size(); }
  void onScreenSizeChanged();
  void InitBehaviourEventCallback(engine::script::LuaTable tb);

  static int32_t GetSortingOrderBase(int32_t order) { return order * 1000; }
  engine::GameObject* GetPanelByOrder(int32_t order);
  void BringToTop(int32_t order, engine::GameObject* destGo);

  void ShowComponent(const std::string& packageName, const std::string& componentName,
                     std::shared_ptr<engine::ui::UIComponent> parent, ComponentLoadedCallback cb);
  void LoadComponent(const std::string& packageName, const std::string& componentName, ComponentCallback callback);
  void LoadPrefab(const std::string& packageName, const std::string& componentName,
                  std::shared_ptr<engine::ui::UIComponent> parent, PrefabLoadedCallback cb);
  void ShowScene(const std::string& prefabPath, const std::string& sceneName, SceneLoadedCallback cb);
  void OnComponentClose(const std::string& packageName, const std::string& componentName);
  void checkScreenTouch();
  void ResetEnv();

  // Package reference counts.
  void AddPackageRef(const std::string& packageName);
  void SubPackageRef(const std::string& packageName);
  int32_t PackageRefCount(const std::string& packageName) const;
  const std::list<std::string>& uselessPackages() const { return _uselessPackageList; }
  void CheckPackage(const std::string& packageName, std::function<void()> callback);
  // The per-frame unloading of the oldest unused packages beyond the limit.
  void UnloadUselessPackages();

  // Lifecycle
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // Hooks of later subsystems: the effect sweep after the unloading and the particle update after
  // every stage update.
  static inline std::function<void()> effectSweep;
  static inline std::function<void()> particleUpdate;
  std::vector<engine::Handle<engine::Object>> _particleBehaviours, _particlePrefab;

 private:
  // Creates the named component, checking the item is one; null when it does not exist.
  std::shared_ptr<engine::ui::UIComponent> Create(const std::string& packageName, const std::string& componentName);
  void DoShowComponent(const std::string& packageName, const std::string& componentName,
                       std::shared_ptr<engine::ui::UIComponent> parent, const ComponentLoadedCallback& cb);
  void OnComponentShow(const std::string& packageName, const std::string& componentName);

  static inline UIRoot* s_instance = nullptr;
  engine::Handle<engine::GameObject> _persistRoot;
  std::map<int32_t, engine::Handle<engine::GameObject>> _orderObjectDict;
  std::map<std::string, int32_t> _packageRefDict;
  std::list<std::string> _uselessPackageList;
  int32_t uselessPackageLimit_ = 5;
  ActionVector2 _touchEvent;
  engine::MulticastDelegate<void()> _lateUpdateCB;
  std::string _uiRootFolder;
  engine::Delegate<void()> stageSizeHook_, particleHook_;
};

}  // namespace Wexa::Brask
