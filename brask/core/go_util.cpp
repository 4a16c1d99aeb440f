/*
 * Places, turns, scales, parents and finds scene objects for callers whose references may be dead.
 * The public overloads funnel into a few local helpers: Live turns an object or transform into a
 * usable transform or nullptr, and Place, Turn and Edit take that nullptr as a request to do
 * nothing. No state is kept between calls.
 */
#include "brask/core/go_util.h"

namespace Wexa::Brask {

using engine::Object;
using engine::Quaternion;

namespace {
// The live transform of a live object, or nullptr.
engine::Transform* Live(engine::GameObject* go) { return Object::IsNull(go) ? nullptr : go->transform(); }
engine::Transform* Live(engine::Transform* t) {
  // A transform counts as live only while its game object is too, so later code can use
  // gameObject() without a check of its own.
  return Object::IsNull(t) || Object::IsNull(t->gameObject()) ? nullptr : t;
}

void Place(engine::Transform* t, engine::Vector3 v, bool world) {
  if (!t) return;
  if (world) t->set_position(v);
  else t->set_localPosition(v);
}
engine::Vector3 Where(engine::Transform* t, bool world) { return world ? t->position() : t->localPosition(); }

// Reads, changes and writes back: `f` alters a local copy, so nothing moves until Place stores it.
// With local position (1, 2, 3), SetX to 5 stores (5, 2, 3). Reading and writing must use the same
// `world` flag, or coordinates of two spaces would mix.
template <class F>
void Edit(engine::Transform* t, bool world, F&& f) {
  if (!t) return;
  engine::Vector3 v = Where(t, world);
  f(v);
  Place(t, v, world);
}

void Turn(engine::Transform* t, engine::Vector3 e, bool world) {
  if (!t) return;
  if (world) t->set_eulerAngles(e);
  else t->set_localEulerAngles(e);
}
}  // namespace

void GoUtil::SetPosition(GameObject* go, float x, float y, float z, bool world) { Place(Live(go), {x, y, z}, world); }
void GoUtil::SetPosition(GameObject* go, Vector3 v, bool world) { Place(Live(go), v, world); }
void GoUtil::SetPosition(Transform* t, float x, float y, float z, bool world) { Place(Live(t), {x, y, z}, world); }
void GoUtil::SetPosition(Transform* t, Vector3 v, bool world) { Place(Live(t), v, world); }

void GoUtil::SetX(GameObject* go, float value, bool world) { SetX(Live(go), value, world); }
void GoUtil::SetX(Transform* t, float value, bool world) { Edit(Live(t), world, [&](Vector3& v) { v.x = value; }); }
void GoUtil::SetY(GameObject* go, float value, bool world) { SetY(Live(go), value, world); }
void GoUtil::SetY(Transform* t, float value, bool world) { Edit(Live(t), world, [&](Vector3& v) { v.y = value; }); }
void GoUtil::SetZ(GameObject* go, float value, bool world) { SetZ(Live(go), value, world); }
void GoUtil::SetZ(Transform* t, float value, bool world) { Edit(Live(t), world, [&](Vector3& v) { v.z = value; }); }

void GoUtil::ResetPosition(GameObject* go, bool world) { Place(Live(go), Vector3::zero(), world); }
void GoUtil::ResetPosition(Transform* t, bool world) { Place(Live(t), Vector3::zero(), world); }

void GoUtil::SetEulerAngles(GameObject* go, float x, float y, float z, bool world) { Turn(Live(go), {x, y, z}, world); }
void GoUtil::SetEulerAngles(GameObject* go, Vector3 v, bool world) { Turn(Live(go), v, world); }
void GoUtil::SetEulerAngles(Transform* t, float x, float y, float z, bool world) { Turn(Live(t), {x, y, z}, world); }
void GoUtil::SetEulerAngles(Transform* t, Vector3 v, bool world) { Turn(Live(t), v, world); }

void GoUtil::ResetEulerAngles(GameObject* go, bool world) { Turn(Live(go), Vector3::zero(), world); }
void GoUtil::ResetEulerAngles(Transform* t, bool world) { Turn(Live(t), Vector3::zero(), world); }

void GoUtil::SetScale(GameObject* go, float x, float y, float z) { SetScale(Live(go), Vector3{x, y, z}); }
void GoUtil::SetScale(GameObject* go, Vector3 v) { SetScale(Live(go), v); }
void GoUtil::SetScale(Transform* t, float x, float y, float z) { SetScale(t, Vector3{x, y, z}); }
void GoUtil::SetScale(Transform* t, Vector3 v) {
  if (Transform* live = Live(t)) live->set_localScale(v);
}

void GoUtil::ResetScale(GameObject* go) { SetScale(Live(go), Vector3::one()); }
void GoUtil::ResetScale(Transform* t) { SetScale(t, Vector3::one()); }

void GoUtil::SetParent(GameObject* go, GameObject* parent, bool worldPositionStays) {
  SetParent(go, Live(parent), worldPositionStays);
}
void GoUtil::SetParent(GameObject* go, Transform* parent, bool worldPositionStays) {
  Transform* t = Live(go);
  Transform* p = Live(parent);
  // Both ends must be live. A missing parent leaves the current one in place, so this call can't
  // detach an object to the top level.
  if (!t || !p) return;
  t->SetParent(p, worldPositionStays);
}

namespace {
// Depth-first through active children, without recursion: a script can build hierarchies deeper
// than the stack.
engine::Transform* FindActive(engine::Transform* root, const std::string& name) {
  std::vector<engine::Transform*> pending{root};
  while (!pending.empty()) {
    engine::Transform* t = pending.back();
    pending.pop_back();
    if (t->gameObject()->name() == name) return t;
    const auto& kids = t->children();
    // Children are pushed last to first so that the first is popped next: with children A and B,
    // A's active subtree is searched before B. An inactive child is not pushed, which also cuts
    // off everything beneath it.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (!Object::IsNull(*it) && (*it)->gameObject()->activeSelf()) pending.push_back(*it);
  }
  return nullptr;
}
}  // namespace

engine::Transform* GoUtil::GetTransform(GameObject* go, const std::string& name) {
  Transform* t = Live(go);
  // The start must be active in the hierarchy; as the search descends only through children that
  // are active themselves, whatever it finds is active in the hierarchy too.
  if (!t || !go->activeInHierarchy()) return nullptr;
  return FindActive(t, name);
}

void GoUtil::initTransform(GameObject* go) {
  if (Transform* t = Live(go)) {
    t->set_localPosition(Vector3::zero());
    t->set_localRotation(Quaternion::identity());
  }
}

void GoUtil::setActive(Transform* t, bool active) {
  // Being live is separate from being active, so a switched-off object can be switched on here.
  if (Transform* live = Live(t)) live->gameObject()->SetActive(active);
}

}  // namespace Wexa::Brask
