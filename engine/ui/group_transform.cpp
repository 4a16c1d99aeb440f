// Scale, skew and rotation of objects and of groups, which pass the changes on to their members
// about the group's centre; a group's moves carry its members along.
#include "engine/core/scope_guard.h"
#include "engine/ui/display_object.h"
#include "engine/ui/ui_object.h"
#include "engine/ui/ui_relations.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

void UIObject::ChangeProperty(bool fromGroup) {
  Vector2 target;
  if (fromGroup && !isFromGroup) target = groupPivot;
  else if (!fromGroup && isFromGroup) target = normalPivot;
  else return;
  const Vector2 d{(target.x - pivot_.x) * width_, (target.y - pivot_.y) * height_};
  // A pivot that is not the anchor moves the box only by the scaled part beyond 1.
  const Vector2 k = pivotAsAnchor_ ? scale_ : Vector2{scale_.x - 1, scale_.y - 1};
  SetXYZ(x_ + d.x * k.x, y_ + d.y * k.y, z_);
  SetPivot(target.x, target.y, pivotAsAnchor_);
  isFromGroup = fromGroup;
}

void UIObject::SetScale(float sx, float sy, bool fromGroup) {
  if (sx == scale_.x && sy == scale_.y) return;
  ChangeProperty(fromGroup);
  if (UIGroup* g = asGroup()) g->ChangeScale(sx - scale_.x, sy - scale_.y);
  scale_ = {sx, sy};
  SyncTransform();
}

void UIObject::SetSkew(float sx, float sy, bool fromGroup) {
  if (!displayObject()) return;
  ChangeProperty(fromGroup);
  if (UIGroup* g = asGroup()) g->ChangeSkew(sx - skew_.x, sy - skew_.y);
  skew_ = {sx, sy};
  if (DisplayObject* d = displayObjectComponent()) d->skew = skew_;
}

void UIObject::SetRotationZ(float r, bool fromGroup) {
  if (displayObject()) {
    ChangeProperty(fromGroup);
    HandleRotation(0, 0, r - rotation_);
  }
  rotation_ = r;
  SyncTransform();
}
void UIObject::SetRotationX(float r, bool fromGroup) {
  if (displayObject()) {
    ChangeProperty(fromGroup);
    HandleRotation(r - rotationX_, 0, 0);
  }
  rotationX_ = r;
  SyncTransform();
}
void UIObject::SetRotationY(float r, bool fromGroup) {
  if (displayObject()) {
    ChangeProperty(fromGroup);
    HandleRotation(0, r - rotationY_, 0);
  }
  rotationY_ = r;
  SyncTransform();
}

void UIObject::SetRotationXYZ(float rx, float ry, float rz, bool fromGroup) {
  if (isFromGroup == fromGroup && !asGroup()) {
    // The pivot stays and only a group passes turns on: nothing would run between the writes.
    rotationX_ = rx;
    rotationY_ = ry;
    rotation_ = rz;
    SyncTransform();
    return;
  }
  // The syncs between the three writes set nothing the last one does not set again.
  if (displayObject()) {
    ChangeProperty(fromGroup);
    HandleRotation(rx - rotationX_, 0, 0);
  }
  rotationX_ = rx;
  if (displayObject()) {
    ChangeProperty(fromGroup);
    HandleRotation(0, ry - rotationY_, 0);
  }
  rotationY_ = ry;
  if (displayObject()) {
    ChangeProperty(fromGroup);
    HandleRotation(0, 0, rz - rotation_);
  }
  rotation_ = rz;
  SyncTransform();
}

void UIObject::InitGroupFields() {
  normalPosition = groupPosition = {x_, y_, z_};
  normalPivot = groupPivot = pivot_;
  UIGroup* g = group();
  if (!g || dynamic_cast<UIGroup*>(this)) return;
  // The group's centre in this object's box; a zero size axis gets twice the pivot instead.
  const float cx = g->x() + g->width() / 2 - x_, cy = g->y() + g->height() / 2 - y_;
  const Vector2 base = pivotAsAnchor_ ? pivot_ : Vector2{};
  groupPivot = {width_ != 0 ? base.x + cx / width_ : 2 * pivot_.x,
                height_ != 0 ? base.y + cy / height_ : 2 * pivot_.y};
  groupPosition = {x_ + width_ * (groupPivot.x - pivot_.x), y_ + height_ * (groupPivot.y - pivot_.y), z_};
}

void UIObject::InitOwnerRelationOffset(float dx, float dy) {
  relationOffset = {dx, dy};
  if (auto* g = dynamic_cast<UIGroup*>(this)) g->initChildOffset(dx, dy);
}

namespace {
// Runs `f` on each member under `guard`, so a change that comes back to the group is ignored.
template <class F>
void ForMembers(UIGroup& g, bool& guard, F f) {
  if (guard || !g.parent()) return;
  const ScopedValue<bool> walking(guard, true);
  // Members are held for the walk: a handler of one change may dispose another member.
  std::vector<std::shared_ptr<Object>> held;
  for (UIObject* m : g.members()) held.push_back(m->shared_from_this());
  for (auto& m : held)
    if (!m->destroyed()) f(static_cast<UIObject&>(*m));
}
}  // namespace

void UIGroup::ChangeScale(float dx, float dy) {
  ForMembers(*this, scaling_, [&](UIObject& m) { m.SetScale(m.scaleX() + dx, m.scaleY() + dy, true); });
}
void UIGroup::ChangeSkew(float dx, float dy) {
  ForMembers(*this, skewing_, [&](UIObject& m) { m.SetSkew(m.skew().x + dx, m.skew().y + dy, true); });
}
void UIGroup::HandleRotation(float rx, float ry, float rz) {
  ForMembers(*this, rotating_, [&](UIObject& m) {
    m.SetRotationX(m.rotationX() + rx, true);
    m.SetRotationY(m.rotationY() + ry, true);
    m.SetRotationZ(m.rotation() + rz, true);
  });
}
void UIGroup::initChildOffset(float dx, float dy) {
  ForMembers(*this, offsetting_, [&](UIObject& m) { m.InitOwnerRelationOffset(dx, dy); });
}

void UIGroup::SetXYZ(float x, float y, float z) {
  const float ox = x_, oy = y_;
  UIObject::SetXYZ(x, y, z);
  const float dx = x_ - ox, dy = y_ - oy;
  if (dx == 0 && dy == 0) return;
  // Along an axis where a member's relation to the group moves it, it has moved already.
  ForMembers(*this, moving_, [&](UIObject& m) {
    const bool tied = m.hasRelations();
    m.SetXY(m.x() + (tied && m.relations().MovesWith(this, 0) ? 0 : dx), m.y() + (tied && m.relations().MovesWith(this, 1) ? 0 : dy));
  });
}

}  // namespace engine::ui
