// "rapidjson" decode/encode against lua-cjson on the same documents, and "pb" decode/encode of
// a thirty-field message against libprotobuf's generated parse and serialize (with the floors:
// the bare C API work for the same tables, against the same peer). Each benchmark
// times both sides in the same iterations and reports peer time / our time as "ratio"
// (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_message.pb.h"
#include "engine/script/modules/lua_modules.h"

extern "C" {
#include <lua-cjson.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Builds the documents in Lua: records of mixed fields, a list of numbers, a list of texts.
constexpr const char* kDocuments = R"(
  local docs = {}
  local items = {}
  for i = 1, 200 do
    items[i] = {id = i, name = "item_" .. i, price = i * 1.25, tags = {"fire", "rare", "event"},
                enabled = i % 2 == 0, stats = {hp = i * 10, atk = i * 3, def = i * 2, crit = 0.5 * (i % 7)},
                desc = "A sword forged in the old mountain forge, said to cut through stone."}
  end
  docs[1] = {version = 3, name = "items", items = items}
  local numbers = {}
  for i = 1, 2000 do numbers[i] = (i % 3 == 0) and i * 7919 or i / 8 end
  docs[2] = numbers
  local texts = {}
  for i = 1, 500 do texts[i] = "line " .. i .. " \"quoted\" back\\slash\ttab caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87" end
  docs[3] = texts
  return docs
)";

// Runs parallel to docs[1] to docs[3] in kDocuments: benchmark argument 0 selects docs[1] and is
// labelled "records". A further document needs an entry in both places and a wider DenseRange
// where the JSON benchmarks are registered.
const char* const kDocumentNames[] = {"records", "numbers", "texts"};

// Owns one Lua state with the modules loaded as globals. Functions, documents and inputs are held
// as integer registry references, which mean something only in the state that made them and end
// with it at lua_close.
class LuaBench {
 public:
  LuaBench() : L(luaL_newstate()) {
    luaL_openlibs(L);
    luaL_requiref(L, "rapidjson", luaopen_rapidjson, 1);
    luaL_requiref(L, "cjson", luaopen_cjson, 1);
    luaL_requiref(L, "pb", luaopen_pb, 1);
    // Each luaL_requiref also leaves its module on the stack. Clearing them leaves the table
    // returned by kDocuments as the one value that luaL_ref takes below.
    lua_settop(L, 0);
    if (luaL_dostring(L, kDocuments) != LUA_OK) Die();
    docs = luaL_ref(L, LUA_REGISTRYINDEX);
    // With the collector stopped, no automatic cycle can start inside a timed call. During a
    // benchmark loop garbage is freed only where CollectEvery asks for a full collection, which
    // works even while the collector is stopped.
    lua_gc(L, LUA_GCSTOP);
  }
  ~LuaBench() { lua_close(L); }

  // Reads the error message from the top of the stack, so it has to be called right after the
  // failing call, before anything is pushed or popped.
  [[noreturn]] void Die() {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    std::abort();
  }

  // Pushes module[name].
  void PushFunction(const char* module, const char* name) {
    lua_getglobal(L, module);
    lua_getfield(L, -1, name);
    // Takes the module out from under the function, so the net effect is exactly one pushed value.
    lua_remove(L, -2);
  }
  // luaL_ref pops the function again, so the stack is unchanged and Time can fetch it by number
  // without a lookup by name.
  int Ref(const char* module, const char* name) {
    PushFunction(module, name);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void PushDocument(int index) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, docs);
    // The argument counts from 0 and Lua from 1: index 2 pushes docs[3], the texts.
    lua_rawgeti(L, -1, index + 1);
    lua_remove(L, -2);
  }
  // Calls registry[function](registry[argument]) and drops the result; returns the seconds.
  double Time(int function, int argument) {
    // Both pushes come before the clock starts and the pop comes after it stops, so the interval
    // holds the protected call and little else. The dropped result stays as garbage until the next
    // collection.
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_rawgeti(L, LUA_REGISTRYINDEX, argument);
    auto start = Clock::now();
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) Die();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lua_pop(L, 1);
    return seconds;
  }
  // Called between timed sections, so the collection is in neither side's sum. The callers
  // increment before passing the count, so the first collection follows iteration 16, then 32, and
  // so on.
  void CollectEvery(int64_t iteration) {
    if (iteration % 16 == 0) lua_gc(L, LUA_GCCOLLECT);
  }

  lua_State* L;
  int docs;
};

