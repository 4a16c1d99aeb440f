// List helpers for scripts: re-rendering shown items and re-running the pool's init callback.
#include <algorithm>
#include <stdexcept>

#include "engine/ui/ui_list.h"

namespace engine::ui {

void UIList::RenderItem(int32_t index) {
  const int32_t child = index - showStartIndex_;
  if (index < 0 || index >= numItems_ || child < 0 || child >= numChildren()) return;
  UIObject* item = GetChildAt(child);
  if (item->displayObject()) item->displayObject()->set_name(std::to_string(index));
  itemRenderer(index, item);
}

void UIList::ShowFrom(int32_t index) {
  if (!virtual_) return;
  showStartIndex_ = std::clamp(index, 0, std::max(0, numItems_ - numChildren()));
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
  const auto kids = children();
  for (size_t i = 0; i < kids.size(); ++i) func(static_cast<int32_t>(i), kids[i].get());
}

}  // namespace engine::ui
