// Lua tables to and from the Protocol Buffers wire format, walking the registry's plans. Frames
// here own no memory, so the Lua errors raised for bad values or input unwind cleanly.
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/script/modules/pb_lua.h"

namespace engine::script::pb {
namespace {

// Converts between Lua tables and wire bytes by following a MessagePlan. EncodeMessage walks the
// plan's fields in order, looks each up in the table and appends it to a WireBuffer; DecodeMessage
// reads tags, finds their field in the plan and stores values into the table on top of the stack.
// Both recurse per nested message and address values by absolute stack slot, so every helper has
// to leave the stack at the height its caller expects. They share the CallContext: options, hooks,
// names and cached default tables. Decoding also writes size hints back into the plans for later
// calls.
bool IsMessage(const FieldPlan& f) {
  return f.type == FieldDescriptorProto::TYPE_MESSAGE || f.type == FieldDescriptorProto::TYPE_GROUP;
}

// A name when the option asks for one and the value has one; else the value as a 64-bit integer.
void PushEnum(lua_State* L, int names, const CodecOptions& options, const EnumPlan* e, uint64_t value) {
  auto number = static_cast<int64_t>(value);
  // The range check comes before the narrowing cast: 4294967297 would otherwise become 1 and be
  // given the name of value 1.
  if (options.enumAsName && e != nullptr && number >= INT32_MIN && number <= INT32_MAX) {
    if (const Name* name = e->NameOf(static_cast<int32_t>(number))) {
      PushName(L, names, *name);
      return;
    }
  }
  PushInt64(L, options.int64, value, false);
}

// Calls hooks[name](value at `index`) when there is one; a non-nil result replaces the value.
void RunHook(lua_State* L, int hooks, const std::string& name, int index) {
  // The stack ends at the height it began, whatever the hook returns. `index` must be absolute,
  // since the function and its argument are pushed above it before it is used.
  if (lua_getfield(L, hooks, name.c_str()) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return;
  }
  lua_pushvalue(L, index);
  lua_call(L, 1, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
  } else {
    // The result may be of any Lua type, so a caller that needs a table has to check the slot
    // again, and one that already stored the old value has to store the new one.
    lua_replace(L, index);
  }
}

// ---- encoding ----

struct Payload {
  // Integers, bools, enums and the raw bits of floats travel here, already in the form the field's
  // wire type writes.
  uint64_t bits = 0;
  // Points into the Lua string on the stack, so it holds only while that value stays there; the
  // bytes must be copied out before the slot is popped.
  const char* text = nullptr;
  std::size_t length = 0;
};

// Nested messages are written in place: the key goes out, BeginLength opens the body, the
// recursion appends it, and EndLength closes it once its size is known. Stack slots above a
// field's value are scratch space, which the loops cut back after each element.
class Encoder {
 public:
  Encoder(CallContext& call, WireBuffer& out)
      : L_(call.L), call_(call), options_(call.state.options), out_(out) {}

  void Message(const MessagePlan& plan, int table, int depth) {
    // Lua tables can contain themselves, so this limit is what ends the recursion for a cyclic
    // one.
    if (depth > kMaxDepth) {
      luaL_error(L_, "pb.encode: message nesting deeper than %d levels (is the table cyclic?)", kMaxDepth);
    }
    // Covers the batch of kept values plus headroom for names, elements and hook copies. It is
    // repeated on every level because each one keeps its own batch.
    luaL_checkstack(L_, kKeptValues + 8, "pb.encode");
    const int top = lua_gettop(L_);
    int value = top;  // the stack top: nils and plain values stay there, popped in batches
    for (const FieldPlan& f : plan.fields) {
      PushName(L_, call_.names, f.name);
      // Raw access sees just the keys the table itself holds, so defaults reachable through a
      // metatable's __index are not written to the wire.
      int type = lua_rawget(L_, table);
      ++value;
      if (type != LUA_TNIL) {
        // A map field whose entry plan has no key falls through to the branches below instead of
        // reaching Map, which dereferences mapKey.
        if (f.map && f.message->mapKey != nullptr) {
          Map(plan, f, value, type, depth);
        } else if (f.repeated) {
          Repeated(plan, f, value, type, depth);
        } else {
          // A field without presence cannot tell zero from unset, so a zero is left out unless
          // encodeDefaults asks for it. A field with presence is written even when it holds 0.
          Single(plan, f, value, type, depth, !f.presence && !options_.encodeDefaults);
        }
      }
      // Anything but a plain scalar may leave more on the stack (an enum through its hook, even
      // when the hook turns hooks off).
      bool plain = type == LUA_TNIL || (!f.repeated && !IsMessage(f) && f.type != FieldDescriptorProto::TYPE_ENUM);
      // `value` has to equal the real stack top at the next lookup. Plain fields add exactly one
      // slot, so counting is enough; after other kinds the top is unknown and is reset. With 32
      // kept values the batch is dropped too, which stays inside the space reserved above.
      if (!plain || value - top >= kKeptValues) {
        lua_settop(L_, top);
        value = top;
      }
    }
    lua_settop(L_, top);
  }

  // The value at `index` after the type's encode hook, if hooks are on.
  int Hooked(const std::string& type, int index) {
    if (!options_.encodeHooks) return index;
    // The hook's result replaces this copy, not the original slot. That matters for map keys,
    // where lua_next needs the untouched key to continue.
    lua_pushvalue(L_, index);
    int at = lua_gettop(L_);
    RunHook(L_, call_.hooks, type, at);
    return at;
  }

 private:
  // A bad value is a bad argument #2 (the message table), in the library's words.
  [[noreturn]] void Fail(const MessagePlan&, const FieldPlan&, const char* format, ...) {
    char text[256];
    // Formatted with the C library because the messages use PRId64, which Lua's own formatter does
    // not understand. Longer texts are cut to fit the buffer.
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    luaL_argerror(L_, 2, text);
    std::abort();  // luaL_argerror does not return
  }

  // Room for a key and a varint or fixed value, plus `extra` bytes.
  void Need(std::size_t extra) {
    // The fixed part covers one key and one varint or fixed value, so scalars pass 0 and strings
    // pass their length. Every Put must be preceded by a call that covers it.
    if (!out_.Ensure(kKeyRoom + kMaxVarintSize + extra)) luaL_error(L_, "pb.encode: out of memory");
  }

