/*
 * Shows a named package component in a panel and rebuilds it when its source changes. In play mode
 * Start and OnUpdateSource both go through init, which places the panel, loads its package and
 * creates the UI. Outside play mode init does nothing, and Awake registers the panel for edit-mode
 * rendering instead. The common packages are requested in Awake in both modes.
 */
#include "brask/tools/ui_panel_fgui.h"

#include <algorithm>
#include <chrono>

#include "brask/effects/z_effect_helper.h"
#include "brask/tools/editor_stand_in.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/ui/ui_package.h"

namespace engine::ui {

using Wexa::Editor::EditorStandIn;

const std::vector<std::string>& UIPanelFgui::CommonPackagePaths() {
  // Built once, on the first call, and shared by every panel afterwards.
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> v;
    for (const char* p : {"/preview/preview", "/com/com", "/common/common", "/txt-ch/txt-ch", "/txt-com/txt-com",
                          "/back/back"})
      v.push_back(std::string("Assets/Sources/UI/") + "FGUI" + p);
    return v;
  }();
  return paths;
}

void UIPanelFgui::Awake() {
  UIPanel::Awake();
  if (!Application::isPlaying()) {
    EditorStandIn::RegisterEditorRender(this);
    uiBounds = Rect(0, 0, cachedUISize.x, cachedUISize.y);
  }
  AddCommonPackage();
}

void UIPanelFgui::Start() {
  if (!Application::isPlaying()) return;
  AddCommonPackage();
  init();
  using namespace std::chrono;
  // Milliseconds since the Unix epoch, shifted by kEraToUnixMs, so the value must not be compared
  // with a plain Unix time.
  lastSaveTime = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + kEraToUnixMs;
}

void UIPanelFgui::OnDestroy() {
  // Runs in both modes, although only edit mode registers the panel.
  EditorStandIn::UnregisterEditorRender(this);
  UIPanel::OnDestroy();
}

void UIPanelFgui::AddCommonPackage() {
  for (const std::string& path : CommonPackagePaths()) EditorStandIn::AddPackageByPath(path);
}

void UIPanelFgui::AddPackageAtPath() {
  // The check is by package name and the load by path, so a package already registered under that
  // name is kept and packagePath is not consulted.
  if (!packagePath.empty() && !UIPackage::GetByName(packageName)) EditorStandIn::AddPackageByPath(packagePath);
}

void UIPanelFgui::init() {
  if (!Application::isPlaying()) return;
  PlaceInStage();  // the container is the panel's own object
  AddPackageAtPath();
  CreateUI_PlayMode();
}

void UIPanelFgui::CreateUI_PlayMode() {
  // A repeated init replaces the earlier UI, which has to go before the new one is attached.
  if (ui()) {
    updateComponent(packageName, componentName, nullptr);  // disposes it and forgets it
    Debug::Log("_ui.Dispose()1");
  }
  auto obj = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject(packageName, componentName));
  // Null means that creation failed or that the object is not a UIComponent. The packages are
  // requested again and creation is tried once more.
  if (!obj) {
    AddCommonPackage();
    AddPackageAtPath();
    obj = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject(packageName, componentName));
  }
  if (!obj) {
    Debug::LogError("Create " + packageName + "/" + componentName + " failed!");
    return;
  }
  updateComponent(packageName, componentName, obj);
  addDisplayObj(obj.get());
  ApplyFit();
  if (!effectName.empty())
    ZEffect::ZEffectHelper::AddEffect(effectName, obj.get(), nullptr, nullptr, script::LuaTable(), nullptr, nullptr);
}

// Clears the names only; the UI on display, packagePath and effectName stay as they are.
void UIPanelFgui::CleanUIPanel() {
  packageName.clear();
  componentName.clear();
}

// Gives each child's game object the name of its UI child, descending into nested components.
void UIPanelFgui::ChangeUIPanelProperty(UIComponent* comp) {
  if (Object::IsNull(comp)) return;
  // Over a copy: renaming runs no script, but the tree is the component's to change.
  const auto children = comp->children();
  for (const auto& child : children) {
    if (!child) continue;
    if (GameObject* go = child->displayObject()) go->set_name(child->name());
    if (auto* c = dynamic_cast<UIComponent*>(child.get())) ChangeUIPanelProperty(c);
  }
}

void UIPanelFgui::SetLayer(GameObject* obj, int layer) {
  if (Object::IsNull(obj)) return;
  // Without recursion: a script can build hierarchies deeper than the stack.
  std::vector<GameObject*> pending{obj};
  // The last child pushed is visited first; the order does not matter, since every object gets the
  // same layer.
  while (!pending.empty()) {
    GameObject* g = pending.back();
    pending.pop_back();
    g->set_layer(layer);
    for (Transform* t : g->transform()->children())
      if (t) pending.push_back(t->gameObject());
  }
}

void UIPanelFgui::OnUpdateEffectName(const std::vector<std::string>& data) {
  if (!data.empty()) effectName = data[0];
}

void UIPanelFgui::OnUpdateSource(const std::vector<std::string>& data) {
  // Needs package name, component name and path, in that order. A shorter list changes nothing,
  // and entries past the third are ignored.
  if (data.size() < 3) return;
  packageName = data[0];
  componentName = data[1];
  packagePath = data[2];
  std::replace(packagePath.begin(), packagePath.end(), '\\', '/');
  // Outside play mode the new fields are kept but no UI is built.
  init();
}

}  // namespace engine::ui
