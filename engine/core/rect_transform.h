#pragma once
// The transform of objects laid out in rectangles (UI objects' engine objects): a size and an
// anchoring in the parent's rectangle on top of the plain position, rotation and scale.
// Conventions (x right, y up): `pivot` is the point of the rectangle the local position places,
// as fractions of its size from the bottom-left corner; `anchorMin`/`anchorMax` are fractions of
// the parent's rectangle (a plain-transform parent has an empty one); the size is `sizeDelta`
// plus the anchors' spread of the parent's size.
#include "engine/core/transform.h"

namespace engine {

class RectTransform : public Transform {
  BRASK_TYPE(RectTransform, "Engine", Transform)
 public:
  Vector2 anchorMin() const { return anchorMin_; }
  void set_anchorMin(Vector2 v) { anchorMin_ = v; }
  Vector2 anchorMax() const { return anchorMax_; }
  void set_anchorMax(Vector2 v) { anchorMax_ = v; }
  // Moving the pivot keeps the local position: the rectangle moves about it.
  Vector2 pivot() const { return pivot_; }
  void set_pivot(Vector2 v) { pivot_ = v; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  void set_sizeDelta(Vector2 v) { sizeDelta_ = v; }
  // The pivot's place relative to the anchors' reference point in the parent.
  Vector2 anchoredPosition() const;
  void set_anchoredPosition(Vector2 v);
  // The rectangle in local space, relative to the pivot.
  Rect rect() const;

 private:
  Vector2 SizeIn(Vector2 parentSize) const;
  Rect parentRect() const;
  Vector2 anchorReference() const;
  Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
};

}  // namespace engine
