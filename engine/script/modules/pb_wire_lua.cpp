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

// Binds the wire primitives to Lua as userdata and as plain function tables. A slice holds its own
// copy of the bytes and a stack of views, and reads move the cursor of the innermost view; a
// buffer wraps a WireBuffer that a format string appends to, letter by letter. Both take input
// through CheckBytes, which borrows memory from a string, slice or buffer, so code that may change
// the source copies first. Script ranges become offsets in ByteRange. The Open functions at the
// end build the module tables, and fill a userdata's metatable the first time it is needed.
constexpr const char* kSliceMeta = "pb.Slice";
constexpr const char* kBufferMeta = "pb.Buffer";
constexpr const char* kUnsafeKey = "brask.pb.unsafe";
// Bounds the views a slice can save and the '(' groups open at once in a pack format, where it
// also sizes an array on the C stack.
constexpr std::size_t kMaxNesting = 100;
constexpr std::size_t kMaxUnsafePointers = 256;

// Half-open range with begin <= pos <= end. A nested view counts from the start of the bytes too,
// not from its parent, so a saved view is restored as it is.
struct View {
  std::size_t begin = 0;  // offsets into the slice's bytes
  std::size_t pos = 0;
  std::size_t end = 0;
};

// The bytes stay alive as the userdata's uservalue (a string).
struct Slice {
  const char* data = nullptr;
  View view;
  // Outermost first. The current view is kept in `view` and not here, so the level shown to
  // scripts is saved.size() + 1.
  std::vector<View> saved;
};

Slice* CheckSlice(lua_State* L, int index) { return static_cast<Slice*>(luaL_checkudata(L, index, kSliceMeta)); }
WireBuffer* CheckBuffer(lua_State* L, int index) {
  return static_cast<WireBuffer*>(luaL_checkudata(L, index, kBufferMeta));
}

// ---- values shared by slice and buffer formats ----

uint64_t CheckInteger(lua_State* L, int arg) {
  uint64_t v = 0;
  if (!ToInteger(L, arg, &v)) {
    // A number or string that does not convert is reported with its value, other types as a type
    // error. Both calls raise, so `v` is returned only once it has been set.
    if (lua_type(L, arg) == LUA_TNUMBER || lua_type(L, arg) == LUA_TSTRING) {
      luaL_error(L, "integer format error: '%s'", luaL_tolstring(L, arg, nullptr));
    }
    luaL_typeerror(L, arg, "integer");
  }
  return v;
}

// ---- pb.slice ----

// Points the slice at the string (or slice/buffer bytes) at `arg`, range from arg + 1.
void ResetSlice(lua_State* L, Slice* s, int self, int arg) {
  // Saved views are offsets into the old bytes and mean nothing for the new ones.
  s->saved.clear();
  if (lua_isnoneornil(L, arg)) {
    lua_pushliteral(L, "");
  } else {
    std::string_view bytes = CheckBytes(L, arg);
    // Copied before the uservalue is replaced, since the argument may be this very slice, whose
    // bytes that uservalue keeps alive.
    lua_pushlstring(L, bytes.data(), bytes.size());
  }
  std::size_t n = 0;
  const char* data = lua_tolstring(L, -1, &n);
  std::size_t begin = 0, end = 0;
  // Can raise on a bad range argument, so it runs while `data` and `view` still match the old
  // string.
  ByteRange(L, arg + 1, n, &begin, &end);
  // Pops the string into the uservalue, which keeps `data` valid after the call returns.
  lua_setiuservalue(L, self, 1);
  s->data = data;
  s->view = {begin, begin, end};
}

