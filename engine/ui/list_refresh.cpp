// List helpers for scripts: re-rendering shown items and re-running the pool's init callback.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/ui/scroll_pane.h"
#include "engine/ui/ui_list.h"

namespace engine::ui {

// Takes an index into the whole list and turns it into a child position: with the first shown item
// at 10, item 12 is child 2. Items outside the shown window are ignored.
void UIList::RenderItem(int32_t index) {
  const int32_t child = index - showStartIndex_;
  if (index < 0 || index >= numItems_ || child < 0 || child >= numChildren()) return;
  UIObject* item = GetChildAt(child);
  if (item->displayObject()) item->displayObject()->set_name(std::to_string(index));
  itemRenderer(index, item);
}

void UIList::ShowFrom(int32_t index) {
  if (!virtual_) return;
  auto keep = shared_from_this();  // the renderer or a scroll handler may dispose the list
  // The last start still fills the window: 100 items with 8 children start at 92 at most.
  showStartIndex_ = std::clamp(index, 0, std::max(0, numItems_ - numChildren()));
  RenderAll();
  // The scroll pane follows: its position is the start of the first shown line.
  const float at = static_cast<float>(showStartIndex_ / std::max(1, lineItemCount())) * LineExtent();
  // Starts from the current position so that the other axis keeps its value.
  Vector2 pos = scrollPane.scrollPos;
  (ScrollsVertically() ? pos.y : pos.x) = at;
  if (ScrollPane* pane = scrollPaneObject()) pane->OwnerScrolled(pos);
}

float UIList::LineExtent() const {
  const UIObject* first = numChildren() ? GetChildAt(0) : nullptr;
  if (!first) return 0;
  return ScrollsVertically() ? first->height() + static_cast<float>(lineGap) : first->width() + static_cast<float>(columnGap);
}

// The length of all lines, not just the shown ones, taking each to be as long as the first child.
Vector2 UIList::VirtualContentSize() const {
  const int32_t perLine = std::max(1, lineItemCount());
  // Rounds up, so a part-filled line counts: 10 items at 3 per line make 4 lines.
  const int32_t lines = (numItems_ + perLine - 1) / perLine;
  const float gap = static_cast<float>(ScrollsVertically() ? lineGap : columnGap);
  // LineExtent includes a gap, and the last line has none after it: 4 lines of 60 with gap 10 give
  // 230.
  const float along = lines > 0 ? std::max(0.0f, static_cast<float>(lines) * LineExtent() - gap) : 0;
  return ScrollsVertically() ? Vector2{scrollPane.viewSize.x, along} : Vector2{along, scrollPane.viewSize.y};
}

void UIList::ShowAtScrollPosition() {
  if (!virtual_) return;
  const float extent = LineExtent();
  // Without children the extent is 0, and the division below needs it positive.
  if (extent <= 0) return;
  const float at = ScrollsVertically() ? scrollPane.scrollPos.y : scrollPane.scrollPos.x;
  // Clamped while still a float, because casting a float beyond the integer range is undefined.
  const auto line = static_cast<int32_t>(std::clamp(std::floor(at / extent), 0.0f, static_cast<float>(numItems_)));
  showStartIndex_ = std::clamp(line * std::max(1, lineItemCount()), 0, std::max(0, numItems_ - numChildren()));
  RenderAll();
}

void UIList::ScrollToView(int32_t index, bool /*ani*/, bool setFirst) {
  if (!virtual_ || index < 0 || index >= numItems_) return;
  const int32_t perLine = std::max(1, lineItemCount());
  const int32_t shown = numChildren();
  int32_t first = showStartIndex_;
  if (setFirst || index < first) first = index;
  else if (index >= first + shown) first = index - shown + 1;
  else return;
  // Whole lines: the view starts at the first item of a line.
  ShowFrom(first - first % perLine);
}

// An empty list that is not virtual is let through quietly; with children it is a caller's mistake
// and throws.
void UIList::refreshAll() {
  if (!itemRenderer) return;
  if (!virtual_) {
    if (numChildren() > 0) throw std::logic_error("refreshAll: the list is not virtual");
    return;
  }
  for (int32_t i = 0; i < numChildren(); ++i) RenderItem(showStartIndex_ + i);
}

void UIList::refreshByChild(int32_t itemIndex) {
  if (!itemRenderer || itemIndex < 0) return;
  if (!virtual_) throw std::logic_error("refreshByChild: the list is not virtual");
  RenderItem(itemIndex);
}

// Counts from the first shown item: position 2 with the window starting at 10 refreshes item 12.
void UIList::refreshByIndex(int32_t itemIndex) { refreshByChild(showStartIndex_ + itemIndex); }

void UIList::callReInit() {
  if (!pool_.initCallback) return;
  // Over a snapshot: the callback may move children.
  const auto kids = children();
  for (const auto& c : kids) pool_.initCallback(c.get());
}

void UIList::callRender(const ReRenderCallback& func) {
  if (virtual_) return;
  if (!func) {
    if (numChildren() > 0) throw std::logic_error("callRender: no callback");
    return;
  }
  // A copy of the child list, so the callback may add or remove children during the walk.
  const auto kids = children();
  for (size_t i = 0; i < kids.size(); ++i) func(static_cast<int32_t>(i), kids[i].get());
}

}  // namespace engine::ui
