// "rapidjson" decode/encode against lua-cjson on the same documents, and "pb" decode/encode of
// a thirty-field message against libprotobuf's generated parse and serialize. Each benchmark
// times both sides in the same iterations and reports peer time / our time as "ratio"
// (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

const char* const kDocumentNames[] = {"records", "numbers", "texts"};

class LuaBench {
 public:
  LuaBench() : L(luaL_newstate()) {
    luaL_openlibs(L);
    luaL_requiref(L, "rapidjson", luaopen_rapidjson, 1);
    luaL_requiref(L, "cjson", luaopen_cjson, 1);
    luaL_requiref(L, "pb", luaopen_pb, 1);
    lua_settop(L, 0);
    if (luaL_dostring(L, kDocuments) != LUA_OK) Die();
    docs = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_gc(L, LUA_GCSTOP);
  }
  ~LuaBench() { lua_close(L); }

  [[noreturn]] void Die() {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    std::abort();
  }

  // Pushes module[name].
  void PushFunction(const char* module, const char* name) {
    lua_getglobal(L, module);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
  }
  int Ref(const char* module, const char* name) {
    PushFunction(module, name);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void PushDocument(int index) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, docs);
    lua_rawgeti(L, -1, index + 1);
    lua_remove(L, -2);
  }
  // Calls registry[function](registry[argument]) and drops the result; returns the seconds.
  double Time(int function, int argument) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_rawgeti(L, LUA_REGISTRYINDEX, argument);
    auto start = Clock::now();
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) Die();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lua_pop(L, 1);
    return seconds;
  }
  void CollectEvery(int64_t iteration) {
    if (iteration % 16 == 0) lua_gc(L, LUA_GCCOLLECT);
  }

  lua_State* L;
  int docs;
};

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
  lua_call(b.L, 1, 1);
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

void BM_PbDecode(benchmark::State& state) {
  LuaBench b;
  LoadSchema(b);
  std::string bytes = MakePlayer().SerializeAsString();
  b.PushFunction("pb", "decode");
  lua_pushliteral(b.L, "brask.bench.Player");
  lua_pushcclosure(b.L, [](lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_call(L, 2, 1);
    return 1;
  }, 2);
  int ours = luaL_ref(b.L, LUA_REGISTRYINDEX);
  lua_pushlstring(b.L, bytes.data(), bytes.size());
  int input = luaL_ref(b.L, LUA_REGISTRYINDEX);
  brask::bench::Player message;
  double oursTime = 0, peerTime = 0;
  int64_t i = 0;
  for (auto _ : state) {
    oursTime += b.Time(ours, input);
    auto start = Clock::now();
    bool ok = message.ParseFromString(bytes);
    peerTime += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(ok);
    b.CollectEvery(++i);
  }
  Report(state, oursTime, peerTime, "libprotobuf");
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}

void BM_PbEncode(benchmark::State& state) {
  LuaBench b;
  LoadSchema(b);
  brask::bench::Player message = MakePlayer();
  std::string bytes = message.SerializeAsString();
  b.PushFunction("pb", "decode");
  lua_pushliteral(b.L, "brask.bench.Player");
  lua_pushlstring(b.L, bytes.data(), bytes.size());
  lua_call(b.L, 2, 1);
  int table = luaL_ref(b.L, LUA_REGISTRYINDEX);
  b.PushFunction("pb", "encode");
  lua_pushliteral(b.L, "brask.bench.Player");
  lua_pushcclosure(b.L, [](lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    lua_call(L, 2, 1);
    return 1;
  }, 2);
  int ours = luaL_ref(b.L, LUA_REGISTRYINDEX);
  std::string out;
  double oursTime = 0, peerTime = 0;
  int64_t i = 0;
  for (auto _ : state) {
    oursTime += b.Time(ours, table);
    auto start = Clock::now();
    message.SerializeToString(&out);
    peerTime += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(out.data());
    b.CollectEvery(++i);
  }
  Report(state, oursTime, peerTime, "libprotobuf");
}

BENCHMARK(BM_JsonDecode)->DenseRange(0, 2);
BENCHMARK(BM_JsonEncode)->DenseRange(0, 2);
BENCHMARK(BM_PbDecode);
BENCHMARK(BM_PbEncode);

}  // namespace

BENCHMARK_MAIN();