int SliceNew(lua_State* L) {
  // Fixes the layout: bytes at 1, range at 2 and 3 (nil when not given), the userdata at 4.
  lua_settop(L, 3);
  auto* s = static_cast<Slice*>(lua_newuserdatauv(L, sizeof(Slice), 1));
  // Constructed before the metatable is set, so that __gc finds a live object even if a later step
  // raises.
  new (s) Slice();
  luaL_setmetatable(L, kSliceMeta);
  int self = lua_gettop(L);
  ResetSlice(L, s, self, 1);
  lua_settop(L, self);
  return 1;
}

int SliceGc(lua_State* L) {
  // Lua frees the block itself; the destructor is needed for the vector of saved views.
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
  // An index past the top reads as none, so the slice moves to an empty string. The userdata stays
  // usable and the old bytes can be collected.
  ResetSlice(L, s, 1, lua_gettop(L) + 1);
  return 0;
}

int SliceToString(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_pushfstring(L, "pb.Slice: %p%s", static_cast<void*>(s), s->view.pos < s->view.end ? "" : " (empty)");
  return 1;
}

// The length is what is left to read, so it shrinks as the cursor moves.
int SliceLen(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(s->view.end - s->view.pos));
  return 1;
}

// The range counts from the cursor, which does not move: after 2 of 6 bytes are read, result(1, 2)
// gives the third and fourth.
int SliceResult(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  std::size_t begin = 0, end = 0;
  ByteRange(L, 2, s->view.end - s->view.pos, &begin, &end);
  lua_pushlstring(L, s->data + s->view.pos + begin, end - begin);
  return 1;
}

// Without an argument gives the current level. With one, gives that level's cursor, first byte and
// last byte, counted from 1 over the whole string.
int SliceLevel(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  if (lua_isnoneornil(L, 2)) {
    lua_pushinteger(L, static_cast<lua_Integer>(s->saved.size() + 1));
    return 1;
  }
  lua_Integer n = luaL_checkinteger(L, 2);
  lua_Integer count = static_cast<lua_Integer>(s->saved.size() + 1);
  // Level 1 is the outermost and -1 the current one: with two saved views count is 3, so -1
  // becomes 3 and -3 becomes 1. A level out of range gives no results.
  if (n < 0) n += count + 1;
  if (n < 1 || n > count) return 0;
  const View& v = n == count ? s->view : s->saved[static_cast<std::size_t>(n - 1)];
  lua_pushinteger(L, static_cast<lua_Integer>(v.pos + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(v.begin + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(v.end));
  return 3;
}

// Without arguments, enters the length-prefixed value at the cursor; with a range, enters that
// part of the current view. Paired with leave, which brings the outer view back.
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
    // The length is compared with the bytes left before it is added to an offset, so a huge one
    // cannot wrap around. The view is unchanged when this raises.
    if (body == nullptr || length > static_cast<uint64_t>(end - body)) {
      return luaL_error(L, "pb.slice: bytes expected at offset %d", static_cast<int>(s->view.pos + 1));
    }
    std::size_t at = static_cast<std::size_t>(body - reinterpret_cast<const uint8_t*>(s->data));
    // The outer cursor is moved past the body before the view is saved, so leave resumes behind
    // it. For bytes 03 61 62 63 at offset 0, `at` is 1, the outer cursor becomes 4 and the new
    // view is 1 to 4.
    s->view.pos = at + length;
    next = {at, at, at + length};
  } else {
    std::size_t begin = 0, end = 0;
    // This range counts from the start of the view, not from its cursor, and the outer cursor
    // stays where it was.
    ByteRange(L, 2, s->view.end - s->view.begin, &begin, &end);
    next = {s->view.begin + begin, s->view.begin + begin, s->view.begin + end};
  }
  s->saved.push_back(s->view);
  s->view = next;
  lua_settop(L, 1);
  return 1;
}

// Leaves `n` levels, one by default, and returns the slice and the level reached. It stops at the
// outermost view; zero or a negative count changes nothing. How far the inner view was read is
// dropped with it.
int SliceLeave(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_Integer n = luaL_optinteger(L, 2, 1);
  for (; n > 0 && !s->saved.empty(); --n) {
    s->view = s->saved.back();
    s->saved.pop_back();
  }
  lua_settop(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(s->saved.size() + 1));
  return 2;
}

