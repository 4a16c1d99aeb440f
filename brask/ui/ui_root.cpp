/*
 * Puts UI windows on the screen and keeps count of the packages they come from. A show request
 * goes through CheckPackage, which counts a reference and loads the package when needed, then
 * Create builds the component, and DoShowComponent attaches it to a parent or gives it a panel of
 * its own on one of the layers. Names whose count drops to zero queue in a list that Update trims.
 * Awake has to run first, because it publishes the instance, sets the persist root that layers
 * hang under, and adds the stage hooks that OnDestroy removes again.
 */
#include "brask/ui/ui_root.h"

#include <stdexcept>

#include "brask/assets/asset_manager.h"
#include "brask/core/common.h"
#include "brask/log/real_time_log.h"
#include "brask/ui/ui_package_loading.h"
#include "brask/ui/ui_root_particles.h"
#include "engine/core/input.h"
#include "engine/script/lua_stack.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"

namespace Wexa::Brask {

using engine::ui::UIComponent;
using engine::ui::UIPackage;

// The index is the layer order, so order 2 gives the object name "Order_Normal". The size has to
// agree with the 0-7 checks in GetPanelByOrder and DoShowComponent.
const std::array<std::string, 8> UIRoot::ORDER_NAME = {"Map", "Main", "Normal", "Model", "Tip", "Guide", "Debug", "System"};

UIRoot::UIRoot() = default;
UIRoot::~UIRoot() {
  // Cleared only while it still points here, since the Awake of another root may have taken it
  // over.
  if (s_instance == this) s_instance = nullptr;
}

float UIRoot::leftOffset() const { return engine::ui::Root::inst()->leftOffset(); }
void UIRoot::set_leftOffset(float v) { engine::ui::Root::inst()->set_leftOffset(v); }
float UIRoot::physicalTopOffset() const { return engine::ui::Root::inst()->physicalTopOffset(); }
void UIRoot::set_physicalTopOffset(float v) { engine::ui::Root::inst()->set_physicalTopOffset(v); }

LateUpdateCallback UIRoot::lateUpdateCB() const {
  if (_lateUpdateCB.empty()) return {};
  // The returned callback owns a copy of the list, so entries added or removed later do not change
  // what it calls.
  auto list = _lateUpdateCB;
  return LateUpdateCallback([list] { list(); });
}

void UIRoot::set_lateUpdateCB(LateUpdateCallback cb) {
  _lateUpdateCB.Clear();
  _lateUpdateCB.Add(std::move(cb));
}

void UIRoot::setLateUpdateCB(bool isAdd, LateUpdateCallback cb) {
  // Removing first means that adding a callback that is already listed moves it rather than
  // listing it twice.
  _lateUpdateCB.Remove(cb);
  if (isAdd) _lateUpdateCB.Add(std::move(cb));
}

void UIRoot::onScreenSizeChanged() {
  if (screenSizeChangedCB) screenSizeChangedCB();
}

void UIRoot::InitBehaviourEventCallback(engine::script::LuaTable tb) {
  // Both callbacks are dropped before the table is looked at, so passing an empty value or
  // something other than a table simply clears them.
  _touchEvent.reset();
  onPackageChange.reset();
  if (tb.empty() || tb.type() != engine::script::LuaType::Table) return;
  _touchEvent = tb.Get<ActionVector2>("__onTouchEvent__");
  onPackageChange = tb.Get<ActionString>("__onPackageChange__");
  // The table handle is let go of here; the callbacks hold their functions.
}

engine::GameObject* UIRoot::GetPanelByOrder(int32_t order) {
  if (order < 0 || order > 7) throw std::out_of_range("UIRoot: layer order " + std::to_string(order) + " is not 0-7");
  auto it = _orderObjectDict.find(order);
  if (it != _orderObjectDict.end()) {
    // A destroyed layer answers as destroyed; ResetEnv makes it again.
    if (engine::GameObject* g = it->second.get()) return g;
    auto dead = it->second.weak().lock();
    if (dead) return dead.get();
  }
  auto layer = engine::GameObject::Create("Order_" + ORDER_NAME[order]);
  // Before Awake there is no persist root, and a layer made then stays without a parent.
  if (engine::GameObject* root = persistRoot()) {
    layer->transform()->SetParent(root->transform(), false);
    layer->set_layer(root->layer());
  }
  _orderObjectDict[order] = engine::Handle<engine::GameObject>(layer);
  return layer.get();
}

void UIRoot::BringToTop(int32_t order, engine::GameObject* destGo) {
  if (engine::Object::IsNull(destGo)) return;
  engine::GameObject* layer = GetPanelByOrder(order);
  if (engine::Object::IsNull(layer)) return;
  if (destGo->transform()->parent() != layer->transform()) destGo->transform()->SetParent(layer->transform(), false);
  // Panels without a positive offset are numbered upward from the base and destGo takes the next
  // number. On order 2 with three such panels beside it, they get 2000, 2001 and 2002, and destGo
  // gets 2003. A panel with a positive offset keeps base plus offset and uses up no number.
  const int32_t base = GetSortingOrderBase(order);
  int32_t next = base;
  // Loops over a copy of the child list, so a change to the live list during renumbering cannot
  // upset the iteration.
  for (engine::Transform* child : std::vector<engine::Transform*>(layer->transform()->children())) {
    if (child->gameObject() == destGo) continue;
    auto* panel = child->gameObject()->GetComponent<engine::ui::UIPanel>();
    if (!panel) continue;
    if (panel->offset() <= 0) panel->SetSortingOrder(next++, true);
    else panel->SetSortingOrder(base + panel->offset(), true);
  }
  if (auto* panel = destGo->GetComponent<engine::ui::UIPanel>()) panel->SetSortingOrder(next, true);
}

std::shared_ptr<UIComponent> UIRoot::Create(const std::string& packageName, const std::string& componentName) {
  UIPackage* pkg = UIPackage::GetByName(packageName);
  if (!pkg) return nullptr;
  engine::ui::PackageItem* item = pkg->GetItemByName(componentName);
  if (!item) return nullptr;
  if (item->type != engine::ui::PackageItemType::Component)
    throw std::invalid_argument("UIRoot: " + packageName + "/" + componentName + " is not a component");
  // The cast gives null when the object made is not a UIComponent, so the callers' null check
  // covers that case as well.
  return std::dynamic_pointer_cast<UIComponent>(pkg->CreateObjectFromItem(item));
}

void UIRoot::AddPackageRef(const std::string& packageName) {
  ++_packageRefDict[packageName];
  // A package in use again must leave the unused list, or UnloadUselessPackages could unload it
  // under its new user.
  _uselessPackageList.remove(packageName);
}

void UIRoot::SubPackageRef(const std::string& packageName) {
  int32_t& count = _packageRefDict[packageName];
  // A count of 1 or 0 ends at 0 and queues the name, so the count never goes negative; a count of
  // 3 just becomes 2.
  if (count < 2) {
    // New names enter at the front and the back is the oldest. A name that is already waiting
    // keeps its place instead of being listed twice.
    if (std::find(_uselessPackageList.begin(), _uselessPackageList.end(), packageName) == _uselessPackageList.end())
      _uselessPackageList.push_front(packageName);
    count = 0;
  } else {
    --count;
  }
}

int32_t UIRoot::PackageRefCount(const std::string& packageName) const {
  auto it = _packageRefDict.find(packageName);
  return it == _packageRefDict.end() ? 0 : it->second;
}

void UIRoot::CheckPackage(const std::string& packageName, std::function<void()> callback) {
  // The reference is taken before the load and stays counted whatever the load brings. The
  // callback is not told the result; it finds out by looking the package up, as Create does.
  AddPackageRef(packageName);
  if (!UIPackage::GetByName(packageName)) {
    UIPackageLoading::AddPackageEx(packageName, false, AddressableLoadAsync([callback](const std::string&, UIPackage*) {
                                     if (callback) callback();
                                   }));
  } else if (callback) {
    callback();
  }
}

void UIRoot::UnloadUselessPackages() {
  const int32_t n = static_cast<int32_t>(_uselessPackageList.size());
  if (n <= uselessPackageLimit_) return;
  // Oldest first: entries n-1 down to limit/2 are unloaded and leave the list.
  const int32_t keep = uselessPackageLimit_ / 2;
  // With the limit at 5, five names are left alone, but a sixth makes i run from 5 down to 2: four
  // packages go and the two newest stay. Trimming to half leaves room before the next round. A
  // limit of 0 empties the list.
  for (int32_t i = n - 1; i >= keep; --i) {
    const std::string name = _uselessPackageList.back();
    _uselessPackageList.pop_back();
    // A name whose package is no longer registered just leaves the list.
    if (UIPackage* p = UIPackage::GetByName(name)) UIPackageLoading::UnloadAssets(p);
  }
}

void UIRoot::ShowComponent(const std::string& packageName, const std::string& componentName, std::shared_ptr<UIComponent> parent,
                           ComponentLoadedCallback cb) {
  // Checked before CheckPackage, so a missing callback raises its error without leaving a
  // reference counted.
  if (!cb) throw std::invalid_argument("UIRoot.ShowComponent: the callback is required");
  // The lambda captures this call's arguments by reference, so it must run before ShowComponent
  // returns; CheckPackage asks for a load that is not async.
  CheckPackage(packageName, [&] { DoShowComponent(packageName, componentName, parent, cb); });
}

void UIRoot::DoShowComponent(const std::string& packageName, const std::string& componentName, std::shared_ptr<UIComponent> parent,
                             const ComponentLoadedCallback& cb) {
  std::shared_ptr<UIComponent> comp = Create(packageName, componentName);
  if (!comp) {
    cb(nullptr, nullptr, "", nullptr);
    return;
  }
  const std::string data = comp->data();
  comp->set_name(componentName);
  comp->fairyBatching = true;
  // With a parent the component becomes its child and no panel is made; the order and popup values
  // in its data are not read.
  if (parent) {
    parent->AddChild(comp);
    cb(parent->displayObject(), comp, data, parent->container());
    OnComponentShow(packageName, componentName);
    return;
  }
  int32_t order = 1;
  bool popup = false;
  try {
    order = Common::IntValue(data, "order", 1);
    popup = Common::BoolValue(data, "popup");
  } catch (...) {
    // A window that cannot be placed gives back what it took before the error is raised.
    comp->Dispose();
    // Pairs with the AddPackageRef made by CheckPackage.
    SubPackageRef(packageName);
    throw;
  }
  // An order outside the layers falls back to 1 instead of reaching the throw in GetPanelByOrder:
  // 4 goes to "Tip", while 9 goes to "Main".
  if (order < 0 || order > 7) order = 1;
  auto go = engine::GameObject::Create(componentName);
  go->transform()->SetParent(GetPanelByOrder(order)->transform(), false);
  if (engine::GameObject* root = persistRoot()) go->set_layer(root->layer());
  auto* panel = go->AddComponent<engine::ui::UIPanel>();
  panel->renderMode = engine::ui::RenderMode::ScreenSpaceOverlay;
  panel->hitTestMode = engine::ui::HitTestMode::Default;
  // A popup keeps its own size; other windows are fitted to the screen.
  panel->fitScreen = popup ? engine::ui::FitScreen::None : engine::ui::FitScreen::FitSize;
  panel->updateComponent(packageName, componentName, comp);
  panel->addDisplayObj(comp.get());
  cb(go.get(), comp, data, panel->container());
  OnComponentShow(packageName, componentName);
}

void UIRoot::LoadComponent(const std::string& packageName, const std::string& componentName, ComponentCallback callback) {
  // The component is handed over without a parent or panel, and null is passed on when it does not
  // exist. Placing it is up to the callback.
  CheckPackage(packageName, [&] {
    auto comp = Create(packageName, componentName);
    if (callback) callback(comp);
  });
}

void UIRoot::LoadPrefab(const std::string& packageName, const std::string& componentName, std::shared_ptr<UIComponent> parent,
                        PrefabLoadedCallback cb) {
  if (!cb) throw std::invalid_argument("UIRoot.LoadPrefab: the callback is required");
  CheckPackage(packageName, [&] {
    auto comp = Create(packageName, componentName);
    if (!comp) return cb(nullptr, nullptr);
    if (parent) parent->AddChild(comp);
    cb(comp, parent);
  });
}

void UIRoot::ShowScene(const std::string& prefabPath, const std::string& sceneName, SceneLoadedCallback cb) {
  if (!cb) throw std::invalid_argument("UIRoot.ShowScene: the callback is required");
  auto holder = engine::GameObject::Create(sceneName);
  // Without a scene root the holder stays unparented. The callback gets the instance, not this
  // holder.
  if (engine::Transform* t = sceneRootTrans.get()) holder->transform()->SetParent(t, false);
  engine::GameObject* inst = AssetManager::Instance().InstantiateSync(prefabPath);
  if (!inst) return cb(nullptr, "");
  inst->transform()->SetParent(holder->transform(), false);
  cb(inst, sceneName);
}

void UIRoot::OnComponentShow(const std::string& packageName, const std::string& componentName) {
  RealTimeLog::OnComponentShow(packageName, componentName);
}

void UIRoot::OnComponentClose(const std::string& packageName, const std::string& componentName) {
  RealTimeLog::OnComponentClose(packageName, componentName);
}

void UIRoot::checkScreenTouch() {
  // Hands on the first touch only. Update does not call this, so the caller decides how often it
  // runs.
  if (engine::Input::touchCount() > 0 && _touchEvent) _touchEvent(engine::Input::GetTouch(0).position);
}

void UIRoot::ResetEnv() {
  // Destroyed at once, so the old layers are gone before the map is cleared and the next
  // GetPanelByOrder makes new ones.
  for (auto& [order, layer] : _orderObjectDict)
    if (engine::GameObject* g = layer.get()) engine::Object::DestroyImmediate(g);
  _orderObjectDict.clear();
  _packageRefDict.clear();
  _touchEvent.reset();
  onPackageChange.reset();
  _lateUpdateCB.Clear();
}

void UIRoot::Awake() {
  s_instance = this;
  _persistRoot = engine::Handle<engine::GameObject>(gameObject());
  UIPackageLoading::Install();
  UIRootParticles::Install();
  InstallUIPackageHost();
  engine::ui::UIStage& stage = engine::ui::UIStage::inst();
  // Kept as a member because OnDestroy needs the same delegate to remove it. It reads
  // particleUpdate on each call, so that function may be set later.
  particleHook_ = engine::Delegate<void()>([] {
    if (particleUpdate) particleUpdate();
  });
  stage.AddAfterUpdate(particleHook_);
  // Added beside the stage's own callback, never over it.
  engine::Handle<engine::Object> self(static_cast<engine::Object*>(this));
  // Goes through the handle rather than a raw this, so a size change after the root is destroyed
  // does nothing.
  stageSizeHook_ = engine::Delegate<void()>([self] {
    if (auto* r = static_cast<UIRoot*>(self.get())) r->onScreenSizeChanged();
  });
  stage.screenSizeChangedHooks.Add(stageSizeHook_);
}

void UIRoot::Update() {
  UnloadUselessPackages();
  if (effectSweep) effectSweep();
}

void UIRoot::LateUpdate() {
  _lateUpdateCB.InvokeEach([](size_t i, size_t n, const std::exception& e) {
    // Positions are reported from 1, so index 0 in a list of three reads "callback 1 of 3".
    engine::ui::UITimers::ReportListCallbackError(e, "UIRoot late-update callback " + std::to_string(i + 1) + " of " +
                                                         std::to_string(n));
  });
}

void UIRoot::OnDestroy() {
  // At shutdown the stage may be gone before the root, and then there is nothing to unhook from.
  if (engine::ui::UIStage::exists()) {
    engine::ui::UIStage::inst().RemoveAfterUpdate(particleHook_);
    engine::ui::UIStage::inst().screenSizeChangedHooks.Remove(stageSizeHook_);
  }
  _particleBehaviours.clear();
  _particlePrefab.clear();
  if (s_instance == this) s_instance = nullptr;
}

}  // namespace Wexa::Brask
