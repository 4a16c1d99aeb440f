#pragma once
// Layers by name: the 32 layers of the project, the engine's built-in ones named ("Default",
// "TransparentFX", "Ignore Raycast", "Water", "UI" at 0, 1, 2, 4 and 5), and a mask of them.
#include <string>
#include <vector>

namespace engine {

struct LayerMask {
  int value = 0;

  // The layer with that name, -1 when no layer has it.
  static int NameToLayer(const std::string& name);
  // The layer's name; empty for an unnamed layer or a number outside 0-31.
  static std::string LayerToName(int layer);
  // The mask with the bit of every named layer set; names of no layer add nothing.
  static int GetMask(const std::vector<std::string>& names);
  constexpr bool operator==(const LayerMask&) const = default;
};

// Names a layer of the project (native set-up; the built-in names can be replaced too). Throws
// std::out_of_range for a number outside 0-31.
void SetLayerName(int layer, std::string name);

}  // namespace engine
