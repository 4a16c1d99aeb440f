#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"

namespace engine {

void Transform::set_localRotation(Quaternion q) {
  localRotation_ = q;
  eulerHint_ = q.eulerAngles();
  rotationFromHint_ = false;
}

void Transform::set_localEulerAngles(Vector3 e) {
  // UI objects set the same angles again on every move: the rotation made from them stands.
  if (rotationFromHint_ && e == eulerHint_) return;
  localRotation_ = Quaternion::Euler(e);
  eulerHint_ = e;
  rotationFromHint_ = true;
}

int Transform::GetSiblingIndex() const { return parent_ ? static_cast<int>(siblingIndex_) : 0; }

// The parent's object keeps its children alive in a list parallel to children_.
void Transform::Renumber(size_t from, size_t to) {
  for (size_t k = from; k < to && k < children_.size(); ++k) children_[k]->siblingIndex_ = k;
}

void Transform::LinkTo(Transform* p) {
  parent_ = p;
  if (!p) return;
  siblingIndex_ = p->children_.size();
  p->children_.push_back(this);
  p->gameObject()->heldChildren_.push_back(std::static_pointer_cast<GameObject>(gameObject()->shared_from_this()));
}

void Transform::UnlinkFromParent() {
  Transform* p = parent_;
  if (!p) return;
  const size_t i = siblingIndex_;
  auto& held = p->gameObject()->heldChildren_;
  // Whatever is released here may run code; the entry is kept until the lists are consistent.
  std::shared_ptr<GameObject> keep = std::move(held[i]);
  p->children_.erase(p->children_.begin() + static_cast<std::ptrdiff_t>(i));
  held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
  p->Renumber(i, p->children_.size());
  parent_ = nullptr;
}

void Transform::SetSiblingIndex(int i) {
  if (!parent_) return;
  auto& s = parent_->children_;
  auto& held = parent_->gameObject()->heldChildren_;
  const size_t from = siblingIndex_;
  const size_t to = static_cast<size_t>(std::clamp(i, 0, static_cast<int>(s.size()) - 1));
  if (from == to) return;
  // One rotation of the range between the two places moves this child and shifts the others.
  const auto f = static_cast<std::ptrdiff_t>(from), t = static_cast<std::ptrdiff_t>(to);
  if (from < to) {
    std::rotate(s.begin() + f, s.begin() + f + 1, s.begin() + t + 1);
    std::rotate(held.begin() + f, held.begin() + f + 1, held.begin() + t + 1);
  } else {
    std::rotate(s.begin() + t, s.begin() + f, s.begin() + f + 1);
    std::rotate(held.begin() + t, held.begin() + f, held.begin() + f + 1);
  }
  parent_->Renumber(std::min(from, to), std::max(from, to) + 1);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform* p) const {
  // The walk starts at this transform, so it counts as its own child; SetParent needs that to
  // refuse itself as parent.
  for (const Transform* t = this; t; t = t->parent_) if (t == p) return true;
  return false;
}

Transform* Transform::FindChild(std::string_view name) const {
  for (Transform* c : children_) if (c->gameObject()->name() == name) return c;
  return nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty segments are skipped, so "a//b" equals "a/b" and an empty path returns this transform.
    if (seg.empty()) continue;
    cur = cur->FindChild(seg);
    if (!cur) return nullptr;
  }
  return const_cast<Transform*>(cur);
}

// Calls `f` on each transform from the root down to `t`, without recursion: a script can build
// hierarchies deeper than the stack. Shallow ones (nearly all) need no allocation.
template <class F>
static void FromRootDown(const Transform* t, F&& f) {
  constexpr size_t kFew = 32;
  const Transform* few[kFew];
  std::vector<const Transform*> many;
  size_t n = 0;
  for (; t; t = t->parent(), ++n) {
    if (n < kFew) few[n] = t;
    else many.push_back(t);
  }
  for (size_t i = n; i-- > kFew;) f(*many[i - kFew]);
  for (size_t i = std::min(n, kFew); i-- > 0;) f(*few[i]);
}

Vector3 Transform::TransformPoint(Vector3 p) const {
  for (const Transform* t = this; t; t = t->parent_) p = t->localPosition_ + t->localRotation_ * Vector3::Scale(t->localScale_, p);
  return p;
}

static Vector3 SafeDivide(Vector3 v, Vector3 s) {
  // A zero scale has no inverse, so that axis gives 0 instead of infinity or NaN.
  auto d = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  FromRootDown(this, [&](const Transform& t) {
    p = SafeDivide(Quaternion::Inverse(t.localRotation_) * (p - t.localPosition_), t.localScale_);
  });
  return p;
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::set_position(Vector3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  Quaternion q;
  FromRootDown(this, [&](const Transform& t) { q = t.parent_ ? (q * t.localRotation_).normalized() : t.localRotation_; });
  return q;
}

void Transform::set_rotation(Quaternion q) {
  // World rotation is parent times local, so the parent's inverse goes on the left.
  set_localRotation(parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q);
}

Vector3 Transform::lossyScale() const {
  Vector3 s;
  FromRootDown(this, [&](const Transform& t) { s = t.parent_ ? Vector3::Scale(s, t.localScale_) : t.localScale_; });
  return s;
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 m;
  FromRootDown(this, [&](const Transform& t) {
    Matrix4x4 local = Matrix4x4::TRS(t.localPosition_, t.localRotation_, t.localScale_);
    m = t.parent_ ? m * local : local;
  });
  return m;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  if (p && p->IsChildOf(this)) return;  // would make a cycle
  GameObject* self = gameObject();
  Vector3 wp, ws;
  Quaternion wr;
  if (worldPositionStays) {
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  // Only a change of this object's own active state can change its descendants' (their own
  // states below it stay), so most moves need no record of the tree's states.
  const bool wasActive = self->activeInHierarchy();
  const bool willBeActive = self->activeSelf() && (!p || p->gameObject()->activeInHierarchy());
  std::vector<std::pair<std::shared_ptr<GameObject>, bool>> before;
  if (wasActive != willBeActive) before = self->SnapshotActive();
  std::shared_ptr<GameObject> keep = std::static_pointer_cast<GameObject>(self->shared_from_this());
  UnlinkFromParent();
  LinkTo(p);
  if (worldPositionStays) {
    set_position(wp);
    set_rotation(wr);
    localScale_ = p ? SafeDivide(ws, p->lossyScale()) : ws;
  }
  if (!before.empty()) GameObject::NotifyActiveChanges(before);
}

void Transform::DetachFromObject() {
  // The children become roots with their local values untouched, which then count as world values.
  for (Transform* c : std::vector<Transform*>(children_)) c->parent_ = nullptr;
  children_.clear();
}

}  // namespace engine
