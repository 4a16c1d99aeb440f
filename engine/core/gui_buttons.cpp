/*
 * Queues button presses and hands the whole queue to the next pass, where a button claims the
 * matching presses as it is drawn. BeginPass, the Button calls and EndPass must run in that order.
 * A press queued during a pass waits for the following one.
 */
#include "engine/core/gui_buttons.h"

#include "engine/core/engine.h"

namespace engine {

void GUIState::PressLabel(std::string label, size_t occurrence) {
  pending_.push_back({std::move(label), occurrence, std::nullopt, false});
}

void GUIState::PressAt(Vector2 point) { pending_.push_back({"", 0, point, false}); }

void GUIState::BeginPass() {
  active_ = std::move(pending_);
  pending_.clear();
  drawing_.clear();
  seen_.clear();
  inPass_ = true;
}

bool GUIState::Button(const Rect& rect, const std::string& label) {
  if (!inPass_) return false;
  drawing_.push_back({rect, label});
  // Counted per label: of two buttons labelled "OK", the first gets 0 and the second 1.
  const size_t index = seen_[label]++;
  bool pressed = false;
  for (auto& p : active_) {
    if (p.used) continue;
    const bool hit = p.at ? rect.Contains(*p.at) : (p.label == label && p.occurrence == index);
    // One press lands on one button; two presses on the same button still press it once.
    if (hit) p.used = pressed = true;
  }
  return pressed;
}

void GUIState::EndPass() {
  active_.clear();
  last_ = std::move(drawing_);
  drawing_.clear();
  inPass_ = false;
}

bool GUI::Button(const Rect& rect, const std::string& text) {
  Engine* e = Engine::Current();
  return e && e->gui.Button(rect, text);
}

}  // namespace engine
