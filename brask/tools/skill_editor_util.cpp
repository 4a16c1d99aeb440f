/*
 * Runs two fixed Lua chunks for the skill editor. The setting change goes through the shared
 * environment, while the JSON conversion builds a private one, so its globals and package.path
 * change never reach the shared scripts.
 */
#include "brask/tools/skill_editor_util.h"

#include "brask/launcher/global_lua_env.h"
#include "engine/core/scope_guard.h"
#include "engine/script/builtin_modules.h"

namespace Wexa::Frame {

const char* const SkillEditorUtil::kSettingChunk =
    "local util = require(\"battle.editor.tools.battle-skill-editor-util\")\n"
    "util.changeSkillEditorSetting()\n";

// The path is extended before the require calls because the searcher reads package.path at each
// look-up: "brask.net.protoc" is then tried as Assets/ls/brask/net/protoc.lua.
const char* const SkillEditorUtil::kJsonChunk =
    "local asset = AssetDatabase.LoadAssetAtPath(txt)\n"
    "if asset == nil then error(\"getJsonFromProto: no text asset at '\" .. tostring(txt) .. \"'\") end\n"
    "package.path = package.path .. \";Assets/ls/?.lua\"\n"
    "local pb = require(\"pb\")\n"
    "local rapidjson = require(\"rapidjson\")\n"
    "local protoc = require(\"brask.net.protoc\")\n"
    "assert(protoc:load(proto, \"proto/battleJson.bytes\"))\n"
    "local data = pb.decode(\"battle.BattleJson\", asset.bytes)\n"
    "return rapidjson.encode(data), asset.text, txt\n";

void SkillEditorUtil::changeSkillEditorSetting() { GlobalLuaEnv::Instance().DoString(kSettingChunk, "chunk"); }

std::optional<std::string> SkillEditorUtil::getJsonFromProto(const std::string& txt, const std::string& proto) {
  // Declared before the scope guard, so it is destroyed after the guard has disposed of it.
  engine::script::LuaEnv env;
  // Closed on every path, a raising chunk included; never reused.
  engine::ScopeExit close([&env] { env.Dispose(); });
  engine::script::AddBuiltinModules(env);
  engine::script::LuaEnv* e = &env;
  env.AddSearcher([e](std::string& name) { return skill_editor_detail::SearchProjectPath(*e, name); });
  // The chunk reads txt, proto and AssetDatabase as globals, so they must be set before it runs.
  skill_editor_detail::PrepareJsonEnv(env, txt, proto);
  const auto results = env.DoString(kJsonChunk, "chunk");
  // Only the first of the chunk's three results is used; the emptiness test must come first to
  // protect the index.
  if (results.empty() || results[0].type != engine::script::LuaType::String) return std::nullopt;
  return results[0].text;
}

}  // namespace Wexa::Frame