  void ExpectType(const MessagePlan& m, const FieldPlan& f, int type, int want, const char* what) {
    if (type == want) return;
    if (want == LUA_TTABLE) Fail(m, f, "table expected at field '%s', got %s", Name(f), lua_typename(L_, type));
    Fail(m, f, "%s expected for field '%s', got %s", what, Name(f), lua_typename(L_, type));
  }

  static const char* Name(const FieldPlan& f) { return f.name.text.c_str(); }

  // `type` is the Lua type of the value at `v`, as every caller has it already.
  uint64_t Integer(const MessagePlan& m, const FieldPlan& f, int v, int type) {
    if (type == LUA_TNUMBER) {
      int exact = 0;
      lua_Integer i = lua_tointegerx(L_, v, &exact);
      // A float with an integral value passes, so 3.0 encodes as 3, while 3.5 raises.
      if (!exact) Fail(m, f, "number has no integer representation for field '%s'", Name(f));
      return static_cast<uint64_t>(i);
    }
    uint64_t bits = 0;
    // Texts let Lua code give values above the signed 64-bit range: "#18446744073709551615" yields
    // all 64 bits set, which a uint64 field takes as it is.
    if (type == LUA_TSTRING && ToInteger(L_, v, &bits)) return bits;
    Fail(m, f, "number expected for field '%s', got %s", Name(f), lua_typename(L_, type));
  }

  // The bits are compared as a signed number, so for a uint32 field both -1 and the text
  // "#0xFFFFFFFFFFFFFFFF" read as -1 and fall below the lower bound of 0.
  int64_t Ranged(const MessagePlan& m, const FieldPlan& f, int v, int type, int64_t lo, int64_t hi) {
    auto i = static_cast<int64_t>(Integer(m, f, v, type));
    if (i < lo || i > hi) Fail(m, f, "integer %" PRId64 " out of range for field '%s'", i, Name(f));
    return i;
  }

  // Numbers, and texts that read as numbers.
  double Number(const MessagePlan& m, const FieldPlan& f, int v, int type) {
    int ok = 0;
    double x = lua_tonumberx(L_, v, &ok);
    if (!ok) Fail(m, f, "number expected for field '%s', got %s", Name(f), lua_typename(L_, type));
    return x;
  }

  // The element's payload; false when it is the type's zero value.
  bool Scalar(const MessagePlan& m, const FieldPlan& f, int v, int type, Payload& p) {
    constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
    constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
    constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();
    switch (f.type) {
      case FieldDescriptorProto::TYPE_INT32:
        // Sign-extended to 64 bits, as the format requires for int32: -1 becomes 64 set bits and
        // takes ten varint bytes.
        p.bits = static_cast<uint64_t>(Ranged(m, f, v, type, kInt32Min, kInt32Max));
        break;
      case FieldDescriptorProto::TYPE_SINT32:
        // ZigZag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3.
        p.bits = ZigZag32(static_cast<int32_t>(Ranged(m, f, v, type, kInt32Min, kInt32Max)));
        break;
      case FieldDescriptorProto::TYPE_SFIXED32:
        // The step through uint32_t clears the upper half, leaving just the four bytes that
        // PutFixed32 writes.
        p.bits = static_cast<uint32_t>(static_cast<int32_t>(Ranged(m, f, v, type, kInt32Min, kInt32Max)));
        break;
      case FieldDescriptorProto::TYPE_UINT32:
      case FieldDescriptorProto::TYPE_FIXED32:
        p.bits = static_cast<uint64_t>(Ranged(m, f, v, type, 0, kUint32Max));
        break;
      case FieldDescriptorProto::TYPE_INT64:
      case FieldDescriptorProto::TYPE_SFIXED64:
      case FieldDescriptorProto::TYPE_UINT64:
      case FieldDescriptorProto::TYPE_FIXED64:
        // No range check for any of the four types: a negative number in a uint64 field is sent as
        // its two's complement bits.
        p.bits = Integer(m, f, v, type);
        break;
      case FieldDescriptorProto::TYPE_SINT64:
        p.bits = ZigZag64(static_cast<int64_t>(Integer(m, f, v, type)));
        break;
      case FieldDescriptorProto::TYPE_BOOL:
        ExpectType(m, f, type, LUA_TBOOLEAN, "boolean");
        p.bits = lua_toboolean(L_, v) ? 1 : 0;
        break;
      case FieldDescriptorProto::TYPE_ENUM:
        p.bits = EnumNumber(m, f, v);
        break;
      case FieldDescriptorProto::TYPE_FLOAT: {
        float x = static_cast<float>(Number(m, f, v, type));
        uint32_t bits;
        // The zero test at the end looks at these bits, not at the number. So -0.0, whose bits are
        // 0x80000000, counts as non-zero and is written.
        std::memcpy(&bits, &x, 4);
        p.bits = bits;
        break;
      }
      case FieldDescriptorProto::TYPE_DOUBLE: {
        double x = Number(m, f, v, type);
        std::memcpy(&p.bits, &x, 8);
        break;
      }
      case FieldDescriptorProto::TYPE_STRING:
      case FieldDescriptorProto::TYPE_BYTES:
        // The strict check also keeps numbers away from lua_tolstring, which would convert them in
        // place in the stack slot; done to a map key, that would confuse lua_next.
        ExpectType(m, f, type, LUA_TSTRING, "string");
        p.text = lua_tolstring(L_, v, &p.length);
        return p.length != 0;
      default:
        Fail(m, f, "unknown type for field '%s'", Name(f));
    }
    return p.bits != 0;
  }

  // A name, or any 64-bit integer (numbers, "#" texts), as the library takes enum values.
  uint64_t EnumNumber(const MessagePlan& m, const FieldPlan& f, int v) {
    // Hooking comes before the type is read, as the hook may turn a name into a number or the
    // reverse. The copy it leaves on the stack is cleared by the caller.
    if (options_.encodeHooks) v = Hooked(f.enumeration->fullName, v);
    int type = lua_type(L_, v);
    uint64_t bits = 0;
    if (type == LUA_TSTRING) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L_, v, &n);
      int32_t number = 0;
      // Names are tried before number texts. A name's number is sign-extended on return, so -1
      // goes out as a ten-byte varint like an int32.
      if (f.enumeration->NumberOf(std::string_view(s, n), &number)) {
        return static_cast<uint64_t>(static_cast<int64_t>(number));
      }
      if (!ToInteger(L_, v, &bits)) Fail(m, f, "can not encode unknown enum '%s' at field '%s'", s, Name(f));
      return bits;
    }
    if (type != LUA_TNUMBER || !ToInteger(L_, v, &bits)) {
      Fail(m, f, "number/string expected at field '%s', got %s", Name(f), lua_typename(L_, type));
    }
    return bits;
  }

