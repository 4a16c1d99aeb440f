// Lua tables to and from the Protocol Buffers wire format, walking the schema's plans. Frames
// here own no memory, so the Lua errors raised for bad values or input unwind cleanly.
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/script/modules/pb_lua.h"

namespace engine::script::pb {
namespace {

void PushSigned64(lua_State* L, const CodecOptions& options, int64_t v) {
  if (options.int64AsString) {
    lua_pushfstring(L, "%I", static_cast<lua_Integer>(v));
  } else {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
}

// Without the string option an unsigned value keeps its bits in a (possibly negative) integer.
void PushUnsigned64(lua_State* L, const CodecOptions& options, uint64_t v) {
  if (options.int64AsString) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, v);
    lua_pushlstring(L, text, static_cast<std::size_t>(result.ptr - text));
  } else {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
}

void PushEnum(lua_State* L, const CodecOptions& options, const EnumPlan& e, int32_t number) {
  if (options.enumAsName) {
    if (const std::string* name = e.NameOf(number)) {
      lua_pushstring(L, name->c_str());
      return;
    }
  }
  lua_pushinteger(L, number);
}

bool IsMessage(const FieldPlan& f) {
  return f.type == FieldDescriptor::TYPE_MESSAGE || f.type == FieldDescriptor::TYPE_GROUP;
}

// ---- encoding ----

struct Payload {
  uint64_t bits = 0;
  const char* text = nullptr;
  std::size_t length = 0;
};

class Encoder {
 public:
  Encoder(lua_State* L, PbState& state) : L_(L), out_(state.buffer) {}

  void Message(const MessagePlan& plan, int table, int depth) {
    if (depth > kMaxDepth) {
      luaL_error(L_, "pb.encode: message nesting deeper than %d levels (is the table cyclic?)", kMaxDepth);
    }
    luaL_checkstack(L_, 8, "pb.encode");
    for (const FieldPlan& f : plan.fields) {
      lua_pushstring(L_, f.name.c_str());
      lua_rawget(L_, table);
      int value = lua_gettop(L_);
      if (!lua_isnil(L_, value)) {
        if (f.map) {
          Map(plan, f, value, depth);
        } else if (f.repeated) {
          Repeated(plan, f, value, depth);
        } else {
          Single(plan, f, value, depth, !f.presence);
        }
      }
      lua_settop(L_, value - 1);
    }
  }

 private:
  [[noreturn]] void Fail(const MessagePlan& m, const FieldPlan& f, const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    luaL_error(L_, "pb.encode: field '%s' of '%s': %s", f.name.c_str(), m.fullName.c_str(), text);
    std::abort();  // luaL_error does not return
  }

  void Need(std::size_t n) {
    if (!out_.Ensure(n)) luaL_error(L_, "pb.encode: out of memory");
  }

  void PutKey(const FieldPlan& f) {
    Need(f.keySize + kMaxVarintSize);
    out_.PutBytes(f.key, f.keySize);
  }

  void ExpectType(const MessagePlan& m, const FieldPlan& f, int v, int type, const char* what) {
    if (lua_type(L_, v) != type) Fail(m, f, "%s expected, got %s", what, luaL_typename(L_, v));
  }

  lua_Integer Integer(const MessagePlan& m, const FieldPlan& f, int v, lua_Integer lo, lua_Integer hi) {
    ExpectType(m, f, v, LUA_TNUMBER, "number");
    int exact = 0;
    lua_Integer i = lua_tointegerx(L_, v, &exact);
    if (!exact) Fail(m, f, "number has no integer representation");
    if (i < lo || i > hi) Fail(m, f, "integer %lld out of range", static_cast<long long>(i));
    return i;
  }

  // 64-bit fields also take decimal text, which is how they decode with "int64_as_string".
  uint64_t Integer64(const MessagePlan& m, const FieldPlan& f, int v, bool isSigned) {
    if (lua_type(L_, v) == LUA_TSTRING) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L_, v, &n);
      std::from_chars_result r{};
      uint64_t bits = 0;
      if (isSigned) {
        int64_t value = 0;
        r = std::from_chars(s, s + n, value);
        bits = static_cast<uint64_t>(value);
      } else {
        r = std::from_chars(s, s + n, bits);
      }
      if (r.ec != std::errc() || r.ptr != s + n || n == 0) Fail(m, f, "bad integer text '%s'", s);
      return bits;
    }
    return static_cast<uint64_t>(Integer(m, f, v, std::numeric_limits<lua_Integer>::min(),
                                         std::numeric_limits<lua_Integer>::max()));
  }

