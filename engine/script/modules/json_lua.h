#pragma once
// Shared pieces of the "rapidjson" module: the per-call state with its reader, writers and
// buffers, and the decode/encode entry points.
#include <lua.hpp>

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/script/modules/json_reader.h"

namespace engine::script::json {

// Every function of the module has these upvalues. The first is a table holding one spare state.
inline constexpr int kStateUpvalue = 1;
inline constexpr int kObjectMetaUpvalue = 2;
inline constexpr int kArrayMetaUpvalue = 3;

inline constexpr const char* kTypeField = "__jsontype";

struct EncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyTableAsArray = false;
  int maxDepth = kMaxDepth;  // tables nested deeper are refused; never above kMaxDepth
};

// Strings are quoted and checked by the encoder itself (json_string.h), then handed over raw.
using CompactWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using IndentWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// An object key of a table being written with sorted keys. String keys point into the Lua
// string (alive as the table's key); number keys keep their text in `numberText`.
struct SortKey {
  const char* text;
  std::size_t length;
  std::size_t numberOffset;  // into numberText when isNumber
  bool isNumber;
  bool isInteger;
  lua_Integer integer;
  lua_Number number;
};

// Lives in a full userdata so that a Lua error (out of memory) thrown through the codec
// leaves nothing behind; every call starts by resetting what it uses.
struct JsonState {
  rapidjson::Reader reader;
  lua_Integer arrayIndex[kMaxDepth + 1];  // per open container: next index, or -1 for objects
  rapidjson::StringBuffer buffer;
  CompactWriter compact;
  IndentWriter indent;
  std::vector<SortKey> sortKeys;
  std::string numberText;
  char error[160] = {};

  JsonState() : compact(buffer), indent(buffer) {}
};

// Takes the spare state out of the cache, or makes a new one, and pushes its userdata: a call
// re-entered from a finalizer never shares the state of the call it interrupted. A call that
// ends by a Lua error simply never gives its state back.
JsonState& AcquireState(lua_State* L);

// Puts the state whose userdata is at `index` back as the spare one (cannot raise).
void ReleaseState(lua_State* L, int index);

// Length of a UTF-8 byte-order mark at the start of a file's text (0 or 3).
std::size_t ByteOrderMarkLength(const char* text, std::size_t length);

// Writes a file through a temporary sibling and a rename; pushes true, or false and the reason.
int PushWriteResult(lua_State* L, const char* path, const char* data, std::size_t size);

// Decodes `text`; pushes the value, or nil and "message at offset N" (offsets counted from
// `offsetBase`). Returns the count pushed.
int Decode(lua_State* L, JsonState& state, const char* text, std::size_t length, std::size_t offsetBase = 0);

// Encodes the value at `index` into state.buffer and returns nullptr, or returns the reason it
// cannot.
const char* EncodeToBuffer(lua_State* L, JsonState& state, int index, const EncodeOptions& options);

// Drops a large buffer once its text has been used, rather than keeping it between calls.
void ReleaseKeptBuffer(JsonState& state);

}  // namespace engine::script::json
