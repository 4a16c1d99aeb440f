// The stage, root, panels, content scaler, timers, packages and fonts for scripts.
#include "engine/script/class_binder.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/translation_source.h"
#include "engine/ui/ui_bindings.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_texture.h"

namespace engine::ui {

using engine::script::ClassBinder;
using engine::script::RegisterCallbackType;

// BindUIToolkit calls each of these once, in its own order rather than the one listed here.
void BindUIObjects();
void BindEventListeners();
void BindDisplayObjects();
void BindScrollPane();
void BindTransitions();
void BindTweens();
void BindTypingEffect();

namespace {

// Binds the types that scripts use around the object tree: screen, timers, panels, scaling, fonts,
// translations and package items. It runs only from the one-time initialiser in BindUIToolkit, so
// no type here is bound twice through that path.
void BindScreen() {
  RegisterCallbackType<OnCreateComponent>("Engine.UI.UIPanel.onCreateComponent");
  // A pointer to a member function loses its default arguments, so HidePopup is bound twice: the
  // lambda serves the call without a popup and passes the default null, the other form takes the
  // popup to hide. The two offsets go through their setters, while topOffset and
  // contentScaleFactor have only a getter.
  ClassBinder<Root>("Engine.UI", "Root")
      .StaticProperty("inst", [] { return Root::inst(); })
      .Property("leftOffset", &Root::leftOffset, &Root::set_leftOffset)
      .Property("physicalTopOffset", &Root::physicalTopOffset, &Root::set_physicalTopOffset)
      .Property("topOffset", &Root::topOffset)
      .Property("contentScaleFactor", &Root::contentScaleFactor)
      .Method("ApplyContentScaleFactor", &Root::ApplyContentScaleFactor)
      .Method("ShowPopup", &Root::ShowPopup)
      .Method("HidePopup", [](Root& r) { r.HidePopup(); })
      .Method("HidePopup", &Root::HidePopup)
      .Property("hasAnyPopup", &Root::hasAnyPopup);
  // Reading inst creates the stage when there is none, so a script can't use it to test whether
  // one exists. screenSizeChangedCB is a single slot: assigning it replaces the previous script
  // callback, while the host's screenSizeChangedHooks are left unbound. After-update callbacks go
  // through the add and remove pair, so scripts can't overwrite the whole list that other code
  // shares.
  ClassBinder<UIStage>("Engine.UI", "Stage")
      .StaticProperty("inst", [] { return &UIStage::inst(); })
      .Property("width", &UIStage::width)
      .Property("height", &UIStage::height)
      .Property("touchPosition", &UIStage::touchPosition)
      .Property("touchCount", &UIStage::touchCount)
      .Property("isTouchOnUI", &UIStage::isTouchOnUI)
      .Property("gameObject", &UIStage::gameObject)
      .Field("screenSizeChangedCB", &UIStage::screenSizeChangedCB)
      .Method("HitTest", &UIStage::HitTest)
      .Method("GetUIScaleRatio", &UIStage::GetUIScaleRatio)
      .Method("AddAfterUpdate", &UIStage::AddAfterUpdate)
      .Method("RemoveAfterUpdate", &UIStage::RemoveAfterUpdate)
      .Event("onStageResized", &UIStage::onStageResized);
  // The toolkit's own timers, such as the tween tick, sit in the same list as those of scripts.
  // That is why Clear, Update and RemoveScriptCallbacks are not offered here: a script calling
  // Clear would also stop running tweens until a new tween adds the tick again.
  ClassBinder<UITimers>("Engine.UI", "Timers")
      .StaticProperty("inst", [] {
        UIStage& s = UIStage::inst();
        // The timers are a plain member of the stage and have no owner of their own, so the
        // stage's shared pointer goes along with the reference. A bare reference would dangle once
        // the stage is dropped.
        return engine::script::PartOf<UITimers>(s.shared_from_this(), s.timers());
      })
      .Method("Add", &UITimers::Add)
      .Method("CallLater", &UITimers::CallLater)
      .Method("Exists", &UITimers::Exists)
      .Method("Remove", &UITimers::Remove)
      .Field("catchCallbackExceptions", &UITimers::catchCallbackExceptions);
  // fitScreen crosses to scripts as a plain integer, cast both ways, so its enum values are part
  // of the script interface. Assigning sortingOrder passes true as the second argument of
  // SetSortingOrder; a script that needs false calls the method. createComponent has a short form
  // with the package and component names, next to the full one. The two screenSizeChanging fields
  // are static, so one write affects every panel.
  ClassBinder<UIPanel>("Engine.UI", "UIPanel")
      .Field("packageName", &UIPanel::packageName)
      .Field("componentName", &UIPanel::componentName)
      .Property("fitScreen", [](UIPanel& p) { return static_cast<int32_t>(p.fitScreen); },
                [](UIPanel& p, int32_t f) { p.fitScreen = static_cast<FitScreen>(f); })
      .Property("sortingOrder", &UIPanel::sortingOrder, [](UIPanel& p, int32_t o) { p.SetSortingOrder(o, true); })
      .Method("SetSortingOrder", &UIPanel::SetSortingOrder)
      .Property("offset", &UIPanel::offset, &UIPanel::set_offset)
      .Property("ui", &UIPanel::ui)
      .Property("container", &UIPanel::container)
      .Method("createComponent", [](UIPanel& p, const std::string& pkg, const std::string& comp) { return p.createComponent(pkg, comp); })
      .Method("createComponent", &UIPanel::createComponent)
      .Method("updateComponent", &UIPanel::updateComponent)
      .Method("addDisplayObj", &UIPanel::addDisplayObj)
      .StaticField("screenSizeChanging", &UIPanel::screenSizeChanging)
      .StaticField("enableScreenSizeChanging", &UIPanel::enableScreenSizeChanging);
  ClassBinder<StageCamera>("Engine.UI", "StageCamera")
      .Field("unitsPerPixel", &StageCamera::unitsPerPixel)
      .StaticProperty("main", &StageCamera::main, &StageCamera::set_main);
  // Root has its own physicalTopOffset and copies it here when its setter runs. Writing this field
  // directly leaves Root's value as it was, so scripts that want both to agree should set the one
  // on Root.
  ClassBinder<UIContentScaler>("Engine.UI", "UIContentScaler")
      .Field("physicalTopOffset", &UIContentScaler::physicalTopOffset)
      .Field("cameraSize", &UIContentScaler::cameraSize)
      .Method("SetDesignResolution", [](UIContentScaler& s, int32_t w, int32_t h) { s.SetDesignResolution(w, h); })
      .Method("ApplyChange", &UIContentScaler::ApplyChange)
      .StaticProperty("scaleFactor", [] { return UIContentScaler::Factor(); })
      .StaticProperty("adapterScale", &UIContentScaler::adapterScale, &UIContentScaler::set_adapterScale);
  ClassBinder<FontManager>("Engine.UI", "FontManager")
      .StaticMethod("HasFont", &FontManager::HasFont)
      .StaticMethod("UnregisterFont", &FontManager::UnregisterFont)
      .StaticMethod("Clear", &FontManager::Clear);
  ClassBinder<TranslationSource>("Engine.UI", "TranslationSource")
      .StaticMethod("LoadFromXML", &TranslationSource::LoadFromXML)
      .StaticMethod("Clear", &TranslationSource::Clear)
      .StaticProperty("count", &TranslationSource::count);
  // type is cast to an integer, so renumbering the enum changes what scripts read. texPath tests
  // the texture pointer first because an item may have none.
  ClassBinder<PackageItem>("Engine.UI", "PackageItem")
      .Field("id", &PackageItem::id)
      .Field("name", &PackageItem::name)
      .Field("file", &PackageItem::file)
      .Field("width", &PackageItem::width)
      .Field("height", &PackageItem::height)
      .Property("type", [](PackageItem& i) { return static_cast<int32_t>(i.type); })
      .Property("refCount", &PackageItem::refCount)
      // The address whose reference the item's texture holds; empty once the texture is given back.
      .Property("texPath", [](PackageItem& i) { return i.texture ? i.texture->texPath : std::string(); });
}

}  // namespace

// The static's initialiser runs on the first call only; later calls just return the same binder,
// so callers may call this freely and chain further UIPackage members onto the result.
ClassBinder<UIPackage>& BindUIToolkit() {
  static ClassBinder<UIPackage>* packageBinder = [] {
    BindEventListeners();
    BindDisplayObjects();
    BindScrollPane();
    BindTransitions();
    BindUIObjects();
    BindScreen();
    BindTweens();
    BindTypingEffect();
    // Allocated and never deleted, so the returned reference stays valid until the process ends.
    auto* b = new ClassBinder<UIPackage>("Engine.UI", "UIPackage");
    // CreateObject has an instance form taking a resource name and a static form taking package
    // and resource names. Both share one script name, and the lambdas pick the C++ overload for
    // each.
    b->Property("id", &UIPackage::id)
        .Property("name", &UIPackage::name)
        .Property("assetPath", &UIPackage::assetPath)
        .Method("GetItemByName", &UIPackage::GetItemByName)
        .Method("CreateObject", [](UIPackage& p, const std::string& res) { return p.CreateObject(res); })
        .StaticMethod("GetByName", &UIPackage::GetByName)
        .StaticMethod("GetById", &UIPackage::GetById)
        .StaticMethod("GetItemByURL", &UIPackage::GetItemByURL)
        .StaticMethod("CreateObject", [](const std::string& pkg, const std::string& res) { return UIPackage::CreateObject(pkg, res); })
        .StaticMethod("CreateObjectFromURL", &UIPackage::CreateObjectFromURL)
        .StaticMethod("RemovePackage", &UIPackage::RemovePackage)
        .StaticMethod("RemoveAllPackages", &UIPackage::RemoveAllPackages);
    return b;
  }();
  return *packageBinder;
}

}  // namespace engine::ui
