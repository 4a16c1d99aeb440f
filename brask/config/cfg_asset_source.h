#pragma once
// The store's default table source: the asset system.
#include <optional>
#include <string>

namespace Wexa::Brask {

// Loads the text asset at address through AssetManager, copies its bytes and gives the
// reference back at once (every LoadAssetSync takes one, found or not). Nothing when the asset
// is missing or not a text asset.
std::optional<std::string> LoadTableAsset(const std::string& address);

}  // namespace Wexa::Brask
