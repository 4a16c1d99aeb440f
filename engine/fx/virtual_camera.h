#pragma once
// The virtual camera system as state: a virtual camera with a priority, follow and look-at
// targets, and one body component that places it (here: along a dolly track); the brain that
// gives a camera the pose of the live virtual camera.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace engine {

class VirtualCamera;

// A stage of a virtual camera's pipeline; owned by its camera.
class VirtualCameraComponent : public Object {
  BRASK_TYPE(VirtualCameraComponent, "Engine", Object)
 public:
  VirtualCamera* virtualCamera() const { return owner_; }

 private:
  friend class VirtualCamera;
  VirtualCamera* owner_ = nullptr;
};

enum class PathPositionUnits { PathUnits = 0, Distance = 1, Normalized = 2 };

// Body that keeps the camera on a track, at pathPosition along it.
class TrackedDolly : public VirtualCameraComponent {
  BRASK_TYPE(TrackedDolly, "Engine", VirtualCameraComponent)
 public:
  float pathPosition = 0;
  PathPositionUnits positionUnits = PathPositionUnits::PathUnits;
  Vector3 pathOffset;
  // The track: a scene component; weak, the scene owns it.
  Component* path() const { return path_.get(); }
  void set_path(Component* p) { path_ = Handle<Component>(p); }

 private:
  Handle<Component> path_;
};

class VirtualCamera : public Component {
  BRASK_TYPE(VirtualCamera, "Engine", Component)
 public:
  ~VirtualCamera() override;
  int priority = 10;
  float fieldOfView = 60;
  Transform* follow() const { return follow_.get(); }
  void set_follow(Transform* t) { follow_ = Handle<Transform>(t); }
  Transform* lookAt() const { return lookAt_.get(); }
  void set_lookAt(Transform* t) { lookAt_ = Handle<Transform>(t); }

  // Replaces the body with a new component of type T.
  template <class T>
  T* SetBody() {
    auto b = MakeObject<T>();
    T* raw = b.get();
    ReplaceBody(std::move(b));
    return raw;
  }
  void RemoveBody() { ReplaceBody(nullptr); }
  VirtualCameraComponent* body() const { return body_.get(); }
  // The body when it is of `type` (or derives from it); nullptr otherwise.
  VirtualCameraComponent* GetCameraComponent(const TypeInfo& type) const;
  template <class T>
  T* GetCameraComponent() const {
    return static_cast<T*>(GetCameraComponent(T::StaticType()));
  }

 protected:
  void OnDestroyImmediate() override;

 private:
  void ReplaceBody(std::shared_ptr<VirtualCameraComponent> b);
  std::shared_ptr<VirtualCameraComponent> body_;
  Handle<Transform> follow_, lookAt_;
};

// Sits on a camera and gives it the pose of the live virtual camera after every frame's updates
// (or when updated by hand): the solo camera while one is set, else the highest priority among
// the virtual cameras on active objects, the earliest made among equals.
class VirtualCameraBrain : public MonoBehaviour {
  BRASK_TYPE(VirtualCameraBrain, "Engine", MonoBehaviour)
 public:
  VirtualCamera* ActiveVirtualCamera() const;
  void ManualUpdate();
  void LateUpdate() override { ManualUpdate(); }

  // The system's solo camera, one for every brain; weak, nothing once destroyed.
  static VirtualCamera* SoloCamera();
  static void set_SoloCamera(VirtualCamera* v);
};

}  // namespace engine
