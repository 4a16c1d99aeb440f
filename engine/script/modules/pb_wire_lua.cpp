// The low-level submodules of "pb": pb.slice (reading the wire format), pb.buffer (writing it),
// pb.conv (number conversions), pb.io (binary files and standard streams) and pb.unsafe.
// Every read is bounded by the view it reads from.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/script/modules/lua_file.h"
#include "engine/script/modules/lua_guard.h"
#include "engine/script/modules/pb_lua.h"

namespace engine::script::pb {
namespace {

// Gives Lua scripts low-level access to the protobuf wire format, with number conversions, binary
// file access and checked raw pointers beside it. A slice keeps its input as a Lua string and
// walks it with a cursor inside a stack of nested views: unpacking moves the cursor, entering and
// leaving change the current view. A buffer grows by appending values chosen by format letters,
// and a length prefix is inserted after the bytes it covers have been written. CheckBytes and
// ByteRange serve both sides, so strings, buffers and slices are accepted alike and ranges follow
// one set of index rules. The Open functions build the module tables and, for slices and buffers,
// the metatables that the userdata checks rely on.
constexpr const char* kSliceMeta = "pb.Slice";
constexpr const char* kBufferMeta = "pb.Buffer";
constexpr const char* kUnsafeKey = "brask.pb.unsafe";
// Bounds two stacks: the saved views of a slice and the fixed array of open parentheses in
// PackInto.
constexpr std::size_t kMaxNesting = 100;
// Counts touserdata calls, not distinct strings; reaching it makes the next call start a fresh
// pointer table.
constexpr std::size_t kMaxUnsafePointers = 256;

// Keeps begin <= pos <= end, and end never passes the slice's bytes. The subtractions end - pos
// and pos - begin elsewhere are unsigned and depend on this order.
struct View {
  std::size_t begin = 0;  // offsets into the slice's bytes
  std::size_t pos = 0;
  std::size_t end = 0;
};

// The bytes stay alive as the userdata's uservalue (a string).
struct Slice {
  // Points into the string held as uservalue 1, so the two must be replaced together, as
  // ResetSlice does.
  const char* data = nullptr;
  View view;
  // The enclosing views, outermost first; the current one is kept in view. The level shown to
  // scripts is therefore saved.size() + 1, and a slice that has entered nothing is at level 1.
  std::vector<View> saved;
};

Slice* CheckSlice(lua_State* L, int index) { return static_cast<Slice*>(luaL_checkudata(L, index, kSliceMeta)); }
WireBuffer* CheckBuffer(lua_State* L, int index) {
  return static_cast<WireBuffer*>(luaL_checkudata(L, index, kBufferMeta));
}

// ---- values shared by slice and buffer formats ----

// 64-bit and varint arguments: integers and integer texts ("#", signs, "0x").
uint64_t CheckInteger(lua_State* L, int arg) {
  uint64_t v = 0;
  if (!ToInteger(L, arg, &v)) {
    // Separates a number or text that is no valid integer from a value of the wrong type. Both
    // errors leave the function, so v is set whenever it is returned.
    if (lua_type(L, arg) == LUA_TNUMBER || lua_type(L, arg) == LUA_TSTRING) {
      luaL_error(L, "integer format error: '%s'", luaL_tolstring(L, arg, nullptr));
    }
    luaL_error(L, "number/string expected, got %s", luaL_typename(L, arg));
  }
  return v;
}

// Arguments of the 32-bit formats, named by their field type in errors.
uint64_t CheckInteger32(lua_State* L, int arg, const char* type) {
  uint64_t v = 0;
  if (!ToInteger(L, arg, &v)) luaL_error(L, "number expected for type '%s', got %s", type, luaL_typename(L, arg));
  return v;
}

double CheckFloat(lua_State* L, int arg, const char* type) {
  int ok = 0;
  // Numeric strings pass too, since lua_tonumberx converts them: "1.5" gives 1.5.
  double x = lua_tonumberx(L, arg, &ok);
  if (!ok) luaL_error(L, "number expected for type '%s', got %s", type, luaL_typename(L, arg));
  return x;
}

[[noreturn]] void BadFormat(lua_State* L, char c) {
  luaL_error(L, "invalid formater: '%c'", c);
  // luaL_error does not return; the abort only lets the compiler accept the noreturn promise.
  std::abort();
}

// The current call's int64 option, for the 64-bit values these modules give.
Int64Mode Int64Option(lua_State* L) { return ModuleOptions(L).int64; }

// Makes a module table callable: module(...) is module.new(...).
void CallableModule(lua_State* L, lua_CFunction make) {
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, make);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
}

// ---- pb.slice ----

// Points the slice at the string (or slice/buffer bytes) at `arg`, range from arg + 1.
void ResetSlice(lua_State* L, Slice* s, int self, int arg) {
  std::string_view bytes = lua_isnoneornil(L, arg) ? std::string_view() : CheckBytes(L, arg);
  std::size_t begin = 0, end = 0;
  // The range is checked before the slice is touched, so a bad index raises with the old bytes and
  // views still in place.
  ByteRange(L, arg + 1, bytes.size(), &begin, &end);
  s->saved.clear();
  lua_pushlstring(L, bytes.data(), bytes.size());  // a copy: a buffer's bytes may move
  const char* data = lua_tostring(L, -1);
  // Releases the previous string only now, after the copy was made. When a slice is reset from
  // itself, bytes points into that previous string and has to stay valid until then.
  lua_setiuservalue(L, self, 1);
  s->data = data;
  s->view = {begin, begin, end};
}

int SliceNew(lua_State* L) {
  // Fixes the layout: data at 1, range at 2 and 3, the new userdata at 4. Missing arguments become
  // nil, which stands for empty data and the default range.
  lua_settop(L, 3);
  auto* s = static_cast<Slice*>(lua_newuserdatauv(L, sizeof(Slice), 1));
  // Constructed before the metatable is set, because the metatable brings __gc, which would
  // otherwise run the destructor on raw memory if a later step raised.
  new (s) Slice();
  luaL_setmetatable(L, kSliceMeta);
  int self = lua_gettop(L);
  ResetSlice(L, s, self, 1);
  lua_settop(L, self);
  return 1;
}

// slice(data, i, j) through the module's __call.
int SliceCall(lua_State* L) {
  // Lua passes the called module table as the first argument; removing it leaves the arguments as
  // SliceNew expects them.
  lua_remove(L, 1);
  return SliceNew(L);
}

int SliceGc(lua_State* L) {
  CheckSlice(L, 1)->~Slice();
  return 0;
}

int SliceReset(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  ResetSlice(L, s, 1, 2);
  lua_settop(L, 1);
  return 1;
}

int SliceDelete(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  // An index past the top reads as a missing argument, so the slice is reset to an empty string
  // and its old bytes are let go. It stays a valid, empty slice afterwards.
  ResetSlice(L, s, 1, lua_gettop(L) + 1);
  return 0;
}

int SliceToString(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_pushfstring(L, "pb.Slice: %p%s", static_cast<void*>(s), s->view.pos < s->view.end ? "" : " (empty)");
  return 1;
}

int SliceLen(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  // Counts the unread bytes of the current view, so the length shrinks as values are read.
  lua_pushinteger(L, static_cast<lua_Integer>(s->view.end - s->view.pos));
  return 1;
}

int SliceLevel(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  if (lua_isnoneornil(L, 2)) {
    lua_pushinteger(L, static_cast<lua_Integer>(s->saved.size() + 1));
    return 1;
  }
  lua_Integer n = luaL_checkinteger(L, 2);
  lua_Integer count = static_cast<lua_Integer>(s->saved.size() + 1);
  // Negative levels count from the innermost: with three levels, -1 becomes 3, the current view,
  // and -3 becomes 1, the outermost. A level outside the range returns no values.
  if (n < 0) n += count + 1;
  if (n < 1 || n > count) return 0;
  const View& v = n == count ? s->view : s->saved[static_cast<std::size_t>(n - 1)];
  // Positions here count from 1 over the whole string, not within the view. The end needs no + 1,
  // because an exclusive offset from 0 equals an inclusive one from 1.
  lua_pushinteger(L, static_cast<lua_Integer>(v.pos + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(v.begin + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(v.end));
  return 3;
}

int SliceEnter(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  if (s->saved.size() >= kMaxNesting) return luaL_error(L, "pb.slice: nesting deeper than %d levels", kMaxNesting);
  View next;
  if (lua_isnoneornil(L, 2)) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s->data) + s->view.pos;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(s->data) + s->view.end;
    uint64_t length = 0;
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* body = ReadVarint(p, end, &length, &status);
    // The length is compared with the bytes left rather than added to a pointer, so a huge length
    // from the input cannot overflow past the check.
    if (body == nullptr || length > static_cast<uint64_t>(end - body)) {
      return luaL_error(L, "bytes wireformat expected at offset %d",
                        static_cast<int>(s->view.pos - s->view.begin + 1));
    }
    std::size_t at = static_cast<std::size_t>(body - reinterpret_cast<const uint8_t*>(s->data));
    // The outer cursor skips the body before that view is saved, so leaving resumes after it. For
    // the bytes 03 61 62 63 read from offset 0, at is 1, the outer cursor becomes 4 and the inner
    // view covers offsets 1 to 4.
    s->view.pos = at + length;
    next = {at, at, at + length};
  } else {
    std::size_t begin = 0, end = 0;
    // An explicit range counts from the start of the current view, not from its cursor, and leaves
    // the outer cursor where it was.
    ByteRange(L, 2, s->view.end - s->view.begin, &begin, &end);
    next = {s->view.begin + begin, s->view.begin + begin, s->view.begin + end};
  }
  s->saved.push_back(s->view);
  s->view = next;
  lua_settop(L, 1);
  return 1;
}

int SliceLeave(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_Integer n = luaL_optinteger(L, 2, 1);
  lua_Integer level = static_cast<lua_Integer>(s->saved.size() + 1);
  if (n > level) return luaL_error(L, "level (%d) exceed max level %d", static_cast<int>(n), static_cast<int>(level));
  // Passing the current level itself is allowed and returns to the outermost view: at level 3 two
  // views are saved, so leave(3) pops both and stops. Zero or a negative count pops nothing. The
  // cursor of each view left is dropped with it.
  for (; n > 0 && !s->saved.empty(); --n) {
    s->view = s->saved.back();
    s->saved.pop_back();
  }
  lua_settop(L, 1);
  // The slice and its new level are both returned, so calls can be chained or the depth checked.
  lua_pushinteger(L, static_cast<lua_Integer>(s->saved.size() + 1));
  return 2;
}

// Reads one value of `format` at the view's cursor; false (nothing pushed) at the end of the
// view. A value cut short or malformed raises, naming its offset in the view.
bool ReadFormat(lua_State* L, Slice* s, char format, int& arg) {
  View& v = s->view;
  const auto* base = reinterpret_cast<const uint8_t*>(s->data);
  const uint8_t* p = base + v.pos;
  const uint8_t* end = base + v.end;
  // Taken before anything moves the cursor, so errors name where the value starts, counted from 1
  // within the view.
  const int offset = static_cast<int>(v.pos - v.begin + 1);
  uint64_t bits = 0;
  // Both readers leave the raw value in bits and move the cursor only after success; a failed read
  // raises with the cursor still on the value.
  auto varint = [&]() {
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* next = ReadVarint(p, end, &bits, &status);
    if (next == nullptr) luaL_error(L, "invalid varint value at offset %d", offset);
    v.pos = static_cast<std::size_t>(next - base);
  };
  auto fixed = [&](std::size_t n) {
    if (static_cast<std::size_t>(end - p) < n) luaL_error(L, "invalid fixed%d value at offset %d", n == 4 ? 32 : 64, offset);
    bits = n == 4 ? LoadFixed32(p) : LoadFixed64(p);
    v.pos += n;
  };
  // strchr also finds the terminating zero of its string, so a zero byte in the format needs its
  // own test. The letter is checked before the end of the view, so an unknown one raises even when
  // nothing is left to read.
  if (std::strchr("vijubIJUdxyfqXYFstSc", format) == nullptr || format == '\0') BadFormat(L, format);
  if (p >= end) {
    if (format == 'c') ++arg;
    return false;
  }
  // First step: take the raw bits by wire encoding. Byte strings are pushed here and return at
  // once; numbers go on to the second switch, which decides how the bits are read.
  switch (format) {
    case 'v': case 'i': case 'j': case 'u': case 'b': case 'I': case 'J': case 'U':
      varint();
      break;
    case 'd': case 'x': case 'y': case 'f':
      fixed(4);
      break;
    case 'q': case 'X': case 'Y': case 'F':
      fixed(8);
      break;
    case 's': case 't': case 'S': {
      VarintStatus status = VarintStatus::Ok;
      const uint8_t* body = ReadVarint(p, end, &bits, &status);
      if (body == nullptr || bits > static_cast<uint64_t>(end - body)) {
        luaL_error(L, "invalid bytes value at offset %d", offset);
      }
      lua_pushlstring(L, reinterpret_cast<const char*>(body), static_cast<std::size_t>(bits));
      v.pos = static_cast<std::size_t>(body - base) + static_cast<std::size_t>(bits);
      return true;
    }
    default: {  // 'c'
      // The only letter that takes an argument while reading: its byte count comes from the call,
      // not from the data, hence arg being passed by reference.
      lua_Integer n = luaL_checkinteger(L, arg++);
      if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(end - p)) {
        luaL_error(L, "invalid sub string at offset %d", offset);
      }
      lua_pushlstring(L, s->data + v.pos, static_cast<std::size_t>(n));
      v.pos += static_cast<std::size_t>(n);
      return true;
    }
  }
  switch (format) {
    case 'i':
    case 'y':
      // Only the low 32 bits count. A negative int32 travels as a varint sign-extended to 64 bits,
      // so -1 arrives with all 64 bits set and the cut gives -1 back.
      lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(bits)));
      break;
    case 'j':
      lua_pushinteger(L, UnZigZag32(static_cast<uint32_t>(bits)));
      break;
    case 'u': case 'x': case 'd':
      // The unsigned view of the same 32 bits: FF FF FF FF gives 4294967295 here, while 'y' above
      // gives -1.
      lua_pushinteger(L, static_cast<uint32_t>(bits));
      break;
    case 'b':
      lua_pushboolean(L, bits != 0);
      break;
    case 'I': case 'Y':
      PushInt64(L, Int64Option(L), bits, true);
      break;
    case 'J':
      PushInt64(L, Int64Option(L), static_cast<uint64_t>(UnZigZag64(bits)), true);
      break;
    case 'f': {
      float x;
      auto b32 = static_cast<uint32_t>(bits);
      // memcpy reinterprets the bits without breaking the aliasing rules.
      std::memcpy(&x, &b32, 4);
      lua_pushnumber(L, x);
      break;
    }
    case 'F': {
      double x;
      std::memcpy(&x, &bits, 8);
      lua_pushnumber(L, x);
      break;
    }
    default:  // v, U, q, X
      PushInt64(L, Int64Option(L), bits, false);
      break;
  }
  return true;
}

