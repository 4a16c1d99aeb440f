// UI objects, components and their kinds for scripts: CS.Engine.UI.*.
#include <cctype>

#include "engine/script/class_binder.h"
#include "engine/ui/display_object.h"
#include "engine/ui/go_wrapper.h"
#include "engine/ui/scroll_pane.h"
#include "engine/ui/transition.h"
#include "engine/ui/ui_bindings.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_relations.h"
#include "engine/ui/ui_tween.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

using engine::script::ClassBinder;
using engine::script::RegisterCallbackType;

namespace {
// Empty tag type: ClassBinder is a template over a type, and this one gives the AnimOrientation
// constants a class of their own to hang on. No object of it is made here.
struct AnimOrientationTable {};

// An event as the toolkit gives it: a listener object (obj.onClick:Add(fn)).
template <class C>
void BindListener(ClassBinder<C>& binder, const std::string& type) {
  // The string does two jobs: it is the property name scripts use and the key handed to
  // listener(). The lambda copies it because the getter runs long after this call, while the
  // reference may point at a temporary built from a literal, as it does for the event names bound
  // below.
  binder.Property(type, [type](C& o) { return o.listener(type); });
}
struct AnimUnitTypeTable {};
// Tag type like the two above, but its constants are computed from RelationTypeName instead of
// being written out one by one.
struct RelationTypeTable {};

// The relations live inside their object: scripts holding them keep the object too.
std::shared_ptr<Relations> RelationsOf(UIObject& o) {
  // Aliasing shared_ptr: it shares the reference count of the object but points at the Relations
  // member. A plain pointer would dangle once the object is gone, and a separate owning pointer
  // would try to delete a member. The object must already be owned by a shared_ptr, since
  // shared_from_this throws otherwise.
  return std::shared_ptr<Relations>(std::static_pointer_cast<UIObject>(o.shared_from_this()), &o.relations());
}

// Derives the script names of the relation types from the names RelationTypeName gives, so both
// sides keep one spelling, then binds the classes that hold relations. The constants are plain
// integers, which is the form Add and Remove take below.
void BindRelations() {
  auto types = ClassBinder<RelationTypeTable>("Engine.UI", "RelationType");
  // Walks the values from 0 up to kRelationTypeCount - 1, so the enum has to stay contiguous from
  // zero. A new relation type shows up for scripts once the count and its name are extended, with
  // no edit here.
  for (int32_t i = 0; i < kRelationTypeCount; ++i) {
    // "left-left" -> Left_Left, "leftext-right" -> LeftExt_Right, "size" -> Size
    std::string n = RelationTypeName(static_cast<RelationType>(i));
    // Starts true so that the first letter is raised too. For "leftext-right" the l becomes L and
    // clears the flag, "eftext" passes unchanged, the dash turns into an underscore and sets the
    // flag again, and r becomes R, giving "Leftext_Right". The cast to unsigned char matters
    // because toupper is undefined for negative values other than EOF.
    bool up = true;
    for (auto& c : n) {
      if (c == '-') c = '_', up = true;
      else if (up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))), up = false;
    }
    // Finishes the example: "ext" is found at index 4 of "Leftext_Right" and its e is raised,
    // giving "LeftExt_Right". Only the first occurrence is changed, and a name without "ext" stays
    // as it is.
    if (auto e = n.find("ext"); e != std::string::npos) n[e] = 'E';
    // The value is the loop index, the same number that static_cast turns back into a RelationType
    // in Add and Remove.
    types.Constant(n, i);
  }
  // The three properties have a getter and no setter here: a script reads which objects an item
  // ties together but changes ties through Relations.
  ClassBinder<RelationItem>("Engine.UI", "RelationItem")
      .Property("owner", &RelationItem::owner)
      .Property("target", &RelationItem::target)
      .Property("isEmpty", &RelationItem::isEmpty)
      .Method("InitOwnerRelationOffset", &RelationItem::InitOwnerRelationOffset);
  // Add and Remove take the type as an integer and go through lambdas that check it, while the
  // other members are bound straight to their C++ methods. The items property goes through a
  // lambda as well, calling items() on each read.
  ClassBinder<Relations>("Engine.UI", "Relations")
      .Method("Add", [](Relations& r, UIObject* target, int32_t type) {
        // Numbers come from scripts, so the range is tested before the cast to the enum. Valid
        // values are 0 to kRelationTypeCount - 1; -1 or the count itself makes the call do
        // nothing, with no error raised.
        if (type >= 0 && type < kRelationTypeCount) r.Add(target, static_cast<RelationType>(type));
      })
      .Method("Remove", [](Relations& r, UIObject* target, int32_t type) {
        // Same bounds as in Add, so a number that Add passes over is passed over here too.
        if (type >= 0 && type < kRelationTypeCount) r.Remove(target, static_cast<RelationType>(type));
      })
      .Method("Contains", &Relations::Contains)
      .Method("ClearFor", &Relations::ClearFor)
      .Method("ClearAll", &Relations::ClearAll)
      .Property("isEmpty", &Relations::isEmpty)
      .Property("items", [](Relations& r) { return r.items(); });
}
}  // namespace