  // The element's payload; false when it is the type's zero value.
  bool Scalar(const MessagePlan& m, const FieldPlan& f, int v, Payload& p) {
    constexpr lua_Integer kInt32Min = std::numeric_limits<int32_t>::min();
    constexpr lua_Integer kInt32Max = std::numeric_limits<int32_t>::max();
    constexpr lua_Integer kUint32Max = std::numeric_limits<uint32_t>::max();
    switch (f.type) {
      case FieldDescriptor::TYPE_INT32:
        p.bits = static_cast<uint64_t>(Integer(m, f, v, kInt32Min, kInt32Max));
        break;
      case FieldDescriptor::TYPE_SINT32:
        p.bits = ZigZag32(static_cast<int32_t>(Integer(m, f, v, kInt32Min, kInt32Max)));
        break;
      case FieldDescriptor::TYPE_SFIXED32:
        p.bits = static_cast<uint32_t>(static_cast<int32_t>(Integer(m, f, v, kInt32Min, kInt32Max)));
        break;
      case FieldDescriptor::TYPE_UINT32:
      case FieldDescriptor::TYPE_FIXED32:
        p.bits = static_cast<uint64_t>(Integer(m, f, v, 0, kUint32Max));
        break;
      case FieldDescriptor::TYPE_INT64:
      case FieldDescriptor::TYPE_SFIXED64:
        p.bits = Integer64(m, f, v, true);
        break;
      case FieldDescriptor::TYPE_UINT64:
      case FieldDescriptor::TYPE_FIXED64:
        p.bits = Integer64(m, f, v, false);
        break;
      case FieldDescriptor::TYPE_SINT64:
        p.bits = ZigZag64(static_cast<int64_t>(Integer64(m, f, v, true)));
        break;
      case FieldDescriptor::TYPE_BOOL:
        ExpectType(m, f, v, LUA_TBOOLEAN, "boolean");
        p.bits = lua_toboolean(L_, v) ? 1 : 0;
        break;
      case FieldDescriptor::TYPE_ENUM:
        p.bits = static_cast<uint64_t>(static_cast<int64_t>(EnumNumber(m, f, v)));
        break;
      case FieldDescriptor::TYPE_FLOAT: {
        ExpectType(m, f, v, LUA_TNUMBER, "number");
        float x = static_cast<float>(lua_tonumber(L_, v));
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        p.bits = bits;
        break;
      }
      case FieldDescriptor::TYPE_DOUBLE: {
        ExpectType(m, f, v, LUA_TNUMBER, "number");
        double x = lua_tonumber(L_, v);
        std::memcpy(&p.bits, &x, 8);
        break;
      }
      case FieldDescriptor::TYPE_STRING:
      case FieldDescriptor::TYPE_BYTES:
        ExpectType(m, f, v, LUA_TSTRING, "string");
        p.text = lua_tolstring(L_, v, &p.length);
        return p.length != 0;
      default:
        Fail(m, f, "not a scalar field");
    }
    return p.bits != 0;
  }

