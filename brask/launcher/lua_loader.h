#pragma once
// The module searcher of the Lua environment: module names become chunk asset addresses.
#include <optional>
#include <string>

class LuaLoader {
 public:
  // a.b.c -> "a/b/c.lua", written back into the argument (it becomes the chunk's name); the
  // chunk's bytes, or nothing for "not found here".
  static std::optional<std::string> Loader(std::string& luaFilePath);
  // Reads one chunk asset by address into `sourceCode` (nothing when the asset is missing or the
  // address is "emmy_core.lua"). Always answers true.
  static bool LoadLuaFile(std::string& luaFilePath, std::optional<std::string>& sourceCode);
};