// Makes the UI types known to scripts: callback types first, then the enum tables, UIObject, the
// controller and component classes, and the single widgets. Names used twice with Method are
// overloads: a short form that fills in arguments or leaves them to the C++ defaults, and the full
// form. A member added to a C++ class stays invisible to scripts until it gets a line here.
void BindUIObjects() {
  // The string is the name the type is registered under and need not match the C++ name:
  // EventCallback goes in as EventCallback1. Renaming the C++ type leaves these strings alone,
  // whereas changing a string changes what scripts refer to.
  RegisterCallbackType<EventCallback>("Engine.UI.EventCallback1");
  RegisterCallbackType<ListItemRenderer>("Engine.UI.ListItemRenderer");
  RegisterCallbackType<ListItemProvider>("Engine.UI.ListItemProvider");

  // These names are spelled out by hand, so a new enumerator needs its own line, unlike the
  // relation types. The cast is needed because a scoped enum does not convert to an integer by
  // itself.
  ClassBinder<AnimOrientationTable>("Engine.UI", "AnimOrientation")
      .Constant("Horizontal", int32_t(AnimOrientation::Horizontal))
      .Constant("Vertical", int32_t(AnimOrientation::Vertical))
      .Constant("HorizontalBackOut", int32_t(AnimOrientation::HorizontalBackOut))
      .Constant("VerticalBackOut", int32_t(AnimOrientation::VerticalBackOut))
      .Constant("Alpha", int32_t(AnimOrientation::Alpha));
  ClassBinder<AnimUnitTypeTable>("Engine.UI", "AnimUnitType")
      .Constant("None", int32_t(AnimUnitType::None))
      .Constant("Row", int32_t(AnimUnitType::Row))
      .Constant("Column", int32_t(AnimUnitType::Column))
      .Constant("Cell", int32_t(AnimUnitType::Cell));

  // Kept in a variable because the event listeners are added to the same binder in a loop after
  // the long chain.
  auto objects = ClassBinder<UIObject>("Engine.UI", "UIObject");
  // Property goes through accessors, so a write runs the setter and whatever it updates. Field
  // points straight at the data member, so a write to sort or originAlpha runs no UIObject code. A
  // Property with a getter alone, such as id or parent, gives scripts no way to set it. The
  // two-argument SetPivot passes false for the third argument, so SetPivot(0.5, 0.5) equals
  // SetPivot(0.5, 0.5, false).
  objects
      .Property("id", &UIObject::id)
      .Property("name", [](UIObject& o) { return o.name(); }, [](UIObject& o, const std::string& n) { o.set_name(n); })
      .Property("x", &UIObject::x, &UIObject::set_x)
      .Property("y", &UIObject::y, &UIObject::set_y)
      .Property("z", &UIObject::z, &UIObject::set_z)
      .Property("width", &UIObject::width, &UIObject::set_width)
      .Property("height", &UIObject::height, &UIObject::set_height)
      .Property("scaleX", &UIObject::scaleX, &UIObject::set_scaleX)
      .Property("scaleY", &UIObject::scaleY, &UIObject::set_scaleY)
      .Property("rotation", &UIObject::rotation, &UIObject::set_rotation)
      .Property("rotationX", &UIObject::rotationX, [](UIObject& o, float r) { o.SetRotationX(r); })
      .Property("rotationY", &UIObject::rotationY, [](UIObject& o, float r) { o.SetRotationY(r); })
      .Property("alpha", &UIObject::alpha, &UIObject::set_alpha)
      .Property("visible", &UIObject::visible, &UIObject::set_visible)
      .Property("touchable", &UIObject::touchable, &UIObject::set_touchable)
      .Property("grayed", &UIObject::grayed, &UIObject::set_grayed)
      .Property("blackMasked", &UIObject::blackMasked, &UIObject::set_blackMasked)
      .Property("sortingOrder", &UIObject::sortingOrder, &UIObject::set_sortingOrder)
      .Property("data", &UIObject::data, [](UIObject& o, const std::string& d) { o.set_data(d); })
      .Property("userData", &UIObject::userData, [](UIObject& o, const std::string& d) { o.set_userData(d); })
      .Field("sort", &UIObject::sort)
      .Field("originAlpha", &UIObject::originAlpha)
      .Field("relationOffset", &UIObject::relationOffset)
      .Field("isEffectPosInit", &UIObject::isEffectPosInit)
      .Field("groupPosition", &UIObject::groupPosition)
      .Field("groupPivot", &UIObject::groupPivot)
      .Field("normalPosition", &UIObject::normalPosition)
      .Field("normalPivot", &UIObject::normalPivot)
      .Field("isFromGroup", &UIObject::isFromGroup)
      .Property("relations", [](UIObject& o) { return RelationsOf(o); })
      .Property("parent", &UIObject::parent)
      .Property("group", &UIObject::group)
      .Property("displayObject", &UIObject::displayObjectComponent)
      .DestroyedProperty("isDisposed")
      .Method("SetXY", &UIObject::SetXY)
      .Method("SetSize", &UIObject::SetSize)
      .Method("SetScale", [](UIObject& o, float x, float y) { o.SetScale(x, y); })
      .Method("SetScale", &UIObject::SetScale)
      .Method("SetPivot", [](UIObject& o, float x, float y) { o.SetPivot(x, y, false); })
      .Method("SetPivot", &UIObject::SetPivot)
      .Method("SetSkew", [](UIObject& o, float x, float y) { o.SetSkew(x, y); })
      .Method("SetSkew", &UIObject::SetSkew)
      .Method("SetRotationX", &UIObject::SetRotationX)
      .Method("SetRotationY", &UIObject::SetRotationY)
      .Method("SetRotationZ", [](UIObject& o, float r) { o.SetRotationZ(r); })
      .Method("SetRotationZ", &UIObject::SetRotationZ)
      .Field("aniDelay", &UIObject::aniDelay)
      .Field("curAniTime", &UIObject::curAniTime)
      .Field("originValue", &UIObject::originValue)
      .Field("isAniPlaying", &UIObject::isAniPlaying)
      .Field("enableAniAutoStop", &UIObject::enableAniAutoStop)
      .Field("isHide", &UIObject::isHide)
      .Method("PlayUIAnimation",
              [](UIObject& o, const std::vector<UIObject*>& list, AnimOrientation orien, bool flip, float distance,
                 float delay, float ratio, float overshot, AnimUnitType unit) {
                // Two C++ overloads share this name, so a bare member pointer would be ambiguous;
                // the lambda's parameter list picks one. This form takes the objects to animate as
                // its first argument.
                o.PlayUIAnimation(list, orien, flip, distance, delay, ratio, overshot, unit);
              })
      .Method("PlayUIAnimation",
              [](UIObject& o, AnimOrientation orien, bool flip, float distance, float delay, float ratio,
                 float overshot, AnimUnitType unit) {
                // The form without a list. The remaining arguments keep the order of the list
                // form, and the two must stay in step so that scripts can switch between them by
                // adding or dropping the first argument.
                o.PlayUIAnimation(orien, flip, distance, delay, ratio, overshot, unit);
              })
      .Method("InitUIAnimation", &UIObject::InitUIAnimation)
      .Method("StopAllUIAnimation", &UIObject::StopAllUIAnimation)
      .Method("StopObjAnimation", &UIObject::StopObjAnimation)
      .Method("AniUpdate", &UIObject::AniUpdate)
      .Method("SingleAnimationUpdate", &UIObject::SingleAnimationUpdate)
      .Method("ChangeProperty", &UIObject::ChangeProperty)
      .Method("HandleRotation", &UIObject::HandleRotation)
      .Method("LocalToGlobal", &UIObject::LocalToGlobal)
      .Method("Kill", [](UIObject& o) { o.Kill(); })
      .Method("Kill", &UIObject::Kill)
      .Method("TweenMove", &TweenMove)
      .Method("TweenFade", &TweenFade)
      .Method("RemoveFromParent", &UIObject::RemoveFromParent)
      .Method("Dispose", &UIObject::Dispose);
  // Reading obj.onClick calls listener("onClick") on that object. Each name has to match the event
  // type used on the C++ side exactly, because the string is the lookup key and a misspelling
  // still compiles.
  for (const char* type : {"onClick", "onTouchBegin", "onTouchMove", "onTouchEnd", "onRollOver", "onRollOut", "onSizeChanged",
                           "onPositionChanged", "onAddedToStage", "onRemovedFromStage"})
    BindListener<UIObject>(objects, type);

  // selectedIndex and selectedPage are two ways to set the current page, by number or by string,
  // and both go through setters. addCtrl is the call the package builder uses to attach children
  // with gears and related buttons.
  ClassBinder<Controller>("Engine.UI", "Controller")
      .Field("name", &Controller::name)
      .Property("selectedIndex", &Controller::selectedIndex, &Controller::set_selectedIndex)
      .Property("selectedPage", &Controller::selectedPage, [](Controller& c, const std::string& p) { c.set_selectedPage(p); })
      .Property("previousIndex", &Controller::previousIndex)
      .Property("pageCount", &Controller::pageCount)
      .Method("AddPage", &Controller::AddPage)
      .Method("addCtrl", &Controller::addCtrl)
      .Method("apply", &Controller::apply);

  // compType crosses as an integer and is cast both ways; writing it changes the field alone and
  // does not turn the object into another C++ class. The short RemoveChild and the RemoveChildren
  // without arguments leave the remaining parameters to their C++ defaults.
  ClassBinder<UIComponent>("Engine.UI", "UIComponent")
      .Property("compType", [](UIComponent& c) { return static_cast<int32_t>(c.compType); },
                [](UIComponent& c, int32_t t) { c.compType = static_cast<CompType>(t); })
      .Field("boundsChanged", &UIComponent::boundsChanged)
      .Field("onlyVisibleBounds", &UIComponent::onlyVisibleBounds)
      .Method("GetBounds", &UIComponent::GetBounds)
      .Field("fairyBatching", &UIComponent::fairyBatching)
      .Property("numChildren", &UIComponent::numChildren)
      .Property("container", &UIComponent::containerComponent)
      .Property("scrollPane", &UIComponent::scrollPaneObject)
      .Method("AddChild", &UIComponent::AddChild)
      .Method("AddChildAt", &UIComponent::AddChildAt)
      .Method("RemoveChild", [](UIComponent& c, UIObject* o) { c.RemoveChild(o); })
      .Method("RemoveChild", &UIComponent::RemoveChild)
      .Method("RemoveChildren", [](UIComponent& c) { c.RemoveChildren(); })
      .Method("GetChildAt", &UIComponent::GetChildAt)
      .Method("GetChild", &UIComponent::GetChild)
      .Method("GetChildByPath", &UIComponent::GetChildByPath)
      .Method("GetChildIndex", &UIComponent::GetChildIndex)
      .Method("SetChildIndex", &UIComponent::SetChildIndex)
      .Method("SortChildren", &UIComponent::SortChildren)
      .Method("refreshText", [](UIComponent& c) { c.refreshText(); })
      .Method("GetController", &UIComponent::GetController)
      .Method("GetControllerAt", &UIComponent::GetControllerAt)
      .Method("GetTransition", &UIComponent::GetTransition)
      .Method("GetTransitionAt", &UIComponent::GetTransitionAt)
      .Property("numTransitions", &UIComponent::numTransitions);

  BindRelations();
  ClassBinder<UIImage>("Engine.UI", "UIImage").Field("color", &UIImage::color);
  // SetWrapTarget(target) is the same as SetWrapTarget(target, false).
  ClassBinder<GoWrapper>("Engine.UI", "GoWrapper")
      .Property("wrapTarget", &GoWrapper::wrapTarget)
      .Property("skeleton", &GoWrapper::skeleton)
      .Method("SetWrapTarget", &GoWrapper::SetWrapTarget)
      .Method("SetWrapTarget", [](GoWrapper& w, GameObject* target) { w.SetWrapTarget(target, false); });
  // Apart from Dispose, scripts can only read here. An image that covers its whole atlas holds the
  // atlas's own wrapper (see UIPackage::GetItemAsset), so disposing of such a texture reaches the
  // atlas and the other images sharing it.
  ClassBinder<UITexture>("Engine.UI", "UITexture")
      .Property("width", &UITexture::width)
      .Property("height", &UITexture::height)
      .Property("uvRect", &UITexture::uvRect)
      .Property("nativeTexture", [](UITexture& t) { return t.nativeTexture(); })
      .Method("Dispose", &UITexture::Dispose);
  // Writing url or texture goes through a setter, errorState can only be read, and shader and
  // autoSize are bare members that take a new value without running loader code.
  ClassBinder<UILoader>("Engine.UI", "UILoader")
      .Property("url", &UILoader::url, [](UILoader& l, const std::string& u) { l.set_url(u); })
      .Property("errorState", &UILoader::errorState)
      .Property("texture", &UILoader::texture, &UILoader::set_texture)
      .Field("shader", &UILoader::shader)
      .Field("autoSize", &UILoader::autoSize);
  // The framework's callback type; whichever binder comes first names it.
  engine::script::RegisterCallbackTypeOnce<ParticleLoaded>("Wexa.Brask.AddParticleCallback");
  // The one-argument AddParticle passes a null callback on to the same C++ method, so that method
  // has to accept having nobody to notify.
  ClassBinder<UIGraph>("Engine.UI", "UIGraph")
      .Field("particlePath", &UIGraph::particlePath)
      .Method("AddParticle", [](UIGraph& g, const std::string& path) { g.AddParticle(path, nullptr); })
      .Method("AddParticle", [](UIGraph& g, const std::string& path, ParticleLoaded done) {
        // The callback arrives by value, so it is moved on to spare a second copy.
        g.AddParticle(path, std::move(done));
      })
      .Property("wrapper", &UIGraph::wrapper)
      .Property("shape", &UIGraph::shape)
      .Property("color", &UIGraph::color, &UIGraph::set_color)
      .Method("InternalUpdate", &UIGraph::InternalUpdate)
      .Method("HandleSort", &UIGraph::HandleSort);
  ClassBinder<GroupContainer>("Engine.UI", "GroupContainer")
      .Field("groupCurPosition", &GroupContainer::groupCurPosition)
      .Field("groupPosition", &GroupContainer::groupPosition)
      .Field("groupRotation", &GroupContainer::groupRotation)
      .Field("groupScale", &GroupContainer::groupScale)
      .Field("groupSkew", &GroupContainer::groupSkew);
  ClassBinder<UIGroup>("Engine.UI", "UIGroup")
      .Property("groupContainer", &UIGroup::groupContainer)
      .Field("layout", &UIGroup::layout)
      .Method("ChangeScale", &UIGroup::ChangeScale)
      .Method("ChangeSkew", &UIGroup::ChangeSkew)
      .Method("initChildOffset", &UIGroup::initChildOffset);
  // The enum properties cross as integers. enableFontCheck is a static member: setting it once
  // changes it for every text field and not for a single one.
  ClassBinder<UITextField>("Engine.UI", "UITextField")
      .Property("text", &UITextField::text, [](UITextField& t, const std::string& s) { t.set_text(s); })
      .Property("autoSize", [](UITextField& t) { return static_cast<int32_t>(t.autoSize()); },
                [](UITextField& t, int32_t a) { t.set_autoSize(static_cast<AutoSizeType>(a)); })
      .Property("align", [](UITextField& t) { return static_cast<int32_t>(t.align()); },
                [](UITextField& t, int32_t a) { t.set_align(static_cast<AlignType>(a)); })
      .Property("fontSize", [](UITextField& t) { return t.textFormat().size; },
                [](UITextField& t, int32_t s) {
                  // Works on a copy and hands the whole format back, so that SetTextFormat runs
                  // and the other attributes keep their values. Going from size 20 to 24 changes
                  // nothing but the size.
                  TextFormat f = t.textFormat();
                  f.size = s;
                  t.SetTextFormat(f);
                })
      .Property("color", &UITextField::color, &UITextField::set_color)
      .Property("lineCount", &UITextField::lineCount)
      .Property("textWidth", &UITextField::textWidth)
      .Property("textHeight", &UITextField::textHeight)
      .Field("promptText", &UITextField::promptText)
      .Property("imageBaseLine", &UITextField::imageBaseLine,
                [](UITextField& t, float v) { t.set_imageBaseLine(v); })
      .StaticProperty("enableFontCheck", [] { return UITextField::enableFontCheck; },
                      [](bool v) { UITextField::enableFontCheck = v; })
      .Method("getClickCharIndex", &UITextField::getClickCharIndex);
  ClassBinder<UILabel>("Engine.UI", "UILabel")
      .Property("title", &UILabel::title, [](UILabel& l, const std::string& t) { l.set_title(t); })
      .Property("text", &UILabel::text, [](UILabel& l, const std::string& t) { l.set_text(t); });
  ClassBinder<UIButton>("Engine.UI", "UIButton")
      .Property("selectedTitle", &UIButton::selectedTitle, [](UIButton& b, const std::string& t) { b.set_selectedTitle(t); })
      .Property("selected", &UIButton::selected, &UIButton::set_selected)
      .Field("audioType", &UIButton::audioType)
      .Field("audioPath", &UIButton::audioPath);
  // value and max have setters, while min is a bare member: writing min runs no bar code at that
  // moment.
  ClassBinder<UIProgressBar>("Engine.UI", "UIProgressBar")
      .Property("value", &UIProgressBar::value, &UIProgressBar::set_value)
      .Property("max", &UIProgressBar::max, &UIProgressBar::set_max)
      .Field("min", &UIProgressBar::min);
  // This type and the three after it are bound without members of their own; the binding gives
  // each class its script name.
  ClassBinder<UIComboBox>("Engine.UI", "UIComboBox");
  ClassBinder<UISlider>("Engine.UI", "UISlider");
  ClassBinder<UIScrollBar>("Engine.UI", "UIScrollBar");
  ClassBinder<UIWindow>("Engine.UI", "UIWindow");
  // The pool lives inside its list: scripts holding it keep the list too.
  ClassBinder<ObjectPool>("Engine.UI", "ObjectPool")
      .Property("count", [](ObjectPool& p) { return static_cast<int32_t>(p.count()); })
      .Method("reInit", &ObjectPool::reInit);
  // Kept in a variable for the two list events added after the chain.
  auto list = ClassBinder<UIList>("Engine.UI", "UIList");
  list
      .Property("itemPool", [](UIList& l) {
        // The same aliasing as in RelationsOf: the pointer counts as an owner of the list but
        // points at the pool inside it. The list must already be held by a shared_ptr.
        return std::shared_ptr<ObjectPool>(std::static_pointer_cast<UIList>(l.shared_from_this()), &l.itemPool());
      })
      .Method("ScrollToView", [](UIList& l, int32_t index) { l.ScrollToView(index); })
      .Method("ScrollToView", [](UIList& l, int32_t index, bool ani) { l.ScrollToView(index, ani); })
      .Method("ScrollToView", &UIList::ScrollToView)
      .Property("numItems", &UIList::numItems, &UIList::set_numItems)
      .Property("isVirtual", &UIList::isVirtual)
      .Property("showStartIndex", &UIList::showStartIndex)
      .Property("lineItemCount", &UIList::lineItemCount)
      .Field("selectedIndex", &UIList::selectedIndex)
      .Field("defaultItem", &UIList::defaultItem)
      .Field("itemRenderer", &UIList::itemRenderer)
      .Field("itemProvider", &UIList::itemProvider)
      .Method("SetVirtual", &UIList::SetVirtual)
      .Method("AddItemFromPool", [](UIList& l) { return l.AddItemFromPool(); })
      .Method("AddItemFromPool", &UIList::AddItemFromPool)
      .Method("RemoveChildToPool", &UIList::RemoveChildToPool)
      .Method("RemoveChildrenToPool", &UIList::RemoveChildrenToPool)
      .Method("RefreshVirtualList", &UIList::RefreshVirtualList)
      .Method("PlayUIAnimation",
              [](UIList& l, AnimOrientation orien, bool flip, float distance, float delay, float radio,
                 float overshoot, AnimUnitType unit) { l.PlayUIAnimation(orien, flip, distance, delay, radio, overshoot, unit); })
      .Method("InitListAnimation", &UIList::InitListAnimation)
      .Method("refreshAll", &UIList::refreshAll)
      .Method("refreshByIndex", &UIList::refreshByIndex)
      .Method("refreshByChild", &UIList::refreshByChild)
      .Method("callReInit", &UIList::callReInit)
      .Method("callRender", &UIList::callRender)
      .Method("ChildIndexToItemIndex", &UIList::ChildIndexToItemIndex)
      .Method("ItemIndexToChildIndex", &UIList::ItemIndexToChildIndex);
  // This event and the next are bound on UIList alone, with UIList as the template argument so
  // that the getter matches the binder it is added to.
  BindListener<UIList>(list, "onClickItem");
  BindListener<UIList>(list, "onTouchItem");
}

}  // namespace engine::ui