// Reads one value of `format` at the view's cursor; false (nothing pushed) when it is not there.
bool ReadFormat(lua_State* L, Slice* s, char format, int& arg) {
  View& v = s->view;
  const auto* base = reinterpret_cast<const uint8_t*>(s->data);
  const uint8_t* p = base + v.pos;
  const uint8_t* end = base + v.end;
  uint64_t bits = 0;
  // Moves the cursor only when a whole varint was read; one that is cut short or longer than ten
  // bytes leaves it alone. `p` keeps the old position either way.
  auto varint = [&]() {
    VarintStatus status = VarintStatus::Ok;
    const uint8_t* next = ReadVarint(p, end, &bits, &status);
    if (next == nullptr) return false;
    v.pos = static_cast<std::size_t>(next - base);
    return true;
  };
  // Compares with the bytes left before loading, so that a short tail is reported rather than read
  // past.
  auto fixed = [&](std::size_t n) {
    if (static_cast<std::size_t>(end - p) < n) return false;
    bits = n == 4 ? LoadFixed32(p) : LoadFixed64(p);
    v.pos += n;
    return true;
  };
  // This switch fetches the raw bits by wire size and the one below gives them their Lua type. 's'
  // and 'c' push their bytes here and return, so they never reach the second.
  switch (format) {
    case 'v': case 'i': case 'j': case 'u': case 'b': case 'I': case 'J': case 'U':
      if (!varint()) return false;
      break;
    case 'd': case 'x': case 'y': case 'f':
      if (!fixed(4)) return false;
      break;
    case 'q': case 'X': case 'Y': case 'F':
      if (!fixed(8)) return false;
      break;
    case 's': {
      const uint8_t* start = p;
      if (!varint() || bits > static_cast<uint64_t>(v.end - v.pos)) {
        // The prefix was already consumed, so the cursor goes back to it: a failed 's' can be
        // tried again or skipped as a whole.
        v.pos = static_cast<std::size_t>(start - base);
        return false;
      }
      lua_pushlstring(L, s->data + v.pos, static_cast<std::size_t>(bits));
      v.pos += static_cast<std::size_t>(bits);
      return true;
    }
    case 'c': {
      // The only letter here that uses a call argument. `arg` is a reference, so the caller's
      // position advances as well.
      lua_Integer n = luaL_checkinteger(L, arg++);
      if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(end - p)) return false;
      lua_pushlstring(L, s->data + v.pos, static_cast<std::size_t>(n));
      v.pos += static_cast<std::size_t>(n);
      return true;
    }
    default:
      // luaL_error does not return; the comparison only gives the statement a bool type.
      return luaL_error(L, "pb.slice: invalid format '%c'", format) != 0;
  }
  switch (format) {
    case 'i':
      // A negative int32 travels as the ten-byte varint of its 64-bit form, and its low 32 bits
      // give it back: 0xFFFFFFFFFFFFFFFF becomes -1.
      lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(bits)));
      break;
    case 'j':
      // Undoes the zigzag: 3 becomes (3 >> 1) ^ -1 = -2.
      lua_pushinteger(L, UnZigZag32(static_cast<uint32_t>(bits)));
      break;
    case 'u': case 'x':
      lua_pushinteger(L, static_cast<uint32_t>(bits));
      break;
    case 'y':
      lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(bits)));
      break;
    case 'b':
      lua_pushboolean(L, bits != 0);
      break;
    case 'J':
      lua_pushinteger(L, UnZigZag64(bits));
      break;
    case 'f': {
      float x;
      auto b32 = static_cast<uint32_t>(bits);
      // The bits are copied, not converted: 0x3F800000 becomes 1.0.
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
    default:
      // The other letters push the bits as they are. A 64-bit value above the signed maximum shows
      // as a negative integer, while 'd' comes from an unsigned 32-bit load and does not.
      lua_pushinteger(L, static_cast<lua_Integer>(bits));
      break;
  }
  return true;
}

