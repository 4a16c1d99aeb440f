#pragma once
// Skill-editor helpers: a setting change run by the battle scripts in the one Lua environment,
// and the JSON form of a protobuf battle asset made in a Lua environment of its own (editor-only).
#include <optional>
#include <string>

#include "engine/script/lua_env.h"

namespace Wexa::Frame {

class SkillEditorUtil {
 public:
  // Script errors raise to the caller.
  static void changeSkillEditorSetting();
  static void generateBattleMd5() {}
  // The JSON text of the "battle.BattleJson" message in the asset at `txt`, compiled from the
  // schema text `proto`; nothing when the chunk's first result is not text. Raises
  // LuaScriptError outside the editor, for a path that does not load and for any script error.
  // The environment is made for the call and always closed.
  static std::optional<std::string> getJsonFromProto(const std::string& txt, const std::string& proto);

  // The chunks, as run.
  static const char* const kSettingChunk;
  static const char* const kJsonChunk;
};

// The Lua side (skill_editor_util_lua.cpp).
namespace skill_editor_detail {
// Raw-sets the globals txt and proto and the editor's asset database ("AssetDatabase" with
// LoadAssetAtPath(path): {text, bytes} or nil; a script error outside the editor).
void PrepareJsonEnv(engine::script::LuaEnv& env, const std::string& txt, const std::string& proto);
// Finds modules by the templates of the environment's package.path, under the project folder.
std::optional<std::string> SearchProjectPath(engine::script::LuaEnv& env, std::string& name);
}  // namespace skill_editor_detail

}  // namespace Wexa::Frame
