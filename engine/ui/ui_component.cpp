/*
 * Keeps a component's children in index order and mirrors that order in the sibling indices of
 * their display objects, so the list and the engine hierarchy have to change together. Adding,
 * detaching and reordering children also raise hitVersion. Children enter through AddChildAt,
 * which hands them the state they inherit (material flags, mesh sorting, clipping), and leave
 * through Detach, which takes the flags and clipping back. The component shares ownership of its
 * children, controllers and transitions, while the parent pointers back to it are plain ones that
 * are cleared when the link ends.
 */
#include "engine/ui/ui_component.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/ui/display_object.h"
#include "engine/ui/scroll_pane.h"
#include "engine/ui/transition.h"

namespace engine::ui {

namespace {
// Levels from `o` down to its deepest descendant, itself included; walked without recursion.
int32_t TreeHeight(const UIObject& o) {
  int32_t height = 0;
  // Each entry pairs an object with its level, the start being level 1, so an object without
  // children has height 1.
  std::vector<std::pair<const UIObject*, int32_t>> pending{{&o, 1}};
  while (!pending.empty()) {
    auto [at, level] = pending.back();
    pending.pop_back();
    height = std::max(height, level);
    if (auto* c = dynamic_cast<const UIComponent*>(at))
      for (auto& child : c->children()) pending.push_back({child.get(), level + 1});
  }
  return height;
}
}  // namespace

UIObject* UIComponent::AddChild(std::shared_ptr<UIObject> child) {
  return AddChildAt(std::move(child), numChildren());
}

UIObject* UIComponent::AddChildAt(std::shared_ptr<UIObject> child, int32_t index) {
  if (!child || child->destroyed() || child.get() == this) return nullptr;
  // A component may not become its own descendant.
  int32_t depth = 0;
  // Besides finding a cycle, the loop leaves in depth the number of levels from this component up
  // to its top object, itself included. At depth 998 a child of height 2 still fits (1000); at
  // depth 999 it throws. Both checks come before any change, so a refused child stays where it
  // was.
  for (UIComponent* p = this; p; p = p->parent_, ++depth)
    if (p == child.get()) return nullptr;
  // Disposal, hit testing, clipping and sorting walk the tree recursively: its depth is bounded
  // where it is built (no description nests anywhere near it).
  if (depth + TreeHeight(*child) > kMaxTreeDepth)
    throw std::length_error("UIComponent.AddChild: the UI tree would be more than " + std::to_string(kMaxTreeDepth) +
                            " levels deep");
  // A child already here is only moved. AddChild passes the child count as index, which
  // SetChildIndex clamps to the last place, so adding a child again brings it to the end.
  if (child->parent_ == this) {
    SetChildIndex(child.get(), index);
    return child.get();
  }
  if (child->parent_) child->parent_->RemoveChild(child.get());
  // Clamped only after the old parent has let go. The count itself is a valid index and appends:
  // with 3 children, index 7 becomes 3.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, child);
  ++hitVersion;
  child->parent_ = this;
  if (GameObject* d = child->displayObject(); d && displayObject()) {
    d->transform()->SetParent(displayObject()->transform(), false);
    d->transform()->SetSiblingIndex(index);
  }
  child->SyncTransform();
  child->SetInheritedMaterialFlags(materialFlags());
  child->SyncMeshSortingInTree();
  if (UIComponent* owner = ClipOwner()) owner->clipDirty_ = true;
  boundsChanged = true;
  return child.get();
}

// Undoes what AddChildAt set up, without disposing the child; an object that is not a child here
// is ignored.
void UIComponent::Detach(UIObject* child) {
  const int32_t i = GetChildIndex(child);
  if (i < 0) return;
  // Holds the child through the rest of the function, since the erase may drop the last other
  // reference.
  auto keep = children_[static_cast<size_t>(i)];
  children_.erase(children_.begin() + i);
  ++hitVersion;
  child->parent_ = nullptr;
  if (GameObject* d = child->displayObject()) d->transform()->SetParent(nullptr, false);
  child->SetInheritedMaterialFlags(0);
  // Out of every clipping container; a container that loses its mask clips by overflow alone.
  if (ClipOwner()) ApplyClip(child, ClipState{});
  if (mask_.get() == child) {
    mask_.reset();
    ClippingChanged();
  }
  boundsChanged = true;
}

void UIComponent::RemoveChild(UIObject* child, bool dispose) {
  if (!child || child->parent_ != this) return;
  // This reference outlives Detach, so Dispose runs on a live object that no longer has a parent.
  auto keep = std::static_pointer_cast<UIObject>(child->shared_from_this());
  Detach(child);
  if (dispose) child->Dispose();
}

void UIComponent::RemoveChildAt(int32_t index, bool dispose) { RemoveChild(GetChildAt(index), dispose); }

void UIComponent::RemoveChildren(bool dispose) {
  while (!children_.empty()) RemoveChild(children_.back().get(), dispose);
}

UIObject* UIComponent::GetChildAt(int32_t index) const {
  return index >= 0 && index < numChildren() ? children_[index].get() : nullptr;
}

UIObject* UIComponent::GetChild(const std::string& name) const {
  for (auto& c : children_)
    if (c->name() == name) return c.get();
  return nullptr;
}

// Each name before a dot must lead to a component, otherwise the result is null. For "panel.ok"
// the first dot is at 5: "panel" is looked up here, then "ok" from position 6 inside it. A child
// whose own name contains a dot can't be reached this way.
UIObject* UIComponent::GetChildByPath(const std::string& path) const {
  const UIComponent* at = this;
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    UIObject* o = at->GetChild(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (!o || dot == std::string::npos) return o;
    at = dynamic_cast<UIComponent*>(o);
    if (!at) return nullptr;
    start = dot + 1;
  }
}

UIObject* UIComponent::GetChildById(const std::string& id) const {
  for (auto& c : children_)
    if (c->id() == id) return c.get();
  return nullptr;
}

int32_t UIComponent::GetChildIndex(const UIObject* child) const {
  if (!child || child->parent_ != this) return -1;
  // The display objects keep the children's order, so the sibling index is the place to look;
  // the list is searched (from the end, where removals happen) only when it is not there.
  if (GameObject* d = child->displayObject(); d && displayObject() && d->transform()->parent() == displayObject()->transform()) {
    const size_t at = static_cast<size_t>(d->transform()->GetSiblingIndex());
    // The sibling index is only a hint: it counts when the list holds this very child there, so a
    // stale or foreign index falls through to the search.
    if (at < children_.size() && children_[at].get() == child) return static_cast<int32_t>(at);
  }
  for (size_t i = children_.size(); i-- > 0;)
    if (children_[i].get() == child) return static_cast<int32_t>(i);
  return -1;
}

void UIComponent::SetChildIndex(UIObject* child, int32_t index) {
  int32_t old = GetChildIndex(child);
  if (old < 0) return;
  // The child was found, so there is at least one and the upper bound is not negative.
  index = std::clamp(index, 0, numChildren() - 1);
  if (index == old) return;
  ++hitVersion;
  auto keep = children_[old];
  children_.erase(children_.begin() + old);
  // The index is the final position, counted after the removal: moving A to 2 in A B C D gives B C
  // D, then B C A D.
  children_.insert(children_.begin() + index, keep);
  if (GameObject* d = child->displayObject()) d->transform()->SetSiblingIndex(index);
}

void UIComponent::SortChildren() {
  ++hitVersion;
  // Stable, so children with equal keys keep their present order.
  std::stable_sort(children_.begin(), children_.end(), [](auto& a, auto& b) { return a->sort < b->sort; });
  for (size_t i = 0; i < children_.size(); ++i)
    if (GameObject* d = children_[i]->displayObject()) d->transform()->SetSiblingIndex(static_cast<int>(i));
}

Controller* UIComponent::AddController(const std::string& name) {
  auto c = std::make_shared<Controller>();
  c->name = name;
  // A plain back pointer; OnDispose clears it because others may still share the controller.
  c->parent = this;
  controllers_.push_back(c);
  return c.get();
}

Controller* UIComponent::GetController(const std::string& name) const {
  for (auto& c : controllers_)
    if (c->name == name) return c.get();
  return nullptr;
}

Controller* UIComponent::GetControllerAt(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(controllers_.size()) ? controllers_[i].get() : nullptr;
}

// Uses plain positions and sizes, without scale or rotation. The first counted child sets the box,
// so the origin is not drawn in: (10, 10) sized 20 x 20 and (-5, 0) sized 10 x 10 give (-5, 0, 35,
// 30). With no child counted the result is a default Rect.
Rect UIComponent::GetBounds() const {
  bool any = false;
  float ax = 0, ay = 0, bx = 0, by = 0;
  for (auto& c : children_) {
    if (onlyVisibleBounds && !c->internalVisible()) continue;
    float x0 = c->x(), y0 = c->y(), x1 = x0 + c->width(), y1 = y0 + c->height();
    if (!any) {
      ax = x0, ay = y0, bx = x1, by = y1;
      any = true;
    } else {
      ax = std::min(ax, x0), ay = std::min(ay, y0), bx = std::max(bx, x1), by = std::max(by, y1);
    }
  }
  return any ? Rect(ax, ay, bx - ax, by - ay) : Rect();
}

void UIComponent::set_grayed(bool g) {
  UIObject::set_grayed(g);
  // Overwrites each child's own setting, so clearing it here also clears children that were grayed
  // individually.
  for (auto& c : children_) c->set_grayed(g);
}

void UIComponent::set_blackMasked(bool b) {
  UIObject::set_blackMasked(b);
  for (auto& c : children_) c->set_blackMasked(b);
}

void UIComponent::UpdateMaterialFlags() {
  UIObject::UpdateMaterialFlags();
  const uint32_t f = materialFlags();
  for (auto& c : children_) c->SetInheritedMaterialFlags(f);
}

DisplayObject* UIComponent::AddDisplayObject(GameObject& go) { return go.AddComponent<Container>(this); }

// The cast is unchecked and relies on AddDisplayObject having attached a Container.
Container* UIComponent::containerComponent() const { return static_cast<Container*>(displayObjectComponent()); }

ScrollPane* UIComponent::scrollPaneObject() {
  // The destroyed test keeps a late call from making a new pane after OnDispose has dropped the
  // old one.
  if (!hasScrollPane || destroyed()) return nullptr;
  if (!scrollPaneObject_) scrollPaneObject_ = std::make_shared<ScrollPane>(*this);
  return scrollPaneObject_.get();
}

Transition* UIComponent::GetTransition(const std::string& name) const {
  for (auto& t : transitions_)
    if (t->name() == name) return t.get();
  return nullptr;
}

Transition* UIComponent::GetTransitionAt(int32_t index) const {
  return index >= 0 && index < numTransitions() ? transitions_[static_cast<size_t>(index)].get() : nullptr;
}

void UIComponent::AddTransition(std::shared_ptr<Transition> t) {
  if (t) transitions_.push_back(std::move(t));
}

void UIComponent::OnDispose() {
  // Scripts holding the scroll pane, a transition or their listeners now read them as
  // destroyed; a playing transition ends without its callback.
  scrollPaneObject_.reset();
  // Iterates over a copy, so a Stop that changes transitions_ can't upset the loop.
  for (auto& t : std::vector<std::shared_ptr<Transition>>(transitions_)) t->Stop(false, false);
  transitions_.clear();
  // Children go first, last first, each let go right after its disposal while its memory is
  // still at hand; children added meanwhile go too. One that does not leave by itself (its
  // disposal already under way) is detached here.
  while (!children_.empty()) {
    const size_t n = children_.size();
    // As the list shrinks, each child passes three prefetch stages, eight, four and two places
    // before its turn: with 10 children, 9 is disposed while 1, 5 and 7 are prefetched.
    if (n > 8) children_[n - 9]->Prefetch(0);
    if (n > 4) children_[n - 5]->Prefetch(1);
    if (n > 2) children_[n - 3]->Prefetch(2);
    auto c = children_.back();
    c->Dispose();
    if (children_.empty() || children_.back() != c) continue;
    Detach(c.get());
    // Detach does nothing when the child no longer names this as its parent; popping it here
    // guarantees that the loop ends.
    if (!children_.empty() && children_.back() == c) children_.pop_back();
  }
  for (auto& c : controllers_) c->parent = nullptr;
  controllers_.clear();
}

}  // namespace engine::ui
