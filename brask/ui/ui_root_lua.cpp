// UIRoot, its callback types and the framework's package members for scripts.
#include "brask/bindings.h"
#include "brask/ui/ui_package_loading.h"
#include "brask/ui/ui_root.h"
#include "brask/ui/ui_root_extras_lua.h"
#include "engine/script/class_binder.h"
#include "engine/ui/ui_bindings.h"

using engine::script::ClassBinder;
using engine::script::RegisterCallbackType;
using namespace Wexa::Brask;

namespace {
// A parent component argument: nil means none, but a parent that was disposed is an error,
// never a silent "no parent" (which would make a full-screen window instead).
struct ParentArg {
  // Null leads ShowComponent to give the window its own panel on a layer.
  std::shared_ptr<engine::ui::UIComponent> p;
};
}  // namespace

namespace engine::script {
// Wraps the ordinary component converter and changes only Get. Using a separate argument type
// limits the stricter check to bindings that ask for it, here ShowComponent; LoadPrefab takes the
// plain pointer.
template <>
struct LuaConv<ParentArg> {
  using Inner = LuaConv<std::shared_ptr<engine::ui::UIComponent>>;
  // Scoring is left to the inner converter, so the check for a disposed parent happens in Get,
  // once the argument is being read.
  static int Score(lua_State* L, int i) { return Inner::Score(L, i); }
  static ParentArg Get(lua_State* L, int i) {
    // This must come before the inner conversion. A value that is not a box, such as nil, gives no
    // header and passes on to Inner::Get; a box whose object is gone raises the error.
    if (BoxHeader* h = ToBox(L, i); h && !BoxAlive(h)) ThrowDestroyed(h);
    return {Inner::Get(L, i)};
  }
  static std::string TypeName() { return Inner::TypeName(); }
};
}  // namespace engine::script

