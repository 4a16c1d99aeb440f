/*
 * Display objects hold almost no state of their own: getters read the engine transform or game
 * object and setters write to it, with y and the z angle negated on the way in and out. Once the
 * engine object is gone, getters fall back to neutral values and setters do nothing. Containers
 * work out their children afresh from the transform hierarchy, and every reordering ends in
 * AddChildAt. Shapes differ in that they only store what was last drawn, each draw call passing
 * through Set first.
 */
#include "engine/ui/display_object.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

namespace {
// name() returns a reference, so the empty result needs an object that outlives the call.
const std::string kNoName;
}

// Looks only at the engine object directly above; a plain object in between gives null even if a
// container sits higher up.
Container* DisplayObject::parent() const {
  const Transform* t = transform();
  const Transform* p = t ? t->parent() : nullptr;
  return p && p->gameObject() ? p->gameObject()->GetComponent<Container>() : nullptr;
}

const std::string& DisplayObject::name() const { return gameObject() ? gameObject()->name() : kNoName; }
void DisplayObject::set_name(const std::string& n) {
  if (gameObject()) gameObject()->set_name(n);
}

float DisplayObject::x() const { return transform() ? transform()->localPosition().x : 0; }
float DisplayObject::y() const { return transform() ? -transform()->localPosition().y : 0; }
float DisplayObject::z() const { return transform() ? transform()->localPosition().z : 0; }
void DisplayObject::SetPosition(float x, float y, float z) {
  if (Transform* t = transform()) t->set_localPosition({x, -y, z});
}

float DisplayObject::width() const { return owner() ? owner()->width() : 0; }
float DisplayObject::height() const { return owner() ? owner()->height() : 0; }

Vector2 DisplayObject::scale() const {
  if (!transform()) return {1, 1};
  const Vector3 s = transform()->localScale();
  return {s.x, s.y};
}
void DisplayObject::set_scale(Vector2 s) {
  // UI scale has two axes, so the transform's own z scale is written back unchanged.
  if (Transform* t = transform()) t->set_localScale({s.x, s.y, t->localScale().z});
}

// Angles are read back as they were set: a quaternion does not keep 360 apart from 0.
float DisplayObject::rotation() const { return transform() ? -transform()->localEulerAnglesHint().z : 0; }
float DisplayObject::rotationX() const { return transform() ? transform()->localEulerAnglesHint().x : 0; }
float DisplayObject::rotationY() const { return transform() ? transform()->localEulerAnglesHint().y : 0; }
void DisplayObject::SetEuler(Vector3 e) {
  if (Transform* t = transform()) t->set_localEulerAngles(e);
}
// The three angles are written together, so each setter reads back the two it leaves alone.
// rotation() is minus the stored z, hence the second negation in the X and Y setters:
// set_rotation(30) stores z as -30, and a later set_rotationX passes -rotation(), again -30.
void DisplayObject::set_rotation(float r) { SetEuler({rotationX(), rotationY(), -r}); }
void DisplayObject::set_rotationX(float r) { SetEuler({r, rotationY(), -rotation()}); }
void DisplayObject::set_rotationY(float r) { SetEuler({rotationX(), r, -rotation()}); }

// Reads the object's own active flag, so it stays true inside a hidden parent.
bool DisplayObject::visible() const { return gameObject() && gameObject()->activeSelf(); }
void DisplayObject::set_visible(bool v) {
  if (gameObject()) gameObject()->SetActive(v);
}

void DisplayObject::RemoveFromParent() {
  if (Transform* t = transform()) t->SetParent(nullptr, false);
}

void DisplayObject::Dispose() {
  if (GameObject* g = gameObject()) Object::DestroyImmediate(g);
}

// Engine children without a display object are skipped, so an index in this list can be lower than
// the sibling index of the same child. The list is built on each call; loops over GetChildAt
// rebuild it every time.
std::vector<DisplayObject*> Container::Children() const {
  std::vector<DisplayObject*> out;
  if (const Transform* t = transform())
    for (const Transform* c : t->children())
      if (auto* d = c->gameObject() ? c->gameObject()->GetComponent<DisplayObject>() : nullptr) out.push_back(d);
  return out;
}

int32_t Container::numChildren() const { return static_cast<int32_t>(Children().size()); }

DisplayObject* Container::GetChildAt(int32_t index) const {
  const auto kids = Children();
  return index >= 0 && index < static_cast<int32_t>(kids.size()) ? kids[static_cast<size_t>(index)] : nullptr;
}

