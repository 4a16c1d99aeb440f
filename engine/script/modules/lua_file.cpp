/*
 * Reads a whole file, in binary mode, into one Lua string, or pushes a failure value and a
 * message; the result is the count pushed.
 */
#include "engine/script/modules/lua_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine::lua_modules {

int PushFileBytes(lua_State* L, const char* path, bool failWithFalse) {
  auto pushFail = [&] {
    if (failWithFalse) lua_pushboolean(L, 0);
    else lua_pushnil(L);
  };
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    pushFail();
    lua_pushfstring(L, "cannot open '%s': %s", path, std::strerror(errno));
    return 2;
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  std::size_t got;
  do {
    char* p = luaL_prepbuffer(&b);
    got = std::fread(p, 1, LUAL_BUFFERSIZE, f);
    luaL_addsize(&b, got);
  } while (got == LUAL_BUFFERSIZE);
  // A short read means end of file or an error, and the stream must be asked which before it is
  // closed.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  luaL_pushresult(&b);
  if (failed) {
    lua_pop(L, 1);
    pushFail();
    lua_pushfstring(L, "cannot read '%s'", path);
    return 2;
  }
  return 1;
}

}  // namespace engine::lua_modules
