// rapidjson.Document, rapidjson.SchemaDocument and rapidjson.SchemaValidator over rapidjson's
// DOM, JSON Pointer and schema classes.
//
// Each method first does what calls into Lua (reading arguments, turning a Lua value into JSON
// text in the call's own state), then works on the DOM without calling Lua, and only then
// pushes results: a finalizer run by a Lua allocation can never change a DOM that a method is
// walking, and a Lua error never skips a C++ destructor.
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/schema.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/script/modules/json_document_lua.h"
#include "engine/script/modules/json_lua.h"
#include "engine/script/modules/json_reader.h"
#include "engine/script/modules/lua_file.h"
#include "engine/script/modules/lua_guard.h"

namespace engine::script::json {
namespace {

// Values are freed as they are replaced (a pool allocator would keep every replaced value
// until the document goes away).
using Dom = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::CrtAllocator>;
using DomValue = Dom::ValueType;
using DomPointer = rapidjson::GenericPointer<DomValue, rapidjson::CrtAllocator>;
using Schema = rapidjson::GenericSchemaDocument<DomValue, rapidjson::CrtAllocator>;
using Validator = rapidjson::GenericSchemaValidator<Schema>;

constexpr const char* kDocumentMeta = "rapidjson.Document";
constexpr const char* kSchemaMeta = "rapidjson.SchemaDocument";
constexpr const char* kValidatorMeta = "rapidjson.SchemaValidator";

struct SchemaBox {
  explicit SchemaBox(Dom&& document) : source(std::move(document)), schema(source) {}
  Dom source;  // kept for as long as the compiled schema
  Schema schema;
};

template <class T>
int Destroy(lua_State* L) {
  static_cast<T*>(lua_touserdata(L, 1))->~T();
  return 0;
}

Dom& DocumentAt(lua_State* L, int index) { return *static_cast<Dom*>(luaL_checkudata(L, index, kDocumentMeta)); }

// Error text of a failed step, kept until the C++ part is over.
struct Failure {
  char text[256] = {};
  __attribute__((format(printf, 2, 3))) bool Set(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return false;
  }
};

// Reads JSON text into `dom` (which keeps its old value on failure); `depth` gets the nesting.
bool ReadDom(JsonState& state, const char* text, std::size_t length, std::size_t offsetBase, Dom& dom, int& depth,
             Failure& failure) {
  ReadError error{};
  bool ok = false;
  auto generate = [&](Dom& target) {
    BoundedStream stream(text, length);
    CheckedHandler<Dom> handler(target);
    ok = ReadJson(state.reader, length, handler, stream, error, "Cannot build the document.");
    depth = handler.maxDepth();
    return ok;
  };
  dom.Populate(generate);
  if (!ok) {
    return failure.Set("%s (%zu)", error.message, error.offset + offsetBase);
  }
  return true;
}

// A Lua value as JSON text in state.buffer: a string is taken as JSON text, anything else is
// encoded the way encode does. Returns the text, or nullptr with the reason in `failure`.
const char* ValueText(lua_State* L, JsonState& state, int index, bool stringIsText, std::size_t& length,
                      Failure& failure) {
  if (stringIsText && lua_type(L, index) == LUA_TSTRING) return lua_tolstring(L, index, &length);
  if (const char* error = EncodeToBuffer(L, state, index, EncodeOptions{})) {
    failure.Set("%s", error);
    return nullptr;
  }
  length = state.buffer.GetSize();
  return state.buffer.GetString();
}

// Feeds a DOM to a rapidjson writer.
template <class W>
struct DomWriter {
  W& w;
  bool Null() { return w.Null(); }
  bool Bool(bool b) { return w.Bool(b); }
  bool Int(int i) { return w.Int(i); }
  bool Uint(unsigned u) { return w.Uint(u); }
  bool Int64(int64_t i) { return w.Int64(i); }
  bool Uint64(uint64_t u) { return w.Uint64(u); }
  bool Double(double d) { return w.Double(d); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return w.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return w.Key(s, n, copy); }
  bool StartObject() { return w.StartObject(); }
  bool EndObject(rapidjson::SizeType n) { return w.EndObject(n); }
  bool StartArray() { return w.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return w.EndArray(n); }
};

// Writes `value` as JSON text into state.buffer.
void WriteDom(JsonState& state, const DomValue& value, bool pretty) {
  state.buffer.Clear();
  if (pretty) {
    state.indent.Reset(state.buffer);
    DomWriter<IndentWriter> writer{state.indent};
    value.Accept(writer);
  } else {
    state.compact.Reset(state.buffer);
    DomWriter<CompactWriter> writer{state.compact};
    value.Accept(writer);
  }
}

bool PrettyOption(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return false;
  luaL_checktype(L, index, LUA_TTABLE);
  lua_getfield(L, index, "pretty");
  bool pretty = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return pretty;
}

// Pushes a new, empty document userdata.
Dom& NewDocument(lua_State* L) {
  void* memory = lua_newuserdatauv(L, sizeof(Dom), 0);
  Dom* dom = new (memory) Dom();
  luaL_setmetatable(L, kDocumentMeta);
  return *dom;
}

// Fills `dom` from the Lua value at `index` (a JSON string, a table or a plain value); raises
// with `who` on failure.
void FillDom(lua_State* L, int index, Dom& dom, const char* who) {
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  Failure failure;
  std::size_t length = 0;
  const char* text = ValueText(L, state, index, true, length, failure);
  int depth = 0;
  bool ok = text != nullptr && ReadDom(state, text, length, 0, dom, depth, failure);
  state.buffer.Clear();
  ReleaseState(L, slot);
  lua_pop(L, 1);
  if (!ok) luaL_error(L, "%s: %s", who, failure.text);
}

// parse(text) and parseFile(path): true, or false and the reason; the document keeps its old
// value on failure.
int ParseInto(lua_State* L, Dom& dom, const char* text, std::size_t length, std::size_t offsetBase) {
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  Failure failure;
  bool ok;
  {
    Dom parsed;
    int depth = 0;
    ok = ReadDom(state, text, length, offsetBase, parsed, depth, failure);
    if (ok) dom.Swap(parsed);
  }
  ReleaseState(L, slot);
  if (!ok) {
    lua_pushboolean(L, 0);
    lua_pushstring(L, failure.text);
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

int LuaParse(lua_State* L) {
  Dom& dom = DocumentAt(L, 1);
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  lua_settop(L, 2);
  return ParseInto(L, dom, text, length, 0);
}

int LuaParseFile(lua_State* L) {
  Dom& dom = DocumentAt(L, 1);
  const char* path = luaL_checkstring(L, 2);
  lua_settop(L, 2);
  if (engine::lua_modules::PushFileBytes(L, path, true) == 2) return 2;
  std::size_t length = 0;
  const char* text = lua_tolstring(L, 3, &length);
  std::size_t skip = ByteOrderMarkLength(text, length);
  return ParseInto(L, dom, text + skip, length - skip, skip);
}

// Parses a JSON Pointer (or its URI fragment form "#/...").
bool ParsePointer(const char* text, std::size_t length, DomPointer& pointer, Failure& failure) {
  pointer = DomPointer(text, length);
  if (pointer.IsValid()) return true;
  return failure.Set("invalid JSON pointer '%s' (at offset %zu)", text, pointer.GetParseErrorOffset());
}

int LuaGet(lua_State* L) {
  const Dom& dom = DocumentAt(L, 1);
  std::size_t length = 0;
  const char* path = luaL_checklstring(L, 2, &length);
  lua_settop(L, 3);
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  Failure failure;
  bool ok;
  bool found = false;
  {
    DomPointer pointer;
    ok = ParsePointer(path, length, pointer, failure);
    if (ok) {
      if (const DomValue* value = pointer.Get(dom)) {
        WriteDom(state, *value, false);
        found = true;
      }
    }
  }
  if (!ok) {
    ReleaseState(L, slot);
    return luaL_error(L, "rapidjson.Document.get: %s", failure.text);
  }
  if (!found) {
    ReleaseState(L, slot);
    lua_pushvalue(L, 3);
    return 1;
  }
  // The text is this call's own; decoding it cannot fail.
  int pushed = Decode(L, state, state.buffer.GetString(), state.buffer.GetSize());
  state.buffer.Clear();
  ReleaseState(L, slot);
  return pushed;
}

// Whether setting at `pointer` stays within the depth limit and grows no array by more than one
// element (an index far past the end would allocate every element up to it).
bool CheckSet(const DomPointer& pointer, const Dom& dom, int valueDepth, Failure& failure) {
  if (pointer.GetTokenCount() + static_cast<std::size_t>(valueDepth) > static_cast<std::size_t>(kMaxDepth)) {
    return failure.Set("nesting deeper than %d levels", kMaxDepth);
  }
  const DomValue* v = &dom;
  const DomPointer::Token* tokens = pointer.GetTokens();
  for (std::size_t i = 0; i < pointer.GetTokenCount(); ++i) {
    const DomPointer::Token& t = tokens[i];
    if (v != nullptr && v->IsArray() && t.length == 1 && t.name[0] == '-') {
      v = nullptr;  // appends
    } else if (v != nullptr && v->IsObject()) {
      auto m = v->FindMember(rapidjson::GenericStringRef<char>(t.name, t.length));
      v = m == v->MemberEnd() ? nullptr : &m->value;
    } else if (t.index == rapidjson::kPointerInvalidIndex) {
      v = nullptr;  // becomes an object
    } else {
      rapidjson::SizeType size = v != nullptr && v->IsArray() ? v->Size() : 0;
      if (t.index > size) return failure.Set("array index %s out of range (size %u)", t.name, size);
      v = t.index < size ? &(*v)[t.index] : nullptr;
    }
  }
  return true;
}

int LuaSet(lua_State* L) {
  Dom& dom = DocumentAt(L, 1);
  std::size_t length = 0;
  const char* path = luaL_checklstring(L, 2, &length);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  Failure failure;
  std::size_t textLength = 0;
  const char* text = ValueText(L, state, 3, false, textLength, failure);
  bool ok = text != nullptr;
  if (ok) {
    Dom value;
    int depth = 0;
    DomPointer pointer;
    ok = ReadDom(state, text, textLength, 0, value, depth, failure) && ParsePointer(path, length, pointer, failure) &&
         CheckSet(pointer, dom, depth, failure);
    if (ok) pointer.Set(dom, static_cast<DomValue&>(value), dom.GetAllocator());
  }
  state.buffer.Clear();
  ReleaseState(L, slot);
  if (!ok) return luaL_error(L, "rapidjson.Document.set: %s", failure.text);
  return 0;
}

int LuaStringify(lua_State* L) {
  const Dom& dom = DocumentAt(L, 1);
  bool pretty = PrettyOption(L, 2);
  lua_settop(L, 2);
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  WriteDom(state, dom, pretty);
  lua_pushlstring(L, state.buffer.GetString(), state.buffer.GetSize());
  state.buffer.Clear();
  ReleaseState(L, slot);
  return 1;
}

int LuaSave(lua_State* L) {
  const Dom& dom = DocumentAt(L, 1);
  const char* path = luaL_checkstring(L, 2);
  bool pretty = PrettyOption(L, 3);
  lua_settop(L, 3);
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  WriteDom(state, dom, pretty);
  int pushed = PushWriteResult(L, path, state.buffer.GetString(), state.buffer.GetSize());
  state.buffer.Clear();
  ReleaseState(L, slot);
  return pushed;
}

// The target of a local "$ref" in `v` (an object whose "$ref" is a string starting with "#"),
// or nullptr.
const DomValue* RefTarget(const DomValue& v, const Dom& document) {
  if (!v.IsObject()) return nullptr;
  auto ref = v.FindMember("$ref");
  if (ref == v.MemberEnd() || !ref->value.IsString() || ref->value.GetStringLength() == 0) return nullptr;
  const char* text = ref->value.GetString();
  if (text[0] != '#') return nullptr;
  DomPointer pointer(text, ref->value.GetStringLength());
  return pointer.IsValid() ? pointer.Get(document) : nullptr;
}

// Longer patterns could nest the matcher's recursion too deep.
constexpr std::size_t kMaxPatternLength = 4096;

// Whether rapidjson's regular expression engine can take `pattern` safely. Its parser trips its
// own asserts (or, without them, reads below its operand stack) on an empty group or on a
// quantifier with nothing before it, and its matcher recurses without end on a loop over
// something that matches the empty string ("a**", "(a?)+"). Classes and escapes are skipped whole.
bool PatternIsSafe(const char* p, std::size_t n) {
  n = strnlen(p, n);  // the parser stops at a NUL
  if (n > kMaxPatternLength) return false;
  // Per open group: whether an alternative so far matches empty, whether the sequence before
  // the last item does, and the last item (which a quantifier applies to).
  struct Group {
    bool altEmpty = false;
    bool headEmpty = true;
    bool hasLast = false;
    bool lastEmpty = false;
    bool SequenceEmpty() const { return headEmpty && (!hasLast || lastEmpty); }
    void Item(bool empty) {
      headEmpty = SequenceEmpty();
      hasLast = true;
      lastEmpty = empty;
    }
  };
  std::vector<Group> groups(1);
  for (std::size_t i = 0; i < n; ++i) {
    Group& g = groups.back();
    switch (p[i]) {
      case '\\':
        ++i;
        g.Item(false);
        break;
      case '[':
        ++i;
        if (i < n && p[i] == '^') ++i;
        while (i < n && p[i] != ']') i += p[i] == '\\' ? 2 : 1;
        g.Item(false);
        break;
      case '(':
        groups.emplace_back();
        break;
      case ')': {
        if (groups.size() == 1 || !g.hasLast) return false;
        bool empty = g.altEmpty || g.SequenceEmpty();
        groups.pop_back();
        groups.back().Item(empty);
        break;
      }
      case '|':
        if (!g.hasLast) return false;
        g.altEmpty = g.altEmpty || g.SequenceEmpty();
        g.headEmpty = true;
        g.hasLast = false;
        break;
      case '?':
      case '*':
      case '+':
      case '{': {
        if (!g.hasLast) return false;
        bool loops = p[i] == '*' || p[i] == '+';
        bool optional = p[i] != '+';
        if (p[i] == '{') {
          // {n}, {n,} or {n,m}: only {n,} loops; a zero minimum makes the item optional.
          std::size_t j = i + 1;
          while (j < n && p[j] >= '0' && p[j] <= '9') ++j;
          optional = j == i + 2 && p[i + 1] == '0';
          loops = j < n && p[j] == ',' && j + 1 < n && p[j + 1] == '}';
          if (j < n && p[j] == ',') ++j;
          while (j < n && p[j] >= '0' && p[j] <= '9') ++j;
          if (j == i + 1 || j >= n || p[j] != '}') return false;
          i = j;
        }
        if (loops && g.lastEmpty) return false;
        if (optional) g.lastEmpty = true;
        break;
      }
      case '^':
      case '$':
        break;
      default:
        g.Item(false);
    }
  }
  return groups.size() == 1;
}

// What rapidjson cannot compile safely from a schema: a cycle of references (it resolves a
// reference to a reference by recursion, so "a" to "b" to "a" would never end; chains longer
// than the depth limit are refused) and patterns its parser would trip over.
bool SchemaIsSafe(const DomValue& v, const Dom& document, Failure& failure) {
  const DomValue* target = &v;
  for (int step = 0; (target = RefTarget(*target, document)) != nullptr; ++step) {
    if (step >= kMaxDepth) return failure.Set("cyclic \"$ref\"");
  }
  if (v.IsObject()) {
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
      const char* name = m->name.GetString();
      if (std::strcmp(name, "pattern") == 0 && m->value.IsString() &&
          !PatternIsSafe(m->value.GetString(), m->value.GetStringLength())) {
        return failure.Set("unsupported pattern '%s'", m->value.GetString());
      }
      if (std::strcmp(name, "patternProperties") == 0 && m->value.IsObject()) {
        for (auto k = m->value.MemberBegin(); k != m->value.MemberEnd(); ++k) {
          if (!PatternIsSafe(k->name.GetString(), k->name.GetStringLength())) {
            return failure.Set("unsupported pattern '%s'", k->name.GetString());
          }
        }
      }
      if (!SchemaIsSafe(m->value, document, failure)) return false;
    }
  } else if (v.IsArray()) {
    for (const DomValue& item : v.GetArray()) {
      if (!SchemaIsSafe(item, document, failure)) return false;
    }
  }
  return true;
}

}  // namespace

// The schema from a Document (copied), a Lua table or a JSON string.
int LuaSchemaDocument(lua_State* L) {
  luaL_checkany(L, 1);
  lua_settop(L, 1);
  // The source is built in a userdata of its own, so that an error raised meanwhile loses nothing.
  Dom& source = NewDocument(L);
  if (luaL_testudata(L, 1, kDocumentMeta) != nullptr) {
    source.CopyFrom(DocumentAt(L, 1), source.GetAllocator());
  } else {
    FillDom(L, 1, source, "rapidjson.SchemaDocument");
  }
  Failure failure;
  if (!SchemaIsSafe(source, source, failure)) return luaL_error(L, "rapidjson.SchemaDocument: %s", failure.text);
  void* memory = lua_newuserdatauv(L, sizeof(SchemaBox), 0);
  new (memory) SchemaBox(std::move(source));
  luaL_setmetatable(L, kSchemaMeta);
  return 1;
}

int LuaDocument(lua_State* L) {
  lua_settop(L, 1);
  Dom& dom = NewDocument(L);
  if (!lua_isnoneornil(L, 1)) FillDom(L, 1, dom, "rapidjson.Document");
  return 1;
}

int LuaSchemaValidator(lua_State* L) {
  SchemaBox& box = *static_cast<SchemaBox*>(luaL_checkudata(L, 1, kSchemaMeta));
  lua_settop(L, 1);
  void* memory = lua_newuserdatauv(L, sizeof(Validator), 1);
  new (memory) Validator(box.schema);
  luaL_setmetatable(L, kValidatorMeta);
  // The validator refers to the schema: keep it alive.
  lua_pushvalue(L, 1);
  lua_setiuservalue(L, -2, 1);
  return 1;
}

namespace {

// validate(document): true, or false and what failed where. A Lua table or JSON string is
// taken as rapidjson.Document would take it.
int LuaValidate(lua_State* L) {
  Validator& validator = *static_cast<Validator*>(luaL_checkudata(L, 1, kValidatorMeta));
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  const Dom* dom = static_cast<const Dom*>(luaL_testudata(L, 2, kDocumentMeta));
  if (dom == nullptr) {
    Dom& converted = NewDocument(L);
    FillDom(L, 2, converted, "rapidjson.SchemaValidator.validate");
    dom = &converted;
  }
  char message[512];
  bool valid;
  {
    validator.Reset();
    dom->Accept(validator);
    valid = validator.IsValid();
    if (!valid) {
      rapidjson::StringBuffer where;
      validator.GetInvalidDocumentPointer().Stringify(where);
      rapidjson::StringBuffer rule;
      validator.GetInvalidSchemaPointer().Stringify(rule);
      std::snprintf(message, sizeof message, "invalid \"%s\" at \"%s\" (schema \"%s\")",
                    validator.GetInvalidSchemaKeyword(), where.GetString(), rule.GetString());
    }
    validator.Reset();
  }
  if (!valid) {
    lua_pushboolean(L, 0);
    lua_pushstring(L, message);
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

// A metatable with __gc and, when `methods` is given, __index holding them (closures over the
// module's upvalues, which sit below the library table).
void NewClass(lua_State* L, const char* name, lua_CFunction gc, const luaL_Reg* methods, int upvalues) {
  luaL_newmetatable(L, name);
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  if (methods != nullptr) {
    lua_newtable(L);
    for (int i = 0; i < upvalues; ++i) lua_pushvalue(L, -upvalues - 2);
    luaL_setfuncs(L, methods, upvalues);
    lua_setfield(L, -2, "__index");
  }
  lua_pop(L, 1);
}

}  // namespace

void RegisterDocumentClasses(lua_State* L, int upvalues) {
  using engine::script::Guarded;
  static const luaL_Reg documentMethods[] = {
      {"parse", Guarded<LuaParse>},         {"parseFile", Guarded<LuaParseFile>}, {"get", Guarded<LuaGet>},
      {"set", Guarded<LuaSet>},             {"stringify", Guarded<LuaStringify>}, {"save", Guarded<LuaSave>},
      {nullptr, nullptr},
  };
  static const luaL_Reg validatorMethods[] = {
      {"validate", Guarded<LuaValidate>},
      {nullptr, nullptr},
  };
  NewClass(L, kDocumentMeta, Destroy<Dom>, documentMethods, upvalues);
  NewClass(L, kSchemaMeta, Destroy<SchemaBox>, nullptr, upvalues);
  NewClass(L, kValidatorMeta, Destroy<Validator>, validatorMethods, upvalues);
}

}  // namespace engine::script::json
