#pragma once
// Shared pieces of the "pb" module: the per-state module data, the call context the codec runs
// in, and the codec between Lua tables and the wire format, driven by the registry's plans.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/script/modules/pb_schema.h"
#include "engine/script/modules/pb_wire.h"

namespace engine::script::pb {

// Deeper messages (and cyclic tables on encode) are refused, as libprotobuf does.
inline constexpr int kMaxDepth = 100;

enum class Int64Mode { Number, String, HexString };
enum class DefaultsMode { Auto, None, Use, Metatable };

struct CodecOptions {
  bool enumAsName = true;
  Int64Mode int64 = Int64Mode::Number;
  DefaultsMode defaults = DefaultsMode::Auto;
  bool decodeHooks = false;
  bool encodeHooks = false;
  bool encodeDefaults = false;
  bool decodeDefaultArray = false;
  bool decodeDefaultMessage = false;
};

// Uservalues of the module's state userdata.
enum StateSlot { kCurrentRegistry = 1, kDefaultTables, kDecodeHooks, kEncodeHooks, kEncodeBuffer, kStateSlots = kEncodeBuffer };

// One per Lua state, in a full userdata (see StateSlot).
struct PbState {
  Registry* registry = nullptr;  // owned by the handle in kCurrentRegistry
  CodecOptions options;
  // The pb.Buffer in kEncodeBuffer, and the same while no encode is using it. An encode that
  // finds `spare` null (a nested one, or the first after an error) works in a buffer of its own.
  WireBuffer* kept = nullptr;
  WireBuffer* spare = nullptr;
  bool listMetas = false;  // defaults hold "*array" or "*map"
};

// What one encode or decode works with; every index is an absolute stack index.
struct CallContext {
  lua_State* L;
  PbState& state;
  int names;     // the registry's table of interned names
  int defaults;  // the table of default tables
  int hooks;     // the decode or encode hooks
  bool hookTop = true;  // false: the outermost message's own hook does not run
};

// Pushes a name, interned once per registry.
inline void PushName(lua_State* L, int names, const Name& name) {
  if (name.ref != 0) {
    lua_rawgeti(L, names, name.ref);
    return;
  }
  lua_pushlstring(L, name.text.data(), name.text.size());
  lua_pushvalue(L, -1);
  name.ref = static_cast<int>(lua_rawlen(L, names)) + 1;
  lua_rawseti(L, names, name.ref);
}

// Encodes the table at `index` as `plan` into `out`; raises a Lua error on bad values.
void EncodeMessage(CallContext& call, const MessagePlan& plan, int index, WireBuffer& out);

// Decodes bytes into the table on top of the stack (replaced by a hook's result when hooks run).
void DecodeMessage(CallContext& call, const MessagePlan& plan, const uint8_t* data, std::size_t size);

// Pushes a field's default: the declared one, else the type's zero value. Returns 0 (and pushes
// nothing) for messages and repeated fields.
int PushDefault(lua_State* L, const CodecOptions& options, const FieldPlan& field);

// Whether a singular scalar field has a default to fill in: proto3 fields without presence (their
// zero value), proto2 fields with a usable declared default.
bool HasDefault(const MessagePlan& plan, const FieldPlan& f);

// Fills a table with the defaults of `plan`'s singular scalar fields outside oneofs.
void SetDefaults(lua_State* L, const CodecOptions& options, const MessagePlan& plan, int index);

// The type's name as schemas spell it ("int32", "message"), "" past the known types.
const char* TypeName(FieldType type);

// Integers as scripts may give them: numbers with an integer value, or texts: optional sign,
// optional "#", decimal or "0x" hexadecimal. False when the value is none of these.
bool ToInteger(lua_State* L, int index, uint64_t* out);

// Pushes a 64-bit value as the option asks: an integer, or past 32 bits a "#"-prefixed text.
void PushInt64(lua_State* L, Int64Mode mode, uint64_t bits, bool isSigned);

// The options of the module opened in this Lua state.
const CodecOptions& ModuleOptions(lua_State* L);

// The bytes of a string, pb.Slice or pb.Buffer argument; raises for anything else.
std::string_view CheckBytes(lua_State* L, int index);

// The submodules; each pushes its table.
int OpenSlice(lua_State* L);
int OpenBuffer(lua_State* L);
int OpenConv(lua_State* L);
int OpenIo(lua_State* L);
int OpenUnsafe(lua_State* L);

// pb.buffer objects, for pb.encode's third argument; PushNewBuffer pushes an empty one.
WireBuffer* TestBuffer(lua_State* L, int index);
WireBuffer* PushNewBuffer(lua_State* L);

// pb.unsafe.decode(type, pointer, size), with pb.decode as upvalue 1.
int UnsafeDecode(lua_State* L);

// pb.tohex/fromhex/result/pack/unpack helpers shared with the buffer and slice objects.
void PushHex(lua_State* L, std::string_view bytes);
// Converts an inclusive Lua range (negative from the end) of `size` bytes to [begin, end).
void ByteRange(lua_State* L, int first, std::size_t size, std::size_t* begin, std::size_t* end);

}  // namespace engine::script::pb
