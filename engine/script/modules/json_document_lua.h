#pragma once
// rapidjson.Document (parse, stringify, JSON Pointer get/set, files), rapidjson.SchemaDocument
// and rapidjson.SchemaValidator.
#include <lua.hpp>

namespace engine::script::json {

// Makes the three classes' metatables; their methods get the `upvalues` values on top of the
// stack as upvalues (left in place).
void RegisterDocumentClasses(lua_State* L, int upvalues);

// rapidjson.Document([t|s]), rapidjson.SchemaDocument(doc|t|s), rapidjson.SchemaValidator(sd).
int LuaDocument(lua_State* L);
int LuaSchemaDocument(lua_State* L);
int LuaSchemaValidator(lua_State* L);

}  // namespace engine::script::json
