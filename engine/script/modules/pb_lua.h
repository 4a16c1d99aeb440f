#pragma once
// Shared pieces of the "pb" module: the per-state module data and the codec between Lua tables
// and the wire format, driven by the schema's plans.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "engine/script/modules/pb_schema.h"
#include "engine/script/modules/pb_wire.h"

namespace engine::script::pb {

// Deeper messages (and cyclic tables on encode) are refused, as libprotobuf does.
inline constexpr int kMaxDepth = 100;

struct CodecOptions {
  bool enumAsName = true;
  bool int64AsString = false;
  bool useDefaultValues = false;
};

// One per Lua state, in a full userdata whose first user value caches type name -> plan.
struct PbState {
  PbSchema schema;
  CodecOptions options;
  WireBuffer buffer;
  uint64_t cachedGeneration = 0;
};

// Encodes the table at `index` as `plan` into state.buffer; raises a Lua error on bad values.
void EncodeMessage(lua_State* L, PbState& state, const MessagePlan& plan, int index);

// Decodes bytes into the table on top of the stack; raises a Lua error on malformed input.
void DecodeMessage(lua_State* L, PbState& state, const MessagePlan& plan, const uint8_t* data, std::size_t size);

// Pushes a field's default value (the declared one, else the type's zero); messages and
// repeated fields have none and push nothing. Returns the count pushed.
int PushDefault(lua_State* L, const CodecOptions& options, const FieldDescriptor* field);

// Sets the defaults of `plan`'s singular fields outside oneofs into the table at `index`.
void SetDefaults(lua_State* L, const CodecOptions& options, const MessagePlan& plan, int index);

}  // namespace engine::script::pb
