#pragma once
// Scripts implement the colour-setter interface with a table holding `Refresh` and `SetColor`
// functions, called as methods (`function t:SetColor(time) ... end`). The table is held weakly
// to its environment: after a restart the setter does nothing.
#include <memory>
#include <string>

#include "brask/render/color_setters.h"
#include "engine/script/lua_stack.h"

namespace Wexa::Frame {

class LuaColorSetter : public ColorSetterInterface {
 public:
  explicit LuaColorSetter(engine::script::LuaTable t) : table_(std::move(t)) {}
  void Refresh() override { Method("Refresh").Call(table_); }
  void SetColor(float time) override { Method("SetColor").Call(table_, time); }
  const engine::script::LuaTable& table() const { return table_; }

 private:
  engine::script::LuaFunction Method(const std::string& name) const {
    return table_.Get<engine::script::LuaFunction>(name);
  }
  engine::script::LuaTable table_;
};

}  // namespace Wexa::Frame

namespace engine::script {
template <>
struct LuaConv<std::shared_ptr<Wexa::Frame::ColorSetterInterface>> {
  using P = std::shared_ptr<Wexa::Frame::ColorSetterInterface>;
  static int Score(lua_State* L, int i) { return lua_istable(L, i) ? 2 : lua_isnoneornil(L, i) ? 1 : 0; }
  static P Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    if (!lua_istable(L, i)) ThrowArgError(L, i, TypeName());
    auto t = LuaConv<LuaTable>::Get(L, i);
    for (const char* m : {"Refresh", "SetColor"})
      if (t.Get<LuaRef>(m).type() != LuaType::Function)
        throw ScriptError(std::string("a ") + TypeName() + " table needs a function '" + m + "'");
    return std::make_shared<Wexa::Frame::LuaColorSetter>(std::move(t));
  }
  static void Push(lua_State* L, const P& p) {
    if (auto* s = dynamic_cast<Wexa::Frame::LuaColorSetter*>(p.get())) LuaConv<LuaTable>::Push(L, s->table());
    else lua_pushnil(L);
  }
  static std::string TypeName() { return "Wexa.Frame.ColorSetterInterface"; }
};
}  // namespace engine::script
