#include "brask/ui/input_brain.h"

#include <cmath>

#include "engine/core/application.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/ui/ui_stage.h"

namespace Wexa::Brask {

namespace {

using engine::Vector3;

bool OnScreen(Vector3 p) {
  // NaN fails every comparison, so a non-number coordinate is off screen.
  return p.x >= 0 && p.x <= static_cast<float>(engine::Screen::width()) && p.y >= 0 &&
         p.y <= static_cast<float>(engine::Screen::height());
}

float Distance2D(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Asked for the current pointer (engine input has its origin at the bottom left, the UI at the
// top left), not the stage's position of the previous stage update.
bool InputBrain::PointerOverUI(Vector3 p) {
  if (!engine::ui::UIStage::exists()) return false;
  auto& stage = engine::ui::UIStage::inst();
  return stage.HitTest({p.x, static_cast<float>(engine::Screen::height()) - p.y}) != nullptr;
}

void InputBrain::Clear() {
  _clickEvent.Clear();
  _downEvent.Clear();
  _upEvent.Clear();
  _moveEvent.Clear();
}

void InputBrain::Update() {
  if (_inputState == InputState::Locked) return;
  if (engine::Input::touchSupported()) TouchStep();
  else MouseStep();
}

void InputBrain::TouchStep() {
  const int32_t count = engine::Input::touchCount();
  if (count > 0) {
    const engine::Vector2 p = engine::Input::GetTouch(0).position;
    Pressed({p.x, p.y, 0}, ValidTouchOffset, true, count);
  } else if (pressed()) {
    Released(_lastDownPosition, ValidTouchOffset);
  }
}

void InputBrain::MouseStep() {
  const Vector3 pos = engine::Input::mousePosition();
  if (engine::Input::GetMouseButton(0)) Pressed(pos, ValidClickOffset, false, 1);
  else if (pressed()) Released(pos, ValidClickOffset);
}

void InputBrain::Pressed(Vector3 pos, float threshold, bool touch, int32_t touchCount) {
  if (!OnScreen(pos)) {
    if (pressed()) UpStep();
    return;
  }
  switch (_inputState) {
    case InputState::Up:
      _isOnUI = PointerOverUI(pos);
      _downPosition = pos;
      if (touch) _lastDownPosition = pos;  // the mouse keeps the previous press's value
      _inputState = InputState::Down;
      _downEvent(_downPosition, _isOnUI);
      _clickValidTime = engine::Time::time() + ClickValidDuration;
      break;
    case InputState::Down:
      _lastDownPosition = _downPosition;
      _downPosition = pos;
      if (Distance2D(_downPosition, _lastDownPosition) > threshold) _inputState = InputState::Moving;
      break;
    case InputState::Moving:
      _lastDownPosition = _downPosition;
      _downPosition = pos;
      if (!(_downPosition == _lastDownPosition)) {
        _isOnUI = PointerOverUI(pos);
        _moveEvent(_downPosition, _isOnUI, touchCount);
      }
      break;
    case InputState::Locked:
      break;
  }
}

// `releasePos` is what the last step is measured to: the previous pressed frame for touches
// (the finger is gone), the current mouse position for the mouse.
void InputBrain::Released(Vector3 releasePos, float threshold) {
  if (engine::Time::time() <= _clickValidTime && Distance2D(_downPosition, releasePos) <= threshold)
    _clickEvent(_downPosition, _isOnUI);
  UpStep();
}

void InputBrain::UpStep() {
  _inputState = InputState::Up;
  _upEvent(_downPosition, _isOnUI);
}

}  // namespace Wexa::Brask
