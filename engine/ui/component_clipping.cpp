// Clipping containers: components that clip their children (overflow hidden or scroll, or a mask)
// and the states they hand to the drawing objects inside them.
#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

namespace {

// The clipping containers alive, in no order; a container stays listed while it clips.
std::vector<Handle<Object>>& ClipContainers() {
  static std::vector<Handle<Object>> list;
  return list;
}

const ClipState kNoClip;

}  // namespace

UIComponent* UIComponent::ClipOwner() {
  for (UIComponent* c = this; c; c = c->parent_)
    if (c->clipsChildren()) return c;
  return nullptr;
}

void UIObject::ApplyClipState(const ClipState& s) {
  if (mesh_) mesh_->SetClip(s);
}

void UIComponent::ApplyClip(UIObject* o, const ClipState& s) {
  o->ApplyClipState(s);
  auto* c = dynamic_cast<UIComponent*>(o);
  // A clipping container inside gives its own children their state.
  if (!c || c->clipsChildren()) return;
  for (auto& child : c->children_) ApplyClip(child.get(), s);
}

void UIComponent::ApplyClipRegion() {
  clipDirty_ = false;
  UIObject* m = mask();
  for (auto& child : children_) ApplyClip(child.get(), child.get() == m ? maskClip_ : childClip_);
}

void UIComponent::ClippingChanged() {
  if (clipsChildren()) {
    clipDirty_ = true;
    if (!clipRegistered_) {
      clipRegistered_ = true;
      ClipContainers().emplace_back(static_cast<Object*>(this));
    }
    return;
  }
  // No longer clipping: the container above gives the children its state, or nothing does.
  if (UIComponent* outer = parent_ ? parent_->ClipOwner() : nullptr) {
    outer->clipDirty_ = true;
  } else {
    childClip_ = maskClip_ = kNoClip;
    ApplyClipRegion();
  }
}

void UIComponent::set_overflow(OverflowType v) {
  if (v == overflow_) return;
  overflow_ = v;
  ++hitVersion;  // hit boxes are cut by what clips them
  if (v == OverflowType::Scroll) hasScrollPane = true;
  ClippingChanged();
}

void UIComponent::set_clipSoftness(Vector2 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
  clipSoftness_ = {std::max(v.x, 0.0f), std::max(v.y, 0.0f)};
  if (clipsChildren()) clipDirty_ = true;
}

UIObject* UIComponent::mask() const {
  auto* m = static_cast<UIObject*>(mask_.get());
  return m && m->parent_ == this ? m : nullptr;
}

void UIComponent::set_mask(UIObject* child) {
  if (child && child->parent_ != this) return;
  if (child == mask()) return;
  mask_ = Handle<Object>(static_cast<Object*>(child));
  ClippingChanged();
}

Vector2 UIComponent::contentOffset() const {
  return hasScrollPane ? Vector2{-scrollPane.scrollPos.x, -scrollPane.scrollPos.y} : Vector2{};
}

Vector2 UIComponent::clipSize() const {
  const bool view = overflow_ == OverflowType::Scroll && scrollPane.viewSize.x > 0 && scrollPane.viewSize.y > 0;
  return view ? scrollPane.viewSize : size();
}

void UIComponent::SetScrollPos(Vector2 pos) {
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || pos == scrollPane.scrollPos) return;
  scrollPane.scrollPos = pos;
  ++hitVersion;
  for (auto& child : children_) child->SyncTransform();
}

void UIComponent::UpdateClipping() {
  auto& list = ClipContainers();
  struct Entry {
    UIComponent* c;
    UIComponent* outer;
    int32_t depth;
  };
  static std::vector<Entry> entries;
  entries.clear();
  std::erase_if(list, [&](const Handle<Object>& h) {
    auto* c = static_cast<UIComponent*>(h.get());
    if (!c || c->destroyed()) return true;
    if (!c->clipsChildren()) {
      c->clipRegistered_ = false;
      return true;
    }
    UIComponent* outer = nullptr;
    int32_t depth = 0;
    for (UIComponent* p = c->parent_; p; p = p->parent_, ++depth)
      if (!outer && p->clipsChildren()) outer = p;
    entries.push_back({c, outer, depth});
    return false;
  });
  // Outer containers first: an inner state is cut from the outer one computed just before. The
  // list keeps that order, so most frames find it sorted.
  auto byDepth = [](const Entry& a, const Entry& b) { return a.depth < b.depth; };
  if (!std::is_sorted(entries.begin(), entries.end(), byDepth)) {
    std::stable_sort(entries.begin(), entries.end(), byDepth);
    for (size_t i = 0; i < entries.size(); ++i) list[i] = Handle<Object>(static_cast<Object*>(entries[i].c));
  }
  for (const Entry& e : entries) {
    UIComponent& c = *e.c;
    const ClipState& outer = e.outer ? e.outer->childClip_ : kNoClip;
    ClipState rect = outer;
    GameObject* go = c.displayObject();
    if (c.overflow_ != OverflowType::Visible && go) {
      // The clip area in the engine object's own space (origin top-left, y up), then its world
      // bounds: a turned container clips to the box around its turned rectangle.
      const Vector2 size = c.clipSize();
      const Matrix4x4 m = go->transform()->localToWorldMatrix();
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const Vector3 corner : {Vector3{0, 0, 0}, Vector3{size.x, 0, 0}, Vector3{0, -size.y, 0}, Vector3{size.x, -size.y, 0}}) {
        const Vector3 w = m.MultiplyPoint(corner);
        x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
      }
      const float sx = size.x > 0 ? (x1 - x0) / size.x : 0, sy = size.y > 0 ? (y1 - y0) / size.y : 0;
      const Vector4 soft{c.clipSoftness_.x * sx, c.clipSoftness_.y * sy, c.clipSoftness_.x * sx, c.clipSoftness_.y * sy};
      rect = ClipState::Rect(outer, x0, y0, x1 - x0, y1 - y0, soft);
    }
    const bool masked = c.mask() != nullptr;
    const ClipState inner = masked ? ClipState::Mask(rect) : rect;
    const ClipState writer = masked ? ClipState::MaskWriter(rect) : rect;
    if (!c.clipDirty_ && inner == c.childClip_ && writer == c.maskClip_) continue;
    c.childClip_ = inner;
    c.maskClip_ = writer;
    c.ApplyClipRegion();
  }
}

}  // namespace engine::ui