  // The key and payload of one element; the room is reserved here.
  void Put(const FieldPlan& f, const uint8_t* key, std::size_t keySize, const Payload& p) {
    // The length is 0 for numeric payloads, whose bytes are already covered by the fixed part of
    // Need.
    Need(p.length);
    out_.PutKeyBytes(key, keySize);
    PutPayload(f, p);
  }

  // The payload alone, into room reserved by the caller.
  void PutPayload(const FieldPlan& f, const Payload& p) {
    // `wire` is the wire type of a single element, also for packed fields, so packed lists can use
    // this method for each element.
    switch (f.wire) {
      case kVarint:
        out_.PutVarint(p.bits);
        break;
      case kFixed32:
        out_.PutFixed32(static_cast<uint32_t>(p.bits));
        break;
      case kFixed64:
        out_.PutFixed64(p.bits);
        break;
      default:
        out_.PutVarint(p.length);
        out_.PutBytes(p.text, p.length);
        break;
    }
  }

  void EndLength(std::size_t at) {
    // Closing a body can need memory of its own, so this can fail even though every write inside
    // the body had its room reserved.
    if (!out_.EndLength(at)) luaL_error(L_, "pb.encode: out of memory");
  }

  void Single(const MessagePlan& m, const FieldPlan& f, int v, int type, int depth, bool skipZero) {
    if (IsMessage(f)) {
      if (options_.encodeHooks) {
        v = Hooked(f.message->fullName, v);
        // The hook may have returned something else than a table, so the type is read again before
        // it is checked.
        type = lua_type(L_, v);
      }
      ExpectType(m, f, type, LUA_TTABLE, "table");
      Need(0);
      out_.PutKeyBytes(f.key, f.keySize);
      if (f.type == FieldDescriptorProto::TYPE_GROUP) {
        Message(*f.message, v, depth + 1);
        // The nested message has used up the earlier reservation, so the end key needs a new one.
        Need(0);
        out_.PutKeyBytes(f.endKey, f.endKeySize);
      } else {
        // `at` is an offset that EndLength uses to find the start of this body again, so every
        // BeginLength needs its own EndLength, innermost first.
        std::size_t at = out_.BeginLength();
        Message(*f.message, v, depth + 1);
        EndLength(at);
      }
      return;
    }
    Payload p;
    // Scalar has to run even when zeros are kept, since it also fills the payload and checks the
    // type.
    if (!Scalar(m, f, v, type, p) && skipZero) return;
    Put(f, f.key, f.keySize, p);
  }

  void Repeated(const MessagePlan& m, const FieldPlan& f, int v, int type, int depth) {
    ExpectType(m, f, type, LUA_TTABLE, "table");
    // The raw length ignores __len. A nil within that length is not skipped: it reaches the type
    // checks as an element and raises.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, v));
    const int element = v + 1;
    if (f.packed) {
      // An empty packed list writes nothing at all, not even a key with length 0.
      if (n == 0) return;
      Need(0);
      out_.PutKeyBytes(f.key, f.keySize);
      std::size_t at = out_.BeginLength();
      for (lua_Integer i = 1; i <= n; ++i) {
        int t = lua_rawgeti(L_, v, i);
        Payload p;
        // The result is ignored on purpose: a zero inside a list is an element like any other, and
        // dropping it would shift those after it.
        Scalar(m, f, element, t, p);
        Need(0);
        PutPayload(f, p);
        // Removes the element and any hook copy above it, so the next element lands in slot v + 1
        // again.
        lua_settop(L_, v);
      }
      EndLength(at);
      return;
    }
    for (lua_Integer i = 1; i <= n; ++i) {
      int t = lua_rawgeti(L_, v, i);
      // skipZero is false because list elements are kept whatever their value.
      Single(m, f, element, t, depth, false);
      lua_settop(L_, v);
    }
  }

  // Entries always carry both key and value, as libprotobuf writes them.
  void Map(const MessagePlan& m, const FieldPlan& f, int v, int type, int depth) {
    ExpectType(m, f, type, LUA_TTABLE, "table");
    const MessagePlan& entry = *f.message;
    const int key = v + 1;
    lua_pushnil(L_);
    // lua_next replaces the key at v + 1 with the next one and puts its value at v + 2. Entries
    // come in Lua's table order, so equal tables need not give equal bytes.
    while (lua_next(L_, v) != 0) {
      Need(0);
      out_.PutKeyBytes(f.key, f.keySize);
      std::size_t at = out_.BeginLength();
      Payload p;
      Scalar(entry, *entry.mapKey, key, lua_type(L_, key), p);
      Put(*entry.mapKey, entry.mapKey->key, entry.mapKey->keySize, p);
      // The entry is a message level of its own, so a message value ends up two levels below the
      // map's owner.
      Single(entry, *entry.mapValue, key + 1, lua_type(L_, key + 1), depth + 1, false);
      EndLength(at);
      // Keeps the key and drops everything above it, which is the state lua_next expects.
      lua_settop(L_, key);
    }
  }

  static constexpr std::size_t kKeyRoom = 8;  // PutKeyBytes copies eight bytes

  // A larger batch means fewer lua_settop calls but more stack reserved per nesting level.
  static constexpr int kKeptValues = 32;

  lua_State* L_;
  CallContext& call_;
  const CodecOptions& options_;
  WireBuffer& out_;
};

// ---- decoding ----

class Decoder {
 public:
  Decoder(CallContext& call, const uint8_t* begin)
      : L_(call.L), call_(call), options_(call.state.options), begin_(begin) {
    if (call.defaults != 0 && call.state.listMetas) {
      // The metatables stay on the stack below everything the decoder pushes later, so their slots
      // are valid for the whole call; a slot of 0 means there is none. A "*" cannot occur in a
      // type name, so these keys do not clash with the default tables kept under full names.
      if (lua_getfield(L_, call.defaults, "*array") == LUA_TTABLE) arrayMeta_ = lua_gettop(L_); else lua_pop(L_, 1);
      if (lua_getfield(L_, call.defaults, "*map") == LUA_TTABLE) mapMeta_ = lua_gettop(L_); else lua_pop(L_, 1);
    }
    fillAny_ = options_.defaults != DefaultsMode::None || options_.decodeDefaultArray || options_.decodeDefaultMessage;
  }

