/*
 * Shows one UI component on an engine object, keeps it fitted to the root, and computes the shared
 * scale factor from the screen and design sizes. createComponent runs the full path: it disposes
 * the old component, builds the new one from its package, and lets updateComponent copy transform
 * and sorting and hook the hit area. The caller's delegate, parenting and ApplyFit follow. Update
 * fits again when the root's size differs from the recorded one. The scale factor is static, so
 * the last ApplyChange wins for every scaler.
 */
#include "engine/ui/ui_panel.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/application.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

bool UIPanel::screenSizeChanging = false;
bool UIPanel::enableScreenSizeChanging = true;
float UIContentScaler::scaleFactor = 1;

float UIContentScaler::CameraSize() const {
  const float s = StageCamera::current() ? StageCamera::main()->orthographicSize() : 0;
  return s > 0 && std::isfinite(s) ? s : cameraSize;
}

float UIContentScaler::Factor() {
  return scaleFactor > 0 && std::isfinite(scaleFactor) ? scaleFactor : 1;
}

void UIPanel::Awake() { UIStage::inst().AddPanel(this); }

void UIPanel::OnDestroy() {
  if (UIStage::exists()) UIStage::inst().RemovePanel(this);
  // The window goes with its panel, giving back what its objects hold.
  UnhookHitArea();
  // Moving the pointer out leaves ui_ null before Dispose runs, so code called back from it finds
  // no component here.
  if (auto ui = std::move(ui_)) ui->Dispose();
}

void UIPanel::HookHitArea() {
  if (!ui_ || hitTestMode != HitTestMode::Raycast || !gameObject()) return;
  // The collider is added once and reused for later components; unhooking removes only the
  // listeners.
  if (!hitArea_) hitArea_ = Handle<BoxCollider>(gameObject()->AddComponent<BoxCollider>());
  UpdateHitArea();
  // The listener keeps a handle and checks it, so an event that finds the panel gone does nothing.
  Handle<UIPanel> self(this);
  hitAreaListener_ = EventCallback([self](std::shared_ptr<EventContext>) {
    if (UIPanel* p = self.get()) p->UpdateHitArea();
  });
  ui_->onSizeChanged.Add(hitAreaListener_);
  ui_->onPositionChanged.Add(hitAreaListener_);
}

void UIPanel::UpdateHitArea() {
  BoxCollider* c = hitArea_.get();
  if (!c || !ui_) return;
  // The container's space: x to the right, y up (UI y runs down), as display objects sit.
  c->center = {ui_->x() + ui_->width() / 2, -(ui_->y() + ui_->height() / 2), 0};
  c->size = {ui_->width(), ui_->height(), 0};
}

// Must run while ui_ is still the hooked component, so callers unhook before they replace or move
// it.
void UIPanel::UnhookHitArea() {
  if (!hitAreaListener_) return;
  if (ui_) {
    ui_->onSizeChanged.Remove(hitAreaListener_);
    ui_->onPositionChanged.Remove(hitAreaListener_);
  }
  hitAreaListener_.reset();
}

// With apply false the order is only stored; updateComponent gives it to the next component.
void UIPanel::SetSortingOrder(int32_t order, bool apply) {
  sortingOrder_ = order;
  if (apply && ui_) ui_->SetTreeSortingOrder(order);
}

void UIPanel::updateComponent(const std::string& packName, const std::string& compName, std::shared_ptr<UIComponent> obj) {
  packageName = packName;
  componentName = compName;
  UnhookHitArea();
  // Passing the component already shown keeps it alive and just applies the panel's settings
  // again.
  if (ui_ && ui_ != obj) ui_->Dispose();
  ui_ = std::move(obj);
  created_ = true;
  fitted_ = false;
  if (!ui_) return;
  ui_->SetXYZ(position.x, position.y, position.z);
  // A zero in x or y skips the scale, and the component keeps its own.
  if (scale.x != 0 && scale.y != 0) ui_->SetScale(scale.x, scale.y);
  ui_->SetRotationX(rotation.x);
  ui_->SetRotationY(rotation.y);
  ui_->SetRotationZ(rotation.z);
  ui_->SetTreeSortingOrder(sortingOrder_);
  HookHitArea();
}

void UIPanel::PlaceInStage() {
  if (renderMode != RenderMode::WorldSpace && gameObject()) UIStage::PlaceInStageSpace(*gameObject());
}