  int32_t EnumNumber(const MessagePlan& m, const FieldPlan& f, int v) {
    if (lua_type(L_, v) == LUA_TSTRING) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L_, v, &n);
      int32_t number = 0;
      if (!f.enumeration->NumberOf(std::string_view(s, n), &number)) {
        Fail(m, f, "unknown value '%s' of enum '%s'", s, f.enumeration->descriptor->full_name().c_str());
      }
      return number;
    }
    if (lua_type(L_, v) != LUA_TNUMBER) Fail(m, f, "enum name or number expected, got %s", luaL_typename(L_, v));
    return static_cast<int32_t>(
        Integer(m, f, v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }

  void PutPayload(const FieldPlan& f, const Payload& p) {
    switch (f.wire) {
      case kVarint:
        Need(kMaxVarintSize);
        out_.PutVarint(p.bits);
        break;
      case kFixed32:
        Need(4);
        out_.PutFixed32(static_cast<uint32_t>(p.bits));
        break;
      case kFixed64:
        Need(8);
        out_.PutFixed64(p.bits);
        break;
      default:
        Need(kMaxVarintSize + p.length);
        out_.PutVarint(p.length);
        out_.PutBytes(p.text, p.length);
        break;
    }
  }

  void EndLength(std::size_t at) {
    if (!out_.EndLength(at)) luaL_error(L_, "pb.encode: out of memory");
  }

  void Single(const MessagePlan& m, const FieldPlan& f, int v, int depth, bool skipZero) {
    if (IsMessage(f)) {
      ExpectType(m, f, v, LUA_TTABLE, "table");
      PutKey(f);
      if (f.type == FieldDescriptor::TYPE_GROUP) {
        Message(*f.message, v, depth + 1);
        Need(f.endKeySize);
        out_.PutBytes(f.endKey, f.endKeySize);
      } else {
        std::size_t at = out_.BeginLength();
        Message(*f.message, v, depth + 1);
        EndLength(at);
      }
      return;
    }
    Payload p;
    if (!Scalar(m, f, v, p) && skipZero) return;
    PutKey(f);
    PutPayload(f, p);
  }

  void Repeated(const MessagePlan& m, const FieldPlan& f, int v, int depth) {
    ExpectType(m, f, v, LUA_TTABLE, "table");
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, v));
    if (f.packed) {
      if (n == 0) return;
      PutKey(f);
      std::size_t at = out_.BeginLength();
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L_, v, i);
        Payload p;
        Scalar(m, f, -1, p);
        PutPayload(f, p);
        lua_pop(L_, 1);
      }
      EndLength(at);
      return;
    }
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L_, v, i);
      Single(m, f, lua_gettop(L_), depth, false);
      lua_pop(L_, 1);
    }
  }

  // Entries always carry both key and value, as libprotobuf writes them.
  void Map(const MessagePlan& m, const FieldPlan& f, int v, int depth) {
    ExpectType(m, f, v, LUA_TTABLE, "table");
    const MessagePlan& entry = *f.message;
    lua_pushnil(L_);
    while (lua_next(L_, v) != 0) {
      int key = lua_gettop(L_) - 1;
      PutKey(f);
      std::size_t at = out_.BeginLength();
      Payload p;
      Scalar(entry, *entry.mapKey, key, p);
      PutKey(*entry.mapKey);
      PutPayload(*entry.mapKey, p);
      Single(entry, *entry.mapValue, key + 1, depth + 1, false);
      EndLength(at);
      lua_pop(L_, 1);
    }
  }

  lua_State* L_;
  WireBuffer& out_;
};

// ---- decoding ----

class Decoder {
 public:
  Decoder(lua_State* L, const CodecOptions& options, const uint8_t* begin)
      : L_(L), options_(options), begin_(begin) {}

  // Decodes fields into the table at `table` up to `end`, or for a group up to its end tag.
  const uint8_t* Message(const MessagePlan& plan, int table, const uint8_t* p, const uint8_t* end, int depth,
                         uint32_t group) {
    if (depth > kMaxDepth) Fail(p, "message nesting too deep");
    luaL_checkstack(L_, 8, "pb.decode");
    int keys = 0;
    while (p < end) {
      Tag tag = ReadTag(p, end);
      if (tag.wire == kEndGroup) {
        if (group != 0 && tag.number == group) {
          Finish(plan, table, keys);
          return p;
        }
        Fail(tag.at, "unexpected end-group tag");
      }
      const FieldPlan* f = plan.Find(tag.number);
      if (f == nullptr) {
        p = Skip(tag.wire, tag.number, p, end, depth);
      } else {
        p = Field(plan, *f, tag.wire, table, p, end, depth, keys);
      }
    }
    if (group != 0) Fail(p, "missing end-group tag");
    Finish(plan, table, keys);
    return p;
  }

 private:
  static constexpr uint64_t kMaxFieldNumber = (1u << 29) - 1;

  struct Tag {
    const uint8_t* at;  // where the tag starts, for errors
    uint32_t wire;
    uint32_t number;
  };

