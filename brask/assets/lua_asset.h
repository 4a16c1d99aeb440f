#pragma once
// Script chunks as assets: every ".lua" file of the catalog loads as a LuaAsset.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"

class LuaAsset : public engine::Object {
  BRASK_TYPE(LuaAsset, "", engine::Object)
 public:
  // The chunk's text or precompiled bytes, exactly as the interpreter loads them.
  std::vector<uint8_t> bytes;
};

namespace Wexa::Brask {

// Makes ".lua" files load as LuaAsset. Idempotent.
void RegisterLuaAssetKind();

}  // namespace Wexa::Brask
