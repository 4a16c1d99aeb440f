#pragma once
// The effect preview panel: the toolkit's panel for the editor, which registers the common
// packages by project path, shows one component and plays an effect on it. Outside play mode it
// registers with the editor's rendering; loading by path needs the editor (editor_stand_in.h).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_panel.h"

namespace engine::ui {

class UIPanelFgui : public UIPanel {
  BRASK_TYPE(UIPanelFgui, "Engine.UI", UIPanel)
 public:
  // The panel's fields beside those of UIPanel (packageName, componentName, fitScreen,
  // sortingOrder, renderMode, position, scale, rotation, hitTestMode, the created component).
  std::string packagePath;
  Handle<Camera> renderCamera;
  bool fairyBatching = false;
  bool touchDisabled = false;
  Vector2 cachedUISize;
  bool setNativeChildrenOrder = false;
  int32_t screenSizeVer = 0;
  Rect uiBounds;

  std::string effectName;
  std::string selectDirectorName;  // the editor tools' names; not read here
  std::string effectGroupName;
  // Milliseconds since 0001-01-01 (UTC) when the panel started.
  int64_t lastSaveTime = 0;

  // The common packages' description paths, in registration order.
  static const std::vector<std::string>& CommonPackagePaths();

  void init();
  void AddCommonPackage();
  void CleanUIPanel();
  void ChangeUIPanelProperty(UIComponent* comp);
  static void SetLayer(GameObject* obj, int layer);
  // The editor's data array: its first element is the effect's name.
  void OnUpdateEffectName(const std::vector<std::string>& data);
  void AutoSave() {}
  // The editor's source update: package name, component name, package path.
  void OnUpdateSource(const std::vector<std::string>& data);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Milliseconds between 0001-01-01 and 1970-01-01.
  static constexpr int64_t kEraToUnixMs = 62135596800000;

 private:
  void CreateUI_PlayMode();
  void AddPackageAtPath();
};

}  // namespace engine::ui