// Registers the callback types ahead of the members that take them, then extends the toolkit's
// package class, then binds the UI root itself.
void BindUIRoot() {
  RegisterCallbackType<ComponentLoadedCallback>("Wexa.Brask.ComponentLoadedCallback");
  RegisterCallbackType<PrefabLoadedCallback>("Wexa.Brask.PrefabLoadedCallback");
  RegisterCallbackType<SceneLoadedCallback>("Wexa.Brask.SceneLoadedCallback");
  // The name is registered exactly as spelled here, so a script naming this type has to use the
  // same spelling.
  engine::script::RegisterCallbackTypeOnce<ComponentCallback>("Wexa.Brask.Common.CellBindFunctaion");
  engine::script::RegisterCallbackTypeOnce<LateUpdateCallback>("Wexa.Brask.LateUpdateCallback");
  engine::script::RegisterCallbackTypeOnce<PreSceneDestroyCallback>("Wexa.Brask.PreSceneDestroyCallback");
  RegisterCallbackType<AddressableLoadAsync>("Engine.UI.UIPackage.AddressableLoadAsync");

  // Held by reference so that the members below are added to the toolkit's own binder and not to a
  // copy.
  auto& pkg = engine::ui::BindUIToolkit();
  // AddPackageEx is bound twice: the form without a callback passes null for it, so such a script
  // has to look the package up itself afterwards.
  pkg.StaticMethod("AddPackageEx", &UIPackageLoading::AddPackageEx)
      .StaticMethod("AddPackageEx", [](const std::string& name, bool async) { UIPackageLoading::AddPackageEx(name, async, nullptr); })
      // Scripts' synchronous addition by name: the package, or nothing.
      .StaticMethod("AddPackage", [](const std::string& name) {
        // Filled in by the callback while AddPackageEx is still running, which is why async is
        // false here: the lambda refers to this local. It stays null, and the script gets nothing,
        // when the load brings no package.
        engine::ui::UIPackage* out = nullptr;
        UIPackageLoading::AddPackageEx(name, false, AddressableLoadAsync([&out](const std::string&, engine::ui::UIPackage* p) { out = p; }));
        return out;
      })
      .StaticMethod("SwitchLanguage", &UIPackageLoading::SwitchLanguage)
      .StaticMethod("SetDefaultPack", &UIPackageLoading::SetDefaultPack)
      .StaticMethod("ApplyLanguageChange", &UIPackageLoading::ApplyLanguageChange)
      .StaticMethod("SetStringSource", &UIPackageLoading::SetStringSource)
      .Method("UnloadAssets", [](engine::ui::UIPackage& p) { UIPackageLoading::UnloadAssets(&p); })
      .StaticField("unloadBundleByFGUI", &UIPackageLoading::unloadBundleByFGUI)
      .StaticField("autoLoadCommonPackage", &UIPackageLoading::autoLoadCommonPackage)
      .StaticField("s_langPackName", &UIPackageLoading::s_langPackName)
      .StaticField("s_defaultPackName", &UIPackageLoading::s_defaultPackName);

  // One binder collects every member of the class; the four helpers take it by reference and add
  // theirs before the chain below adds the rest.
  auto root = ClassBinder<UIRoot>("Wexa.Brask", "UIRoot");
  BindUIRootPictures(root);
  BindUIRootMemory(root);
  BindUIRootParticles(root);
  BindUIRootScene(root);
  // Members with a rule behind them are bound as properties, so scripts go through the setter:
  // writing -3 to uselessPackageLimit stores 0. Plain fields are read and written directly.
  // ORDER_NAME builds a new vector at each read, so a script changing its copy does not rename any
  // layer. LoadComponent without a callback still counts a package reference and creates the
  // component. Awake, Update and LateUpdate are callable from scripts, but OnDestroy is not bound
  // here.
  root.StaticProperty("instance", &UIRoot::instance)
      .Property("persistRoot", &UIRoot::persistRoot)
      .Property("uiRootFolder", &UIRoot::uiRootFolder, &UIRoot::set_uiRootFolder)
      .Property("leftOffset", &UIRoot::leftOffset, &UIRoot::set_leftOffset)
      .Property("physicalTopOffset", &UIRoot::physicalTopOffset, &UIRoot::set_physicalTopOffset)
      .Property("lateUpdateCB", &UIRoot::lateUpdateCB, &UIRoot::set_lateUpdateCB)
      .Property("uselessPackageLimit", &UIRoot::uselessPackageLimit, &UIRoot::set_uselessPackageLimit)
      .Field("sceneRootTrans", &UIRoot::sceneRootTrans)
      .Field("resourcesTrans", &UIRoot::resourcesTrans)
      .Field("videoRootTrans", &UIRoot::videoRootTrans)
      .Field("screenCaptureTrans", &UIRoot::screenCaptureTrans)
      .Field("storyTrans", &UIRoot::storyTrans)
      .Field("mainCamera", &UIRoot::mainCamera)
      .Field("stageCamera", &UIRoot::stageCamera)
      .Field("DELAY_FRAME_TO_UNLOAD", &UIRoot::DELAY_FRAME_TO_UNLOAD)
      .Field("onPackageChange", &UIRoot::onPackageChange)
      .Field("screenSizeChangedCB", &UIRoot::screenSizeChangedCB)
      .StaticProperty("ORDER_NAME", [] { return std::vector<std::string>(UIRoot::ORDER_NAME.begin(), UIRoot::ORDER_NAME.end()); })
      .Method("setLateUpdateCB", &UIRoot::setLateUpdateCB)
      .Method("onScreenSizeChanged", &UIRoot::onScreenSizeChanged)
      .Method("InitBehaviourEventCallback", &UIRoot::InitBehaviourEventCallback)
      .Method("GetPanelByOrder", &UIRoot::GetPanelByOrder)
      .Method("BringToTop", &UIRoot::BringToTop)
      .Method("ShowComponent", [](UIRoot& r, const std::string& pkg, const std::string& comp, ParentArg parent,
                                  ComponentLoadedCallback cb) { r.ShowComponent(pkg, comp, parent.p, std::move(cb)); })
      .Method("LoadComponent", &UIRoot::LoadComponent)
      .Method("LoadComponent", [](UIRoot& r, const std::string& p, const std::string& c) { r.LoadComponent(p, c, nullptr); })
      .Method("LoadPrefab", &UIRoot::LoadPrefab)
      .Method("ShowScene", &UIRoot::ShowScene)
      .Method("OnComponentClose", &UIRoot::OnComponentClose)
      .Method("checkScreenTouch", &UIRoot::checkScreenTouch)
      .Method("ResetEnv", &UIRoot::ResetEnv)
      .Method("AddPackageRef", &UIRoot::AddPackageRef)
      .Method("SubPackageRef", &UIRoot::SubPackageRef)
      .Method("PackageRefCount", &UIRoot::PackageRefCount)
      .Method("Awake", &UIRoot::Awake)
      .Method("Update", &UIRoot::Update)
      .Method("LateUpdate", &UIRoot::LateUpdate);
}
