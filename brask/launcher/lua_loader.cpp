/*
 * Turns a Lua module name into a chunk asset address and fetches the bytes through
 * LauncherServices, so a replaced service set also decides what scripts load.
 */
#include "brask/launcher/lua_loader.h"

#include "brask/launcher/launcher_services.h"

std::optional<std::string> LuaLoader::Loader(std::string& luaFilePath) {
  for (char& c : luaFilePath)
    if (c == '.') c = '/';
  luaFilePath += ".lua";
  std::optional<std::string> bytes;
  LoadLuaFile(luaFilePath, bytes);
  return bytes;
}

bool LuaLoader::LoadLuaFile(std::string& luaFilePath, std::optional<std::string>& sourceCode) {
  // Cleared first so that the early return below reports nothing found, even if the caller passed
  // in old bytes.
  sourceCode.reset();
  // The script debugger's module is never shipped in the assets.
  if (luaFilePath == "emmy_core.lua") return true;
  sourceCode = LauncherServices::Current().LoadChunk(luaFilePath);
  return true;
}
