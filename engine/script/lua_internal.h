#pragma once
// Registry keys and helpers shared by the host's own sources.
#include <lua.hpp>

namespace engine::script::internal {

// Addresses used as light-userdata keys in the Lua registry.
extern const char kObjectCache;   // weak-valued: instance id or address → userdata
extern const char kHostErrorMeta; // metatable of host error objects
extern const char kClassNames;    // class table → full name
extern const char kClassTables;   // ClassDef* → class table
extern const char kMethodTables;  // ClassDef* → table of instance methods
extern const char kOwnGetters;    // ClassDef* → property getters of an ownIndex class

void InstallBoxSupport(lua_State* L);
void ClearTypeCache();

}  // namespace engine::script::internal
