#pragma once
// The toolkit's display tree on our engine objects. A UI object's display object is a component
// on the engine object that shows it, and is that object's display-object record: the record,
// the display object and the engine object are one node. Components show through a Container,
// graphs through a Shape, every other kind through a plain DisplayObject.
//
// A display object reads and writes the engine transform, in UI units with y down: x, y, z are
// the local position (x, -y, z) of the engine object, rotation is minus its z angle. The UI
// object writes its geometry there on every change (pivot and group offsets included), so a
// value set on the display object alone holds until the UI object next moves, as in the
// toolkit. Alpha and skew, which a transform has no room for, are kept here; the UI object
// hands them over on change. A container's children are the display objects on the engine
// objects directly below it, in sibling order.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {

class Container;

class DisplayObject : public DisplayObjectRecord {
  BRASK_TYPE(DisplayObject, "Engine.UI", DisplayObjectRecord)
 public:
  // Only a UI object makes one, on its own engine object.
  explicit DisplayObject(UIObject* owner) { owner_ = owner; }

  // The UI object it shows (null once that is disposed).
  UIObject* gOwner() const { return owner(); }
  // The container whose engine object holds this one (null at the top or under a plain object).
  Container* parent() const;
  const std::string& name() const;
  void set_name(const std::string& n);

  float x() const;
  float y() const;
  float z() const;
  void set_x(float v) { SetPosition(v, y(), z()); }
  void set_y(float v) { SetPosition(x(), v, z()); }
  void set_z(float v) { SetPosition(x(), y(), v); }
  void SetXY(float x, float y) { SetPosition(x, y, z()); }
  void SetPosition(float x, float y, float z);
  Vector3 position() const { return {x(), y(), z()}; }
  void set_position(Vector3 p) { SetPosition(p.x, p.y, p.z); }
  // The size of what it shows: its UI object's.
  float width() const;
  float height() const;
  Vector2 scale() const;
  void set_scale(Vector2 s);
  void SetScale(float sx, float sy) { set_scale({sx, sy}); }
  float rotation() const;
  void set_rotation(float r);
  float rotationX() const;
  float rotationY() const;
  void set_rotationX(float r);
  void set_rotationY(float r);
  Vector2 skew;
  float alpha = 1;
  bool visible() const;
  void set_visible(bool v);

  void RemoveFromParent();
  // Destroys the engine object; the UI object it shows goes with it.
  void Dispose();

 private:
  void SetEuler(Vector3 e);
};

class Container : public DisplayObject {
  BRASK_TYPE(Container, "Engine.UI", DisplayObject)
 public:
  using DisplayObject::DisplayObject;
  int32_t numChildren() const;
  DisplayObject* GetChildAt(int32_t index) const;
  int32_t GetChildIndex(const DisplayObject* child) const;
  // True for this container and every display object below it.
  bool Contains(const DisplayObject* child) const;
  // Moves `child`'s engine object under this one, at `index` among the display children
  // (clamped); refused for this container or one of its ancestors. The UI tree is not changed.
  DisplayObject* AddChild(DisplayObject* child) { return AddChildAt(child, numChildren()); }
  DisplayObject* AddChildAt(DisplayObject* child, int32_t index);
  void SetChildIndex(DisplayObject* child, int32_t index);
  void RemoveChild(DisplayObject* child);

 private:
  std::vector<DisplayObject*> Children() const;
};

// What a graph draws: one shape and its colours. Nothing is rasterised; the shape is what tests
// and scripts read. The fill colour is the graph's colour.
enum class ShapeType : int32_t { Empty = 0, Rect = 1, Ellipse = 2, Polygon = 3, RoundRect = 4 };

class Shape : public DisplayObject {
  BRASK_TYPE(Shape, "Engine.UI", DisplayObject)
 public:
  using DisplayObject::DisplayObject;
  ShapeType type() const { return type_; }
  bool isEmpty() const { return type_ == ShapeType::Empty; }
  float lineSize() const { return lineSize_; }
  Color lineColor() const { return lineColor_; }
  // The fill colour.
  Color color() const { return fillColor_; }
  Color centerColor() const { return centerColor_; }
  void set_color(Color c);
  Vector4 cornerRadius() const { return cornerRadius_; }  // top-left, top-right, bottom-left, bottom-right
  float startDegree() const { return startDegree_; }
  float endDegree() const { return endDegree_; }
  const std::vector<Vector2>& polygonPoints() const { return points_; }

  void DrawRect(float lineSize, Color lineColor, Color fillColor);
  void DrawRoundRect(float lineSize, Color lineColor, Color fillColor, float topLeftRadius, float topRightRadius,
                     float bottomLeftRadius, float bottomRightRadius);
  void DrawEllipse(Color fillColor) { DrawEllipse(0, fillColor, fillColor, fillColor, 0, 360); }
  // The arc from `startDegree` to `endDegree` (degrees); `centerColor` is the fill's colour at
  // the centre.
  void DrawEllipse(float lineSize, Color centerColor, Color lineColor, Color fillColor, float startDegree,
                   float endDegree);
  // A polygon of at least three points in the graph's box; fewer draw nothing.
  void DrawPolygon(const std::vector<Vector2>& points, Color fillColor);
  void Clear();

 private:
  void Set(ShapeType t, float lineSize, Color lineColor, Color fillColor);
  ShapeType type_ = ShapeType::Empty;
  float lineSize_ = 0, startDegree_ = 0, endDegree_ = 360;
  Color lineColor_{0, 0, 0, 1}, fillColor_{1, 1, 1, 1}, centerColor_{1, 1, 1, 1};
  Vector4 cornerRadius_;
  std::vector<Vector2> points_;
};

}  // namespace engine::ui