// Values in format order; a value past the end of the view gives nil and ends the reading.
int UnpackFrom(lua_State* L, Slice* s, int formatArg) {
  std::size_t n = 0;
  const char* format = luaL_checklstring(L, formatArg, &n);
  int arg = formatArg + 1;
  int results = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = format[i];
    if (c == ' ') continue;
    // Results stay on the stack until the function returns, so a long format needs room made for
    // each letter.
    luaL_checkstack(L, 2, "pb.slice");
    View& v = s->view;
    if (c == '@') {
      lua_pushinteger(L, static_cast<lua_Integer>(v.pos - v.begin + 1));
    } else if (c == '*' || c == '+') {
      // '*' moves to a position counted from 1 and '+' moves relative to the cursor; both are
      // clamped to the view and give no result. In a view of 10 bytes with 4 read, '*' with 3
      // moves to offset 2, '+' with -6 to 0 and '+' with 20 to 10, where the next value read is
      // nil.
      lua_Integer to = luaL_checkinteger(L, arg++);
      lua_Integer at = c == '*' ? to - 1 : static_cast<lua_Integer>(v.pos - v.begin) + to;
      lua_Integer size = static_cast<lua_Integer>(v.end - v.begin);
      at = at < 0 ? 0 : at > size ? size : at;
      v.pos = v.begin + static_cast<std::size_t>(at);
      continue;
    } else if (!ReadFormat(L, s, c, arg)) {
      lua_pushnil(L);
      // The nil is counted as a result, so a caller sees the values read so far followed by one
      // nil.
      return results + 1;
    }
    ++results;
  }
  return results;
}

