#pragma once
// A component's scroll pane: where its view sits over its content. The state lives in the
// component (ScrollPaneState); this is the scrolling that scripts and lists drive. Positions
// jump: there is no scrolling animation, so an `ani` argument changes nothing, and every change
// ends at once (onScroll, then onScrollEnd). A virtual list shows the items at the position;
// the content of other panes is drawn and hit moved by it (UIComponent::contentOffset), its
// objects' x and y unchanged.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/event_listener.h"

namespace engine::ui {

class UIComponent;

class ScrollPane : public std::enable_shared_from_this<ScrollPane> {
 public:
  explicit ScrollPane(UIComponent& owner);
  // Null once the component is disposed.
  UIComponent* owner() const;

  // The content's size: a virtual list's lines, else the far edges of the children.
  float contentWidth() const { return ContentSize().x; }
  float contentHeight() const { return ContentSize().y; }
  float viewWidth() const;
  float viewHeight() const;
  void set_viewWidth(float v);
  void set_viewHeight(float v);

  // The view's top-left corner in the content, within 0 .. content - view.
  float posX() const;
  float posY() const;
  void set_posX(float v) { SetPosX(v, false); }
  void set_posY(float v) { SetPosY(v, false); }
  void SetPosX(float v, bool ani);
  void SetPosY(float v, bool ani);
  // The position as a fraction of how far the view can move (0 when it cannot move).
  float percX() const;
  float percY() const;
  void set_percX(float v) { SetPercX(v, false); }
  void set_percY(float v) { SetPercY(v, false); }
  void SetPercX(float v, bool ani);
  void SetPercY(float v, bool ani);
  bool isBottomMost() const;
  bool isRightMost() const;

  // What ScrollUp and the others move by, times their ratio.
  float scrollStep = 25;
  void ScrollTop(bool ani = false) { SetPercY(0, ani); }
  void ScrollBottom(bool ani = false) { SetPercY(1, ani); }
  void ScrollUp(float ratio = 1, bool ani = false) { SetPosY(posY() - scrollStep * ratio, ani); }
  void ScrollDown(float ratio = 1, bool ani = false) { SetPosY(posY() + scrollStep * ratio, ani); }
  void ScrollLeft(float ratio = 1, bool ani = false) { SetPosX(posX() - scrollStep * ratio, ani); }
  void ScrollRight(float ratio = 1, bool ani = false) { SetPosX(posX() + scrollStep * ratio, ani); }
  // Scrolls just enough that `rect` (in the content) is in view, its top-left corner first when
  // `setFirst` or when it comes from above or the left.
  void ScrollToView(Rect rect, bool ani = false, bool setFirst = false);
  // A child of the owner; an item of a virtual list scrolls the list to its item index.
  void ScrollToView(UIObject* obj, bool ani = false, bool setFirst = false);
  // True when some of the child's box is in the view.
  bool IsChildInView(UIObject* obj) const;

  // The owner scrolled itself (a list showing other items) to `pos`: the state follows and
  // the scroll events run; the owner's items are not shown again.
  void OwnerScrolled(Vector2 pos);

  EventList onScroll, onScrollEnd;
  EventListener* listener(const std::string& type);

 private:
  Vector2 ContentSize() const;
  void SetPos(Vector2 p);
  void Notify(UIComponent* o);
  Handle<UIComponent> owner_;
  std::vector<std::shared_ptr<EventListener>> listeners_;
};

}  // namespace engine::ui
