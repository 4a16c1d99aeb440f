/*
 * Keeps a component's scroll position within its content and tells listeners when it moves. The
 * position and view size live in the owner's scrollPane struct, so the getters read through the
 * owner and give 0 once it is gone. The setters here funnel into SetPos, which clamps, stores,
 * refreshes a list and then raises the events. OwnerScrolled is the second way in, for a position
 * handed over ready to store.
 */
#include "engine/ui/scroll_pane.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_list.h"

namespace engine::ui {

ScrollPane::ScrollPane(UIComponent& owner) : owner_(&owner) {}

UIComponent* ScrollPane::owner() const { return owner_.get(); }

// Content is measured from the origin to the far edge of the bounds, so bounds at x -20 with width
// 100 give 80. A virtual list answers for itself, because only its shown items are children and
// their bounds would miss the rest.
Vector2 ScrollPane::ContentSize() const {
  UIComponent* o = owner();
  if (!o) return {};
  if (auto* list = dynamic_cast<UIList*>(o); list && list->isVirtual()) return list->VirtualContentSize();
  const Rect b = o->GetBounds();
  return {std::max(0.0f, b.x + b.width), std::max(0.0f, b.y + b.height)};
}

float ScrollPane::viewWidth() const { return owner() ? owner()->scrollPane.viewSize.x : 0; }
float ScrollPane::viewHeight() const { return owner() ? owner()->scrollPane.viewSize.y : 0; }
namespace {
// A view size from a script, bounded as a description's sizes are: a list divides it into
// item counts, which must stay within their integers.
float ViewSize(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, DescriptionLimits::kMaxCoordinate); }
}  // namespace

void ScrollPane::set_viewWidth(float v) {
  if (UIComponent* o = owner()) o->scrollPane.viewSize.x = ViewSize(v);
  SetPos({posX(), posY()});  // a wider view can leave the position past the end
}
void ScrollPane::set_viewHeight(float v) {
  if (UIComponent* o = owner()) o->scrollPane.viewSize.y = ViewSize(v);
  SetPos({posX(), posY()});
}

float ScrollPane::posX() const { return owner() ? owner()->scrollPane.scrollPos.x : 0; }
float ScrollPane::posY() const { return owner() ? owner()->scrollPane.scrollPos.y : 0; }
void ScrollPane::SetPosX(float v, bool /*ani*/) { SetPos({v, posY()}); }
void ScrollPane::SetPosY(float v, bool /*ani*/) { SetPos({posX(), v}); }

namespace {
// The farthest scroll position: content 500 in a view of 200 gives 300, and content that fits
// gives 0.
float Overlap(float content, float view) { return std::max(0.0f, content - view); }
}  // namespace

float ScrollPane::percX() const {
  const float o = Overlap(contentWidth(), viewWidth());
  // With content 500, view 200 and position 150 this is 150 / 300 = 0.5; content that fits gives 0
  // instead of a division by zero.
  return o > 0 ? posX() / o : 0;
}
float ScrollPane::percY() const {
  const float o = Overlap(contentHeight(), viewHeight());
  return o > 0 ? posY() / o : 0;
}
void ScrollPane::SetPercX(float v, bool /*ani*/) {
  // std::clamp passes NaN through, and SetPos then turns it into 0.
  SetPos({Overlap(contentWidth(), viewWidth()) * std::clamp(v, 0.0f, 1.0f), posY()});
}
void ScrollPane::SetPercY(float v, bool /*ani*/) {
  SetPos({posX(), Overlap(contentHeight(), viewHeight()) * std::clamp(v, 0.0f, 1.0f)});
}

// Also true when the content fits, since position and overlap are then both 0.
bool ScrollPane::isBottomMost() const { return posY() >= Overlap(contentHeight(), viewHeight()); }
bool ScrollPane::isRightMost() const { return posX() >= Overlap(contentWidth(), viewWidth()); }

