#pragma once
// Entrance animations: objects slide or fade in from a shifted start, staggered, stepped by the
// stage timers with the game's scaled frame time.
#include <cstdint>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/object.h"

namespace engine::ui {

enum class AnimOrientation : int32_t { Horizontal = 0, Vertical = 1, HorizontalBackOut = 2, VerticalBackOut = 3, Alpha = 4 };
enum class AnimUnitType : int32_t { None = 0, Row = 1, Column = 2, Cell = 3 };

struct EntranceTiming {
  static constexpr float kBaseDuration = 0.2f;  // divided by the ratio
  static constexpr float kTick = 0.016f;
  static constexpr float kStagger = 0.03f;  // multiplied by the delay argument
};

// What a controlling object keeps for the entrance it runs.
struct EntranceControl {
  std::vector<Handle<Object>> objects;  // animated together; empty: the controller itself
  AnimOrientation orientation = AnimOrientation::Horizontal;
  bool flipped = false;
  float distance = 0, overshoot = 0, duration = 0;
  int32_t showCount = 0;
  Delegate<void()> tick;
};

// The back-out ease of t in [0, 1]; overshoot 0 gives a cubic ease-out.
float BackOut(float t, float overshoot);

}  // namespace engine::ui
