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

void UIComponent::UpdateClipState(const ClipState& outer) {
  clipUpdated_ = true;
  ClipState rect = outer;
  GameObject* go = displayObject();
  if (overflow_ != OverflowType::Visible && go) {
    // The clip area in the engine object's own space (origin top-left, y up), then its world
    // bounds: a turned container clips to the box around its turned rectangle.
    const Vector2 size = clipSize();
    const Matrix4x4 m = go->transform()->localToWorldMatrix();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Vector3 corner : {Vector3{0, 0, 0}, Vector3{size.x, 0, 0}, Vector3{0, -size.y, 0}, Vector3{size.x, -size.y, 0}}) {
      const Vector3 w = m.MultiplyPoint(corner);
      x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
    }
    const float sx = size.x > 0 ? (x1 - x0) / size.x : 0, sy = size.y > 0 ? (y1 - y0) / size.y : 0;
    const Vector4 soft{clipSoftness_.x * sx, clipSoftness_.y * sy, clipSoftness_.x * sx, clipSoftness_.y * sy};
    rect = ClipState::Rect(outer, x0, y0, x1 - x0, y1 - y0, soft);
  }
  const bool masked = mask() != nullptr;
  const ClipState inner = masked ? ClipState::Mask(rect) : rect;
  const ClipState writer = masked ? ClipState::MaskWriter(rect) : rect;
  if (!clipDirty_ && inner == childClip_ && writer == maskClip_) return;
  childClip_ = inner;
  maskClip_ = writer;
  ApplyClipRegion();
}

void UIComponent::UpdateClipping() {
  auto& list = ClipContainers();
  std::erase_if(list, [](const Handle<Object>& h) {
    auto* c = static_cast<UIComponent*>(h.get());
    if (!c || c->destroyed()) return true;
    if (c->clipsChildren()) return false;
    c->clipRegistered_ = false;
    return true;
  });
  // Outer containers first: an inner state is cut from the outer one. Each container finds the
  // one above it by walking up to the nearest clipping ancestor only, so the work stays linear in
  // the tree however deep containers nest.
  struct Link {
    UIComponent* c;
    UIComponent* outer;
  };
  static std::vector<Link> chain;
  static std::vector<UIComponent*> updated;
  updated.clear();
  for (const Handle<Object>& h : list) {
    chain.clear();
    for (auto* c = static_cast<UIComponent*>(h.get()); c && !c->clipUpdated_;) {
      UIComponent* outer = c->parent_ ? c->parent_->ClipOwner() : nullptr;
      chain.push_back({c, outer});
      c = outer;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      it->c->UpdateClipState(it->outer ? it->outer->childClip_ : kNoClip);
      updated.push_back(it->c);
    }
  }
  for (UIComponent* c : updated) c->clipUpdated_ = false;
}

}  // namespace engine::ui