void UIPanel::addDisplayObj(UIObject* obj) {
  PlaceInStage();
  if (!obj || !obj->displayObject()) return;
  Transform* t = obj->displayObject()->transform();
  t->SetParent(container()->transform(), false);
  t->SetSiblingIndex(0);
}

UIComponent* UIPanel::createComponent(const std::string& packName, const std::string& compName,
                                      OnCreateComponent dele) {
  // An empty name changes nothing: the current component stays.
  if (compName.empty()) return nullptr;
  // The old component goes and the names are recorded before the new one is made, also when
  // it cannot be.
  UnhookHitArea();
  if (auto old = std::move(ui_)) old->Dispose();
  packageName = packName;
  componentName = compName;
  created_ = true;
  // An item that yields some other kind of object also ends up null and is logged as a failure.
  auto obj = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject(packName, compName));
  if (!obj) {
    Debug::LogError("Create " + packName + "/" + compName + " failed!");
    return nullptr;
  }
  updateComponent(packName, compName, obj);
  // The transform is already set here, but a fit mode may still override the size and position the
  // delegate chooses.
  if (dele) dele(obj.get());
  addDisplayObj(obj.get());
  ApplyFit();
  return obj.get();
}

void UIPanel::ApplyFit() {
  if (!ui_) return;
  Root* root = Root::inst();
  const Vector2 size = root->size();
  // Recorded for FitScreen::None too, otherwise Update would call this every frame.
  fitted_ = true;
  fittedTo_ = size;
  const bool wasChanging = screenSizeChanging;
  if (enableScreenSizeChanging) screenSizeChanging = true;
  switch (fitScreen) {
    case FitScreen::FitSize:
      ui_->SetXY(0, 0);
      ui_->SetSize(size.x, size.y);
      break;
    case FitScreen::FitWidthAndSetMiddle:
      ui_->SetSize(size.x, ui_->initHeight());
      // The size comes first because the offset reads the height back: root 1000, component 701
      // gives floor(149.5) = 149.
      ui_->SetXY(0, std::floor((size.y - ui_->height()) / 2));
      break;
    case FitScreen::FitHeightAndSetMiddle:
      ui_->SetSize(ui_->initWidth(), size.y);
      ui_->SetXY(std::floor((size.x - ui_->width()) / 2), 0);
      break;
    case FitScreen::None:
      break;
  }
  screenSizeChanging = wasChanging;
}

void UIPanel::Update() {
  PlaceInStage();
  // The panel fits itself: first after it got its component, then whenever the root resizes.
  if (ui_ && (!fitted_ || fittedTo_ != Root::inst()->size())) ApplyFit();
}

void UIContentScaler::SetDesignResolution(int32_t w, int32_t h, ScreenMatchMode match) {
  scaleMode = ScaleMode::ScaleWithScreenSize;
  designResolutionX = w;
  designResolutionY = h;
  screenMatchMode = match;
  ApplyChange();
}

void UIContentScaler::ApplyChange() {
  float factor = constantScaleFactor;
  if (scaleMode == ScaleMode::ScaleWithScreenSize && designResolutionX > 0 && designResolutionY > 0) {
    const float screenW = static_cast<float>(Screen::width());
    const float screenH = static_cast<float>(Screen::height());
    float h = screenH - 2 * physicalTopOffset;
    if (h <= 0) h = screenH;
    if (screenW <= 0 || h <= 0) {
      factor = 1;  // a zero screen: nothing to divide by
    } else {
      float dx = static_cast<float>(designResolutionX), dy = static_cast<float>(designResolutionY);
      // A 1080 x 1920 design on a 1920 x 1080 screen is swapped to 1920 x 1080, giving factor 1.
      if (!ignoreOrientation && ((screenW > h) != (dx > dy))) std::swap(dx, dy);
      const float sx = screenW / dx, sy = h / dy;
      factor = screenMatchMode == ScreenMatchMode::MatchWidth ? sx
             : screenMatchMode == ScreenMatchMode::MatchHeight ? sy
             : std::min(sx, sy);
      // The negated test also catches NaN, before the factor reaches the adapter scale.
      if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
      set_adapterScale(CameraSize() * factor * 2 / h);
    }
  }
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
  scaleFactor = factor;
}

}  // namespace engine::ui