  [[noreturn]] void Fail(const uint8_t* at, const char* what) {
    luaL_error(L_, "pb.decode: %s at offset %I", what, static_cast<lua_Integer>(at - begin_));
    std::abort();  // luaL_error does not return
  }

  void Finish(const MessagePlan& plan, int table, int keys) {
    plan.sizeHint = keys;
    if (options_.useDefaultValues) SetDefaults(L_, options_, plan, table);
  }

  uint64_t Varint(const uint8_t*& p, const uint8_t* end) {
    uint64_t v = 0;
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* next = ReadVarint(p, end, &v, &status);
    if (next == nullptr) Fail(p, status == VarintStatus::Truncated ? "truncated varint" : "varint longer than 10 bytes");
    p = next;
    return v;
  }

  // Reads a field tag; field number 0, numbers past the limit and wire types 6 and 7 are refused.
  Tag ReadTag(const uint8_t*& p, const uint8_t* end) {
    const uint8_t* at = p;
    uint64_t key = Varint(p, end);
    uint64_t number = key >> 3;
    if (number == 0 || number > kMaxFieldNumber) Fail(at, "invalid field number");
    uint32_t wire = static_cast<uint32_t>(key & 7);
    if (wire > kFixed32) Fail(at, "invalid wire type");
    return {at, wire, static_cast<uint32_t>(number)};
  }

  // Reads a length prefix; returns the end of the bytes it covers.
  const uint8_t* Length(const uint8_t*& p, const uint8_t* end) {
    const uint8_t* at = p;
    uint64_t n = Varint(p, end);
    if (n > static_cast<uint64_t>(end - p)) Fail(at, "length past the end of the data");
    return p + n;
  }

  const uint8_t* Skip(uint32_t wire, uint32_t number, const uint8_t* p, const uint8_t* end, int depth) {
    switch (wire) {
      case kVarint:
        Varint(p, end);
        return p;
      case kFixed64:
        if (end - p < 8) Fail(p, "truncated fixed64");
        return p + 8;
      case kFixed32:
        if (end - p < 4) Fail(p, "truncated fixed32");
        return p + 4;
      case kLengthDelimited:
        return Length(p, end);
      case kStartGroup:
        if (depth + 1 > kMaxDepth) Fail(p, "message nesting too deep");
        while (p < end) {
          Tag tag = ReadTag(p, end);
          if (tag.wire == kEndGroup) {
            if (tag.number == number) return p;
            Fail(tag.at, "unexpected end-group tag");
          }
          p = Skip(tag.wire, tag.number, p, end, depth + 1);
        }
        Fail(p, "missing end-group tag");
      default:
        Fail(p, "invalid wire type");
    }
  }

