#include "engine/core/rect_transform.h"

namespace engine {

Rect RectTransform::parentRect() const {
  Transform* p = parent();
  if (!p || !p->GetType().IsA(RectTransform::StaticType())) return {};
  return static_cast<const RectTransform*>(p)->rect();
}

Vector2 RectTransform::anchorReference() const {
  const Rect r = parentRect();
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
  const float w = sizeDelta_.x + (anchorMax_.x - anchorMin_.x) * r.width;
  const float h = sizeDelta_.y + (anchorMax_.y - anchorMin_.y) * r.height;
  return {-pivot_.x * w, -pivot_.y * h, w, h};
}

}  // namespace engine