// s:unpack(fmt, ...) and slice.unpack(data, fmt, ...) with data a string, buffer or slice.
int SliceUnpack(lua_State* L) {
  // A slice is read in place, so its cursor stays moved after the call. Other data goes through a
  // temporary slice whose cursor is lost.
  if (auto* s = static_cast<Slice*>(luaL_testudata(L, 1, kSliceMeta))) return UnpackFrom(L, s, 2);
  std::string_view bytes = CheckBytes(L, 1);
  lua_pushlstring(L, bytes.data(), bytes.size());  // a buffer may change under a finalizer
  lua_replace(L, 1);
  Slice view;
  // This local slice has no uservalue; the copy sitting at index 1 is what keeps the bytes alive.
  view.data = lua_tostring(L, 1);
  view.view = {0, 0, bytes.size()};
  return UnpackFrom(L, &view, 2);
}

// ---- pb.buffer ----

int BufferGc(lua_State* L) {
  CheckBuffer(L, 1)->~WireBuffer();
  return 0;
}

void Append(lua_State* L, WireBuffer* b, std::string_view bytes) {
  // Room is secured first, so running out of memory becomes a Lua error before anything is
  // written.
  if (!b->Ensure(bytes.size())) luaL_error(L, "pb.buffer: out of memory");
  b->PutBytes(bytes.data(), bytes.size());
}

