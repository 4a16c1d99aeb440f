/*
 * Answers input queries from the current engine's input state, or from one shared fallback state
 * when no engine is current.
 */
#include "engine/core/input.h"

#include "engine/core/engine.h"

namespace engine {

static InputState& I() {
  static InputState fallback;
  Engine* e = Engine::Current();
  return e ? e->input : fallback;
}

// Keeps the index inside the three-element button arrays; other numbers read as not pressed.
static bool ValidButton(int b) { return b >= 0 && b < 3; }

bool Input::touchSupported() { return I().touchSupported; }
bool Input::multiTouchEnabled() { return I().multiTouchEnabled; }
void Input::set_multiTouchEnabled(bool on) { I().multiTouchEnabled = on; }
int Input::touchCount() {
  int n = static_cast<int>(I().touches.size());
  // With multi-touch off, three touches count as 1, so GetTouch(1) returns a default Touch.
  return I().multiTouchEnabled || n == 0 ? n : 1;
}
Touch Input::GetTouch(int i) {
  if (i < 0 || i >= touchCount()) return {};
  return I().touches[i];
}
Vector3 Input::mousePosition() { return I().mousePosition; }
bool Input::GetMouseButton(int b) { return ValidButton(b) && I().mouseButtons[b]; }
bool Input::GetMouseButtonDown(int b) { return ValidButton(b) && I().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return ValidButton(b) && I().mouseUp[b]; }

}  // namespace engine
