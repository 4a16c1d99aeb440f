// Layer masks for scripts: a value with the mask's bits; the layer names are static members.
#include "engine/core/layer_mask.h"
#include "engine/script/bind_core.h"
#include "engine/script/class_binder.h"

namespace engine::script {

namespace {

// GetMask("UI", "Water") or GetMask({"UI", "Water"}): the engine's params list.
int GetMaskThunk(lua_State* L, void*) {
  std::vector<std::string> names;
  if (lua_gettop(L) == 1 && lua_istable(L, 1)) names = LuaConv<std::vector<std::string>>::Get(L, 1);
  else
    for (int i = 1; i <= lua_gettop(L); ++i) {
      if (lua_type(L, i) != LUA_TSTRING) ThrowArgError(L, i, "System.String");
      names.emplace_back(lua_tostring(L, i));
    }
  lua_pushinteger(L, LayerMask::GetMask(names));
  return 1;
}
int GetMask(lua_State* L) { return GuardedCall(L, &GetMaskThunk, nullptr); }

}  // namespace

void BindLayerMask() {
  ClassBinder<LayerMask>("Engine", "LayerMask")
      .Field("value", &LayerMask::value)
      .Constructor<>()
      .StaticMethod("NameToLayer", &LayerMask::NameToLayer)
      .StaticMethod("LayerToName", &LayerMask::LayerToName)
      .RawStaticMethod("GetMask", &GetMask, {"System.String[]"})
      .def().fromTable = [](lua_State* L, int idx, void* out) -> bool {
    const int abs = lua_absindex(L, idx);
    lua_pushliteral(L, "value");
    lua_rawget(L, abs);  // raw: a raising __index would unwind through this C++ frame
    int isnum = 0;
    const lua_Integer v = lua_tointegerx(L, -1, &isnum);
    lua_pop(L, 1);
    static_cast<LayerMask*>(out)->value = isnum ? static_cast<int>(v) : 0;
    return true;
  };
}

}  // namespace engine::script
