#pragma once
// Box colliders and ray casts against them: a 3D box in its object's local space, and a 2D box
// in its object's local z = 0 plane. Only enabled colliders on active objects are hit.
#include <limits>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class BoxCollider : public Behaviour {
  BRASK_TYPE(BoxCollider, "Engine", Behaviour)
 public:
  Vector3 center;
  Vector3 size{1, 1, 1};
  // The distance along `ray` (in units of its direction's length) where it enters the box.
  bool Intersect(const Ray& ray, float* t) const;
};

class BoxCollider2D : public Behaviour {
  BRASK_TYPE(BoxCollider2D, "Engine", Behaviour)
 public:
  Vector2 offset;
  Vector2 size{1, 1};
  bool Intersect(const Ray& ray, float* t) const;
};

struct RaycastHit {
  BoxCollider* collider = nullptr;
  Vector3 point;
  float distance = 0;
};

struct RaycastHit2D {
  BoxCollider2D* collider = nullptr;
  Vector3 point;
  float distance = 0;
};

class Physics {
 public:
  // The nearest box the ray enters within `maxDistance`.
  static bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = std::numeric_limits<float>::infinity());
};

class Physics2D {
 public:
  // The nearest 2D box whose plane the ray crosses inside the box.
  static RaycastHit2D GetRayIntersection(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity());
};

}  // namespace engine
