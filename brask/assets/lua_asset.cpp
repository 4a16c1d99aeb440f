/*
 * Registers a loader that wraps the raw bytes of a ".lua" file in a LuaAsset without looking at
 * their content.
 */
#include "brask/assets/lua_asset.h"

#include "engine/assets/asset_kinds.h"

namespace Wexa::Brask {

void RegisterLuaAssetKind() {
  engine::AssetKindRegistry::Register(
      ".lua", [](const std::string& address, std::vector<uint8_t>&& bytes, const engine::TypeInfo&, std::string*) {
        auto a = engine::MakeObject<LuaAsset>();
        // The name is the last path segment with its extension: "ui/main.lua" becomes "main.lua",
        // and an address without a slash is kept whole.
        size_t slash = address.find_last_of('/');
        a->set_name(slash == std::string::npos ? address : address.substr(slash + 1));
        a->bytes = std::move(bytes);
        return std::static_pointer_cast<engine::Object>(a);
      });
}

}  // namespace Wexa::Brask