// Values in format order; a value that is not there gives nil and ends the reading.
int SliceUnpack(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  std::size_t n = 0;
  const char* format = luaL_checklstring(L, 2, &n);
  int arg = 3;
  int results = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = format[i];
    if (c == ' ') continue;
    // Results pile up on the stack for the whole format, so room is asked for at each letter.
    luaL_checkstack(L, 2, "pb.slice");
    View& v = s->view;
    if (c == '@') {
      // Position in the current view counted from 1, the same base that '*' takes, so a value from
      // '@' can be given back to '*'.
      lua_pushinteger(L, static_cast<lua_Integer>(v.pos - v.begin + 1));
    } else if (c == '*' || c == '+') {
      lua_Integer to = luaL_checkinteger(L, arg++);
      // '*' goes to a position and '+' moves from the cursor. With the cursor 2 bytes into a view,
      // '*' with 1 gives offset 0 and '+' with 1 gives offset 3.
      lua_Integer at = c == '*' ? to - 1 : static_cast<lua_Integer>(v.pos - v.begin) + to;
      lua_Integer size = static_cast<lua_Integer>(v.end - v.begin);
      // Clamped to the view: in one of 5 bytes, '*' with 9 asks for offset 8 and lands on 5, the
      // end.
      at = at < 0 ? 0 : at > size ? size : at;
      v.pos = v.begin + static_cast<std::size_t>(at);
      continue;
    } else if (!ReadFormat(L, s, c, arg)) {
      // Values read before this one are still returned and the cursor stays behind them, so a
      // script can tell where the data ran out.
      lua_pushnil(L);
      return results + 1;
    }
    ++results;
  }
  return results;
}

// ---- pb.buffer ----

int BufferGc(lua_State* L) {
  // Frees the malloc'ed bytes, which Lua's collector knows nothing about.
  CheckBuffer(L, 1)->~WireBuffer();
  return 0;
}

// `bytes` must not point into `b`: Ensure may reallocate the storage and leave the view dangling.
// Callers pass a copy for that reason.
void Append(lua_State* L, WireBuffer* b, std::string_view bytes) {
  if (!b->Ensure(bytes.size())) luaL_error(L, "pb.buffer: out of memory");
  b->PutBytes(bytes.data(), bytes.size());
}

int BufferReset(lua_State* L) {
  WireBuffer* b = CheckBuffer(L, 1);
  // Sets the size to zero but keeps the allocation, so a reused buffer need not grow again.
  b->clear();
  for (int i = 2, n = lua_gettop(L); i <= n; ++i) {
    std::string_view bytes = CheckBytes(L, i);
    std::string copy(bytes);  // the argument may be this buffer
    Append(L, b, copy);
  }
  lua_settop(L, 1);
  return 1;
}

