#pragma once
// Lists: items made from a default item or a provider, rendered by a callback, pooled when removed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/package_description.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

using ListItemRenderer = Delegate<void(int32_t, UIObject*)>;
using ListItemProvider = Delegate<std::string(int32_t)>;
// What callRender calls: (item index, object); a script function converts to it.
using ReRenderCallback = Delegate<void(int32_t, UIObject*)>;

// Objects kept for reuse, one queue per item URL.
class ObjectPool {
 public:
  std::shared_ptr<UIObject> GetObject(const std::string& url);
  void ReturnObject(std::shared_ptr<UIObject> obj, const std::string& url);
  size_t count() const;
  void Clear();
  // Called for each pooled object, queue by queue, by reInit.
  Delegate<void(UIObject*)> initCallback;
  void reInit();

 private:
  std::map<std::string, std::vector<std::shared_ptr<UIObject>>> pool_;
};

class UIList : public UIComponent {
  BRASK_TYPE(UIList, "Engine.UI", UIComponent)
 public:
  UIList() {
    compType = CompType::List;
    hasScrollPane = true;
  }
  ListLayoutType layout = ListLayoutType::SingleColumn;
  int32_t lineGap = 0, columnGap = 0, lineCount = 0, columnCount = 0;
  bool foldInvisibleItems = false;
  std::string defaultItem;  // item URL
  ListItemRenderer itemRenderer;
  ListItemProvider itemProvider;
  EventList onClickItem, onTouchItem;

  bool isVirtual() const { return virtual_; }
  void SetVirtual();
  // A virtual list's children are the items shown at the scroll position: they do not move.
  Vector2 contentOffset() const override { return virtual_ ? Vector2{} : UIComponent::contentOffset(); }
  int32_t numItems() const { return numItems_; }
  // Makes or pools children up to n (virtual: only what the view shows), then renders them.
  void set_numItems(int32_t n);
  int32_t selectedIndex = -1;
  // Virtual lists: the first shown item and the items per line.
  int32_t showStartIndex() const { return showStartIndex_; }
  int32_t lineItemCount() const;
  // Item index of a child (virtual: showStartIndex + child index).
  int32_t ChildIndexToItemIndex(int32_t childIndex) const;
  int32_t ItemIndexToChildIndex(int32_t itemIndex) const;
  void RefreshVirtualList();
  // Re-render shown items of a virtual list: all of them, one by item index counted from the
  // first shown item, or one by item index. On a list that is not virtual they throw.
  // Scrolls a virtual list so that `index` is the first item shown, and renders the shown items.
  void ShowFrom(int32_t index);
  // Scrolls a virtual list just enough that item `index` is shown (the first shown with
  // `setFirst`), its line starting the view when it comes from above. The view jumps: there is
  // no animation to run, `ani` is taken as the toolkit takes it and changes nothing here.
  void ScrollToView(int32_t index, bool ani = false, bool setFirst = false);
  // The size of all the items' lines (the view's size across them), for the scroll pane.
  Vector2 VirtualContentSize() const;
  // The scroll pane moved: a virtual list shows from the first item of the line at the position.
  void ShowAtScrollPosition();
  void refreshAll();
  void refreshByIndex(int32_t itemIndex);
  void refreshByChild(int32_t itemIndex);
  // The pool's init callback over the current children.
  void callReInit();
  // func(i, child i) over the children of a list that is not virtual; throws without a callback.
  void callRender(const ReRenderCallback& func);

  UIObject* AddItemFromPool(const std::string& url = "");
  void RemoveChildToPool(UIObject* child);
  void RemoveChildrenToPool();
  ObjectPool& itemPool() { return pool_; }

  EventList* EventByName(const std::string& type) override;

  // List entrance: a virtual list staggers its shown items by line or by position in the line
  // (`unitType`; None picks from the layout); other lists enter as one object.
  void PlayUIAnimation(AnimOrientation orien, bool isFlip, float moveDistance, float delay, float radio,
                       float overshoot, AnimUnitType unitType = AnimUnitType::None) override;
  void InitListAnimation();
  using UIObject::PlayUIAnimation;

 private:
  void Listen(UIObject* item);
  void Unlisten(UIObject* item);
  void RenderAll();
  void RenderItem(int32_t itemIndex);
  int32_t VisibleCount() const;
  bool ScrollsVertically() const { return layout != ListLayoutType::SingleRow && layout != ListLayoutType::FlowVertical; }
  // One line's extent along the scrolling axis, gap included (0 before the first item).
  float LineExtent() const;
  float aniDelay_ = 0;
  bool isDelay_ = false, isShowAnimation_ = false;
  AnimUnitType unitType_ = AnimUnitType::None;
  bool virtual_ = false;
  int32_t numItems_ = 0, showStartIndex_ = 0;
  ObjectPool pool_;
  std::map<UIObject*, std::pair<EventCallback, EventCallback>> listeners_;
};

}  // namespace engine::ui