int BufferReset(lua_State* L) {
  WireBuffer* b = CheckBuffer(L, 1);
  b->clear();
  for (int i = 2, n = lua_gettop(L); i <= n; ++i) {
    std::string_view bytes = CheckBytes(L, i);
    std::string copy(bytes);  // the argument may be this buffer
    Append(L, b, copy);
  }
  lua_settop(L, 1);
  return 1;
}

int BufferNew(lua_State* L) {
  // Arranges the stack as a call to BufferReset with the new buffer in front of the arguments:
  // new("a", "b") becomes reset(buffer, "a", "b"), whose single result is the buffer.
  lua_pushcfunction(L, BufferReset);
  lua_insert(L, 1);
  PushNewBuffer(L);
  lua_insert(L, 2);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// buffer(...) through the module's __call.
int BufferCall(lua_State* L) {
  lua_remove(L, 1);
  return BufferNew(L);
}

int BufferDelete(lua_State* L) {
  CheckBuffer(L, 1)->Release();
  return 0;
}

int BufferToString(lua_State* L) {
  lua_pushfstring(L, "pb.Buffer: %p", lua_touserdata(L, 1));
  return 1;
}

int BufferLen(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(CheckBuffer(L, 1)->size()));
  return 1;
}

// b:result([i [, j]]), and the same over a string, slice or buffer as a module function.
int BytesResult(lua_State* L) {
  // For a slice these are the unread bytes of the current view, so i and j count from its cursor.
  std::string_view bytes = CheckBytes(L, 1);
  std::size_t begin = 0, end = 0;
  ByteRange(L, 2, bytes.size(), &begin, &end);
  lua_pushlstring(L, bytes.data() + begin, end - begin);
  return 1;
}

int BytesTohex(lua_State* L) {
  std::string_view bytes = CheckBytes(L, 1);
  std::size_t begin = 0, end = 0;
  ByteRange(L, 2, bytes.size(), &begin, &end);
  PushHex(L, bytes.substr(begin, end - begin));
  return 1;
}