// Runs BufferReset on a new buffer. For new("a", "b") the stack becomes function, buffer, "a",
// "b", so the call gets top - 1 = 3 arguments, and its result is the buffer.
int BufferNew(lua_State* L) {
  lua_pushcfunction(L, BufferReset);
  lua_insert(L, 1);
  PushNewBuffer(L);
  lua_insert(L, 2);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

int BufferDelete(lua_State* L) {
  // Gives the memory back at once instead of at collection. The buffer is then empty and can be
  // written again, since Ensure allocates anew.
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

int BufferResult(lua_State* L) {
  WireBuffer* b = CheckBuffer(L, 1);
  std::size_t begin = 0, end = 0;
  ByteRange(L, 2, b->size(), &begin, &end);
  lua_pushlstring(L, reinterpret_cast<const char*>(b->data()) + begin, end - begin);
  return 1;
}

int BufferTohex(lua_State* L) {
  WireBuffer* b = CheckBuffer(L, 1);
  std::size_t begin = 0, end = 0;
  ByteRange(L, 2, b->size(), &begin, &end);
  PushHex(L, std::string_view(reinterpret_cast<const char*>(b->data()) + begin, end - begin));
  return 1;
}

void PackValue(lua_State* L, WireBuffer* b, char c, int arg) {
  // Ten bytes cover the longest varint and both fixed widths, so the Put calls below need no check
  // of their own. Only the body of 's' and 'c' can be longer, and Append reserves for that.
  if (!b->Ensure(kMaxVarintSize)) luaL_error(L, "pb.buffer: out of memory");
  switch (c) {
    case 'v': case 'I': case 'U':
      b->PutVarint(CheckInteger(L, arg));
      break;
    case 'i':
      // Cut to 32 bits, then sign-extended to 64 as the format requires for int32, so -1 takes ten
      // bytes.
      b->PutVarint(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(CheckInteger(L, arg)))));
      break;
    case 'u':
      b->PutVarint(static_cast<uint32_t>(CheckInteger(L, arg)));
      break;
    case 'j':
      // Zigzag keeps small negative numbers short: -2 becomes 3, a single byte.
      b->PutVarint(ZigZag32(static_cast<int32_t>(CheckInteger(L, arg))));
      break;
    case 'J':
      b->PutVarint(ZigZag64(static_cast<int64_t>(CheckInteger(L, arg))));
      break;
    case 'b':
      // Takes Lua truthiness, so 0 and "" are written as 1.
      b->PutVarint(lua_toboolean(L, arg) ? 1 : 0);
      break;
    case 'd': case 'x': case 'y':
      // Keeps the low 32 bits, so -1 and 4294967295 give the same four bytes.
      b->PutFixed32(static_cast<uint32_t>(CheckInteger(L, arg)));
      break;
    case 'q': case 'X': case 'Y':
      b->PutFixed64(CheckInteger(L, arg));
      break;
    case 'f': {
      float x = static_cast<float>(luaL_checknumber(L, arg));
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      b->PutFixed32(bits);
      break;
    }
    case 'F': {
      double x = luaL_checknumber(L, arg);
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      b->PutFixed64(bits);
      break;
    }
    case 's': case 'c': {
      std::string copy(CheckBytes(L, arg));  // the argument may be this buffer
      // 's' writes a length before the bytes and 'c' writes them bare. The copy comes first, as
      // the prefix already changes the buffer.
      if (c == 's') b->PutVarint(copy.size());
      Append(L, b, copy);
      break;
    }
    default:
      luaL_error(L, "pb.buffer: invalid format '%c'", c);
  }
}

// Inserts the varint length of the bytes from `at` to the end at `at`.
void InsertLength(lua_State* L, WireBuffer* b, std::size_t at) {
  std::size_t length = b->size() - at;
  // The prefix grows with the body: 3 bytes need one byte (03), 200 bytes need two (C8 01), and an
  // empty body still gets a 00.
  std::size_t n = VarintSize(length);
  if (!b->Ensure(n)) luaL_error(L, "pb.buffer: out of memory");
  // The zeros are filler that extends the size by `n`; the body then moves up over them and the
  // prefix takes the gap. The two ranges overlap, hence memmove.
  b->PutBytes(std::string(n, '\0').data(), n);
  std::memmove(b->data() + at + n, b->data() + at, length);
  WriteVarint(b->data() + at, length);
}