// Takes total seconds over all iterations, so it must run after the loop. With 100 iterations,
// 0.002 s for ours and 0.005 s for the peer, it reports 20 us, 50 us and a ratio of 2.5.
void Report(benchmark::State& state, double ours, double peer, const char* peerName) {
  double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters[std::string(peerName) + "_us"] = peer / n * 1e6;
  state.counters["ratio"] = peer / ours;
}

void BM_JsonDecode(benchmark::State& state) {
  LuaBench b;
  int index = static_cast<int>(state.range(0));
  b.PushFunction("rapidjson", "encode");
  b.PushDocument(index);
  // The text is encoded once, before the loop, and both decoders then read this same Lua string,
  // so differences between the encoders cannot affect the comparison.
  lua_call(b.L, 1, 1);
  // For a string the raw length is its size in bytes. It is read here because luaL_ref pops the
  // text on the next line.
  std::size_t bytes = lua_rawlen(b.L, -1);
  int text = luaL_ref(b.L, LUA_REGISTRYINDEX);
  int ours = b.Ref("rapidjson", "decode");
  int peer = b.Ref("cjson", "decode");
  double oursTime = 0, peerTime = 0;
  int64_t i = 0;
  for (auto _ : state) {
    oursTime += b.Time(ours, text);
    peerTime += b.Time(peer, text);
    b.CollectEvery(++i);
  }
  Report(state, oursTime, peerTime, "cjson");
  state.SetLabel(kDocumentNames[index]);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// Both encoders get the same table through one registry reference. The table is built with the
// state, so the loop times encoding alone.
void BM_JsonEncode(benchmark::State& state) {
  LuaBench b;
  int index = static_cast<int>(state.range(0));
  b.PushDocument(index);
  int doc = luaL_ref(b.L, LUA_REGISTRYINDEX);
  int ours = b.Ref("rapidjson", "encode");
  int peer = b.Ref("cjson", "encode");
  double oursTime = 0, peerTime = 0;
  int64_t i = 0;
  for (auto _ : state) {
    oursTime += b.Time(ours, doc);
    peerTime += b.Time(peer, doc);
    b.CollectEvery(++i);
  }
  Report(state, oursTime, peerTime, "cjson");
  state.SetLabel(kDocumentNames[index]);
}

// Fixed values make the serialized bytes carry the same content in every run. The repeated and
// nested fields matter for the floors too: five items with ids 1000 to 1004 and counts 1, 4, 7, 10
// and 13, plus one equipped item, each become a table of their own in Lua.
brask::bench::Player MakePlayer() {
  brask::bench::Player p;
  p.set_uid(1234567890123LL);
  p.set_name("Aldric the Bold");
  p.set_level(57);
  p.set_exp(1234567);
  p.set_gold(99887766);
  p.set_diamond(4321);
  p.set_energy(88);
  p.set_max_energy(120);
  p.set_vip(7);
  p.set_rank(brask::bench::RANK_GOLD);
  p.set_online(true);
  p.set_banned(false);
  p.set_power(123456.789);
  p.set_speed(1.25f);
  p.set_guild_id(3001);
  p.set_guild_name("Knights of the Ember");
  p.set_delta(-15);
  p.set_flags(0xA5A5A5A5u);
  p.set_login_time(1700000000000ULL);
  p.set_create_time(1600000000000LL);
  p.set_avatar("avatars/knight_03.png");
  p.set_signature("For the realm!");
  for (int h : {101, 102, 205, 307, 311, 420, 512, 777}) p.add_heroes(h);
  for (int i = 0; i < 5; ++i) {
    auto* item = p.add_items();
    item->set_id(1000 + i);
    item->set_count(i * 3 + 1);
    item->set_name("potion_" + std::to_string(i));
  }
  p.mutable_equipped()->set_id(9001);
  p.mutable_equipped()->set_count(1);
  p.mutable_equipped()->set_name("Ember Blade");
  p.set_arena_score(2450);
  p.set_tower_floor(33);
  p.set_chapter(12);
  p.set_stage(7);
  p.set_extra(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  return p;
}

// Has to run before pb.decode or pb.encode is asked for brask.bench.Player. A false or nil result
// ends the program, so no benchmark goes on without its schema.
void LoadSchema(LuaBench& b) {
  b.PushFunction("pb", "loadfile");
  lua_pushstring(b.L, BRASK_BENCH_DESCRIPTORS);
  lua_call(b.L, 1, 1);
  if (!lua_toboolean(b.L, -1)) {
    std::fprintf(stderr, "cannot load %s\n", BRASK_BENCH_DESCRIPTORS);
    std::abort();
  }
  lua_pop(b.L, 1);
}

// Pushes a function of one argument that calls pb[name]("brask.bench.Player", argument).
void PushPlayerCall(LuaBench& b, const char* name) {
  b.PushFunction("pb", name);
  lua_pushliteral(b.L, "brask.bench.Player");
  // Time passes a single argument, but pb needs the type name as well, so the closure keeps the pb
  // function as upvalue 1 and the name as upvalue 2, in the order they were pushed. The three
  // pushes and the inner call are part of our measured time.
  lua_pushcclosure(b.L, [](lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_call(L, 2, 1);
    return 1;
  }, 2);
}

// The registry reference of the table pb.decode gives for `bytes`.
int DecodedPlayer(LuaBench& b, const std::string& bytes) {
  // Goes through the same closure as the timed decode, so the table used for encoding and for the
  // floors has the shape pb.decode really produces.
  PushPlayerCall(b, "decode");
  lua_pushlstring(b.L, bytes.data(), bytes.size());
  lua_call(b.L, 1, 1);
  return luaL_ref(b.L, LUA_REGISTRYINDEX);
}

// Times registry[ours](registry[input]) and `peer` in the same iterations.
template <typename Peer>
void RunAgainst(benchmark::State& state, LuaBench& b, int ours, int input, Peer peer) {
  double oursTime = 0, peerTime = 0;
  int64_t i = 0;
  for (auto _ : state) {
    oursTime += b.Time(ours, input);
    auto start = Clock::now();
    // The peer is a template parameter, so the lambda is called directly, with no type-erased call
    // added to its time. It reaches its own input through its captures; `input` is for the Lua
    // side only.
    peer();
    peerTime += std::chrono::duration<double>(Clock::now() - start).count();
    b.CollectEvery(++i);
  }
  Report(state, oursTime, peerTime, "libprotobuf");
}

// The least C API work for the tables pb.decode gives: the same keys, values and table sizes
// replayed from a list, with no wire format in between. Making them (the decode floor) or
// reading them (the encode floor) bounds the ratio any codec through the C API can reach.
struct Step {
  // An entry is a kName or kIndex step, the steps of its value, then the matching kSetField or
  // kSetIndex. BuildFloor and ReadFloor walk the same list and give each kind opposite work: one
  // makes the value, the other reads it.
  enum Kind { kTable, kName, kIndex, kInteger, kNumber, kBoolean, kString, kSetField, kSetIndex } kind = kTable;
  lua_Integer integer = 0;  // table: array size; name: its slot in the names table; index
  int records = 0;          // table: string keys
  double number = 0;
  std::string text;
};

Step MakeStep(Step::Kind kind, lua_Integer integer = 0) {
  Step s;
  s.kind = kind;
  s.integer = integer;
  return s;
}

// The closure made by PushFloor keeps the address of this object, so it must stay alive and in
// place for as long as that closure can be called.
struct Floor {
  std::vector<Step> steps;
  int names = 0;  // registry reference of the names table
};

// `table` and `names` must be absolute stack indexes, because the stack grows while entries are
// visited and during recursion. For {id = 5} the steps are kTable with records 1, kName, kInteger
// 5, kSetField.
void RecordTable(lua_State* L, int table, int names, std::vector<Step>& steps) {
  Step head = MakeStep(Step::kTable, static_cast<lua_Integer>(lua_rawlen(L, table)));
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    // A first pass counts the string keys, because the head step is copied into the list before
    // the entries and needs its final count by then.
    head.records += lua_type(L, -2) == LUA_TSTRING;
    lua_pop(L, 1);
  }
  steps.push_back(head);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    int value = lua_gettop(L);
    bool field = lua_type(L, value - 1) == LUA_TSTRING;
    // A string key gets the next free slot in the names table, once per occurrence, so the same
    // key in five items takes five slots. An array entry uses its own integer key as the slot.
    lua_Integer slot = field ? static_cast<lua_Integer>(lua_rawlen(L, names)) + 1 : lua_tointeger(L, value - 1);
    if (field) {
      // lua_rawseti pops what it stores, so a copy is pushed; the key itself must stay on the
      // stack for lua_next.
      lua_pushvalue(L, value - 1);
      lua_rawseti(L, names, slot);
    }
    steps.push_back(MakeStep(field ? Step::kName : Step::kIndex, slot));
    switch (lua_type(L, value)) {
      case LUA_TTABLE:
        // The nested table's steps land between this entry's key step and its set step, which is
        // where the replay needs the finished value.
        RecordTable(L, value, names, steps);
        break;
      case LUA_TNUMBER:
        // Integers and floats are recorded apart, so the replay pushes the same number subtype
        // that pb.decode gave.
        if (lua_isinteger(L, value)) {
          steps.push_back(MakeStep(Step::kInteger, lua_tointeger(L, value)));
        } else {
          steps.push_back(MakeStep(Step::kNumber));
          steps.back().number = lua_tonumber(L, value);
        }
        break;
      case LUA_TBOOLEAN:
        steps.push_back(MakeStep(Step::kBoolean, lua_toboolean(L, value)));
        break;
      default: {
        std::size_t n = 0;
        const char* text = lua_tolstring(L, value, &n);
        steps.push_back(MakeStep(Step::kString));
        steps.back().text.assign(text, n);
      }
    }
    steps.push_back(MakeStep(field ? Step::kSetField : Step::kSetIndex, slot));
    // Drops the value and leaves the key on top, as the next lua_next call requires.
    lua_settop(L, value - 1);
  }
}

