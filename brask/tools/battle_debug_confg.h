#pragma once
// Battle debug switches the battle scripts read; no framework code reads them.
namespace Wexa::Frame {

class BattleDebugConfg {
 public:
  static inline bool IS_DEBUG_OPEN = true;
  static inline bool IS_LOGIC_PAUSE_PER_STEP = false;
  static inline bool IS_DISPLAY_PAUSE_PER_STEP = false;
};

}  // namespace Wexa::Frame