int BufferPack(lua_State* L) {
  WireBuffer* b = CheckBuffer(L, 1);
  std::size_t n = 0;
  const char* format = luaL_checklstring(L, 2, &n);
  int arg = 3;
  // Start offsets of the open groups, innermost last. A group closes before the one around it, so
  // its prefix is inserted at or after the outer start, which stays valid.
  std::size_t opens[kMaxNesting];
  std::size_t depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = format[i];
    if (c == ' ') continue;
    if (c == '(') {
      if (depth == kMaxNesting) luaL_error(L, "pb.buffer: nesting deeper than %d levels", static_cast<int>(kMaxNesting));
      // Nothing is reserved here; the prefix is inserted when the group closes. pack("v(v)", 10,
      // 150) writes 0A, then 96 01, then puts 02 between them: 0A 02 96 01.
      opens[depth++] = b->size();
    } else if (c == ')') {
      if (depth == 0) luaL_error(L, "pb.buffer: unmatched ')' in format");
      InsertLength(L, b, opens[--depth]);
    } else if (c == '#') {
      lua_Integer at = luaL_checkinteger(L, arg++);
      // Offsets count from 1. size + 1 is allowed and stands for an empty tail, which adds a
      // single 00; `arg` has already moved on, so arg - 1 names the argument at fault.
      if (at < 1 || static_cast<std::size_t>(at) > b->size() + 1) luaL_argerror(L, arg - 1, "offset out of range");
      InsertLength(L, b, static_cast<std::size_t>(at - 1));
    } else {
      PackValue(L, b, c, arg++);
    }
  }
  while (depth > 0) InsertLength(L, b, opens[--depth]);
  // The buffer itself is the result, so calls can be chained.
  lua_settop(L, 1);
  return 1;
}

// ---- pb.conv ----

int ConvInt32(lua_State* L) {
  // Wraps to 32 bits and reads the sign from bit 31: 4294967295 becomes -1. The same conversion
  // serves both directions.
  lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(CheckInteger(L, 1))));
  return 1;
}
int ConvUint32(lua_State* L) {
  // The reverse view of the same bits: -1 becomes 4294967295.
  lua_pushinteger(L, static_cast<uint32_t>(CheckInteger(L, 1)));
  return 1;
}
int ConvEncodeSint32(lua_State* L) {
  // ZigZag32 returns an unsigned value, so the result is never negative: -1 gives 1, and the
  // lowest int32 gives 4294967295.
  lua_pushinteger(L, ZigZag32(static_cast<int32_t>(CheckInteger(L, 1))));
  return 1;
}
int ConvDecodeSint32(lua_State* L) {
  lua_pushinteger(L, UnZigZag32(static_cast<uint32_t>(CheckInteger(L, 1))));
  return 1;
}
int ConvEncodeSint64(lua_State* L) {
  // The unsigned result is shown as a signed Lua integer, so large inputs come out negative: the
  // lowest int64 gives -1.
  lua_pushinteger(L, static_cast<lua_Integer>(ZigZag64(static_cast<int64_t>(CheckInteger(L, 1)))));
  return 1;
}
int ConvDecodeSint64(lua_State* L) {
  lua_pushinteger(L, UnZigZag64(CheckInteger(L, 1)));
  return 1;
}
int ConvEncodeFloat(lua_State* L) {
  // Narrowed to single precision first, so digits beyond a float are lost. 1.0 gives 0x3F800000,
  // or 1065353216.
  float x = static_cast<float>(luaL_checknumber(L, 1));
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
  double x = luaL_checknumber(L, 1);
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  // The sign bit of the double becomes that of the integer, so negative numbers give negative
  // integers.
  lua_pushinteger(L, static_cast<lua_Integer>(bits));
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
  // With a path the work goes to the shared file helper; without one, standard input is read to
  // its end in chunks.
  if (!lua_isnoneornil(L, 1)) return engine::lua_modules::PushFileBytes(L, luaL_checkstring(L, 1), false);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) luaL_addlstring(&b, chunk, n);
  luaL_pushresult(&b);
  return 1;
}

