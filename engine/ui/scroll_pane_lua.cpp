// A component's scroll pane for scripts.
#include "engine/script/class_binder.h"
#include "engine/ui/scroll_pane.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

using engine::script::ClassBinder;

// Several names are bound more than once because a member pointer carries no default arguments:
// the lambdas supply the shorter calls and let C++ fill in the rest. ScrollDown(2) from posY 100
// with a scrollStep of 25 thus asks for 150. A default changed in the class reaches the short
// forms after a rebuild, with no change here. ScrollToView goes through lambdas in each form,
// since its name is overloaded and the parameter type picks the overload; the Rect form takes both
// flags.
void BindScrollPane() {
  auto pane = ClassBinder<ScrollPane>("Engine.UI", "ScrollPane");
  // Properties given one accessor have no setter here. The setters for posX, posY, percX and percY
  // pass false for `ani`.
  pane.Property("owner", &ScrollPane::owner)
      .Property("contentWidth", &ScrollPane::contentWidth)
      .Property("contentHeight", &ScrollPane::contentHeight)
      .Property("viewWidth", &ScrollPane::viewWidth, &ScrollPane::set_viewWidth)
      .Property("viewHeight", &ScrollPane::viewHeight, &ScrollPane::set_viewHeight)
      .Property("posX", &ScrollPane::posX, &ScrollPane::set_posX)
      .Property("posY", &ScrollPane::posY, &ScrollPane::set_posY)
      .Property("percX", &ScrollPane::percX, &ScrollPane::set_percX)
      .Property("percY", &ScrollPane::percY, &ScrollPane::set_percY)
      .Property("isBottomMost", &ScrollPane::isBottomMost)
      .Property("isRightMost", &ScrollPane::isRightMost)
      .Field("scrollStep", &ScrollPane::scrollStep)
      .Method("SetPosX", &ScrollPane::SetPosX)
      .Method("SetPosY", &ScrollPane::SetPosY)
      .Method("SetPercX", &ScrollPane::SetPercX)
      .Method("SetPercY", &ScrollPane::SetPercY)
      .Method("ScrollTop", [](ScrollPane& p) { p.ScrollTop(); })
      .Method("ScrollTop", &ScrollPane::ScrollTop)
      .Method("ScrollBottom", [](ScrollPane& p) { p.ScrollBottom(); })
      .Method("ScrollBottom", &ScrollPane::ScrollBottom)
      .Method("ScrollUp", [](ScrollPane& p) { p.ScrollUp(); })
      .Method("ScrollUp", [](ScrollPane& p, float ratio) { p.ScrollUp(ratio); })
      .Method("ScrollUp", &ScrollPane::ScrollUp)
      .Method("ScrollDown", [](ScrollPane& p) { p.ScrollDown(); })
      .Method("ScrollDown", [](ScrollPane& p, float ratio) { p.ScrollDown(ratio); })
      .Method("ScrollDown", &ScrollPane::ScrollDown)
      .Method("ScrollLeft", [](ScrollPane& p) { p.ScrollLeft(); })
      .Method("ScrollLeft", [](ScrollPane& p, float ratio) { p.ScrollLeft(ratio); })
      .Method("ScrollLeft", &ScrollPane::ScrollLeft)
      .Method("ScrollRight", [](ScrollPane& p) { p.ScrollRight(); })
      .Method("ScrollRight", [](ScrollPane& p, float ratio) { p.ScrollRight(ratio); })
      .Method("ScrollRight", &ScrollPane::ScrollRight)
      .Method("ScrollToView", [](ScrollPane& p, UIObject* o) { p.ScrollToView(o); })
      .Method("ScrollToView", [](ScrollPane& p, UIObject* o, bool ani) { p.ScrollToView(o, ani); })
      .Method("ScrollToView", [](ScrollPane& p, UIObject* o, bool ani, bool setFirst) { p.ScrollToView(o, ani, setFirst); })
      .Method("ScrollToView", [](ScrollPane& p, Rect r, bool ani, bool setFirst) { p.ScrollToView(r, ani, setFirst); })
      .Method("IsChildInView", &ScrollPane::IsChildInView);
  // Both events are bound by name through listener(), not as the EventList fields. Each closure
  // owns its copy of the name as a std::string, which is what listener() takes, so a new event
  // needs its name here and support in listener().
  for (const char* type : {"onScroll", "onScrollEnd"})
    pane.Property(type, [t = std::string(type)](ScrollPane& p) { return p.listener(t); });
}

}  // namespace engine::ui
