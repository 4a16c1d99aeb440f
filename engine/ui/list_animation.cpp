// The list entrance: shown items of a virtual list enter staggered by line or by position.
#include <cmath>

#include "engine/ui/ui_list.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

void UIList::PlayUIAnimation(AnimOrientation orien, bool isFlip, float moveDistance, float delay, float radio,
                             float overshoot, AnimUnitType unitType) {
  if (!virtual_) {
    UIObject::PlayUIAnimation(orien, isFlip, moveDistance, delay, radio, overshoot, unitType);
    return;
  }
  // When the entrance does not start, the list's own animation state stays as it was.
  if (!StartEntrance(orien, isFlip, moveDistance, radio, overshoot)) return;
  for (const auto& c : children()) AddEntranceObject(c.get());
  aniDelay_ = delay;
  isDelay_ = isShowAnimation_ = true;
  unitType_ = unitType;
  if (unitType == AnimUnitType::None)
    unitType_ = layout == ListLayoutType::SingleColumn || layout == ListLayoutType::FlowHorizontal ? AnimUnitType::Row
                                                                                                    : AnimUnitType::Column;
  InitListAnimation();
}

void UIList::InitListAnimation() {
  if (!hasScrollPane) return;
  const UIObject* first = numChildren() ? GetChildAt(0) : nullptr;
  const float cg = static_cast<float>(columnGap), lg = static_cast<float>(lineGap);
  float perLine = 1;
  // n items need n widths but only n - 1 gaps, so one gap is added to the view as well: a view of
  // 320 with width 100 and gap 10 gives 330 / 110 = 3.
  if (first && unitType_ == AnimUnitType::Row) perLine = std::floor((scrollPane.viewSize.x + cg) / (first->width() + cg));
  else if (first && unitType_ == AnimUnitType::Column)
    perLine = std::floor((scrollPane.viewSize.y + lg) / (first->height() + lg));
  // A zero item size and gap divides by zero; the result is not finite and counts as 1, which also
  // keeps the divisor below from being 0.
  const int32_t n = std::isfinite(perLine) && perLine >= 2 ? static_cast<int32_t>(perLine) : 1;
  const bool byPosition =
      (unitType_ == AnimUnitType::Row && (layout == ListLayoutType::SingleRow || layout == ListLayoutType::FlowVertical)) ||
      (unitType_ == AnimUnitType::Column &&
       (layout == ListLayoutType::SingleColumn || layout == ListLayoutType::FlowHorizontal));
  set_visible(true);
  if (UIStage::exists()) UIStage::inst().timers().Add(EntranceTiming::kTick, 0, entrance().tick);
  int32_t k = 0;
  const auto kids = children();
  for (const auto& c : kids) {
    // Skipped before `k` grows, so a folded item leaves no pause in the stagger.
    if (foldInvisibleItems && !c->visible()) continue;
    // With 3 per line, the item at k = 5 waits 2 steps by position (5 % 3) or 1 step by line (5 /
    // 3).
    const int32_t q = byPosition ? k % n : k / n;
    ++k;
    // Item changes apply at once here, so no child waits for a later refresh.
    InitUIAnimation(c.get(), static_cast<float>(q) * EntranceTiming::kStagger * aniDelay_);
    isDelay_ = false;
  }
}

}  // namespace engine::ui
