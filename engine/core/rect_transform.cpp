/*
 * Works out rectangles on demand from anchors, pivot and size delta. Nothing is cached, so each
 * query walks up the ancestors again and sees their current values. The anchored position isn't
 * stored either: it is converted to and from the local position.
 */
#include "engine/core/rect_transform.h"

#include <vector>

namespace engine {

Vector2 RectTransform::SizeIn(Vector2 parentSize) const {
  return {sizeDelta_.x + (anchorMax_.x - anchorMin_.x) * parentSize.x,
          sizeDelta_.y + (anchorMax_.y - anchorMin_.y) * parentSize.y};
}

Rect RectTransform::parentRect() const {
  // Down from the topmost rectangle ancestor, without recursion: hierarchies may be deep.
  std::vector<const RectTransform*> chain;
  for (Transform* p = parent(); p && p->GetType().IsA(RectTransform::StaticType()); p = p->parent())
    chain.push_back(static_cast<const RectTransform*>(p));
  if (chain.empty()) return {};
  Vector2 size;
  // Topmost first, since each size depends on its parent's: a size delta of -20 with anchors 0 and
  // 1 under a width of 200 gives 180.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) size = (*it)->SizeIn(size);
  const Vector2 pivot = chain.front()->pivot_;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::anchorReference() const {
  const Rect r = parentRect();
  // Anchors 0.5 and 1 with pivot 0.5 give 0.75 of the parent's width.
  const float fx = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
  const float fy = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
  return {r.x + r.width * fx, r.y + r.height * fy};
}

Vector2 RectTransform::anchoredPosition() const {
  const Vector3 p = localPosition();
  return Vector2{p.x, p.y} - anchorReference();
}

void RectTransform::set_anchoredPosition(Vector2 v) {
  const Vector2 at = anchorReference() + v;
  set_localPosition({at.x, at.y, localPosition().z});
}

Rect RectTransform::rect() const {
  const Rect r = parentRect();
  const Vector2 size = SizeIn({r.width, r.height});
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

}  // namespace engine
