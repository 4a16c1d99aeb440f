#pragma once
// Cameras: projection settings, the target texture slot, the main-camera lookup and the render
// pipeline's additional data (render type, camera stack, post-processing switch).
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

// The engine's bit values.
enum class CameraType { Game = 1, SceneView = 2, Preview = 4, VR = 8, Reflection = 16 };

enum class CameraRenderType { Base = 0, Overlay = 1 };

class AdditionalCameraData;

class Camera : public Behaviour {
  BRASK_TYPE(Camera, "Engine", Behaviour)
 public:
  float depth() const { return depth_; }
  void set_depth(float d) { depth_ = d; }
  float fieldOfView() const { return fieldOfView_; }  // vertical, degrees
  void set_fieldOfView(float f) { fieldOfView_ = f; }
  // Width over height; follows the pixel size until set, and again after ResetAspect.
  float aspect() const;
  void set_aspect(float a) { aspect_ = a; aspectSet_ = true; }
  void ResetAspect() { aspectSet_ = false; }
  bool orthographic() const { return orthographic_; }
  void set_orthographic(bool o) { orthographic_ = o; }
  float orthographicSize() const { return orthographicSize_; }
  void set_orthographicSize(float s) { orthographicSize_ = s; }
  float nearClipPlane() const { return near_; }
  void set_nearClipPlane(float n) { near_ = n; }
  float farClipPlane() const { return far_; }
  void set_farClipPlane(float f) { far_ = f; }
  uint32_t cullingMask() const { return cullingMask_; }
  void set_cullingMask(uint32_t m) { cullingMask_ = m; }
  Color backgroundColor() const { return background_; }
  void set_backgroundColor(Color c) { background_ = c; }
  CameraType cameraType() const { return type_; }
  void set_cameraType(CameraType t) { type_ = t; }
  // Normalised viewport rectangle on the screen.
  Rect rect() const { return rect_; }
  void set_rect(Rect r) { rect_ = r; }

  // Where the camera renders: a texture object, or the screen when empty. Weak: the texture's
  // owner decides its lifetime.
  Object* targetTexture() const { return target_.get(); }
  void set_targetTexture(Object* t) { target_ = Handle<Object>(t); }

  int pixelWidth() const;
  int pixelHeight() const;

  // A ray from the near plane through the screen point (pixels; z ignored).
  Ray ScreenPointToRay(Vector3 screenPos) const;

  // The first enabled camera on an active object tagged "MainCamera"; nullptr when none.
  static Camera* main();
  // Every enabled camera on an active object, in creation order.
  static std::vector<Camera*> allCameras();

  // The pipeline's data of this camera, added on first use.
  AdditionalCameraData* GetAdditionalCameraData();

  std::shared_ptr<Component> CloneComponent() const override;

 private:
  float depth_ = 0;
  float fieldOfView_ = 60;
  float aspect_ = 1;
  bool aspectSet_ = false;
  bool orthographic_ = false;
  float orthographicSize_ = 5;
  float near_ = 0.3f;
  float far_ = 1000;
  uint32_t cullingMask_ = 0xFFFFFFFFu;
  Color background_{0.19f, 0.3f, 0.47f, 0};
  CameraType type_ = CameraType::Game;
  Rect rect_{0, 0, 1, 1};
  Handle<Object> target_;
};

class AdditionalCameraData : public Component {
  BRASK_TYPE(AdditionalCameraData, "Engine", Component)
 public:
  CameraRenderType renderType() const { return renderType_; }
  void set_renderType(CameraRenderType t) { renderType_ = t; }
  bool renderPostProcessing() const { return postProcessing_; }
  void set_renderPostProcessing(bool on) { postProcessing_ = on; }

  // Overlay cameras drawn after this base camera, in order; destroyed cameras read as absent.
  std::vector<Camera*> cameraStack() const;
  bool StackContains(const Camera* c) const;
  void AddToStack(Camera* c);
  void RemoveFromStack(const Camera* c);

  std::shared_ptr<Component> CloneComponent() const override;

 private:
  CameraRenderType renderType_ = CameraRenderType::Base;
  bool postProcessing_ = false;
  std::vector<Handle<Camera>> stack_;
};

}  // namespace engine
