#pragma once
// Placement and parenting helpers for scene objects. Every call does nothing when its object or
// transform is none or destroyed; `world` picks world coordinates, otherwise local ones.
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace Wexa::Brask {

class GoUtil {
 public:
  using GameObject = engine::GameObject;
  using Transform = engine::Transform;
  using Vector3 = engine::Vector3;

  static void SetPosition(GameObject* go, float x, float y, float z, bool world);
  static void SetPosition(GameObject* go, Vector3 v, bool world);
  static void SetPosition(Transform* t, float x, float y, float z, bool world);
  static void SetPosition(Transform* t, Vector3 v, bool world);

  static void SetX(GameObject* go, float value, bool world);
  static void SetX(Transform* t, float value, bool world);
  static void SetY(GameObject* go, float value, bool world);
  static void SetY(Transform* t, float value, bool world);
  static void SetZ(GameObject* go, float value, bool world);
  static void SetZ(Transform* t, float value, bool world);

  static void ResetPosition(GameObject* go, bool world);
  static void ResetPosition(Transform* t, bool world);

  static void SetEulerAngles(GameObject* go, float x, float y, float z, bool world);
  static void SetEulerAngles(GameObject* go, Vector3 v, bool world);
  static void SetEulerAngles(Transform* t, float x, float y, float z, bool world);
  static void SetEulerAngles(Transform* t, Vector3 v, bool world);

  static void ResetEulerAngles(GameObject* go, bool world);
  static void ResetEulerAngles(Transform* t, bool world);

  static void SetScale(GameObject* go, float x, float y, float z);
  static void SetScale(GameObject* go, Vector3 v);
  static void SetScale(Transform* t, float x, float y, float z);
  static void SetScale(Transform* t, Vector3 v);

  static void ResetScale(GameObject* go);
  static void ResetScale(Transform* t);

  static void SetParent(GameObject* go, GameObject* parent, bool worldPositionStays);
  static void SetParent(GameObject* go, Transform* parent, bool worldPositionStays);

  // The first active transform named `name`: the object's own first, then its descendants
  // depth-first; nullptr when none.
  static Transform* GetTransform(GameObject* go, const std::string& name);
  // Local position (0, 0, 0) and identity local rotation; the scale stays.
  static void initTransform(GameObject* go);
  static void setActive(Transform* t, bool active);
};

}  // namespace Wexa::Brask
