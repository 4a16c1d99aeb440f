// LocalStorage for scripts: CS.Wexa.Brask.LocalStorage.
#include "brask/core/local_storage.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

using Wexa::Brask::LocalStorage;
using Text = LocalStorage::Text;

namespace {

using engine::script::ScriptError;

// A decoded JSON value as Lua values: objects and arrays become tables, null nil. The reader
// has already refused nesting deeper than its limit, so the recursion is bounded.
void PushJson(lua_State* L, const rapidjson::Value& v) {
  // Each level leaves at most its table and one key on the stack while a child is pushed, so three
  // free slots cover one level, and each recursive call reserves its own. lua_checkstack answers 0
  // when it cannot grow the stack, which becomes an error here before anything is pushed.
  if (!lua_checkstack(L, 3)) throw ScriptError("LocalStorage.ReadFromFile: JSON too deep for the Lua stack");
  // IsInt64 must come before IsNumber, which is also true for integers: 3 is pushed as an integer,
  // 3.5 as a double, and an unsigned value above the int64 range falls through to the double
  // branch. Strings are pushed by length, so NUL characters inside them survive.
  if (v.IsString()) lua_pushlstring(L, v.GetString(), v.GetStringLength());
  else if (v.IsBool()) lua_pushboolean(L, v.GetBool());
  else if (v.IsInt64()) lua_pushinteger(L, v.GetInt64());
  else if (v.IsNumber()) lua_pushnumber(L, v.GetDouble());
  else if (v.IsObject()) {
    lua_createtable(L, 0, static_cast<int>(v.MemberCount()));
    for (auto& m : v.GetObject()) {
      lua_pushlstring(L, m.name.GetString(), m.name.GetStringLength());
      PushJson(L, m.value);
      // The table sits below the key and value at -3, and rawset pops both. A null member stores
      // nil, which in Lua means no entry: {"a":1,"b":null} becomes a table holding only "a".
      lua_rawset(L, -3);
    }
  } else if (v.IsArray()) {
    lua_createtable(L, static_cast<int>(v.Size()), 0);
    // Lua arrays start at 1, so the counter is raised before each store. A null element uses up
    // its index but leaves a hole: [5,null,7] gives t[1]=5 and t[3]=7.
    lua_Integer i = 0;
    for (auto& e : v.GetArray()) {
      PushJson(L, e);
      lua_rawseti(L, -2, ++i);
    }
  } else {
    lua_pushnil(L);
  }
}

// ReadFromFile(fileName, isJson, isEncrypt): nil, the text, or the decoded JSON value.
int ReadFromFileThunk(lua_State* L, void*) {
  using engine::script::LuaConv;
  const std::string name = LuaConv<std::string>::Get(L, 1);
  const bool isJson = LuaConv<bool>::Get(L, 2), isEncrypt = LuaConv<bool>::Get(L, 3);
  // This variant keeps the text or the shared document alive, so it must outlast the pushes below,
  // which read from it by reference.
  LocalStorage::FileValue value = LocalStorage::ReadFromFile(name, isJson, isEncrypt);
  if (auto* text = std::get_if<std::string>(&value)) LuaConv<std::string>::Push(L, *text);
  else if (auto* doc = std::get_if<std::shared_ptr<const rapidjson::Document>>(&value)) PushJson(L, **doc);
  else lua_pushnil(L);
  // Exactly one value was pushed on each branch, nil included for the empty variant.
  return 1;
}
// The thunk has no use for the user pointer, hence the null; going through GuardedCall keeps the
// thunk free to throw C++ exceptions such as the ScriptError of PushJson.
int ReadFromFile(lua_State* L) { return engine::script::GuardedCall(L, &ReadFromFileThunk, nullptr); }

}  // namespace

// Default arguments are not part of a function pointer's type, so GetValue, SetValue, ClearValue
// and SaveUserSetting get one lambda per argument count. ReadFromFile is bound raw because the
// kind of its result depends on the data; the listed type names describe its three parameters.
// enableEncrypt is bound by address, so scripts and C++ share the same flag.
void BindLocalStorage() {
  engine::script::ClassBinder<LocalStorage>("Wexa.Brask", "LocalStorage")
      .StaticMethod("GetValue", [](const std::string& k) { return LocalStorage::GetValue(k); })
      .StaticMethod("GetValue", [](const std::string& k, bool user) { return LocalStorage::GetValue(k, user); })
      .StaticMethod("GetValue", [](const std::string& k, bool user, Text model) { return LocalStorage::GetValue(k, user, model); })
      .StaticMethod("SetValue", [](const std::string& k, Text v) { LocalStorage::SetValue(k, std::move(v)); })
      .StaticMethod("SetValue", [](const std::string& k, Text v, bool user) { LocalStorage::SetValue(k, std::move(v), user); })
      .StaticMethod("SetValue", [](const std::string& k, Text v, bool user, Text model) {
        LocalStorage::SetValue(k, std::move(v), user, model);
      })
      .StaticMethod("ClearValue", [](const std::string& k) { LocalStorage::ClearValue(k); })
      .StaticMethod("ClearValue", [](const std::string& k, bool user) { LocalStorage::ClearValue(k, user); })
      .StaticMethod("Save", &LocalStorage::Save)
      .StaticMethod("Read", &LocalStorage::Read)
      .StaticMethod("ReadUserSetting", &LocalStorage::ReadUserSetting)
      .StaticMethod("SaveUserSetting", [] { LocalStorage::SaveUserSetting(); })
      .StaticMethod("SaveUserSetting", [](Text id) { LocalStorage::SaveUserSetting(id); })
      .StaticMethod("ClearUserSetting", &LocalStorage::ClearUserSetting)
      .StaticMethod("ReadUserModelSetting", &LocalStorage::ReadUserModelSetting)
      .StaticMethod("SaveUserModelSetting", &LocalStorage::SaveUserModelSetting)
      .StaticMethod("ClearUserModelSetting", &LocalStorage::ClearUserModelSetting)
      .StaticMethod("ReadVersion", &LocalStorage::ReadVersion)
      .StaticMethod("SaveVersion", &LocalStorage::SaveVersion)
      .StaticMethod("ReadPacket", &LocalStorage::ReadPacket)
      .StaticMethod("SavePacket", &LocalStorage::SavePacket)
      .StaticMethod("ReadUpdateCounter", &LocalStorage::ReadUpdateCounter)
      .StaticMethod("SaveUpdateCounter", &LocalStorage::SaveUpdateCounter)
      .StaticMethod("SaveToFile", &LocalStorage::SaveToFile)
      .RawStaticMethod("ReadFromFile", &ReadFromFile, {"System.String", "System.Boolean", "System.Boolean"})
      .StaticMethod("SaveBytes", [](const std::string& name, const std::string& content, int32_t len) {
        // SaveBytes takes a view; `content` is a parameter of this lambda and so outlives the call
        // that reads it.
        LocalStorage::SaveBytes(name, content, len);
      })
      .StaticField("enableEncrypt", &LocalStorage::enableEncrypt);
}