// Returns the number of Lua results: 1 (true) on success, or the nil, message and error code of
// luaL_fileresult at the first short write.
int WriteAll(lua_State* L, std::FILE* out, int first) {
  for (int i = first, n = lua_gettop(L); i <= n; ++i) {
    std::string_view bytes = CheckBytes(L, i);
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
  // Checks the arguments before the file is opened: a bad one would otherwise raise with the file
  // still open and its old content already truncated.
  for (int i = 2, n = lua_gettop(L); i <= n; ++i) CheckBytes(L, i);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return luaL_fileresult(L, 0, path);
  int results = WriteAll(L, out, 2);
  // Closing flushes what is still buffered, so a write can fail as late as here. An earlier
  // failure keeps its own message, since `results` is not 1 then.
  if (std::fclose(out) != 0 && results == 1 && lua_toboolean(L, -1)) return luaL_fileresult(L, 0, path);
  return results;
}

// ---- pb.unsafe ----
// Raw pointers from scripts are only trusted when they are ones touserdata handed out, so a
// wrong pointer or size is an error, not a read of someone else's memory.

void PushUnsafeTable(lua_State* L) {
  // The table maps each pointer to the string it points into, which keeps that string alive, and
  // counts them under "n". Its other keys are light userdata, so "n" cannot clash.
  if (lua_getfield(L, LUA_REGISTRYINDEX, kUnsafeKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kUnsafeKey);
}

int UnsafeToUserdata(lua_State* L) {
  // Only real strings: lua_tostring would turn a number into a string in place.
  luaL_checktype(L, 1, LUA_TSTRING);
  PushUnsafeTable(L);
  lua_Integer count = 0;
  if (lua_getfield(L, -1, "n") == LUA_TNUMBER) count = lua_tointeger(L, -1);
  lua_pop(L, 1);
  // The count goes up with each call, also for a string seen before. Call 257 finds 256 and starts
  // a new table, after which earlier pointers are refused until they are handed out again.
  if (count >= static_cast<lua_Integer>(kMaxUnsafePointers)) {
    lua_newtable(L);  // forget the oldest pointers rather than keep every string alive
    lua_replace(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kUnsafeKey);
    count = 0;
  }
  lua_pushinteger(L, count + 1);
  lua_setfield(L, -2, "n");
  auto* p = const_cast<char*>(lua_tostring(L, 1));
  lua_pushlightuserdata(L, p);
  lua_pushvalue(L, 1);
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, p);
  return 1;
}

// Replaces the (pointer, size) at `arg`, `arg + 1` by the string they stand for.
void UnsafeBytes(lua_State* L, int arg) {
  // A string stands for itself, and a size after it is ignored.
  if (lua_type(L, arg) == LUA_TSTRING) return;
  luaL_checktype(L, arg, LUA_TLIGHTUSERDATA);
  lua_Integer size = luaL_checkinteger(L, arg + 1);
  PushUnsafeTable(L);
  lua_pushvalue(L, arg);
  if (lua_rawget(L, -2) != LUA_TSTRING) luaL_argerror(L, arg, "pointer not from pb.unsafe.touserdata");
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  // `n` is the length of the string the pointer came from, so the size may shorten the data but
  // not extend it.
  if (size < 0 || static_cast<std::size_t>(size) > n) luaL_argerror(L, arg + 1, "size past the end of the data");
  lua_pushlstring(L, s, static_cast<std::size_t>(size));
  // Puts the result in the pointer's place; the pop then removes the table and the source string.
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
  // False when the metatable already exists, so it is filled once, but the table is pushed in both
  // cases and popped below.
  if (meta != nullptr && luaL_newmetatable(L, meta)) {
    luaL_setfuncs(L, metamethods, 0);
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    lua_setfield(L, -2, "__index");
  }
  if (meta != nullptr) lua_pop(L, 1);
  lua_newtable(L);
  luaL_setfuncs(L, functions, 0);
  // The methods also go into the module table, so pb.slice.unpack(s, "v") works like
  // s:unpack("v").
  if (methods != nullptr) luaL_setfuncs(L, methods, 0);
  return 1;
}

}  // namespace

