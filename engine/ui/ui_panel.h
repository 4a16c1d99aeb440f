#pragma once
// Engine components of the UI: the panel that shows one component on its engine object, and the
// content scaler on the stage object.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/collider.h"
#include "engine/core/component.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

enum class FitScreen : int32_t { None = 0, FitSize = 1, FitWidthAndSetMiddle = 2, FitHeightAndSetMiddle = 3 };
enum class HitTestMode : int32_t { Default = 0, Raycast = 1 };
enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Told about a component the panel made, before it is shown and fitted.
using OnCreateComponent = Delegate<void(UIComponent*)>;

class UIPanel : public MonoBehaviour {
  BRASK_TYPE(UIPanel, "Engine.UI", MonoBehaviour)
 public:
  std::string packageName, componentName;
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  HitTestMode hitTestMode = HitTestMode::Default;
  FitScreen fitScreen = FitScreen::None;

  // Set at once: the panel and its component tree take it now.
  int32_t sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int32_t order, bool apply = true);
  // A positive offset puts the panel at its layer's base + offset.
  int32_t offset() const { return offset_; }
  void set_offset(int32_t v) {
    if (v != offset_) offset_ = v;
  }

  UIComponent* ui() const { return ui_.get(); }
  bool created() const { return created_; }
  // The panel's container: its own engine object.
  GameObject* container() const { return gameObject(); }
  // Takes `obj` as the panel's component (the old one is disposed) and copies the panel's
  // position, scale and rotations onto it. Does not add the display object or fit.
  void updateComponent(const std::string& packName, const std::string& compName, std::shared_ptr<UIComponent> obj);
  // Adds the display object at the bottom of the container.
  void addDisplayObj(UIObject* obj);
  // Creates the component from a registered package, adds it and fits it. Logs
  // "Create <pkg>/<comp> failed!" and answers null when nothing was made.
  UIComponent* createComponent(const std::string& packName, const std::string& compName,
                               OnCreateComponent dele = nullptr);
  // Fits the component to the root (fit-to-size: the root's size, at the origin).
  void ApplyFit();
  // The container's hit area, which a raycast panel has: a box collider on the panel's object
  // over its component's rectangle, updated as the component moves or resizes. Null otherwise.
  BoxCollider* hitArea() const { return hitArea_.get(); }

  // Panel position, scale and rotations copied to a new component.
  Vector3 position, scale{1, 1, 1}, rotation;

  // True during a re-fit after a screen-size change, while enableScreenSizeChanging is on.
  static bool screenSizeChanging;
  static bool enableScreenSizeChanging;

  // A screen-space panel puts its object in stage-camera space (UIStage::PlaceInStageSpace), as
  // the root is, so its window's objects sit where the same objects on the root would.
  void PlaceInStage();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void HookHitArea();
  void UpdateHitArea();
  void UnhookHitArea();
  std::shared_ptr<UIComponent> ui_;
  Handle<BoxCollider> hitArea_;
  EventCallback hitAreaListener_;
  int32_t sortingOrder_ = 0, offset_ = 0;
  bool created_ = false, fitted_ = false;
  Vector2 fittedTo_;
};

enum class ScaleMode : int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode : int32_t { MatchWidthOrHeight = 0, MatchWidth = 1, MatchHeight = 2 };

class UIContentScaler : public Component {
  BRASK_TYPE(UIContentScaler, "Engine.UI", Component)
 public:
  ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  int32_t designResolutionX = 0, designResolutionY = 0;
  bool ignoreOrientation = false;
  float constantScaleFactor = 1;
  // Screen pixels taken off top and bottom before the factor is computed.
  float physicalTopOffset = 0;
  // The toolkit's default camera size, used while there is no stage camera.
  float cameraSize = 5;
  static constexpr float kDefaultCameraSize = 5;
  // The stage camera's orthographic size, or cameraSize without a stage camera (or with a size
  // that is not positive).
  float CameraSize() const;

  // The factor for the current screen, as last computed.
  static float scaleFactor;
  // The factor every division uses: scaleFactor, or 1 when that is 0 or less (or not finite).
  static float Factor();
  static float adapterScale() { return adapterScale_; }
  static void set_adapterScale(float v) {
    if (v != adapterScale_) adapterScale_ = v;
  }
  void SetDesignResolution(int32_t w, int32_t h, ScreenMatchMode match = ScreenMatchMode::MatchWidthOrHeight);
  void ApplyChange();

 private:
  static inline float adapterScale_ = 1;
};

}  // namespace engine::ui
