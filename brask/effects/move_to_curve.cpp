/*
 * Moves copies along straight lines between paired objects. The end positions are read once, when
 * a copy is added, so objects that move later don't bend the path. MoveToCurve needs init before
 * addMoveObject, and then applies one progress value to all its entries.
 */
#include "brask/effects/move_to_curve.h"

#include "engine/core/game_object.h"

namespace {
// A world position in the space of `space` (the world itself without one).
engine::Vector3 InSpaceOf(engine::Transform* space, engine::Vector3 world) {
  return space ? space->InverseTransformPoint(world) : world;
}
}  // namespace

// Positions are stored as local ones because they are written with set_localPosition. From (1,0,0)
// to (5,0,0) the delta is (4,0,0), so progress 0.25 places the copy at (2,0,0).
MoveToGameObject::MoveToGameObject(engine::Transform* o, engine::Transform* s, engine::Transform* d)
    : startTransform(s), destTransform(d), owner(o) {
  engine::Transform* space = o ? o->parent() : nullptr;
  if (s) startPos = InSpaceOf(space, s->position());
  if (d) destPos = InSpaceOf(space, d->position());
  deltaPos = destPos - startPos;
}

void MoveToGameObject::moveToDest(float t) {
  if (engine::Transform* o = owner.get()) o->set_localPosition(startPos + deltaPos * t);
}

void MoveToGameObject::setDest() {
  if (engine::Transform* o = owner.get()) o->set_localPosition(destPos);
}

namespace ZEffect {

void MoveToCurve::init(std::vector<engine::Handle<engine::Transform>> starts,
                       std::vector<engine::Handle<engine::Transform>> dests) {
  moveGoList.clear();
  startTransformList = std::move(starts);
  destTransformList = std::move(dests);
}

bool MoveToCurve::IsPaired(int i) const {
  return i >= 0 && static_cast<size_t>(i) < startTransformList.size() &&
         static_cast<size_t>(i) < destTransformList.size() && startTransformList[i] && destTransformList[i];
}

// The object should already have its final parent, whose space the new entry uses.
void MoveToCurve::addMoveObject(engine::GameObject* object, int i) {
  if (engine::Object::IsNull(object) || !IsPaired(i)) return;
  moveGoList.emplace_back(object->transform(), startTransformList[i].get(), destTransformList[i].get());
}

void MoveToCurve::moveToDest(double progress) {
  for (MoveToGameObject& m : moveGoList) m.moveToDest(static_cast<float>(progress));
}

void MoveToCurve::setDests() {
  for (MoveToGameObject& m : moveGoList) m.setDest();
}

}  // namespace ZEffect