  // Pushes one scalar element read with the field's own wire type.
  const uint8_t* Element(const FieldPlan& f, const uint8_t* p, const uint8_t* end) {
    switch (f.wire) {
      case kVarint: {
        uint64_t v = Varint(p, end);
        switch (f.type) {
          case FieldDescriptor::TYPE_INT32:
            lua_pushinteger(L_, static_cast<int32_t>(static_cast<uint32_t>(v)));
            break;
          case FieldDescriptor::TYPE_UINT32:
            lua_pushinteger(L_, static_cast<uint32_t>(v));
            break;
          case FieldDescriptor::TYPE_SINT32:
            lua_pushinteger(L_, UnZigZag32(static_cast<uint32_t>(v)));
            break;
          case FieldDescriptor::TYPE_INT64:
            PushSigned64(L_, options_, static_cast<int64_t>(v));
            break;
          case FieldDescriptor::TYPE_UINT64:
            PushUnsigned64(L_, options_, v);
            break;
          case FieldDescriptor::TYPE_SINT64:
            PushSigned64(L_, options_, UnZigZag64(v));
            break;
          case FieldDescriptor::TYPE_BOOL:
            lua_pushboolean(L_, v != 0);
            break;
          default:  // enum
            PushEnum(L_, options_, *f.enumeration, static_cast<int32_t>(static_cast<uint32_t>(v)));
            break;
        }
        return p;
      }
      case kFixed32: {
        if (end - p < 4) Fail(p, "truncated fixed32");
        uint32_t v = LoadFixed32(p);
        if (f.type == FieldDescriptor::TYPE_FLOAT) {
          float x;
          std::memcpy(&x, &v, 4);
          lua_pushnumber(L_, x);
        } else if (f.type == FieldDescriptor::TYPE_SFIXED32) {
          lua_pushinteger(L_, static_cast<int32_t>(v));
        } else {
          lua_pushinteger(L_, v);
        }
        return p + 4;
      }
      case kFixed64: {
        if (end - p < 8) Fail(p, "truncated fixed64");
        uint64_t v = LoadFixed64(p);
        if (f.type == FieldDescriptor::TYPE_DOUBLE) {
          double x;
          std::memcpy(&x, &v, 8);
          lua_pushnumber(L_, x);
        } else if (f.type == FieldDescriptor::TYPE_SFIXED64) {
          PushSigned64(L_, options_, static_cast<int64_t>(v));
        } else {
          PushUnsigned64(L_, options_, v);
        }
        return p + 8;
      }
      default: {
        const uint8_t* stop = Length(p, end);
        lua_pushlstring(L_, reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
        return stop;
      }
    }
  }

  // Decodes a message or group body into the table at `table`.
  const uint8_t* Body(const FieldPlan& f, int table, const uint8_t* p, const uint8_t* end, int depth) {
    if (f.type == FieldDescriptor::TYPE_GROUP) return Message(*f.message, table, p, end, depth + 1, f.number);
    const uint8_t* stop = Length(p, end);
    Message(*f.message, table, p, stop, depth + 1, 0);
    return stop;
  }

  // Pushes t[name], made a new table first when it is not one (then counted in `keys`).
  void Container(int table, const FieldPlan& f, int& keys) {
    lua_pushstring(L_, f.name.c_str());
    if (lua_rawget(L_, table) == LUA_TTABLE) return;
    lua_pop(L_, 1);
    bool message = IsMessage(f) && !f.repeated;
    lua_createtable(L_, 0, message ? f.message->sizeHint : 0);
    lua_pushstring(L_, f.name.c_str());
    lua_pushvalue(L_, -2);
    lua_rawset(L_, table);
    ++keys;
  }

  const uint8_t* Field(const MessagePlan& plan, const FieldPlan& f, uint32_t wire, int table, const uint8_t* p,
                       const uint8_t* end, int depth, int& keys) {
    if (f.map) {
      if (wire != kLengthDelimited) return Skip(wire, f.number, p, end, depth);
      const uint8_t* stop = Length(p, end);
      MapEntry(f, table, p, stop, depth + 1, keys);
      return stop;
    }
    if (f.repeated) {
      if (wire == kLengthDelimited && f.packable) {
        const uint8_t* stop = Length(p, end);
        Container(table, f, keys);
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, -1));
        while (p < stop) {
          p = Element(f, p, stop);
          lua_rawseti(L_, -2, ++n);
        }
        lua_pop(L_, 1);
        return stop;
      }
      if (wire != f.wire) return Skip(wire, f.number, p, end, depth);
      Container(table, f, keys);
      int list = lua_gettop(L_);
      lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, list));
      if (IsMessage(f)) {
        lua_createtable(L_, 0, f.message->sizeHint);
        p = Body(f, list + 1, p, end, depth);
      } else {
        p = Element(f, p, end);
      }
      lua_rawseti(L_, list, n + 1);
      lua_pop(L_, 1);
      return p;
    }
    if (wire != f.wire) return Skip(wire, f.number, p, end, depth);
    if (IsMessage(f)) {
      // A message seen twice is merged, as libprotobuf does.
      Container(table, f, keys);
      p = Body(f, lua_gettop(L_), p, end, depth);
      lua_pop(L_, 1);
    } else {
      lua_pushstring(L_, f.name.c_str());
      p = Element(f, p, end);
      lua_rawset(L_, table);
      ++keys;
    }
    if (f.oneof >= 0) {
      // Only the last member seen stays set.
      for (std::size_t i : plan.oneofs[static_cast<std::size_t>(f.oneof)]) {
        const FieldPlan& other = plan.fields[i];
        if (&other == &f) continue;
        lua_pushstring(L_, other.name.c_str());
        lua_pushnil(L_);
        lua_rawset(L_, table);
      }
    }
    return p;
  }

  void MapEntry(const FieldPlan& f, int table, const uint8_t* p, const uint8_t* end, int depth, int& keys) {
    if (depth > kMaxDepth) Fail(p, "message nesting too deep");
    const MessagePlan& entry = *f.message;
    const FieldPlan& keyField = *entry.mapKey;
    const FieldPlan& valueField = *entry.mapValue;
    Container(table, f, keys);
    int map = lua_gettop(L_);
    lua_pushnil(L_);
    lua_pushnil(L_);
    const int key = map + 1;
    const int value = map + 2;
    while (p < end) {
      Tag tag = ReadTag(p, end);
      if (tag.wire == kEndGroup) Fail(tag.at, "unexpected end-group tag");
      if (tag.number == keyField.number && tag.wire == keyField.wire) {
        p = Element(keyField, p, end);
        lua_replace(L_, key);
      } else if (tag.number == valueField.number && tag.wire == valueField.wire) {
        if (IsMessage(valueField)) {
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
        p = Skip(tag.wire, tag.number, p, end, depth);
      }
    }
    if (lua_isnil(L_, key)) {
      PushDefault(L_, options_, keyField.descriptor);
      lua_replace(L_, key);
    }
    if (lua_isnil(L_, value)) {
      if (IsMessage(valueField)) {
        lua_createtable(L_, 0, 0);
        Finish(*valueField.message, lua_gettop(L_), 0);
      } else {
        PushDefault(L_, options_, valueField.descriptor);
      }
      lua_replace(L_, value);
    }
    lua_rawset(L_, map);
    lua_pop(L_, 1);
  }

  lua_State* L_;
  const CodecOptions& options_;
  const uint8_t* begin_;
};

}  // namespace