  // Decodes fields into the table at `table` up to `end`, or for a group up to its end tag.
  // Data the type does not know is skipped; where it cannot be (a bad tag, a malformed unknown
  // field, a stray end-group tag) the message ends with what was read. Known fields that are
  // malformed or of another wire type raise.
  const uint8_t* Message(const MessagePlan& plan, int table, const uint8_t* p, const uint8_t* end, int depth,
                         uint32_t group) {
    // An error here, while TrySkip merely gives up at the same depth: known data that is too deep
    // raises, unknown data ends the message.
    if (depth > kMaxDepth) Fail("message nesting too deep at offset %d", p);
    luaL_checkstack(L_, 12, "pb.decode");
    Seen seen;
    Run run;
    while (p < end) {
      Tag tag;
      if (!ReadTag(p, end, tag)) {
        p = end;  // an enclosing group ends here too
        break;
      }
      // The bytes after it are not skipped as its value but read as the next tag.
      if (tag.number == 0) continue;  // the tag alone is dropped
      if (tag.wire == kEndGroup) {
        // The right end tag leaves p just behind it, where the enclosing message continues. Any
        // other one moves p to the end, so the enclosing group stops as well.
        if (group == 0 || tag.number != group) p = end;
        break;
      }
      // Tag numbers can have up to 61 bits. Without the comparison, 4294967297 would be narrowed
      // to 1 and taken for field 1.
      const FieldPlan* f = tag.number <= kMaxFieldNumber ? plan.Find(static_cast<uint32_t>(tag.number)) : nullptr;
      if (f == nullptr) {
        p = TrySkip(tag.wire, tag.number, p, end, depth);
        if (p == nullptr) {
          p = end;
          break;
        }
      } else {
        // A packed chunk among unpacked elements of the same field also ends the run, because it
        // appends to the list itself and would leave the cached count behind. Unknown fields do
        // not touch the stack, so a run survives them.
        if (run.field != nullptr && (run.field != f || tag.wire != f->wire)) EndRun(run);
        p = Field(plan, *f, tag.wire, table, p, end, depth, seen, run);
      }
    }
    // The list must leave the stack before Finish, and before the caller uses slots counted from
    // the top.
    EndRun(run);
    Finish(plan, table, seen, depth);
    return p;
  }

 private:
  static constexpr uint64_t kMaxFieldNumber = (1u << 29) - 1;
  static constexpr std::size_t kSeenBits = 256;

  // Which fields (by index) a message had on the wire; fields past the bitmap count as unseen.
  struct Seen {
    uint64_t bits[kSeenBits / 64] = {};
    // Counts keys for the size hint, so it need not be exact: a scalar that occurs twice counts
    // twice.
    int keys = 0;
    void Set(std::size_t i) {
      // An index past the bitmap is ignored here. Fill looks into the table itself before it sets
      // a default, so such fields keep their values.
      if (i < kSeenBits) bits[i / 64] |= uint64_t{1} << (i % 64);
    }
    bool Has(std::size_t i) const { return i < kSeenBits && (bits[i / 64] >> (i % 64) & 1) != 0; }
  };

  // The list of a repeated field whose elements come one after another, kept on the stack
  // (at `list`) with its length until another field comes.
  struct Run {
    // Null when no run is open. While one is open, the list is the top of the stack between
    // fields, and new elements go to list + 1.
    const FieldPlan* field = nullptr;
    int list = 0;
    lua_Integer count = 0;
  };

  void EndRun(Run& run) {
    if (run.field == nullptr) return;
    // Cuts to just below the list, so anything left above it goes too.
    lua_settop(L_, run.list - 1);
    run.field = nullptr;
  }

  struct Tag {
    uint32_t wire = 0;
    uint64_t number = 0;
  };

  // Offsets in messages count from 1 at the first byte of the data.
  int Offset(const uint8_t* at) const { return static_cast<int>(at - begin_) + 1; }

  // `format` holds one %d, the offset of `at`.
  [[noreturn]] void Fail(const char* format, const uint8_t* at) {
    luaL_error(L_, format, Offset(at));
    std::abort();  // luaL_error does not return
  }

  static const char* WireName(uint32_t wire) {
    static const char* const names[] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit"};
    return wire < 6 ? names[wire] : "<unknown>";
  }

  [[noreturn]] void Mismatch(const FieldPlan& f, uint32_t wire, const uint8_t* at) {
    // A map is length-delimited on the wire whatever its plan says, so the message describes it
    // that way.
    uint32_t want = f.map ? kLengthDelimited : f.wire;
    const char* type = f.map ? "message" : TypeName(f.type);
    luaL_error(L_, "type mismatch for %sfield '%s' at offset %d, %s expected for type %s, got %s",
               f.repeated || f.map ? "repeated " : "", f.name.text.c_str(), Offset(at), WireName(want), type,
               WireName(wire));
    std::abort();
  }

  void NewTable(const FieldPlan& f, int narr, int nrec) {
    lua_createtable(L_, narr, nrec);
    int meta = f.map ? mapMeta_ : f.repeated ? arrayMeta_ : 0;
    if (meta != 0) {
      lua_pushvalue(L_, meta);
      lua_setmetatable(L_, -2);
    }
  }

  // Defaults for what the wire left out, the default metatable, then the type's hook.
  void Finish(const MessagePlan& plan, int table, const Seen& seen, int depth) {
    // The next table of this type is made with room for every key this one ends up with.
    int keys = seen.keys;
    if (fillAny_) keys += Fill(plan, table, seen, depth);
    plan.sizeHint = keys;
    // Hooks run after the defaults so that they see the finished table. Nested messages come
    // before the one that holds them, and the outermost is hooked only when hookTop is set. A
    // replacement lands in the `table` slot, from where the caller has to store it.
    if (options_.decodeHooks && (depth > 0 || call_.hookTop)) RunHook(L_, call_.hooks, plan.fullName, table);
  }

