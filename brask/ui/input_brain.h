#pragma once
// Single-pointer input for scripts: the first touch, or the left mouse button on a device without
// touch support, becomes down, move, click and up events, each with whether the pointer is over
// UI. A component on "PersistRoot" (MonoSingleton); the engine calls it every frame.
#include <cstdint>

#include "brask/core/delegates.h"
#include "brask/core/singleton.h"
#include "engine/core/math.h"

namespace Wexa::Brask {

class InputBrain : public MonoSingleton<InputBrain> {
  BRASK_TYPE(InputBrain, "Wexa.Brask", engine::MonoBehaviour)
 public:
  enum class InputState : int32_t { Up = 0, Down = 1, Moving = 2, Locked = 3 };

  // A release is a click only this long (scaled game seconds) after the press.
  static constexpr float ClickValidDuration = 0.15f;
  // Movement between two frames above which a press becomes Moving; also the click tolerance.
  static constexpr float ValidTouchOffset = 16.0f;
  static constexpr float ValidClickOffset = 1.0f;

  void AddClickListener(ActionVector3Bool f) { _clickEvent.Add(std::move(f)); }
  void RemoveClickListener(const ActionVector3Bool& f) { _clickEvent.Remove(f); }
  void AddDownListener(ActionVector3Bool f) { _downEvent.Add(std::move(f)); }
  void RemoveDownListener(const ActionVector3Bool& f) { _downEvent.Remove(f); }
  void AddUpListener(ActionVector3Bool f) { _upEvent.Add(std::move(f)); }
  void RemoveUpListener(const ActionVector3Bool& f) { _upEvent.Remove(f); }
  void AddMoveListener(ActionVector3BoolInt f) { _moveEvent.Add(std::move(f)); }
  void RemoveMoveListener(const ActionVector3BoolInt& f) { _moveEvent.Remove(f); }
  void Lock() { _inputState = InputState::Locked; }
  void Unlock() { _inputState = InputState::Up; }
  void Clear();

  InputState state() const { return _inputState; }
  // Whether a UI object lies under an engine screen position (bottom-left origin), asked now.
  static bool PointerOverUI(engine::Vector3 screenPos);

  void Update() override;

 private:
  void TouchStep();
  void MouseStep();
  // Press handling shared by both steps; `threshold` is the device's movement threshold.
  void Pressed(engine::Vector3 pos, float threshold, bool touch, int32_t touchCount);
  void Released(engine::Vector3 releasePos, float threshold);
  void UpStep();
  bool pressed() const { return _inputState == InputState::Down || _inputState == InputState::Moving; }

  engine::MulticastDelegate<void(engine::Vector3, bool)> _clickEvent, _downEvent, _upEvent;
  engine::MulticastDelegate<void(engine::Vector3, bool, int32_t)> _moveEvent;
  InputState _inputState = InputState::Up;
  engine::Vector3 _downPosition, _lastDownPosition;
  bool _isOnUI = false;
  float _clickValidTime = 0;
};

}  // namespace Wexa::Brask
