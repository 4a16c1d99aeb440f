// The display tree for scripts: a UI object's display object, a component's container and a
// graph's shape.
#include "engine/script/class_binder.h"
#include "engine/ui/display_object.h"

namespace engine::ui {

using engine::script::ClassBinder;

namespace {
// An empty tag that gives the binder a class to hang the shape constants on; the values themselves
// come from the ShapeType enum.
struct ShapeTypeTable {};
}  // namespace

// Registers the script classes, base class first; Container and Shape then list only what they
// add. Properties given one accessor, such as parent, width and height, have no setter here, since
// they are derived from the hierarchy or the UI object. The scaleX and scaleY setters read the
// other axis before writing both: with a scale of (2, 3), setting scaleX to 5 writes (5, 3).
void BindDisplayObjects() {
  ClassBinder<DisplayObject>("Engine.UI", "DisplayObject")
      .Property("gOwner", &DisplayObject::gOwner)
      .Property("parent", &DisplayObject::parent)
      .Property("cachedTransform", [](DisplayObject& d) { return d.transform(); })
      .Property("name", &DisplayObject::name, &DisplayObject::set_name)
      .Property("x", &DisplayObject::x, &DisplayObject::set_x)
      .Property("y", &DisplayObject::y, &DisplayObject::set_y)
      .Property("z", &DisplayObject::z, &DisplayObject::set_z)
      .Property("position", &DisplayObject::position, &DisplayObject::set_position)
      .Property("width", &DisplayObject::width)
      .Property("height", &DisplayObject::height)
      .Property("scale", &DisplayObject::scale, &DisplayObject::set_scale)
      .Property("scaleX", [](DisplayObject& d) { return d.scale().x; }, [](DisplayObject& d, float v) { d.SetScale(v, d.scale().y); })
      .Property("scaleY", [](DisplayObject& d) { return d.scale().y; }, [](DisplayObject& d, float v) { d.SetScale(d.scale().x, v); })
      .Property("rotation", &DisplayObject::rotation, &DisplayObject::set_rotation)
      .Property("rotationX", &DisplayObject::rotationX, &DisplayObject::set_rotationX)
      .Property("rotationY", &DisplayObject::rotationY, &DisplayObject::set_rotationY)
      .Field("skew", &DisplayObject::skew)
      .Field("alpha", &DisplayObject::alpha)
      .Property("visible", &DisplayObject::visible, &DisplayObject::set_visible)
      .DestroyedProperty("isDisposed")
      .Method("SetXY", &DisplayObject::SetXY)
      .Method("SetPosition", &DisplayObject::SetPosition)
      .Method("SetScale", &DisplayObject::SetScale)
      .Method("RemoveFromParent", &DisplayObject::RemoveFromParent)
      .Method("Dispose", &DisplayObject::Dispose);
  // Indexes are those of the C++ methods, counted from 0 among display children only. GetChildAt
  // yields null when out of range, GetChildIndex -1 for an object that is not a direct child, and
  // both add methods null when the move is refused.
  ClassBinder<Container>("Engine.UI", "Container")
      .Property("numChildren", &Container::numChildren)
      .Method("GetChildAt", &Container::GetChildAt)
      .Method("GetChildIndex", &Container::GetChildIndex)
      .Method("Contains", &Container::Contains)
      .Method("AddChild", &Container::AddChild)
      .Method("AddChildAt", &Container::AddChildAt)
      .Method("SetChildIndex", &Container::SetChildIndex)
      .Method("RemoveChild", &Container::RemoveChild);
  // Bound as plain integers, the same form in which Shape's `type` property returns its value, so
  // scripts can compare the two directly: an ellipse reads 2 on both sides.
  ClassBinder<ShapeTypeTable>("Engine.UI", "ShapeType")
      .Constant("Empty", int32_t(ShapeType::Empty))
      .Constant("Rect", int32_t(ShapeType::Rect))
      .Constant("Ellipse", int32_t(ShapeType::Ellipse))
      .Constant("Polygon", int32_t(ShapeType::Polygon))
      .Constant("RoundRect", int32_t(ShapeType::RoundRect));
  // Only `color` can be assigned; other values change through the draw methods. DrawEllipse is
  // overloaded, so its plain address would be ambiguous, and each form is wrapped in a lambda that
  // picks one by its arguments.
  ClassBinder<Shape>("Engine.UI", "Shape")
      .Property("type", [](Shape& s) { return static_cast<int32_t>(s.type()); })
      .Property("isEmpty", &Shape::isEmpty)
      .Property("color", &Shape::color, &Shape::set_color)
      .Property("centerColor", &Shape::centerColor)
      .Property("lineSize", &Shape::lineSize)
      .Property("lineColor", &Shape::lineColor)
      .Property("cornerRadius", &Shape::cornerRadius)
      .Property("startDegree", &Shape::startDegree)
      .Property("endDegree", &Shape::endDegree)
      .Property("polygonPoints", &Shape::polygonPoints)
      .Method("DrawRect", &Shape::DrawRect)
      .Method("DrawRoundRect", &Shape::DrawRoundRect)
      .Method("DrawEllipse", [](Shape& s, Color fill) { s.DrawEllipse(fill); })
      .Method("DrawEllipse", [](Shape& s, float lineSize, Color centerColor, Color lineColor, Color fillColor,
                                float startDegree, float endDegree) {
        // The centre colour comes before the line and fill colours. The one-colour form above ends
        // in this same call, with line size 0, that colour three times and the arc 0 to 360.
        s.DrawEllipse(lineSize, centerColor, lineColor, fillColor, startDegree, endDegree);
      })
      .Method("DrawPolygon", &Shape::DrawPolygon)
      .Method("Clear", &Shape::Clear);
}

}  // namespace engine::ui
