// Lua values to JSON text through rapidjson's Writer or PrettyWriter into a reused buffer.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/script/modules/json_lua.h"
#include "engine/script/modules/json_number.h"
#include "engine/script/modules/json_string.h"

namespace engine::script::json {
namespace {

// How a table's metatable tags it. Object or Array settles the form, while None leaves Table to
// judge by the keys.
enum class Mark { None, Object, Array };

// Walks one value. Nothing here owns memory, so a Lua error raised by the API in between
// (out of memory) unwinds cleanly; the state is reset by the next call.
template <class W>
class Emitter {
 public:
  Emitter(lua_State* L, JsonState& state, W& writer, const EncodeOptions& options)
      : L_(L), state_(state), w_(writer), options_(options) {}

  // Leaves the Lua stack at the height it found, on failure too, so callers pop only what they
  // pushed. `depth` counts the tables already around the value: 0 at the top, raised by one on
  // entering a table.
  bool Value(int index, int depth) {
    switch (lua_type(L_, index)) {
      case LUA_TNIL:
        return w_.Null();
      case LUA_TBOOLEAN:
        return w_.Bool(lua_toboolean(L_, index) != 0);
      case LUA_TNUMBER:
        return Number(index);
      case LUA_TSTRING: {
        std::size_t n = 0;
        const char* s = lua_tolstring(L_, index, &n);
        return String(s, n, false);
      }
      case LUA_TTABLE:
        return Table(index, depth + 1);
      case LUA_TLIGHTUSERDATA:
        // A null light userdata stands for JSON null; a non-null one is refused with the other
        // unsupported types.
        if (lua_touserdata(L_, index) == nullptr) return w_.Null();
        [[fallthrough]];
      default:
        return Fail("cannot encode a %s value", luaL_typename(L_, index));
    }
  }

 private:
  bool Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(state_.error, sizeof state_.error, format, args);
    va_end(args);
    return false;
  }

  // The writer emits the separator (and indentation); the quoted text goes straight into the
  // buffer after it, escaped and checked in one pass.
  bool String(const char* s, std::size_t n, bool key) {
    // Keeps 6 * n + 2 in QuotedSizeBound from wrapping around, which would reserve too little
    // room.
    if (n > (std::numeric_limits<std::size_t>::max() - 2) / 6) return Fail("string too long");
    // A raw value of length zero makes the writer emit its comma, colon or indentation and count
    // the item without adding text.
    w_.RawValue("", 0, rapidjson::kStringType);
    const std::size_t bound = QuotedSizeBound(n);
    // Reserves the worst case, then gives back the unused tail. For "abc" the bound is 20,
    // QuoteString writes 5 bytes and 15 are popped. A valid empty string still takes two quotes,
    // so length 0 can only mean bad UTF-8.
    char* out = state_.buffer.Push(bound);
    std::size_t length = QuoteString(s, n, out);
    state_.buffer.Pop(bound - length);
    if (length == 0) return Fail(key ? "invalid UTF-8 in table key" : "invalid UTF-8 in string");
    return true;
  }

  bool Number(int index) {
    if (lua_isinteger(L_, index)) return w_.Int64(lua_tointeger(L_, index));
    double d = lua_tonumber(L_, index);
    if (!std::isfinite(d)) return Fail("cannot encode NaN or infinity");
    // A whole float loses its fraction, so 2.0 is written as 2, while 1e20 is outside int64 and
    // goes to Double.
    if (IsWholeInt64(d)) return w_.Int64(static_cast<int64_t>(d));
    return w_.Double(d);
  }

  // Number keys become their decimal text; other key types have no JSON form.
  std::size_t NumberKeyText(int index, char* out) {
    if (lua_isinteger(L_, index)) return FormatInteger(lua_tointeger(L_, index), out);
    double d = lua_tonumber(L_, index);
    if (!std::isfinite(d)) return 0;
    return FormatDouble(d, out);
  }