  // Returns how many keys it set.
  int Fill(const MessagePlan& plan, int table, const Seen& seen, int depth) {
    DefaultsMode mode = options_.defaults;
    if (mode == DefaultsMode::Metatable) {
      PushDefaultTable(plan);
      lua_setmetatable(L_, table);
    }
    bool scalars = mode == DefaultsMode::Use || (mode == DefaultsMode::Auto && plan.proto3);
    // SetDefaults leaves repeated fields out of the shared default table, so in Metatable mode too
    // every message gets its own empty lists here.
    bool lists = scalars || options_.decodeDefaultArray || mode == DefaultsMode::Metatable;
    // A type that contains itself would otherwise be filled without end.
    bool messages = options_.decodeDefaultMessage && depth < kMaxDepth;
    if (!scalars && !lists && !messages) return 0;
    int added = 0;
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
      const FieldPlan& f = plan.fields[i];
      // Members of a oneof stay unset, because giving one a default would make it look chosen.
      if (seen.Has(i) || f.oneof >= 0) continue;
      bool list = f.repeated || f.map;
      bool message = !list && IsMessage(f);
      if (list ? !lists : message ? !messages : (!scalars || !HasDefault(plan, f))) continue;
      PushName(L_, call_.names, f.name);
      // The field may be past the bitmap, or the table may have held a value before decoding
      // began. The lookup is raw, so a default from the metatable does not count as a value.
      if (lua_rawget(L_, table) != LUA_TNIL) {
        lua_pop(L_, 1);
        continue;
      }
      lua_pop(L_, 1);
      PushName(L_, call_.names, f.name);
      if (list) {
        NewTable(f, 0, 0);
      } else if (message) {
        lua_createtable(L_, 0, 0);
        // A made-up message goes through the same ending as a decoded one, so it gets its own
        // defaults and hook. An empty Seen marks every field as missing.
        Finish(*f.message, lua_gettop(L_), Seen(), depth + 1);
      } else {
        PushDefault(L_, options_, f);
      }
      lua_rawset(L_, table);
      ++added;
    }
    return added;
  }

  void PushDefaultTable(const MessagePlan& plan) {
    // Each type's table is built once and then shared by its messages. On both paths it is left on
    // top of the stack for the caller to use as a metatable.
    if (lua_getfield(L_, call_.defaults, plan.fullName.c_str()) == LUA_TTABLE) return;
    lua_pop(L_, 1);
    lua_newtable(L_);
    SetDefaults(L_, options_, plan, -1);
    // The table is its own __index, so one table serves as metatable and as the store of default
    // values.
    lua_pushvalue(L_, -1);
    lua_setfield(L_, -2, "__index");
    lua_pushvalue(L_, -1);
    lua_setfield(L_, call_.defaults, plan.fullName.c_str());
  }

  // A known field's varint.
  uint64_t Varint(const uint8_t*& p, const uint8_t* end) {
    uint64_t v = 0;
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* next = ReadVarint(p, end, &v, &status);
    if (next == nullptr) Fail("invalid varint value at offset %d", p);
    p = next;
    return v;
  }

  // False when no whole tag is there (the message ends) or its wire type is not one.
  static bool ReadTag(const uint8_t*& p, const uint8_t* end, Tag& tag) {
    uint64_t key = 0;
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* next = ReadVarint(p, end, &key, &status);
    // Wire types 6 and 7 do not exist. For example, key 0x0A gives wire type 2 and field number 1.
    // On failure p stays at the tag.
    if (next == nullptr || (key & 7) > kFixed32) return false;
    p = next;
    tag = {static_cast<uint32_t>(key & 7), key >> 3};
    return true;
  }

  // A known field's length prefix; returns the end of the bytes it covers.
  const uint8_t* Length(const uint8_t*& p, const uint8_t* end) {
    const uint8_t* at = p;
    uint64_t n = 0;
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* next = ReadVarint(p, end, &n, &status);
    if (next == nullptr) luaL_error(L_, "invalid bytes length: 0 (at offset %d)", Offset(at));
    p = next;
    // Compared as a count of remaining bytes rather than as p + n, which could overflow for a huge
    // length. A length that exactly reaches the end is valid.
    if (n > static_cast<uint64_t>(end - p)) {
      luaL_error(L_, "unfinished bytes (len %I at offset %d)", static_cast<lua_Integer>(n), Offset(p));
    }
    return p + n;
  }

  // Skips an unknown field's value; nullptr when it is malformed.
  static const uint8_t* TrySkip(uint32_t wire, uint64_t number, const uint8_t* p, const uint8_t* end, int depth) {
    uint64_t v = 0;
    VarintStatus status = VarintStatus::Ok;
    switch (wire) {
      case kVarint:
        return ReadVarint(p, end, &v, &status);
      case kFixed64:
        return end - p < 8 ? nullptr : p + 8;
      case kFixed32:
        return end - p < 4 ? nullptr : p + 4;
      case kLengthDelimited:
        p = ReadVarint(p, end, &v, &status);
        return p == nullptr || v > static_cast<uint64_t>(end - p) ? nullptr : p + v;
      case kStartGroup:
        // Groups nest by recursion, so the depth limit holds for unknown data as well.
        if (depth + 1 > kMaxDepth) return nullptr;
        while (p < end) {
          Tag tag;
          if (!ReadTag(p, end, tag)) return nullptr;
          // A group ends at the first end tag on its own level, and that tag has to carry its
          // number. Inner groups consume theirs in the recursive call.
          if (tag.wire == kEndGroup) return tag.number == number ? p : nullptr;
          p = TrySkip(tag.wire, tag.number, p, end, depth + 1);
          if (p == nullptr) return nullptr;
        }
        return nullptr;
      default:
        return nullptr;
    }
  }

  // Pushes one scalar element read with the field's own wire type.
  const uint8_t* Element(const FieldPlan& f, const uint8_t* p, const uint8_t* end) {
    switch (f.wire) {
      case kVarint: {
        uint64_t v = Varint(p, end);
        switch (f.type) {
          case FieldDescriptorProto::TYPE_INT32:
            // Keeps the low 32 bits and reads them as signed: the ten-byte varint of -1 gives -1,
            // and so does the five-byte form 0xFFFFFFFF.
            lua_pushinteger(L_, static_cast<int32_t>(static_cast<uint32_t>(v)));
            break;
          case FieldDescriptorProto::TYPE_UINT32:
            // Higher bits are dropped, so 4294967301 reads as 5.
            lua_pushinteger(L_, static_cast<uint32_t>(v));
            break;
          case FieldDescriptorProto::TYPE_SINT32:
            lua_pushinteger(L_, UnZigZag32(static_cast<uint32_t>(v)));
            break;
          case FieldDescriptorProto::TYPE_INT64:
            PushInt64(L_, options_.int64, v, true);
            break;
          case FieldDescriptorProto::TYPE_UINT64:
            PushInt64(L_, options_.int64, v, false);
            break;
          case FieldDescriptorProto::TYPE_SINT64:
            PushInt64(L_, options_.int64, static_cast<uint64_t>(UnZigZag64(v)), true);
            break;
          case FieldDescriptorProto::TYPE_BOOL:
            lua_pushboolean(L_, v != 0);
            break;
          default:  // enum, then its type's hook
            PushEnum(L_, call_.names, options_, f.enumeration, v);
            if (options_.decodeHooks && f.enumeration != nullptr) {
              RunHook(L_, call_.hooks, f.enumeration->fullName, lua_gettop(L_));
            }
            break;
        }
        return p;
      }
      case kFixed32: {
        if (end - p < 4) Fail("invalid fixed32 value at offset %d", p);
        uint32_t v = LoadFixed32(p);
        if (f.type == FieldDescriptorProto::TYPE_FLOAT) {
          float x;
          // Copies the bits instead of converting the number; the push then widens the float to a
          // Lua number without loss.
          std::memcpy(&x, &v, 4);
          lua_pushnumber(L_, x);
        } else if (f.type == FieldDescriptorProto::TYPE_SFIXED32) {
          lua_pushinteger(L_, static_cast<int32_t>(v));
        } else {
          lua_pushinteger(L_, v);
        }
        return p + 4;
      }
      case kFixed64: {
        if (end - p < 8) Fail("invalid fixed64 value at offset %d", p);
        uint64_t v = LoadFixed64(p);
        if (f.type == FieldDescriptorProto::TYPE_DOUBLE) {
          double x;
          std::memcpy(&x, &v, 8);
          lua_pushnumber(L_, x);
        } else {
          PushInt64(L_, options_.int64, v, f.type == FieldDescriptorProto::TYPE_SFIXED64);
        }
        return p + 8;
      }
      default: {
        // Length moves p past the prefix, so p and `stop` enclose just the content. Lua strings
        // carry their length, so embedded zero bytes survive.
        const uint8_t* stop = Length(p, end);
        lua_pushlstring(L_, reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
        return stop;
      }
    }
  }

  // Decodes a message or group body into the table at `table`.
  const uint8_t* Body(const FieldPlan& f, int table, const uint8_t* p, const uint8_t* end, int depth) {
    // A group has no length, so it may read up to the parent's end and says itself where it
    // stopped.
    if (f.type == FieldDescriptorProto::TYPE_GROUP) return Message(*f.message, table, p, end, depth + 1, f.number);
    const uint8_t* stop = Length(p, end);
    // The returned position is ignored: even if the body ends early on bad data, the parent
    // continues behind the declared length.
    Message(*f.message, table, p, stop, depth + 1, 0);
    return stop;
  }

  // How many elements a packed run holds, so its list is made that size at once.
  static int PackedCount(const FieldPlan& f, const uint8_t* p, const uint8_t* end) {
    auto bytes = static_cast<std::size_t>(end - p);
    std::size_t n = f.wire == kFixed32 ? bytes / 4 : f.wire == kFixed64 ? bytes / 8 : 0;
    if (f.wire == kVarint) {
      // The last byte of a varint has its high bit clear, so counting those counts elements: 96 01
      // 05 holds two, 150 and 5.
      for (; p < end; ++p) n += *p < 0x80;
    }
    // The cap limits what a single run reserves ahead; a longer list grows as its elements are
    // stored.
    return n > 4096 ? 4096 : static_cast<int>(n);
  }

  // Pushes t[name], made a new table first when it is not one.
  void Container(int table, const FieldPlan& f, Seen& seen, int elements = 0) {
    PushName(L_, call_.names, f.name);
    // An existing table is reused, which is how later chunks of a list, further map entries and
    // repeated occurrences of a message add to what is there.
    if (lua_rawget(L_, table) == LUA_TTABLE) return;
    lua_pop(L_, 1);
    if (f.map) {
      NewTable(f, 0, elements);
    } else if (f.repeated) {
      NewTable(f, elements, 0);
    } else {
      NewTable(f, 0, IsMessage(f) ? f.message->sizeHint : 0);
    }
    PushName(L_, call_.names, f.name);
    // Stores one reference and leaves the other on the stack for the caller to fill and pop.
    lua_pushvalue(L_, -2);
    lua_rawset(L_, table);
    ++seen.keys;
  }

  const uint8_t* Field(const MessagePlan& plan, const FieldPlan& f, uint32_t wire, int table, const uint8_t* p,
                       const uint8_t* end, int depth, Seen& seen, Run& run) {
    if (f.map && f.message->mapKey != nullptr) {
      if (wire != kLengthDelimited) Mismatch(f, wire, p);
      const uint8_t* stop = Length(p, end);
      MapEntry(f, table, p, stop, depth + 1, seen);
      // The index comes from the address, so `f` must be the element inside plan.fields and not a
      // copy of it.
      seen.Set(static_cast<std::size_t>(&f - plan.fields.data()));
      return stop;
    }
    if (f.repeated) {
      // Accepted whether or not the field is declared packed, and the unpacked form below is
      // accepted for packed fields too, so both encodings can be mixed.
      if (wire == kLengthDelimited && f.packable) {
        const uint8_t* stop = Length(p, end);
        Container(table, f, seen, PackedCount(f, p, stop));
        // Starts at the present length so that several chunks append to one list: with three
        // elements already there, the first new one is number 4.
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, -1));
        while (p < stop) {
          // Bounded by `stop`, so an element that crosses the end of the run raises instead of
          // reading into the next field.
          p = Element(f, p, stop);
          lua_rawseti(L_, -2, ++n);
        }
        lua_pop(L_, 1);
        seen.Set(static_cast<std::size_t>(&f - plan.fields.data()));
        return stop;
      }
      if (wire != f.wire) Mismatch(f, wire, p);
      int list = run.list;
      lua_Integer n = run.count;
      // The first element of a run finds the list and counts it once; the following ones reuse the
      // slot and count.
      if (run.field != &f) {
        Container(table, f, seen, f.countHint);
        list = lua_gettop(L_);
        n = static_cast<lua_Integer>(lua_rawlen(L_, list));
      }
      if (IsMessage(f)) {
        lua_createtable(L_, 0, f.message->sizeHint);
        // The new table is at list + 1 because the list is on top here. A decode hook's
        // replacement lands in that slot, so the store below picks it up.
        p = Body(f, list + 1, p, end, depth);
      } else {
        p = Element(f, p, end);
      }
      lua_rawseti(L_, list, n + 1);
      // Hooks may change the table in between, so with hooks on the list is looked up again.
      if (options_.decodeHooks) {
        lua_settop(L_, list - 1);
        run.field = nullptr;
      } else {
        run = Run{&f, list, n + 1};
      }
      // Remembers the longest list seen, up to 1024, for sizing the next one: n = 1023 still
      // raises the hint to 1024, n = 1024 leaves it.
      if (n + 1 > f.countHint && n < 1024) f.countHint = static_cast<int>(n + 1);
      seen.Set(static_cast<std::size_t>(&f - plan.fields.data()));
      return p;
    }
    if (wire != f.wire) Mismatch(f, wire, p);
    if (IsMessage(f)) {
      // A message seen twice is merged, as libprotobuf does.
      Container(table, f, seen);
      int at = lua_gettop(L_);
      p = Body(f, at, p, end, depth);
      if (options_.decodeHooks) {
        PushName(L_, call_.names, f.name);
        lua_pushvalue(L_, at);
        lua_rawset(L_, table);  // the hook may have replaced it
      }
      lua_pop(L_, 1);
    } else {
      // The name goes first because lua_rawset takes the key below the value. When the field
      // occurs again, the last value wins.
      PushName(L_, call_.names, f.name);
      p = Element(f, p, end);
      lua_rawset(L_, table);
      ++seen.keys;
    }
    seen.Set(static_cast<std::size_t>(&f - plan.fields.data()));
    if (f.oneof >= 0) {
      // Only the last member seen stays set, and the oneof's name tells which it is.
      const OneofPlan& oneof = plan.oneofs[static_cast<std::size_t>(f.oneof)];
      // An earlier member may already be in the table, so the others are cleared by name. Fill
      // passes over oneof members and does not bring them back.
      for (std::size_t i : oneof.members) {
        const FieldPlan& other = plan.fields[i];
        if (&other == &f) continue;
        PushName(L_, call_.names, other.name);
        lua_pushnil(L_);
        lua_rawset(L_, table);
      }
      PushName(L_, call_.names, oneof.name);
      PushName(L_, call_.names, f.name);
      lua_rawset(L_, table);
    }
    return p;
  }

  void MapEntry(const FieldPlan& f, int table, const uint8_t* p, const uint8_t* end, int depth, Seen& seen) {
    if (depth > kMaxDepth) Fail("message nesting too deep at offset %d", p);
    const MessagePlan& entry = *f.message;
    const FieldPlan& keyField = *entry.mapKey;
    const FieldPlan& valueField = *entry.mapValue;
    Container(table, f, seen);
    int map = lua_gettop(L_);
    // Two fixed slots collect key and value, as they may come in either order, more than once or
    // not at all. Nil means not seen.
    lua_pushnil(L_);
    lua_pushnil(L_);
    const int key = map + 1;
    const int value = map + 2;
    while (p < end) {
      Tag tag;
      // An entry that ends badly keeps what was read so far; the caller goes on behind its
      // declared length.
      if (!ReadTag(p, end, tag) || tag.wire == kEndGroup) break;
      if (tag.number == 0) continue;
      if (tag.number == keyField.number && !IsMessage(keyField)) {
        if (tag.wire != keyField.wire) Mismatch(keyField, tag.wire, p);
        p = Element(keyField, p, end);
        lua_replace(L_, key);
      } else if (tag.number == valueField.number) {
        if (tag.wire != valueField.wire) Mismatch(valueField, tag.wire, p);
        if (IsMessage(valueField)) {
          // A value that occurs twice is merged into the same table, while a repeated scalar value
          // replaces the earlier one.
          if (lua_type(L_, value) != LUA_TTABLE) {
            lua_createtable(L_, 0, valueField.message->sizeHint);
            lua_replace(L_, value);
          }
          p = Body(valueField, value, p, end, depth);
        } else {
          p = Element(valueField, p, end);
          lua_replace(L_, value);
        }
      } else {
        p = TrySkip(tag.wire, tag.number, p, end, depth);
        if (p == nullptr) break;
      }
    }
    if (lua_isnil(L_, key)) {
      // Lua raises on a nil key, so false stands in when the key's type has no default to push.
      if (PushDefault(L_, options_, keyField) == 0) lua_pushboolean(L_, 0);
      lua_replace(L_, key);
    }
    if (lua_isnil(L_, value)) {
      if (IsMessage(valueField)) {
        // A missing message value becomes an empty message with its defaults and hook, because
        // storing nil would remove the entry.
        lua_createtable(L_, 0, 0);
        Finish(*valueField.message, lua_gettop(L_), Seen(), depth);
      } else {
        PushDefault(L_, options_, valueField);
      }
      lua_replace(L_, value);
    }
    // Takes both slots and overwrites an entry with the same key, so the last one on the wire
    // wins.
    lua_rawset(L_, map);
    lua_pop(L_, 1);
  }

  lua_State* L_;
  CallContext& call_;
  const CodecOptions& options_;
  const uint8_t* begin_;
  int arrayMeta_ = 0;
  int mapMeta_ = 0;
  bool fillAny_ = false;
};

