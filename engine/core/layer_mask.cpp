/*
 * Keeps one process-wide table of layer names behind a mutex and translates between numbers, names
 * and bit masks by scanning it.
 */
#include "engine/core/layer_mask.h"

#include <array>
#include <mutex>
#include <stdexcept>

namespace engine {

namespace {
constexpr int kLayers = 32;
struct Names {
  std::mutex mu;
  std::array<std::string, kLayers> names{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
};
Names& Table() {
  static Names t;
  return t;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
  // Unnamed slots hold the empty string, so without this check an empty name would match one of
  // them, slot 3 in the initial table.
  if (name.empty()) return -1;
  auto& t = Table();
  std::lock_guard lock(t.mu);
  for (int i = 0; i < kLayers; ++i)
    if (t.names[i] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayers) return {};
  auto& t = Table();
  std::lock_guard lock(t.mu);
  return t.names[layer];
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
  uint32_t mask = 0;
  for (auto& n : names)
    if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
  // "Default" and "UI" give 1 | 32 = 33; layer 31 sets the sign bit, so a mask can be negative.
  return static_cast<int>(mask);
}

void SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kLayers)
    throw std::out_of_range("SetLayerName: layer " + std::to_string(layer) + " is outside 0-31");
  auto& t = Table();
  std::lock_guard lock(t.mu);
  t.names[layer] = std::move(name);
}

}  // namespace engine