// A slice gives its unread part, a buffer all it holds; numbers are refused. The view borrows that
// memory: it ends when the value is collected, the slice reset, or the buffer grown or released.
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
  luaL_typeerror(L, index, "string, pb.Slice or pb.Buffer");
  return {};
}

WireBuffer* TestBuffer(lua_State* L, int index) {
  return static_cast<WireBuffer*>(luaL_testudata(L, index, kBufferMeta));
}

// Leaves the userdata on the stack; the returned pointer is good while Lua can still reach it. No
// uservalue is needed, as the buffer owns its bytes.
WireBuffer* PushNewBuffer(lua_State* L) {
  auto* b = static_cast<WireBuffer*>(lua_newuserdatauv(L, sizeof(WireBuffer), 0));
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
    // Unsigned, so that bytes from 0x80 up do not index the digits with a negative number. Bytes
    // 0A FF give "0A FF".
    auto c = static_cast<unsigned char>(bytes[i]);
    luaL_addchar(&b, digits[c >> 4]);
    luaL_addchar(&b, digits[c & 15]);
  }
  luaL_pushresult(&b);
}

// Turns the inclusive 1-based range at `first`, `first` + 1 into half-open offsets with begin <=
// end <= size. Negative positions count from the end and missing ones mean everything: for size 5,
// (2, -2) gives j = 4, so begin 1 and end 4.
void ByteRange(lua_State* L, int first, std::size_t size, std::size_t* begin, std::size_t* end) {
  auto n = static_cast<lua_Integer>(size);
  lua_Integer i = luaL_optinteger(L, first, 1);
  lua_Integer j = luaL_optinteger(L, first + 1, -1);
  if (i < 0) i = i < -n ? 1 : n + i + 1;
  if (i == 0) i = 1;
  if (j < 0) j = n + j + 1;
  if (j > n) j = n;
  // An empty or reversed range gives 0, 0, whatever its start was.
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
  // Leaves the type name and the bytes; the size has been used up by now.
  lua_settop(L, 2);
  // The function that does the decoding is this closure's first upvalue; it goes below the two
  // arguments and its single result is returned.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

int OpenSlice(lua_State* L) {
  static const luaL_Reg methods[] = {
      {"delete", Guarded<SliceDelete>}, {"reset", Guarded<SliceReset>},   {"result", Guarded<SliceResult>},
      {"level", Guarded<SliceLevel>},   {"enter", Guarded<SliceEnter>},   {"leave", Guarded<SliceLeave>},
      {"unpack", Guarded<SliceUnpack>}, {nullptr, nullptr}};
  static const luaL_Reg metamethods[] = {
      {"__gc", SliceGc}, {"__len", SliceLen}, {"__tostring", SliceToString}, {nullptr, nullptr}};
  static const luaL_Reg functions[] = {{"new", Guarded<SliceNew>}, {nullptr, nullptr}};
  return OpenTable(L, kSliceMeta, methods, metamethods, functions);
}

int OpenBuffer(lua_State* L) {
  static const luaL_Reg methods[] = {
      {"delete", Guarded<BufferDelete>}, {"reset", Guarded<BufferReset>}, {"result", Guarded<BufferResult>},
      {"tohex", Guarded<BufferTohex>},   {"pack", Guarded<BufferPack>},   {nullptr, nullptr}};
  static const luaL_Reg metamethods[] = {
      {"__gc", BufferGc}, {"__len", BufferLen}, {"__tostring", BufferToString}, {nullptr, nullptr}};
  static const luaL_Reg functions[] = {{"new", Guarded<BufferNew>}, {nullptr, nullptr}};
  return OpenTable(L, kBufferMeta, methods, metamethods, functions);
}

int OpenConv(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"encode_int32", Guarded<ConvInt32>},        {"decode_int32", Guarded<ConvInt32>},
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