int32_t Container::GetChildIndex(const DisplayObject* child) const {
  const auto kids = Children();
  const auto it = std::find(kids.begin(), kids.end(), child);
  return it == kids.end() ? -1 : static_cast<int32_t>(it - kids.begin());
}

bool Container::Contains(const DisplayObject* child) const {
  return child && child->transform() && transform() &&
         (child == this || child->transform()->IsChildOf(transform()));
}

DisplayObject* Container::AddChildAt(DisplayObject* child, int32_t index) {
  Transform* t = transform();
  Transform* ct = child ? child->transform() : nullptr;
  // Refusing this container and its ancestors keeps the hierarchy free of cycles; the caller gets
  // null and nothing has moved.
  if (!t || !ct || ct == t || t->IsChildOf(ct)) return nullptr;
  auto kids = Children();
  // The child is taken out before the index is clamped, so `index` means its place among the
  // others. AddChild passes numChildren(), which counts a child already here: with three children
  // that is 3, clamped to 2, the last place.
  std::erase(kids, child);
  index = std::clamp(index, 0, static_cast<int32_t>(kids.size()));
  // The sibling slot: just before the display child now at `index`, else after every child.
  const int sibling = index < static_cast<int32_t>(kids.size()) ? kids[static_cast<size_t>(index)]->transform()->GetSiblingIndex()
                                                                 : t->childCount();
  const bool wasHere = ct->parent() == t;
  const int from = wasHere ? ct->GetSiblingIndex() : -1;
  if (!wasHere) ct->SetParent(t, false);
  // Moving a child up from a lower slot shifts the ones after it down by one, so the target drops
  // by one too. With A, B, C in slots 0, 1, 2, moving A to index 1 finds C at slot 2, sets slot 1
  // and gives B, A, C.
  ct->SetSiblingIndex(wasHere && from < sibling ? sibling - 1 : sibling);
  return child;
}

void Container::SetChildIndex(DisplayObject* child, int32_t index) {
  if (child && child->transform() && child->transform()->parent() == transform()) AddChildAt(child, index);
}

void Container::RemoveChild(DisplayObject* child) {
  if (child && child->transform() && child->transform()->parent() == transform()) child->RemoveFromParent();
}

// Resets everything a shape can carry, so no corners, arc or points survive from the previous
// drawing. Draw methods must therefore write their own extras after this call: a rectangle drawn
// after a 0 to 90 degree arc reads 0 to 360 again.
void Shape::Set(ShapeType t, float lineSize, Color lineColor, Color fillColor) {
  type_ = t;
  lineSize_ = lineSize;
  lineColor_ = lineColor;
  cornerRadius_ = {};
  startDegree_ = 0;
  endDegree_ = 360;
  points_.clear();
  fillColor_ = centerColor_ = fillColor;
}

void Shape::set_color(Color c) { fillColor_ = c; }

void Shape::DrawRect(float lineSize, Color lineColor, Color fillColor) { Set(ShapeType::Rect, lineSize, lineColor, fillColor); }

void Shape::DrawRoundRect(float lineSize, Color lineColor, Color fillColor, float topLeftRadius, float topRightRadius,
                          float bottomLeftRadius, float bottomRightRadius) {
  Set(ShapeType::RoundRect, lineSize, lineColor, fillColor);
  cornerRadius_ = {topLeftRadius, topRightRadius, bottomLeftRadius, bottomRightRadius};
}

void Shape::DrawEllipse(float lineSize, Color centerColor, Color lineColor, Color fillColor, float startDegree,
                        float endDegree) {
  Set(ShapeType::Ellipse, lineSize, lineColor, fillColor);
  centerColor_ = centerColor;
  startDegree_ = startDegree;
  endDegree_ = endDegree;
}

void Shape::DrawPolygon(const std::vector<Vector2>& points, Color fillColor) {
  // Too few points also remove the shape drawn before.
  if (points.size() < 3) {
    Clear();
    return;
  }
  // Polygons take no line, so the size is 0 and the line colour is passed back in to stay as it
  // was.
  Set(ShapeType::Polygon, 0, lineColor_, fillColor);
  points_ = points;
}

// Colours, line size, radii and angles keep their last values; check isEmpty() before relying on
// them.
void Shape::Clear() { type_ = ShapeType::Empty; points_.clear(); }

}  // namespace engine::ui