  // The upvalue indices refer to the running C function, so encoding has to be called from a
  // function that carries the module's upvalues.
  Mark MarkOf(int index) {
    if (!lua_getmetatable(L_, index)) return Mark::None;
    Mark mark = Mark::None;
    if (lua_rawequal(L_, -1, lua_upvalueindex(kObjectMetaUpvalue))) {
      mark = Mark::Object;
    } else if (lua_rawequal(L_, -1, lua_upvalueindex(kArrayMetaUpvalue))) {
      mark = Mark::Array;
    } else {
      // The raw lookup runs no metamethod. A value other than "object" or "array" leaves the mark
      // at None.
      lua_pushstring(L_, kTypeField);
      lua_rawget(L_, -2);
      if (lua_type(L_, -1) == LUA_TSTRING) {
        const char* kind = lua_tostring(L_, -1);
        if (std::strcmp(kind, "object") == 0) mark = Mark::Object;
        if (std::strcmp(kind, "array") == 0) mark = Mark::Array;
      }
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    return mark;
  }

  // The depth limit is also what ends a cyclic table: with maxDepth 2, a third nested table is
  // refused.
  bool Table(int index, int depth) {
    if (depth > options_.maxDepth) {
      return Fail("nesting deeper than %d levels (is the table cyclic?)", options_.maxDepth);
    }
    if (!lua_checkstack(L_, 6)) return Fail("Lua stack overflow");
    // The index must be absolute, because the pushes below would shift what a relative one such as
    // -1 refers to.
    index = lua_absindex(L_, index);
    switch (MarkOf(index)) {
      case Mark::Array:
        // A marked array takes its raw length as is: holes inside it become null, and keys outside
        // 1..length are left out.
        return Array(index, static_cast<lua_Integer>(lua_rawlen(L_, index)), depth);
      case Mark::Object:
        return Object(index, depth);
      case Mark::None:
        break;
    }
    // An array has exactly the keys 1..n; anything else is an object.
    lua_Integer count = 0;
    lua_Integer max = 0;
    bool sequence = true;
    lua_pushnil(L_);
    // Keys are distinct, so when all are integers of at least 1 and the largest equals their
    // count, they are exactly 1..count. Keys 1, 2, 4 give count 3 and max 4, hence an object.
    while (lua_next(L_, index) != 0) {
      lua_pop(L_, 1);
      if (lua_isinteger(L_, -1)) {
        lua_Integer key = lua_tointeger(L_, -1);
        if (key >= 1) {
          max = std::max(max, key);
          ++count;
          continue;
        }
      }
      // Leaving the traversal early means the key that lua_next would have consumed must be popped
      // here.
      lua_pop(L_, 1);
      sequence = false;
      break;
    }
    if (sequence && count > 0 && max == count) return Array(index, count, depth);
    if (sequence && count == 0 && options_.emptyTableAsArray) return Array(index, 0, depth);
    return Object(index, depth);
  }

  bool Array(int index, lua_Integer n, int depth) {
    w_.StartArray();
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L_, index, i);
      bool ok = Value(-1, depth);
      lua_pop(L_, 1);
      if (!ok) return false;
    }
    return w_.EndArray();
  }