Floor RecordFloor(LuaBench& b, int table) {
  Floor floor;
  lua_newtable(b.L);
  lua_rawgeti(b.L, LUA_REGISTRYINDEX, table);
  // The names table lies directly under the player table, hence top and top - 1. After the player
  // is popped, luaL_ref takes the names table.
  RecordTable(b.L, lua_gettop(b.L), lua_gettop(b.L) - 1, floor.steps);
  lua_pop(b.L, 1);
  floor.names = luaL_ref(b.L, LUA_REGISTRYINDEX);
  return floor;
}

// Rebuilds the tables with a stack: a container stays below while its entry's key and value are
// pushed, and a set step consumes them. A nested table is left on top when its steps end, ready to
// be the value of its parent's entry.
int BuildFloor(lua_State* L) {
  const auto& steps = static_cast<const Floor*>(lua_touserdata(L, lua_upvalueindex(2)))->steps;
  for (const Step& s : steps) {
    switch (s.kind) {
      // Both sizes are passed up front, so the table does not have to grow while it is filled.
      case Step::kTable: lua_createtable(L, static_cast<int>(s.integer), s.records); break;
      case Step::kName: lua_rawgeti(L, lua_upvalueindex(1), s.integer); break;
      // Nothing to push: the kSetIndex step carries the same index and hands it to lua_rawseti.
      // That is also why the container is at -2 there, but at -3 under a key and value for
      // lua_rawset.
      case Step::kIndex: break;
      case Step::kInteger: lua_pushinteger(L, s.integer); break;
      case Step::kNumber: lua_pushnumber(L, s.number); break;
      case Step::kBoolean: lua_pushboolean(L, static_cast<int>(s.integer)); break;
      case Step::kString: lua_pushlstring(L, s.text.data(), s.text.size()); break;
      case Step::kSetField: lua_rawset(L, -3); break;
      case Step::kSetIndex: lua_rawseti(L, -2, s.integer); break;
    }
  }
  return 1;
}