// Any run of signs and "#" (each "-" negates: "---1" is -1), then decimal or "0x" hexadecimal.
bool ParseIntegerText(const char* s, std::size_t n, uint64_t* out) {
  const char* p = s;
  const char* end = s + n;
  bool negative = false;
  for (; p < end && (*p == '-' || *p == '+' || *p == '#'); ++p) {
    if (*p == '-') negative = !negative;
  }
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" is read as decimal, stops at the
  // "x" and is refused.
  if (end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
    base = 16;
    p += 2;
  }
  if (p == end) return false;
  uint64_t v = 0;
  auto r = std::from_chars(p, end, v, base);
  // The whole text has to be digits, so "12 " and "3.0" fail, as does a value above 64 bits.
  if (r.ec != std::errc() || r.ptr != end) return false;
  *out = negative ? ~v + 1 : v;
  return true;
}

}  // namespace

const char* TypeName(FieldType type) {
  // Indexed by the descriptor's type numbers, which start at 1, so the order must not change.
  // Numbers outside the table give an empty text.
  static const char* const names[] = {"",       "double",  "float",    "int64",    "uint64",  "int32", "fixed64",
                                      "fixed32", "bool",    "string",   "group",    "message", "bytes", "uint32",
                                      "enum",   "sfixed32", "sfixed64", "sint32",   "sint64"};
  auto i = static_cast<std::size_t>(type);
  return i < sizeof names / sizeof names[0] ? names[i] : "";
}

