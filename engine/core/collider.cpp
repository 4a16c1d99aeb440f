/*
 * Casts rays against box colliders by taking the ray into each box's local space and keeping the
 * nearest hit. Intersect reports a parameter in units of the direction's length; the casts
 * multiply it by that length to compare and report world distances. Each cast goes through all
 * colliders of its type in the current Engine, so its cost grows with their number.
 */
#include "engine/core/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

// The ray in the collider's local space; the parameter along it is the world one.
Ray ToLocal(const Component& c, const Ray& ray) {
  // The collider must have a transform; the casts check isActiveAndEnabled before coming here. The
  // local direction is deliberately not normalised: on an object scaled by 2, a unit direction
  // becomes 0.5 long, so the parameter still fits the world ray.
  const Transform* t = c.transform();
  const Vector3 o = t->InverseTransformPoint(ray.origin);
  return {o, t->InverseTransformPoint(ray.origin + ray.direction) - o};
}

float Length(Vector3 v) { return v.magnitude(); }

}  // namespace

bool BoxCollider::Intersect(const Ray& ray, float* t) const {
  const Ray r = ToLocal(*this, ray);
  const float o[3] = {r.origin.x, r.origin.y, r.origin.z}, d[3] = {r.direction.x, r.direction.y, r.direction.z};
  const float lo[3] = {center.x - size.x / 2, center.y - size.y / 2, center.z - size.z / 2};
  const float hi[3] = {center.x + size.x / 2, center.y + size.y / 2, center.z + size.z / 2};
  // Starting at 0 rejects boxes behind the origin and makes a ray that starts inside hit at 0. For
  // a unit box at the local origin, a ray from z = -5 along +z gets 4.5 and 5.5 on that axis and
  // enters at 4.5.
  float tmin = 0, tmax = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to these faces would divide by zero, so the origin alone decides whether it
    // lies between them.
    if (d[i] == 0) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    tmin = std::max(tmin, a);
    tmax = std::min(tmax, b);
    if (!(tmin <= tmax)) return false;
  }
  *t = tmin;
  return true;
}

bool BoxCollider2D::Intersect(const Ray& ray, float* t) const {
  const Ray r = ToLocal(*this, ray);
  if (r.direction.z == 0) return false;
  // Solves for local z = 0: origin z -10 and direction z 2 give 5. A parallel ray was refused
  // above, even one lying in the plane.
  const float s = -r.origin.z / r.direction.z;
  // Written as a negation so that NaN is refused along with a plane behind the origin.
  if (!(s >= 0)) return false;
  const Vector3 p = r.GetPoint(s);
  if (std::abs(p.x - offset.x) > size.x / 2 || std::abs(p.y - offset.y) > size.y / 2) return false;
  *t = s;
  return true;
}

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance) {
  Engine* e = Engine::Current();
  if (!e) return false;
  const float unit = Length(ray.direction);
  if (!(unit > 0)) return false;
  bool found = false;
  RaycastHit best;
  best.distance = maxDistance;
  for (BoxCollider* c : e->FindObjectsOfType<BoxCollider>()) {
    float t = 0;
    if (!c->isActiveAndEnabled() || !c->Intersect(ray, &t)) continue;
    // A hit at exactly maxDistance counts, and of two equally distant boxes the later one in the
    // list wins.
    if (t * unit <= best.distance) {
      best = {c, ray.GetPoint(t), t * unit};
      found = true;
    }
  }
  // On a miss the caller's hit is left as it was.
  if (found && hit) *hit = best;
  return found;
}

RaycastHit2D Physics2D::GetRayIntersection(const Ray& ray, float maxDistance) {
  RaycastHit2D best;
  Engine* e = Engine::Current();
  const float unit = Length(ray.direction);
  // A miss comes back as a result with a null collider.
  if (!e || !(unit > 0)) return best;
  float bestDistance = maxDistance;
  for (BoxCollider2D* c : e->FindObjectsOfType<BoxCollider2D>()) {
    float t = 0;
    if (!c->isActiveAndEnabled() || !c->Intersect(ray, &t)) continue;
    if (t * unit <= bestDistance) {
      bestDistance = t * unit;
      best = {c, ray.GetPoint(t), bestDistance};
    }
  }
  return best;
}

}  // namespace engine