// Walks down the argument table in step order. The name is replaced by its value, which is read
// or, if it is a table, becomes the container for the steps that follow. The argument must have
// the recorded shape.
int ReadFloor(lua_State* L) {
  const auto& steps = static_cast<const Floor*>(lua_touserdata(L, lua_upvalueindex(2)))->steps;
  lua_settop(L, 1);
  // Adding up the values and returning the sum keeps the reads from being discarded as unused.
  // Strings add their length.
  lua_Integer sink = 0;
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::kTable: break;  // on top already
      case Step::kName:
        lua_rawgeti(L, lua_upvalueindex(1), s.integer);
        lua_rawget(L, -2);
        break;
      case Step::kIndex: lua_rawgeti(L, -1, s.integer); break;
      case Step::kInteger: sink += lua_tointegerx(L, -1, nullptr); break;
      case Step::kNumber: sink += static_cast<lua_Integer>(lua_tonumber(L, -1)); break;
      case Step::kBoolean: sink += lua_toboolean(L, -1); break;
      case Step::kString: {
        std::size_t n = 0;
        lua_tolstring(L, -1, &n);
        sink += static_cast<lua_Integer>(n);
        break;
      }
      case Step::kSetField:
      // Pops the finished value, so the table that contains it is on top again for the next entry.
      // The outermost table has no set step and stays.
      case Step::kSetIndex: lua_pop(L, 1); break;
    }
  }
  lua_pushinteger(L, sink);
  return 1;
}

