/*
 * Fills a list with item objects taken from a pool keyed by URL, and hands them to a render
 * callback. Setting the item count drives the flow: the wanted number of children is worked out,
 * surplus ones go to the pool, lacking ones are taken from it or built, and then the children are
 * rendered. A virtual list holds only about a view's worth of children and maps them to items
 * through showStartIndex_. Each item carries two forwarding listeners while it is in the list,
 * removed again before it is pooled.
 */
#include "engine/ui/ui_list.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/ui_package.h"

namespace engine::ui {

// Tries one pooled object per call, the last returned. If that one was destroyed meanwhile it is
// dropped and a new object is built from the URL.
std::shared_ptr<UIObject> ObjectPool::GetObject(const std::string& url) {
  auto it = pool_.find(url);
  if (it != pool_.end() && !it->second.empty()) {
    auto o = std::move(it->second.back());
    it->second.pop_back();
    if (!o->destroyed()) return o;
  }
  return UIPackage::CreateObjectFromURL(url);
}

// The key is compared as plain text, so GetObject finds the object again only under the same
// string. Null and destroyed objects are not kept.
void ObjectPool::ReturnObject(std::shared_ptr<UIObject> obj, const std::string& url) {
  if (obj && !obj->destroyed()) pool_[url].push_back(std::move(obj));
}

size_t ObjectPool::count() const {
  size_t n = 0;
  for (auto& [k, v] : pool_) n += v.size();
  return n;
}

void ObjectPool::Clear() {
  for (auto& [k, v] : pool_)
    for (auto& o : v) o->Dispose();
  pool_.clear();
}

void ObjectPool::reInit() {
  for (auto& [k, v] : pool_)
    for (auto& o : v)
      if (initCallback && !o->destroyed()) initCallback(o.get());
}

void UIList::SetVirtual() {
  if (virtual_) return;
  virtual_ = true;
  // The children no longer move with the scroll position (contentOffset): drawn and hit unmoved.
  if (scrollPane.scrollPos == Vector2{}) return;
  // contentOffset() turns to zero without any child's x or y changing, so SetXYZ never runs: the
  // hit index and the transforms have to be refreshed here.
  ++hitVersion;
  for (auto& child : children()) child->SyncTransform();
}

int32_t UIList::lineItemCount() const {
  if (layout == ListLayoutType::SingleColumn || layout == ListLayoutType::SingleRow) return 1;
  if (layout == ListLayoutType::FlowHorizontal && columnCount > 0) return columnCount;
  if (layout == ListLayoutType::FlowVertical && lineCount > 0) return lineCount;
  const UIObject* first = numChildren() ? GetChildAt(0) : nullptr;
  if (!first) return 1;
  const bool horizontal = layout != ListLayoutType::FlowVertical;
  const float view = horizontal ? scrollPane.viewSize.x : scrollPane.viewSize.y;
  const float item = horizontal ? first->width() : first->height();
  const float gap = static_cast<float>(horizontal ? columnGap : lineGap);
  // A tiny item in a wide view must not overflow the count; no line holds more than the list can.
  const float n = std::floor((view + gap) / (item + gap));
  return std::isfinite(n) && n >= 1 ? static_cast<int32_t>(std::min(n, static_cast<float>(DescriptionLimits::kMaxListItems)))
                                    : 1;
}

int32_t UIList::VisibleCount() const {
  if (!virtual_) return numItems_;
  const UIObject* first = numChildren() ? GetChildAt(0) : nullptr;
  float itemSize = first ? (layout == ListLayoutType::SingleRow || layout == ListLayoutType::FlowVertical ? first->width()
                                                                                                          : first->height())
                         : 0;
  const float view = layout == ListLayoutType::SingleRow || layout == ListLayoutType::FlowVertical ? scrollPane.viewSize.x
                                                                                                  : scrollPane.viewSize.y;
  const float gap = static_cast<float>(layout == ListLayoutType::SingleRow ? columnGap : lineGap);
  // One line more than fits, for when the view starts part-way through a line. View 300, item 48,
  // gap 2: ceil(302 / 50) + 1 = 8 lines. With no child to measure, one line is assumed.
  const float fit = itemSize > 0 ? std::ceil((view + gap) / (itemSize + gap)) + 1 : 1;
  const int64_t lines = std::isfinite(fit) && fit >= 1
                            ? static_cast<int64_t>(std::min(fit, static_cast<float>(DescriptionLimits::kMaxListItems)))
                            : 1;
  // Multiplied in 64 bits, since both factors can be large; the cap at numItems_ brings the result
  // back into range.
  return static_cast<int32_t>(std::min<int64_t>(numItems_, lines * lineItemCount()));
}

void UIList::set_numItems(int32_t n) {
  n = std::clamp(n, 0, DescriptionLimits::kMaxListItems);
  numItems_ = n;
  if (virtual_ && numChildren() == 0 && n > 0) AddItemFromPool();  // the first item sets the item size
  const int32_t want = VisibleCount();
  while (numChildren() > want) RemoveChildToPool(GetChildAt(numChildren() - 1));
  while (numChildren() < want) {
    // numChildren() is the index the new child will take, so the provider is asked about the item
    // that child will show.
    std::string url = itemProvider ? itemProvider(ChildIndexToItemIndex(numChildren())) : "";
    if (!AddItemFromPool(url)) {
      // Not silently short: the count says what the list holds, and the log says why.
      Debug::LogWarning("UIList \"" + name() + "\": item \"" + (url.empty() ? defaultItem : url) +
                        "\" cannot be made (is its package loaded?); the list holds " + std::to_string(numChildren()));
      // A virtual list keeps the requested count, as it normally has fewer children than items.
      if (!virtual_) numItems_ = numChildren();
      break;
    }
  }
  RenderAll();
}

int32_t UIList::ChildIndexToItemIndex(int32_t childIndex) const {
  return virtual_ ? showStartIndex_ + childIndex : childIndex;
}
// Not range-checked: with showStartIndex_ 20, item 23 gives child 3, but item 18 gives -2.
int32_t UIList::ItemIndexToChildIndex(int32_t itemIndex) const {
  return virtual_ ? itemIndex - showStartIndex_ : itemIndex;
}

void UIList::RefreshVirtualList() { RenderAll(); }

void UIList::RenderAll() {
  if (!itemRenderer) return;
  for (int32_t i = 0; i < numChildren(); ++i) {
    UIObject* item = GetChildAt(i);
    const int32_t index = ChildIndexToItemIndex(i);
    // Virtual lists name the item's engine object by its item index.
    if (virtual_ && item->displayObject()) item->displayObject()->set_name(std::to_string(index));
    itemRenderer(index, item);
  }
}

UIObject* UIList::AddItemFromPool(const std::string& url) {
  auto obj = pool_.GetObject(url.empty() ? defaultItem : url);
  if (!obj) return nullptr;
  obj->set_visible(true);
  Listen(obj.get());
  return AddChild(obj);
}

void UIList::RemoveChildToPool(UIObject* child) {
  if (!child || child->parent() != this) return;
  // Holds the object through RemoveChild, which may drop the parent's reference to it.
  auto keep = std::static_pointer_cast<UIObject>(child->shared_from_this());
  Unlisten(child);
  RemoveChild(child);
  const PackageItem* item = child->packageItem().get();
  std::string url = item && item->owner ? "ui://" + item->owner->id() + item->id : defaultItem;
  pool_.ReturnObject(keep, url);
}

void UIList::RemoveChildrenToPool() {
  while (numChildren()) RemoveChildToPool(GetChildAt(numChildren() - 1));
}

void UIList::Listen(UIObject* item) {
  // A handle, not a bare pointer, so a callback that outlives the list finds null and does
  // nothing.
  Handle<Object> self(static_cast<Object*>(this));
  auto forward = [self](EventList UIList::*list) {
    return EventCallback([self, list](std::shared_ptr<EventContext> ctx) {
      auto* l = static_cast<UIList*>(self.get());
      if (!l) return;
      // The item itself is the data (for a virtual list a child index is not the item's index).
      auto out = std::make_shared<EventContext>(*ctx);
      out->dataObject = ctx->sender;
      (l->*list)(out);
    });
  };
  auto touch = forward(&UIList::onTouchItem), click = forward(&UIList::onClickItem);
  item->onTouchBegin.Add(touch);
  item->onClick.Add(click);
  // Kept so that Unlisten can remove exactly these two. An item must be unlistened before it is
  // listened to again, or the first pair is lost from this record.
  listeners_[item] = {touch, click};
}

void UIList::Unlisten(UIObject* item) {
  // Only the list's own listeners go; the item's others stay.
  auto it = listeners_.find(item);
  if (it == listeners_.end()) return;
  item->onTouchBegin.Remove(it->second.first);
  item->onClick.Remove(it->second.second);
  listeners_.erase(it);
}

EventList* UIList::EventByName(const std::string& type) {
  if (type == "onClickItem") return &onClickItem;
  if (type == "onTouchItem") return &onTouchItem;
  return UIComponent::EventByName(type);
}

}  // namespace engine::ui