void PackValue(lua_State* L, WireBuffer* b, char c, int arg) {
  // One reservation covers the number or the length prefix written below; the bytes of strings are
  // reserved separately by Append.
  if (!b->Ensure(kMaxVarintSize)) luaL_error(L, "pb.buffer: out of memory");
  switch (c) {
    case 'v': case 'I': case 'U':
      b->PutVarint(CheckInteger(L, arg));
      break;
    case 'i':
      // Cut to 32 bits, then sign-extended to 64, the form protobuf gives negative int32 values:
      // -1 is written as a ten-byte varint, which 'i' reads back as -1.
      b->PutVarint(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(CheckInteger32(L, arg, "int32")))));
      break;
    case 'u':
      b->PutVarint(static_cast<uint32_t>(CheckInteger32(L, arg, "uint32")));
      break;
    case 'j':
      // ZigZag keeps small negative numbers short: -1 becomes 1 and 1 becomes 2, one byte each.
      b->PutVarint(ZigZag32(static_cast<int32_t>(CheckInteger32(L, arg, "sint32"))));
      break;
    case 'J':
      b->PutVarint(ZigZag64(static_cast<int64_t>(CheckInteger(L, arg))));
      break;
    case 'b':
      // Follows Lua truth, so 0 and "" are written as 1; nil, false or a missing argument as 0.
      b->PutVarint(lua_toboolean(L, arg) ? 1 : 0);
      break;
    case 'd':
      b->PutFixed32(static_cast<uint32_t>(CheckInteger(L, arg)));
      break;
    case 'x':
      b->PutFixed32(static_cast<uint32_t>(CheckInteger32(L, arg, "fixed32")));
      break;
    case 'y':
      b->PutFixed32(static_cast<uint32_t>(CheckInteger32(L, arg, "sfixed32")));
      break;
    case 'q': case 'X': case 'Y':
      b->PutFixed64(CheckInteger(L, arg));
      break;
    case 'f': {
      float x = static_cast<float>(CheckFloat(L, arg, "float"));
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      b->PutFixed32(bits);
      break;
    }
    case 'F': {
      double x = CheckFloat(L, arg, "double");
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      b->PutFixed64(bits);
      break;
    }
    case 's': case 't': case 'S': case 'c': {
      std::string copy(CheckBytes(L, arg));  // the argument may be this buffer
      // The letters s, t and S write a length before the bytes; 'c' writes the bare bytes, so its
      // reader must be told the count.
      if (c != 'c') b->PutVarint(copy.size());
      Append(L, b, copy);
      break;
    }
    default:
      BadFormat(L, c);
  }
}

// Inserts at `at` the varint length of the bytes from `at` to the end.
void InsertLength(lua_State* L, WireBuffer* b, std::size_t at) {
  std::size_t length = b->size() - at;
  std::size_t n = VarintSize(length);
  if (!b->Ensure(n)) luaL_error(L, "pb.buffer: out of memory");
  // The zero bytes only enlarge the buffer; the memmove then shifts the body up and the length
  // takes the gap. With 5 bytes and at = 2, length is 3 and n is 1: bytes 2 to 4 move to 3 to 5
  // and 03 is written at 2. length must be taken before this growth.
  b->PutBytes(std::string(n, '\0').data(), n);
  std::memmove(b->data() + at + n, b->data() + at, length);
  // Fills the gap exactly, since n was computed by VarintSize from this same length.
  WriteVarint(b->data() + at, length);
}

void PackInto(lua_State* L, WireBuffer* b, int formatArg) {
  std::size_t n = 0;
  const char* format = luaL_checklstring(L, formatArg, &n);
  int arg = formatArg + 1;
  // Start offsets of the open groups. The innermost closes first and its length only shifts bytes
  // at or after its own start, so the offsets of the outer groups remain right.
  std::size_t opens[kMaxNesting];
  std::size_t depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = format[i];
    if (c == ' ') continue;
    if (c == '(') {
      if (depth == kMaxNesting) luaL_error(L, "pb.buffer: nesting deeper than %d levels", static_cast<int>(kMaxNesting));
      opens[depth++] = b->size();
    } else if (c == ')') {
      if (depth == 0) luaL_error(L, "unexpected ')' in format");
      // Packing "v(vs)" with 10, 8, "hi" writes 0A, notes offset 1, writes 08 02 68 69, then
      // inserts the length 4: 0A 04 08 02 68 69.
      InsertLength(L, b, opens[--depth]);
    } else if (c == '#') {
      // The length of what follows byte `at` (counted from 1; 0 also means the whole buffer).
      lua_Integer at = luaL_checkinteger(L, arg++);
      // at may be one past the size, which leaves nothing to cover and inserts a length of 0 at
      // the end.
      if (at < 0 || static_cast<std::size_t>(at) > b->size() + 1) luaL_error(L, "encode bytes fail");
      InsertLength(L, b, at == 0 ? 0 : static_cast<std::size_t>(at - 1));
    } else {
      PackValue(L, b, c, arg++);
    }
  }
  // Checked only once the whole format has run, so by then the values are already in the buffer.
  if (depth > 0) luaL_error(L, "unmatch '(' in format");
}

// b:pack(fmt, ...) gives b; buffer.pack(fmt, ...) gives the packed bytes.
int BufferPack(lua_State* L) {
  if (WireBuffer* b = TestBuffer(L, 1)) {
    PackInto(L, b, 2);
    lua_settop(L, 1);
    return 1;
  }
  WireBuffer* b = PushNewBuffer(L);
  // Puts the buffer in front so that the format is at index 2 as in the method call. As a userdata
  // it is freed by the collector even if packing raises.
  lua_insert(L, 1);
  PackInto(L, b, 2);
  lua_pushlstring(L, reinterpret_cast<const char*>(b->data()), b->size());
  return 1;
}

