#pragma once
// The one Lua environment of the game: platform flags, the asset-backed module searcher, the
// built-in modules, the main script in a table of its own, cached requires, the per-frame
// maintenance step and disposal.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brask/core/singleton.h"
#include "engine/script/lua_env.h"

class GlobalLuaEnv : public Wexa::Brask::Singleton<GlobalLuaEnv> {
 public:
  using LuaValues = std::vector<engine::script::LuaValue>;

  // Makes a new environment; a live one is disposed first.
  void Initialize();
  // The singleton's own first-use hook stays callable beside it.
  using Wexa::Brask::Singleton<GlobalLuaEnv>::Initialize;
  // Runs the chunk at `mainPath` in a new table that falls back to the global table.
  engine::script::LuaTable LoadMain(const std::string& mainPath);
  // Runs a chunk (text or precompiled bytes) in `env` (the global table when empty).
  LuaValues DoString(std::string_view chunk, const std::string& chunkName = "chunk",
                     const engine::script::LuaTable& env = engine::script::LuaTable());
  // Runs the chunk at `filePath` once per environment and caches its results; nothing after a
  // script error (the next call runs it again).
  std::optional<LuaValues> Require(const std::string& filePath);
  void Tick(float deltaTime);
  void ForceGC(bool flag);
  void Destroy();

  engine::script::LuaEnv* LuaEnv() const { return _luaEnv.get(); }
  intptr_t GetRawLuaL() const { return GetRawLFromEnv(_luaEnv.get()); }
  static intptr_t GetRawLFromEnv(const engine::script::LuaEnv* env);

  // True after a LoadMain that found no chunk (a game without "main.lua" cannot start).
  bool mainMissing() const { return mainMissing_; }
  // The compiler's message after a LoadMain whose chunk does not compile; empty otherwise.
  const std::string& mainLoadError() const { return mainLoadError_; }
  size_t requiredCount() const { return _requiredLuaModule.size(); }
  float lastGcTime() const { return _lastGcTime; }

  static inline float _luaGcInterval = 0;

 private:
  std::unique_ptr<engine::script::LuaEnv> _luaEnv;
  std::map<std::string, LuaValues> _requiredLuaModule;
  float _lastGcTime = 0;
  bool mainMissing_ = false;
  std::string mainLoadError_;
};

// What the environment needs from the Lua side (global_lua_env_lua.cpp).
namespace global_lua_env_detail {
// Raw-sets the six platform flags in _G (none when _G cannot be fetched).
void DefinePlatformFlags(engine::script::LuaEnv& env);
// A new table whose metatable's __index is the global table, with "self" set to `owner`.
engine::script::LuaTable NewMainTable(engine::script::LuaEnv& env, GlobalLuaEnv* owner);
// Registers "pb" and then "rapidjson".
void RegisterBuiltins(engine::script::LuaEnv& env);
}  // namespace global_lua_env_detail
