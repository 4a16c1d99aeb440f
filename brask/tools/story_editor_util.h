#pragma once
// The editor tools' way into the one Lua environment.
#include <string>
#include <string_view>
#include <vector>

#include "brask/launcher/global_lua_env.h"

namespace Wexa::Editor::StoryEditor {

class Util {
 public:
  static engine::script::LuaEnv* GetGlobalEnv() { return GlobalLuaEnv::Instance().LuaEnv(); }
  // Runs a text or byte chunk under `chunkName` in `luaTable` (the global table when empty) and
  // answers its results in order; a script error is raised to the caller.
  static GlobalLuaEnv::LuaValues DoString(std::string_view chunk, const std::string& chunkName = "chunk",
                                          const engine::script::LuaTable& luaTable = engine::script::LuaTable()) {
    return GlobalLuaEnv::Instance().DoString(chunk, chunkName, luaTable);
  }
  static GlobalLuaEnv::LuaValues DoString(const std::vector<uint8_t>& chunk, const std::string& chunkName = "chunk",
                                          const engine::script::LuaTable& luaTable = engine::script::LuaTable()) {
    return DoString(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()), chunkName, luaTable);
  }
};

}  // namespace Wexa::Editor::StoryEditor
