// The skill-editor helpers' Lua side: the separate environment's editor asset database and
// project module search, and the bindings of the battle debug switches, the profiler path and
// the helpers for the editor scripts.
#include <lua.hpp>

#include "brask/bindings.h"
#include "brask/tools/battle_debug_confg.h"
#include "brask/tools/dummy_controller.h"
#include "brask/tools/editor_stand_in.h"
#include "brask/tools/path_config.h"
#include "brask/tools/skill_editor_util.h"
#include "brask/tools/ui_panel_fgui.h"
#include "brask/tools/z_effect_preview_util.h"
#include "engine/assets/object_template.h"
#include "engine/core/component_registry.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_stack.h"
#include "engine/script/modules/lua_guard.h"

namespace Wexa::Frame::skill_editor_detail {
namespace {

// AssetDatabase.LoadAssetAtPath(path): {text, bytes} or nil; outside the editor a script error.
int LoadAssetAtPath(lua_State* L) {
  size_t n = 0;
  const char* p = luaL_checklstring(L, 1, &n);
  const auto text = Wexa::Editor::EditorStandIn::LoadTextAtPath(std::string(p, n));  // throws outside
  if (!text) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 2);
  lua_pushlstring(L, text->data(), text->size());
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "bytes");
  lua_setfield(L, -2, "text");
  return 1;
}

void RawSetGlobal(lua_State* L, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_insert(L, -2);
  lua_setfield(L, -2, name);  // a fresh _G has no metatable
  lua_pop(L, 1);
}

}  // namespace

void PrepareJsonEnv(engine::script::LuaEnv& env, const std::string& txt, const std::string& proto) {
  lua_State* L = env.L();
  lua_pushlstring(L, txt.data(), txt.size());
  RawSetGlobal(L, "txt");
  lua_pushlstring(L, proto.data(), proto.size());
  RawSetGlobal(L, "proto");
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &engine::script::Guarded<&LoadAssetAtPath>);
  lua_setfield(L, -2, "LoadAssetAtPath");
  RawSetGlobal(L, "AssetDatabase");
}

std::optional<std::string> SearchProjectPath(engine::script::LuaEnv& env, std::string& name) {
  lua_State* L = env.L();
  if (!L) return std::nullopt;
  // package.path as the chunk left it, read raw: no metamethod runs here.
  std::string templates;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushliteral(L, "package");
  lua_rawget(L, -2);
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "path");
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TSTRING) templates = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  std::string file = name;
  for (char& c : file)
    if (c == '.') c = '/';
  size_t from = 0;
  while (from <= templates.size()) {
    size_t end = templates.find(';', from);
    if (end == std::string::npos) end = templates.size();
    std::string t = templates.substr(from, end - from);
    from = end + 1;
    if (t.find('?') == std::string::npos) continue;
    for (size_t q; (q = t.find('?')) != std::string::npos;) t.replace(q, 1, file);
    // Only files inside the project folder.
    if (auto bytes = Wexa::Editor::EditorStandIn::ReadProjectFile(t)) {
      name = t;
      return bytes;
    }
  }
  return std::nullopt;
}

}  // namespace Wexa::Frame::skill_editor_detail

namespace {
// A template's preview panel: its names, path, effect, fit and order.
void ReadPanel(engine::Component& c, const rapidjson::Value& d) {
  namespace tj = engine::template_json;
  auto& p = static_cast<engine::ui::UIPanelFgui&>(c);
  p.packageName = tj::Text(d, "packageName", p.packageName);
  p.componentName = tj::Text(d, "componentName", p.componentName);
  p.packagePath = tj::Text(d, "packagePath", p.packagePath);
  p.effectName = tj::Text(d, "effectName", p.effectName);
  const int32_t fit = tj::Int(d, "fitScreen", static_cast<int32_t>(p.fitScreen));
  if (fit < 0 || fit > 3) throw std::runtime_error("UIPanelFgui: \"fitScreen\" must be 0 to 3");
  p.fitScreen = static_cast<engine::ui::FitScreen>(fit);
  p.SetSortingOrder(tj::Int(d, "sortingOrder", p.sortingOrder()), false);
}
}  // namespace

void BindEditorAids() {
  using engine::script::ClassBinder;
  using Wexa::Frame::BattleDebugConfg;
  using Wexa::Frame::SkillEditorUtil;
  ClassBinder<BattleDebugConfg>("Wexa.Frame", "BattleDebugConfg")
      .StaticField("IS_DEBUG_OPEN", &BattleDebugConfg::IS_DEBUG_OPEN)
      .StaticField("IS_LOGIC_PAUSE_PER_STEP", &BattleDebugConfg::IS_LOGIC_PAUSE_PER_STEP)
      .StaticField("IS_DISPLAY_PAUSE_PER_STEP", &BattleDebugConfg::IS_DISPLAY_PAUSE_PER_STEP);
  ClassBinder<Tools::ParticleEffectProfiler::PathConfig>("Tools.ParticleEffectProfiler", "PathConfig")
      .StaticField("texTempPath", &Tools::ParticleEffectProfiler::PathConfig::texTempPath);
  ClassBinder<SkillEditorUtil>("Wexa.Frame", "SkillEditorUtil")
      .StaticMethod("changeSkillEditorSetting", &SkillEditorUtil::changeSkillEditorSetting)
      .StaticMethod("generateBattleMd5", &SkillEditorUtil::generateBattleMd5)
      .StaticMethod("getJsonFromProto", &SkillEditorUtil::getJsonFromProto);
  // The aids' components have no script-facing members; scenes and templates name them.
  engine::ComponentTypes::Register<ZEffect::ZEffectPreviewUtil>();
  engine::ComponentTypes::Register<DummyController>();
  engine::ComponentTypes::Register<engine::ui::UIPanelFgui>(&ReadPanel);
}
