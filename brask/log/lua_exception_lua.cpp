// LuaException for scripts: CS.Wexa.Brask.LuaException.
#include "brask/bindings.h"
#include "brask/log/lua_exception.h"
#include "engine/script/class_binder.h"

// hasException is readable only, while the fields are bound by address, so a script's assignment
// takes effect at the next report. Setting a prefix to an empty string turns its detection off.
void BindLuaException() {
  using Wexa::Brask::LuaException;
  // The repeat check's first line and the in-callback flag are not bound; scripts affect the
  // former only through ThrowException and ResetLuaEnv.
  engine::script::ClassBinder<LuaException>("Wexa.Brask", "LuaException")
      .StaticMethod("ThrowException", &LuaException::ThrowException)
      .StaticMethod("ReportExcetionHost", &LuaException::ReportExcetionHost)
      .StaticMethod("ReportExcetionLua", &LuaException::ReportExcetionLua)
      .StaticMethod("ReportToBugly", &LuaException::ReportToBugly)
      .StaticMethod("ResetLuaEnv", &LuaException::ResetLuaEnv)
      .StaticMethod("DebugError", &LuaException::DebugError)
      .StaticProperty("hasException", &LuaException::hasException)
      .StaticField("header", &LuaException::header)
      .StaticField("canReport", &LuaException::canReport)
      .StaticField("s_HOST_EXCEPTION", &LuaException::s_HOST_EXCEPTION)
      .StaticField("s_LUA_EXCEPTION", &LuaException::s_LUA_EXCEPTION)
      .StaticField("luaCallback", &LuaException::luaCallback)
      .StaticField("buglyBeforeCallback", &LuaException::buglyBeforeCallback);
}