// Leaves `out` untouched when it returns false. Strings take the exact integer parser, so they
// keep all 64 bits instead of passing through a double.
bool ToInteger(lua_State* L, int index, uint64_t* out) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
      int exact = 0;
      lua_Integer i = lua_tointegerx(L, index, &exact);
      if (!exact) return false;
      *out = static_cast<uint64_t>(i);
      return true;
    }
    case LUA_TSTRING: {
      std::size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return ParseIntegerText(s, n, out);
    }
    default:
      return false;
  }
}

void PushInt64(lua_State* L, Int64Mode mode, uint64_t bits, bool isSigned) {
  // Values up to 4294967295 are plain integers in every mode. A negative value has its high bits
  // set, so outside Number mode even -1 becomes text: "#-1", or "#-0x1" in hexadecimal.
  if (mode == Int64Mode::Number || bits <= std::numeric_limits<uint32_t>::max()) {
    lua_pushinteger(L, static_cast<lua_Integer>(bits));
    return;
  }
  char text[32];
  bool negative = isSigned && static_cast<int64_t>(bits) < 0;
  // Negating the unsigned bits also works for the smallest int64, whose magnitude
  // 9223372036854775808 does not fit a signed one.
  uint64_t magnitude = negative ? ~bits + 1 : bits;
  int n = 0;
  if (mode == Int64Mode::String) {
    // ParseIntegerText skips the "#" and signs, so these texts can be encoded again as they are.
    n = std::snprintf(text, sizeof text, "#%s%" PRIu64, negative ? "-" : "", magnitude);
  } else {
    n = std::snprintf(text, sizeof text, "#%s0x%" PRIX64, negative ? "-" : "", magnitude);
  }
  lua_pushlstring(L, text, static_cast<std::size_t>(n));
}