// ---- pb.conv ----
// 64-bit results follow the int64 option ("#" texts past 32 bits when it asks for texts).

int ConvEncodeInt32(lua_State* L) {
  auto v = static_cast<int32_t>(static_cast<uint32_t>(CheckInteger(L, 1)));
  // Sign-extended to 64 bits, the value an int32 varint carries, so a negative input does not fit
  // in 32 bits.
  PushInt64(L, Int64Option(L), static_cast<uint64_t>(static_cast<int64_t>(v)), false);
  return 1;
}
int ConvDecodeInt32(lua_State* L) {
  lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(CheckInteger(L, 1))));
  return 1;
}
int ConvUint32(lua_State* L) {
  // Serves both directions, since each just keeps the low 32 bits: -1 gives 4294967295.
  lua_pushinteger(L, static_cast<uint32_t>(CheckInteger(L, 1)));
  return 1;
}
int ConvEncodeSint32(lua_State* L) {
  // Maps -1 to 1, 1 to 2 and -2 to 3; decode_sint32 reverses it.
  lua_pushinteger(L, ZigZag32(static_cast<int32_t>(CheckInteger(L, 1))));
  return 1;
}
int ConvDecodeSint32(lua_State* L) {
  lua_pushinteger(L, UnZigZag32(static_cast<uint32_t>(CheckInteger(L, 1))));
  return 1;
}
int ConvEncodeSint64(lua_State* L) {
  PushInt64(L, Int64Option(L), ZigZag64(static_cast<int64_t>(CheckInteger(L, 1))), false);
  return 1;
}
int ConvDecodeSint64(lua_State* L) {
  PushInt64(L, Int64Option(L), static_cast<uint64_t>(UnZigZag64(CheckInteger(L, 1))), true);
  return 1;
}
int ConvEncodeFloat(lua_State* L) {
  // The number is rounded to single precision before its bits are taken: 1.0 gives 1065353216,
  // which is 0x3F800000.
  float x = static_cast<float>(CheckFloat(L, 1, "float"));
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  lua_pushinteger(L, bits);
  return 1;
}
int ConvDecodeFloat(lua_State* L) {
  auto bits = static_cast<uint32_t>(CheckInteger(L, 1));
  float x;
  std::memcpy(&x, &bits, 4);
  lua_pushnumber(L, x);
  return 1;
}
int ConvEncodeDouble(lua_State* L) {
  double x = CheckFloat(L, 1, "double");
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  // All 64 bits matter here, so the result follows the int64 option instead of being pushed as a
  // plain integer.
  PushInt64(L, Int64Option(L), bits, false);
  return 1;
}
int ConvDecodeDouble(lua_State* L) {
  uint64_t bits = CheckInteger(L, 1);
  double x;
  std::memcpy(&x, &bits, 8);
  lua_pushnumber(L, x);
  return 1;
}

// ---- pb.io ----

int IoRead(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) return engine::lua_modules::PushFileBytes(L, luaL_checkstring(L, 1), false);
  // Without a path, standard input is read to its end in chunks; no input at all gives an empty
  // string.
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) luaL_addlstring(&b, chunk, n);
  luaL_pushresult(&b);
  return 1;
}

int WriteAll(lua_State* L, std::FILE* out, int first) {
  for (int i = first, n = lua_gettop(L); i <= n; ++i) {
    std::string_view bytes = CheckBytes(L, i);
    // A short write ends the loop with Lua's usual failure results: nil, a message and the error
    // number. Bytes written before that are not taken back.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return luaL_fileresult(L, 0, nullptr);
  }
  lua_pushboolean(L, 1);
  return 1;
}

int IoWrite(lua_State* L) {
  int results = WriteAll(L, stdout, 1);
  std::fflush(stdout);
  return results;
}

int IoDump(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  // Arguments are checked before the file is opened, because an error raised later would leave the
  // file open and its old contents already cut off.
  for (int i = 2, n = lua_gettop(L); i <= n; ++i) CheckBytes(L, i);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return luaL_fileresult(L, 0, path);
  int results = WriteAll(L, out, 2);
  // The file is closed on both paths. A close failure, such as buffered bytes that could not be
  // flushed, is reported only when the writes had succeeded; otherwise the first error is kept.
  // One result that is true is how WriteAll marks success.
  if (std::fclose(out) != 0 && results == 1 && lua_toboolean(L, -1)) return luaL_fileresult(L, 0, path);
  return results;
}

// ---- pb.unsafe ----
// Raw pointers from scripts are only trusted when they are ones touserdata handed out, so a
// wrong pointer or size is an error, not a read of someone else's memory.

