#pragma once
// The fly-to component on a fly-to track's target: it keeps the moving copies, each paired with
// a start and a destination object, and places them by the clip's progress.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/fx/animation_curve.h"

// One moving copy: the positions of its start and destination, taken once in the space of the
// copy's parent.
class MoveToGameObject {
 public:
  engine::Handle<engine::Transform> startTransform, destTransform;
  engine::Vector3 startPos, destPos, deltaPos;
  engine::Handle<engine::Transform> owner;

  MoveToGameObject() = default;
  MoveToGameObject(engine::Transform* owner, engine::Transform* startTransform, engine::Transform* destTransform);
  void moveToDest(float progress);
  void setDest();
};

namespace ZEffect {

class MoveToCurve : public engine::MonoBehaviour {
  BRASK_TYPE(MoveToCurve, "ZEffect", MonoBehaviour)
 public:
  std::vector<MoveToGameObject> moveGoList;
  std::vector<engine::Handle<engine::Transform>> startTransformList, destTransformList;
  engine::Handle<engine::Transform> destTransform;  // declared, not used
  engine::AnimationCurve animationCurve;            // declared, not used

  void init(std::vector<engine::Handle<engine::Transform>> startTransforms,
            std::vector<engine::Handle<engine::Transform>> destTransforms);
  // A start without a live destination (or a start gone) is skipped: nothing to fly between.
  void addMoveObject(engine::GameObject* object, int index);
  void moveToDest(double progress);
  void setDests();
  // Whether start `index` has both objects of its pair alive.
  bool IsPaired(int index) const;
};

}  // namespace ZEffect