void PushFloor(LuaBench& b, Floor& floor, lua_CFunction f) {
  // Push order fixes the upvalue numbers that BuildFloor and ReadFloor rely on: 1 is the names
  // table, 2 the pointer to the floor.
  lua_rawgeti(b.L, LUA_REGISTRYINDEX, floor.names);
  lua_pushlightuserdata(b.L, &floor);
  lua_pushcclosure(b.L, f, 2);
}

// pb.decode and pb.encode hand back a new table or string each call. The "new" peers do the
// same; the others parse into one reused message (its strings and items stay allocated) and
// serialize into one reused string.
void PbDecodeAgainst(benchmark::State& state, bool newMessage) {
  LuaBench b;
  LoadSchema(b);
  std::string bytes = MakePlayer().SerializeAsString();
  PushPlayerCall(b, "decode");
  int ours = luaL_ref(b.L, LUA_REGISTRYINDEX);
  lua_pushlstring(b.L, bytes.data(), bytes.size());
  int input = luaL_ref(b.L, LUA_REGISTRYINDEX);
  brask::bench::Player reused;
  RunAgainst(state, b, ours, input, [&] {
    if (newMessage) {
      // Construction and destruction of this message both fall inside the peer's timed section,
      // while the table made by pb.decode is freed later, in CollectEvery.
      brask::bench::Player message;
      benchmark::DoNotOptimize(message.ParseFromString(bytes));
    } else {
      benchmark::DoNotOptimize(reused.ParseFromString(bytes));
    }
  });
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}

void PbEncodeAgainst(benchmark::State& state, bool newString) {
  LuaBench b;
  LoadSchema(b);
  brask::bench::Player message = MakePlayer();
  // The table is decoded from the peer's own message, so both sides encode the same field values.
  int table = DecodedPlayer(b, message.SerializeAsString());
  PushPlayerCall(b, "encode");
  int ours = luaL_ref(b.L, LUA_REGISTRYINDEX);
  std::string reused;
  RunAgainst(state, b, ours, table, [&] {
    if (newString) {
      std::string out = message.SerializeAsString();
      benchmark::DoNotOptimize(out.data());
    } else {
      message.SerializeToString(&reused);
      benchmark::DoNotOptimize(reused.data());
    }
  });
}

// The flag picks the peer's storage: false reuses one message or string across iterations, true
// makes a new one each time.
void BM_PbDecode(benchmark::State& state) { PbDecodeAgainst(state, false); }
void BM_PbDecodeNewMessage(benchmark::State& state) { PbDecodeAgainst(state, true); }
void BM_PbEncode(benchmark::State& state) { PbEncodeAgainst(state, false); }
void BM_PbEncodeNewString(benchmark::State& state) { PbEncodeAgainst(state, true); }

// As BM_PbDecode and BM_PbEncode, with the floors in place of pb.
void BM_PbDecodeFloor(benchmark::State& state) {
  LuaBench b;
  LoadSchema(b);
  std::string bytes = MakePlayer().SerializeAsString();
  Floor floor = RecordFloor(b, DecodedPlayer(b, bytes));
  PushFloor(b, floor, BuildFloor);
  int ours = luaL_ref(b.L, LUA_REGISTRYINDEX);
  brask::bench::Player message;
  // BuildFloor ignores its argument. The names reference is passed only because Time always pushes
  // one.
  RunAgainst(state, b, ours, floor.names, [&] { benchmark::DoNotOptimize(message.ParseFromString(bytes)); });
}

void BM_PbEncodeFloor(benchmark::State& state) {
  LuaBench b;
  LoadSchema(b);
  brask::bench::Player message = MakePlayer();
  int table = DecodedPlayer(b, message.SerializeAsString());
  Floor floor = RecordFloor(b, table);
  // The recorded table is also the argument of every call, so the steps match what ReadFloor
  // finds.
  PushFloor(b, floor, ReadFloor);
  int ours = luaL_ref(b.L, LUA_REGISTRYINDEX);
  std::string out;
  RunAgainst(state, b, ours, table, [&] {
    message.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  });
}

// DenseRange includes both ends, so arguments 0, 1 and 2 cover the three documents.
BENCHMARK(BM_JsonDecode)->DenseRange(0, 2);
BENCHMARK(BM_JsonEncode)->DenseRange(0, 2);
BENCHMARK(BM_PbDecode);
BENCHMARK(BM_PbDecodeNewMessage);
BENCHMARK(BM_PbEncode);
BENCHMARK(BM_PbEncodeNewString);
BENCHMARK(BM_PbDecodeFloor);
BENCHMARK(BM_PbEncodeFloor);

}  // namespace

BENCHMARK_MAIN();