void PushUnsafeTable(lua_State* L) {
  // Leaves exactly one value on the stack, the table, whether it was found or just created.
  if (lua_getfield(L, LUA_REGISTRYINDEX, kUnsafeKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kUnsafeKey);
}

// touserdata(s) gives a pointer to the string's bytes and their count; anything else gives
// the null pointer and 0, which the other functions refuse.
int UnsafeToUserdata(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) {
    lua_pushlightuserdata(L, nullptr);
    lua_pushinteger(L, 0);
    return 2;
  }
  PushUnsafeTable(L);
  lua_Integer count = 0;
  if (lua_getfield(L, -1, "n") == LUA_TNUMBER) count = lua_tointeger(L, -1);
  lua_pop(L, 1);
  if (count >= static_cast<lua_Integer>(kMaxUnsafePointers)) {
    // The whole table is replaced, so all pointers handed out earlier are refused from now on.
    // This happens on the 257th call, whose own pointer becomes the first in the new table.
    lua_newtable(L);  // forget the oldest pointers rather than keep every string alive
    lua_replace(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kUnsafeKey);
    count = 0;
  }
  lua_pushinteger(L, count + 1);
  lua_setfield(L, -2, "n");
  std::size_t n = 0;
  auto* p = const_cast<char*>(lua_tolstring(L, 1, &n));
  lua_pushlightuserdata(L, p);
  lua_pushvalue(L, 1);
  // Maps the pointer to its string. The registry reference keeps the string alive, and with it the
  // bytes the pointer refers to.
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, p);
  lua_pushinteger(L, static_cast<lua_Integer>(n));
  return 2;
}

// Replaces the (pointer, size) at `arg`, `arg + 1` by the string they stand for.
void UnsafeBytes(lua_State* L, int arg) {
  // A plain string is accepted as it is and the size beside it is not looked at.
  if (lua_type(L, arg) == LUA_TSTRING) return;
  luaL_checktype(L, arg, LUA_TLIGHTUSERDATA);
  if (lua_touserdata(L, arg) == nullptr) luaL_argerror(L, arg, "userdata expected, got userdata");
  lua_Integer size = luaL_checkinteger(L, arg + 1);
  PushUnsafeTable(L);
  lua_pushvalue(L, arg);
  // Only the exact start pointers are keys, so a pointer moved by an offset is refused too. The
  // lookup compares the pointer and does not read through it.
  if (lua_rawget(L, -2) != LUA_TSTRING) luaL_argerror(L, arg, "pointer not from pb.unsafe.touserdata");
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  if (size < 0 || static_cast<std::size_t>(size) > n) luaL_argerror(L, arg + 1, "size past the end of the data");
  // Copies the first size bytes, so the result no longer depends on the pointer table. Replacing
  // arg and popping two restores the stack height, with the size still at arg + 1.
  lua_pushlstring(L, s, static_cast<std::size_t>(size));
  lua_replace(L, arg);
  lua_pop(L, 2);
}

int UnsafeSlice(lua_State* L) {
  UnsafeBytes(L, 1);
  // Drops the size, which SliceNew would otherwise take as the start of a range.
  lua_settop(L, 1);
  return SliceNew(L);
}

int UnsafeUse(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}

int OpenTable(lua_State* L, const char* meta, const luaL_Reg* methods, const luaL_Reg* metamethods,
              const luaL_Reg* functions) {
  // luaL_newmetatable pushes the metatable even when the name already exists, but fills it only
  // the first time; the pop below is needed either way.
  if (meta != nullptr && luaL_newmetatable(L, meta)) {
    luaL_setfuncs(L, metamethods, 0);
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    lua_setfield(L, -2, "__index");
  }
  if (meta != nullptr) lua_pop(L, 1);
  lua_newtable(L);
  luaL_setfuncs(L, functions, 0);
  // The same methods go into the module table, which is what makes slice.unpack(data, fmt) work
  // beside s:unpack(fmt).
  if (methods != nullptr) luaL_setfuncs(L, methods, 0);
  return 1;
}

}  // namespace

// The result borrows memory: it holds only while the value stays reachable and is not changed, so
// callers copy it before appending to a buffer that might be the source. Numbers are refused
// rather than converted to text.
std::string_view CheckBytes(lua_State* L, int index) {
  std::size_t n = 0;
  if (lua_type(L, index) == LUA_TSTRING) {
    const char* s = lua_tolstring(L, index, &n);
    return {s, n};
  }
  if (auto* s = static_cast<Slice*>(luaL_testudata(L, index, kSliceMeta))) {
    return {s->data + s->view.pos, s->view.end - s->view.pos};
  }
  if (WireBuffer* b = TestBuffer(L, index)) return {reinterpret_cast<const char*>(b->data()), b->size()};
  luaL_typeerror(L, index, "string/buffer/slice");
  return {};
}

WireBuffer* TestBuffer(lua_State* L, int index) {
  return static_cast<WireBuffer*>(luaL_testudata(L, index, kBufferMeta));
}

WireBuffer* PushNewBuffer(lua_State* L) {
  auto* b = static_cast<WireBuffer*>(lua_newuserdatauv(L, sizeof(WireBuffer), 0));
  // The object must exist before the metatable, and so __gc, is attached.
  new (b) WireBuffer();
  luaL_setmetatable(L, kBufferMeta);
  return b;
}

