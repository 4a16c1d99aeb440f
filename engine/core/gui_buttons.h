#pragma once
// The immediate-mode interface: behaviours draw it in OnGUI, once per frame after rendering, and a
// button answers true in the pass in which it is pressed. Nothing is drawn on a screen; a press
// comes from a test or the command, by label (the n-th button so labelled, in drawing order) or
// by a point, and lands on the next pass. A press that finds no button in that pass is dropped.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct GUIButton {
  Rect rect;
  std::string label;
};

class GUIState {
 public:
  // Presses the `occurrence`-th button (0 = first) labelled `label` in the next pass.
  void PressLabel(std::string label, size_t occurrence = 0);
  // Presses the first button of the next pass whose rectangle holds `point`.
  void PressAt(Vector2 point);
  size_t pendingPresses() const { return pending_.size(); }
  // The buttons drawn in the last finished pass, in drawing order.
  const std::vector<GUIButton>& buttons() const { return last_; }

  // The frame's pass (Engine::Step).
  void BeginPass();
  bool Button(const Rect& rect, const std::string& label);
  void EndPass();

 private:
  struct Press {
    std::string label;
    size_t occurrence = 0;
    std::optional<Vector2> at;
    bool used = false;
  };
  std::vector<Press> pending_, active_;
  std::vector<GUIButton> drawing_, last_;
  std::map<std::string, size_t> seen_;
  bool inPass_ = false;
};

class GUI {
 public:
  // Draws a button; true when it was pressed. Outside a pass (no engine, or not in OnGUI) false.
  static bool Button(const Rect& rect, const std::string& text);
};

}  // namespace engine
