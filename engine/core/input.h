#pragma once
// Touch and mouse input, sampled at the start of every frame from an input source.
#include <functional>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

struct InputState {
  bool touchSupported = true;
  bool multiTouchEnabled = true;
  std::vector<Touch> touches;
  Vector3 mousePosition;
  bool mouseButtons[3] = {false, false, false};
  bool mouseDown[3] = {false, false, false};  // pressed this frame
  bool mouseUp[3] = {false, false, false};    // released this frame
};

// Fills the input of one frame (frame number, state to fill). Tests and the command script it.
using InputSource = std::function<void(int64_t frame, InputState& state)>;

class Input {
 public:
  static bool touchSupported();
  static bool multiTouchEnabled();
  static void set_multiTouchEnabled(bool on);
  static int touchCount();
  static Touch GetTouch(int i);
  static Vector3 mousePosition();
  static bool GetMouseButton(int b);
  static bool GetMouseButtonDown(int b);
  static bool GetMouseButtonUp(int b);
};

}  // namespace engine