void EncodeMessage(CallContext& call, const MessagePlan& plan, int index, WireBuffer& out) {
  Encoder encoder(call, out);
  // Hooks and lookups push values, which would shift the meaning of a negative index.
  index = lua_absindex(call.L, index);
  if (call.hookTop) index = encoder.Hooked(plan.fullName, index);
  // Checked after the hook, which may have returned something other than a table.
  luaL_checktype(call.L, index, LUA_TTABLE);
  encoder.Message(plan, index, 0);
}

void DecodeMessage(CallContext& call, const MessagePlan& plan, const uint8_t* data, std::size_t size) {
  // The table to fill must be on top at entry. The result is in the same slot afterwards, possibly
  // replaced by the top-level hook, and the list and map metatables above it are dropped.
  int table = lua_gettop(call.L);
  Decoder decoder(call, data);
  decoder.Message(plan, table, data, data + size, 0, 0);
  lua_settop(call.L, table);
}

// Returns how many values it pushed, 0 or 1. Repeated and message fields have no scalar default,
// so a caller that may pass one has to look at the result before it uses the stack.
int PushDefault(lua_State* L, const CodecOptions& options, const FieldPlan& f) {
  if (f.repeated) return 0;
  const DefaultValue& d = f.defaultValue;
  switch (f.type) {
    case FieldDescriptorProto::TYPE_MESSAGE:
    case FieldDescriptorProto::TYPE_GROUP:
      return 0;
    case FieldDescriptorProto::TYPE_STRING:
    case FieldDescriptorProto::TYPE_BYTES:
      lua_pushlstring(L, d.text.data(), d.text.size());
      return 1;
    case FieldDescriptorProto::TYPE_BOOL:
      lua_pushboolean(L, d.bits != 0);
      return 1;
    case FieldDescriptorProto::TYPE_FLOAT:
    case FieldDescriptorProto::TYPE_DOUBLE:
      lua_pushnumber(L, d.number);
      return 1;
    case FieldDescriptorProto::TYPE_ENUM: {
      int32_t number = 0;
      const EnumPlan& e = *f.enumeration;
      if (d.present) {
        // A declared default that the enum does not know falls back to 0, as does an enum without
        // values.
        if (!e.NumberOf(d.text, &number)) number = 0;
      } else if (!e.values.empty()) {
        number = e.values.front().second;  // the first declared value is the default
      }
      if (options.enumAsName && e.NameOf(number) != nullptr) {
        // Several names can share a number, so the name written in the declaration is kept rather
        // than whichever one NameOf finds.
        const std::string& name = d.present && e.byName.count(d.text) ? d.text : e.NameOf(number)->text;
        lua_pushlstring(L, name.data(), name.size());
      } else {
        lua_pushinteger(L, number);
      }
      return 1;
    }
    case FieldDescriptorProto::TYPE_INT64:
    case FieldDescriptorProto::TYPE_SINT64:
    case FieldDescriptorProto::TYPE_SFIXED64:
      PushInt64(L, options.int64, d.bits, true);
      return 1;
    case FieldDescriptorProto::TYPE_UINT64:
    case FieldDescriptorProto::TYPE_FIXED64:
      PushInt64(L, options.int64, d.bits, false);
      return 1;
    case FieldDescriptorProto::TYPE_UINT32:
    case FieldDescriptorProto::TYPE_FIXED32:
      lua_pushinteger(L, static_cast<uint32_t>(d.bits));
      return 1;
    default:
      lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(d.bits)));
      return 1;
  }
}

bool HasDefault(const MessagePlan& plan, const FieldPlan& f) {
  // In proto3 a field without presence reads as its zero value when missing, while one with
  // presence stays nil. Otherwise a field has a default only when one is declared.
  return plan.proto3 ? !f.presence : f.defaultValue.present;
}

void SetDefaults(lua_State* L, const CodecOptions& options, const MessagePlan& plan, int index) {
  // The pushes below would shift a relative index; PushDefaultTable passes -1.
  index = lua_absindex(L, index);
  for (const FieldPlan& f : plan.fields) {
    if (f.repeated || f.oneof >= 0 || IsMessage(f) || !HasDefault(plan, f)) continue;
    lua_pushlstring(L, f.name.text.data(), f.name.text.size());
    // Values already in the table are kept. The lookup consumes the name, so it is pushed again
    // for the store.
    if (lua_rawget(L, index) == LUA_TNIL) {
      lua_pushlstring(L, f.name.text.data(), f.name.text.size());
      PushDefault(L, options, f);
      lua_rawset(L, index);
    }
    lua_pop(L, 1);
  }
}

}  // namespace engine::script::pb
