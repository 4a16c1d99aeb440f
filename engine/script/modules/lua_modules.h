#pragma once
// Openers of the built-in Lua modules, for package.preload or luaL_requiref:
//   "rapidjson"  JSON decode/encode over rapidjson's SAX reader and writers
//   "pb"         Protocol Buffers over libprotobuf descriptors, own wire codec
struct lua_State;

extern "C" {
int luaopen_rapidjson(lua_State* L);
int luaopen_pb(lua_State* L);
}
