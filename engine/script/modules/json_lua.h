#pragma once
// Shared pieces of the "rapidjson" module: the per-module state with its reusable reader,
// writers and buffers, and the decode/encode entry points.
#include <lua.hpp>

#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string>
#include <vector>

namespace engine::script::json {

// Deeper documents (and cyclic tables) are refused rather than exhausting the C stack.
inline constexpr int kMaxDepth = 1000;

// Every function of the module has these upvalues.
inline constexpr int kStateUpvalue = 1;
inline constexpr int kObjectMetaUpvalue = 2;
inline constexpr int kArrayMetaUpvalue = 3;

inline constexpr const char* kTypeField = "__jsontype";

struct EncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyTableAsArray = false;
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

// Decodes `text`; pushes the value, or nil and "message at offset N". Returns the count pushed.
int Decode(lua_State* L, JsonState& state, const char* text, std::size_t length);

// Encodes the value at `index` and pushes the JSON text; raises a Lua error when it cannot.
void Encode(lua_State* L, JsonState& state, int index, const EncodeOptions& options);

// Like Encode, but leaves the text in state.buffer and returns nullptr, or returns an error.
const char* EncodeToBuffer(lua_State* L, JsonState& state, int index, const EncodeOptions& options);

}  // namespace engine::script::json
