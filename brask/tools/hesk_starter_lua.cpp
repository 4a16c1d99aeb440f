// The story-editor starter's script table, its look-up of the start script's functions, and the
// bindings of the starter and the editor's chunk runner.
#include "brask/bindings.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/log/lua_exception.h"
#include "brask/tools/hesk_config.h"
#include "brask/tools/hesk_starter.h"
#include "engine/core/log.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_stack.h"

namespace Wexa::Editor::HeskEditor::hesk_detail {

engine::script::LuaTable NewScriptTable(HeskStarter* starter) {
  engine::script::LuaEnv* env = GlobalLuaEnv::Instance().LuaEnv();
  if (!env) return engine::script::LuaTable();
  // The main script's kind of table, whose "self" is the starter instead.
  engine::script::LuaTable table = global_lua_env_detail::NewMainTable(*env, &GlobalLuaEnv::Instance());
  table.Set<HeskStarter*>("self", starter);
  return table;
}

template <class D>
D ScriptFunction(const engine::script::LuaTable& table, const std::string& name) {
  // The script's own functions live in its table; the global table is not consulted.
  engine::script::LuaRef v = table.RawGet<engine::script::LuaRef>(name);
  if (v.empty()) return D();
  if (v.type() != engine::script::LuaType::Function) {
    const std::string what = std::string(HeskConfig::ChunkName) + ": '" + name + "' is not a function";
    engine::Debug::LogError(what);
    Wexa::Brask::LuaException::CountScriptError(what);
    Wexa::Brask::LuaException::ReportExcetionHost(what, "", "");
    return D();
  }
  return engine::script::DelegateFrom<D>::Make(engine::script::LuaFunction(std::move(v)));
}

template Wexa::Brask::Action ScriptFunction<Wexa::Brask::Action>(const engine::script::LuaTable&, const std::string&);
template Wexa::Brask::ActionBool ScriptFunction<Wexa::Brask::ActionBool>(const engine::script::LuaTable&, const std::string&);

}  // namespace Wexa::Editor::HeskEditor::hesk_detail

void BindHeskStarter() {
  // No script-facing members: scripts see the starter as the object in "self".
  engine::script::ClassBinder<Wexa::Editor::HeskEditor::HeskStarter>("Wexa.Editor.HeskEditor", "HeskStarter");
}