void ScrollPane::SetPos(Vector2 p) {
  UIComponent* o = owner();
  if (!o) return;
  const Vector2 content = ContentSize();
  // NaN goes to 0: a bad number from a script must not stick in the state.
  auto clampTo = [](float v, float hi) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, hi); };
  const Vector2 next{clampTo(p.x, Overlap(content.x, o->scrollPane.viewSize.x)),
                     clampTo(p.y, Overlap(content.y, o->scrollPane.viewSize.y))};
  // An unchanged position raises no events, so a handler that sets the same position again does
  // not recurse.
  if (next.x == o->scrollPane.scrollPos.x && next.y == o->scrollPane.scrollPos.y) return;
  // A handler or the list's renderer may dispose the owner, which lets this pane go too.
  auto keep = o->shared_from_this();
  auto self = weak_from_this().lock();
  o->SetScrollPos(next);
  // The list refreshes before the events go out, so handlers see the items of the new position.
  if (auto* list = dynamic_cast<UIList*>(o)) list->ShowAtScrollPosition();
  Notify(o);
}

// Stores the position as given, with neither the clamping nor the list refresh of SetPos.
void ScrollPane::OwnerScrolled(Vector2 pos) {
  UIComponent* o = owner();
  if (!o || (pos.x == o->scrollPane.scrollPos.x && pos.y == o->scrollPane.scrollPos.y)) return;
  o->SetScrollPos(pos);
  auto keep = o->shared_from_this();
  Notify(o);
}

void ScrollPane::Notify(UIComponent* o) {
  auto self = weak_from_this().lock();  // disposing the owner lets the pane go
  for (EventList* e : {&onScroll, &onScrollEnd}) {
    // Checked before each event, since an onScroll handler may dispose the owner; onScrollEnd is
    // then skipped.
    if (o->destroyed()) return;
    auto ctx = std::make_shared<EventContext>();
    ctx->type = e == &onScroll ? "onScroll" : "onScrollEnd";
    ctx->sender = ctx->initiator = Handle<UIObject>(o);
    (*e)(ctx);
  }
}

// Moves as little as needed unless setFirst puts the rectangle at the top left. With position 0
// and view height 100, a rectangle at y 150 of height 30 scrolls to 80, its bottom on the view's
// edge. One of height 150 scrolls to 150, so its start shows rather than its end.
void ScrollPane::ScrollToView(Rect r, bool /*ani*/, bool setFirst) {
  const float vw = viewWidth(), vh = viewHeight();
  Vector2 p{posX(), posY()};
  if (setFirst || r.y < p.y) p.y = r.y;
  else if (r.y + r.height > p.y + vh) p.y = std::min(r.y, r.y + r.height - vh);
  if (setFirst || r.x < p.x) p.x = r.x;
  else if (r.x + r.width > p.x + vw) p.x = std::min(r.x, r.x + r.width - vw);
  SetPos(p);
}

void ScrollPane::ScrollToView(UIObject* obj, bool ani, bool setFirst) {
  UIComponent* o = owner();
  if (!o || !obj || obj->parent() != o) return;
  if (auto* list = dynamic_cast<UIList*>(o); list && list->isVirtual()) {
    // A child index counts only the shown items, so it is converted to an item index first.
    list->ScrollToView(list->ChildIndexToItemIndex(o->GetChildIndex(obj)), ani, setFirst);
    return;
  }
  ScrollToView(Rect{obj->x(), obj->y(), obj->width(), obj->height()}, ani, setFirst);
}

bool ScrollPane::IsChildInView(UIObject* obj) const {
  UIComponent* o = owner();
  if (!o || !obj || obj->parent() != o) return false;
  if (auto* list = dynamic_cast<UIList*>(o); list && list->isVirtual()) return true;  // only shown items are children
  const float x = posX(), y = posY();
  // A partly visible child counts as in view, but one that only touches the edge does not: at
  // position 100, a child spanning 60 to 100 is out.
  return obj->x() + obj->width() > x && obj->x() < x + viewWidth() && obj->y() + obj->height() > y &&
         obj->y() < y + viewHeight();
}

// Makes one listener per event type on first request and returns the same one afterwards. The pane
// owns it, so the pointer must not outlive the pane; an unknown type gives null.
EventListener* ScrollPane::listener(const std::string& type) {
  UIComponent* o = owner();
  if (!o) return nullptr;
  for (auto& l : listeners_)
    if (l->type() == type) return l.get();
  EventList* list = type == "onScroll" ? &onScroll : type == "onScrollEnd" ? &onScrollEnd : nullptr;
  if (!list) return nullptr;
  listeners_.push_back(std::make_shared<EventListener>(weak_from_this(), *list, Handle<UIObject>(o), type));
  return listeners_.back().get();
}

}  // namespace engine::ui