  bool Key(int index) {
    int type = lua_type(L_, index);
    // The type is tested first because lua_tolstring converts a number in place, and changing the
    // key on the stack would confuse the caller's lua_next.
    if (type == LUA_TSTRING) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L_, index, &n);
      return String(s, n, true);
    }
    if (type == LUA_TNUMBER) {
      char text[kNumberTextSize];
      std::size_t n = NumberKeyText(index, text);
      if (n == 0) return Fail("cannot encode NaN or infinity");
      return String(text, n, true);
    }
    return Fail("table keys must be strings or numbers, not %s", lua_typename(L_, type));
  }

  bool Object(int index, int depth) {
    if (options_.sortKeys) return SortedObject(index, depth);
    w_.StartObject();
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      if (!Key(-2) || !Value(-1, depth)) {
        // Both the key and the value are still on the stack here; after a success only the value
        // goes, as lua_next needs the key.
        lua_pop(L_, 2);
        return false;
      }
      lua_pop(L_, 1);
    }
    return w_.EndObject();
  }

  // Number text is found by offset at each use, since appending to numberText may move its
  // storage.
  const char* KeyText(const SortKey& key) const {
    return key.isNumber ? state_.numberText.data() + key.numberOffset : key.text;
  }

  // Collects and sorts the keys first, then fetches each value again by key. sortKeys and
  // numberText serve as stacks shared by all nesting levels: this object owns the entries from
  // `base` up, and nested objects add theirs above and remove them before returning.
  bool SortedObject(int index, int depth) {
    std::vector<SortKey>& keys = state_.sortKeys;
    const std::size_t base = keys.size();
    const std::size_t textBase = state_.numberText.size();
    bool ok = true;
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      lua_pop(L_, 1);
      SortKey key{};
      int type = lua_type(L_, -1);
      if (type == LUA_TSTRING) {
        key.text = lua_tolstring(L_, -1, &key.length);
      } else if (type == LUA_TNUMBER) {
        char text[kNumberTextSize];
        key.length = NumberKeyText(-1, text);
        if (key.length == 0) {
          ok = Fail("cannot encode NaN or infinity");
        }
        key.isNumber = true;
        key.numberOffset = state_.numberText.size();
        state_.numberText.append(text, key.length);
        key.isInteger = lua_isinteger(L_, -1) != 0;
        key.integer = key.isInteger ? lua_tointeger(L_, -1) : 0;
        key.number = lua_tonumber(L_, -1);
      } else {
        ok = Fail("table keys must be strings or numbers, not %s", lua_typename(L_, type));
      }
      if (!ok) {
        lua_pop(L_, 1);
        break;
      }
      keys.push_back(key);
    }
    if (ok) {
      // Orders by bytes, a prefix first. Number keys compare as text, so 10 comes before 9.
      std::sort(keys.begin() + static_cast<std::ptrdiff_t>(base), keys.end(),
                [this](const SortKey& a, const SortKey& b) {
                  int c = std::memcmp(KeyText(a), KeyText(b), std::min(a.length, b.length));
                  return c != 0 ? c < 0 : a.length < b.length;
                });
      w_.StartObject();
      const std::size_t end = keys.size();
      for (std::size_t i = base; ok && i < end; ++i) {
        SortKey key = keys[i];  // copied: nested objects grow the vector
        ok = String(KeyText(key), key.length, true);
        if (!ok) break;
        // The lookup needs the key in its Lua type, since 1 and "1" are different keys although
        // both print as "1".
        if (!key.isNumber) {
          lua_pushlstring(L_, key.text, key.length);
        } else if (key.isInteger) {
          lua_pushinteger(L_, key.integer);
        } else {
          lua_pushnumber(L_, key.number);
        }
        lua_rawget(L_, index);
        ok = Value(-1, depth);
        lua_pop(L_, 1);
      }
      if (ok) ok = w_.EndObject();
    }
    // Runs on failure as well, handing the enclosing object its own entries unchanged.
    keys.resize(base);
    state_.numberText.resize(textBase);
    return ok;
  }

  lua_State* L_;
  JsonState& state_;
  // Must write into state_.buffer, because String puts its text there directly between the
  // writer's own output.
  W& w_;
  const EncodeOptions& options_;
};

// A large document's buffer is not kept between calls.
constexpr std::size_t kKeptBufferSize = 1 << 20;

}  // namespace

// The returned reason points into `state`, so it has to be used before the state encodes again.
const char* EncodeToBuffer(lua_State* L, JsonState& state, int index, const EncodeOptions& options) {
  index = lua_absindex(L, index);
  state.buffer.Clear();
  state.sortKeys.clear();
  state.numberText.clear();
  state.error[0] = '\0';
  bool ok;
  if (options.pretty) {
    // Reset also drops the nesting levels an earlier failed call left open.
    state.indent.Reset(state.buffer);
    ok = Emitter<IndentWriter>(L, state, state.indent, options).Value(index, 0);
  } else {
    state.compact.Reset(state.buffer);
    ok = Emitter<CompactWriter>(L, state, state.compact, options).Value(index, 0);
  }
  if (!ok) {
    // Covers a writer that returned false without Fail having set a message.
    if (state.error[0] == '\0') std::snprintf(state.error, sizeof state.error, "cannot write the value");
    state.buffer.Clear();
    return state.error;
  }
  return nullptr;
}

// Call it only after the text has been used, since a text over 1 MiB is discarded here.
void ReleaseKeptBuffer(JsonState& state) {
  if (state.buffer.GetSize() > kKeptBufferSize) {
    state.buffer.Clear();
    state.buffer.ShrinkToFit();
  }
}

}  // namespace engine::script::json