void EncodeMessage(lua_State* L, PbState& state, const MessagePlan& plan, int index) {
  state.buffer.clear();
  Encoder(L, state).Message(plan, lua_absindex(L, index), 0);
}

void DecodeMessage(lua_State* L, PbState& state, const MessagePlan& plan, const uint8_t* data, std::size_t size) {
  Decoder decoder(L, state.options, data);
  decoder.Message(plan, lua_gettop(L), data, data + size, 0, 0);
}

int PushDefault(lua_State* L, const CodecOptions& options, const FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      lua_pushinteger(L, field->default_value_int32());
      return 1;
    case FieldDescriptor::CPPTYPE_UINT32:
      lua_pushinteger(L, field->default_value_uint32());
      return 1;
    case FieldDescriptor::CPPTYPE_INT64:
      PushSigned64(L, options, field->default_value_int64());
      return 1;
    case FieldDescriptor::CPPTYPE_UINT64:
      PushUnsigned64(L, options, field->default_value_uint64());
      return 1;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      lua_pushnumber(L, field->default_value_double());
      return 1;
    case FieldDescriptor::CPPTYPE_FLOAT:
      lua_pushnumber(L, field->default_value_float());
      return 1;
    case FieldDescriptor::CPPTYPE_BOOL:
      lua_pushboolean(L, field->default_value_bool());
      return 1;
    case FieldDescriptor::CPPTYPE_STRING: {
      const std::string& s = field->default_value_string();
      lua_pushlstring(L, s.data(), s.size());
      return 1;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      const auto* value = field->default_value_enum();
      if (options.enumAsName) {
        lua_pushstring(L, value->name().c_str());
      } else {
        lua_pushinteger(L, value->number());
      }
      return 1;
    }
    default:
      return 0;
  }
}

void SetDefaults(lua_State* L, const CodecOptions& options, const MessagePlan& plan, int index) {
  index = lua_absindex(L, index);
  for (const FieldPlan& f : plan.fields) {
    if (f.repeated || f.oneof >= 0 || IsMessage(f)) continue;
    lua_pushstring(L, f.name.c_str());
    if (lua_rawget(L, index) == LUA_TNIL) {
      lua_pushstring(L, f.name.c_str());
      PushDefault(L, options, f.descriptor);
      lua_rawset(L, index);
    }
    lua_pop(L, 1);
  }
}

}  // namespace engine::script::pb