void PushHex(lua_State* L, std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) luaL_addchar(&b, ' ');
    // Without the unsigned cast a byte of 0x80 or more could turn negative and index before the
    // digits. "AB" becomes "41 42", with spaces only between bytes.
    auto c = static_cast<unsigned char>(bytes[i]);
    luaL_addchar(&b, digits[c >> 4]);
    luaL_addchar(&b, digits[c & 15]);
  }
  luaL_pushresult(&b);
}

// Turns Lua positions, counted from 1 and inclusive, into offsets from 0 with an exclusive end.
// For size 5, (2, -2) makes j 4 and gives 1 to 4; (-10, 3) clamps the start and gives 0 to 3.
void ByteRange(lua_State* L, int first, std::size_t size, std::size_t* begin, std::size_t* end) {
  auto n = static_cast<lua_Integer>(size);
  lua_Integer i = luaL_optinteger(L, first, 1);
  lua_Integer j = luaL_optinteger(L, first + 1, -1);
  if (i < 0) i = i < -n ? 1 : n + i + 1;
  if (i == 0) i = 1;
  if (j < 0) j = n + j + 1;
  if (j > n) j = n;
  // Covers empty data, a start past the end and crossed positions. The result is then 0, 0
  // wherever i pointed, so begin <= end <= size holds in all cases.
  if (i > j) {
    *begin = *end = 0;
    return;
  }
  *begin = static_cast<std::size_t>(i - 1);
  *end = static_cast<std::size_t>(j);
}

int UnsafeDecode(lua_State* L) {
  luaL_checkstring(L, 1);
  UnsafeBytes(L, 2);
  // Removes the size, so the function held as upvalue 1 gets just the name and the bytes. It must
  // therefore be registered as a closure with that function.
  lua_settop(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

// Slice and buffer methods are module functions too: slice.unpack(data, fmt), buffer.pack(fmt),
// buffer.tohex(data).
int OpenSlice(lua_State* L) {
  static const luaL_Reg methods[] = {
      {"delete", Guarded<SliceDelete>}, {"reset", Guarded<SliceReset>},   {"result", Guarded<BytesResult>},
      {"tohex", Guarded<BytesTohex>},   {"level", Guarded<SliceLevel>},   {"enter", Guarded<SliceEnter>},
      {"leave", Guarded<SliceLeave>},   {"unpack", Guarded<SliceUnpack>}, {nullptr, nullptr}};
  static const luaL_Reg metamethods[] = {
      {"__gc", SliceGc}, {"__len", SliceLen}, {"__tostring", SliceToString}, {nullptr, nullptr}};
  static const luaL_Reg functions[] = {{"new", Guarded<SliceNew>}, {nullptr, nullptr}};
  OpenTable(L, kSliceMeta, methods, metamethods, functions);
  // OpenTable leaves the module table on top, which is where CallableModule attaches the __call
  // metatable.
  CallableModule(L, Guarded<SliceCall>);
  return 1;
}

int OpenBuffer(lua_State* L) {
  static const luaL_Reg methods[] = {
      {"delete", Guarded<BufferDelete>}, {"reset", Guarded<BufferReset>}, {"result", Guarded<BytesResult>},
      {"tohex", Guarded<BytesTohex>},    {"pack", Guarded<BufferPack>},   {nullptr, nullptr}};
  static const luaL_Reg metamethods[] = {
      {"__gc", BufferGc}, {"__len", BufferLen}, {"__tostring", BufferToString}, {nullptr, nullptr}};
  static const luaL_Reg functions[] = {{"new", Guarded<BufferNew>}, {nullptr, nullptr}};
  OpenTable(L, kBufferMeta, methods, metamethods, functions);
  CallableModule(L, Guarded<BufferCall>);
  return 1;
}

int OpenConv(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"encode_int32", Guarded<ConvEncodeInt32>},  {"decode_int32", Guarded<ConvDecodeInt32>},
      {"encode_uint32", Guarded<ConvUint32>},      {"decode_uint32", Guarded<ConvUint32>},
      {"encode_sint32", Guarded<ConvEncodeSint32>}, {"decode_sint32", Guarded<ConvDecodeSint32>},
      {"encode_sint64", Guarded<ConvEncodeSint64>}, {"decode_sint64", Guarded<ConvDecodeSint64>},
      {"encode_float", Guarded<ConvEncodeFloat>},   {"decode_float", Guarded<ConvDecodeFloat>},
      {"encode_double", Guarded<ConvEncodeDouble>}, {"decode_double", Guarded<ConvDecodeDouble>},
      {nullptr, nullptr}};
  return OpenTable(L, nullptr, nullptr, nullptr, functions);
}

int OpenIo(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"read", Guarded<IoRead>}, {"write", Guarded<IoWrite>}, {"dump", Guarded<IoDump>}, {nullptr, nullptr}};
  return OpenTable(L, nullptr, nullptr, nullptr, functions);
}

int OpenUnsafe(lua_State* L) {
  static const luaL_Reg functions[] = {{"touserdata", Guarded<UnsafeToUserdata>},
                                       {"slice", Guarded<UnsafeSlice>},
                                       {"use", UnsafeUse},
                                       {nullptr, nullptr}};
  return OpenTable(L, nullptr, nullptr, nullptr, functions);
}

}  // namespace engine::script::pb
