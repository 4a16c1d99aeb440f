#pragma once
// Position, rotation and scale in a hierarchy of objects.
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Transform : public Component {
  BRASK_TYPE(Transform, "Engine", Component)
 public:
  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world position, rotation and (as far as it can) scale.
  void SetParent(Transform* p, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return i >= 0 && i < childCount() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int i);
  Transform* root();
  bool IsChildOf(const Transform* p) const;

  // "a/b/c" through children, inactive ones included; nullptr when a segment is missing.
  Transform* Find(std::string_view path) const;
  // A direct child by name.
  Transform* FindChild(std::string_view name) const;

  Vector3 localPosition() const { return localPosition_; }
  void set_localPosition(Vector3 p) { localPosition_ = p; }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(Quaternion q);
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 s) { localScale_ = s; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void set_localEulerAngles(Vector3 e);
  // The Euler value last set through set_localEulerAngles (or derived when set otherwise).
  Vector3 localEulerAnglesHint() const { return eulerHint_; }

  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;

  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  Matrix4x4 localToWorldMatrix() const;

  void Translate(Vector3 d) { set_position(position() + d); }
  void Rotate(Vector3 euler) { set_localRotation(localRotation_ * Quaternion::Euler(euler)); }

  void DetachFromObject() override;

 private:
  friend class GameObject;
  // Sibling lists keep each child's index, so adding, removing and moving a child cost only the
  // siblings that shift (none for the last one), never a search.
  void LinkTo(Transform* p);
  void UnlinkFromParent();
  void Renumber(size_t from, size_t to);
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  size_t siblingIndex_ = 0;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  Vector3 eulerHint_;
  bool rotationFromHint_ = true;  // localRotation_ is exactly Quaternion::Euler(eulerHint_)
};

}  // namespace engine
