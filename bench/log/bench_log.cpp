// The log's hot paths against their peers, timed side by side in the same iterations:
//   one Debug.Log with the local log queuing and the real-time handler installed but unmatched
//     vs the bare log call ("extra_ns" per call);
//   a frame of 20,000 short lines written by the local log vs the same lines through one
//     buffered stream ("ratio" = our time / the stream's; the goal is 1.5 at most);
//   log lines streamed through the real-time channel to a loopback service vs a raw Beast client
//     sending the same frames to the same service ("ratio" = our throughput / the raw client's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/log/local_log.h"
#include "brask/log/real_time_log.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "tests/brask/log/ws_test_server.h"
#include "tests/support/temp_dir.h"
#include "bench/bench_support.h"

using namespace Wexa::Brask;

namespace {

struct Game {
  brask_test::TempDir tmp;
  engine::Engine engine;
  std::shared_ptr<engine::GameObject> root;
  Game() {
    engine.app.platform = engine::RuntimePlatform::Android;
    engine.app.persistentDataPath = tmp / "persist";
    PlatformInterface::ResetInstance();
    LocalStorage::ResetState();
    root = engine::GameObject::Create("PersistRoot");
  }
  ~Game() {
    RealTimeLog::ResetState();
    LocalLog::ResetState();
    root.reset();
  }
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      engine.Step(0.016f);
      std::this_thread::yield();
    }
    return true;
  }
};

void BM_DebugLogWithLogsInstalled(benchmark::State& state) {
  Game game;
  LocalLog* local = LocalLog::instance();
  game.engine.Step(0.016f);
  constexpr int kCalls = 2000;
  const std::string line = "a log line of ordinary length, with a number 12345";
  double bare = 0, ours = 0;
  for (auto _ : state) {
    local->isEnableLog = false;
    auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) engine::Debug::Log(line);
    auto t1 = Clock::now();
    local->isEnableLog = true;
    RealTimeLog::HookDebugLog();
    auto t2 = Clock::now();
    for (int i = 0; i < kCalls; ++i) engine::Debug::Log(line);
    auto t3 = Clock::now();
    state.PauseTiming();
    RealTimeLog::ResetState();
    LocalLog::ResetState();
    state.ResumeTiming();
    bare += Seconds(t0, t1);
    ours += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t2, t3));
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["extra_ns"] = (ours - bare) / calls * 1e9;
  state.counters["bare_ns"] = bare / calls * 1e9;
}
BENCHMARK(BM_DebugLogWithLogsInstalled)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrameOfLinesToTheLocalLog(benchmark::State& state) {
  Game game;
  LocalLog* local = LocalLog::instance();
  game.engine.Step(0.016f);
  local->isEnableLog = true;
  const int lines = static_cast<int>(state.range(0));
  std::vector<std::string> text;
  size_t bytes = 0;
  for (int i = 0; i < lines; ++i) {
    text.push_back("line " + std::to_string(i) + " of the frame");
    bytes += text.back().size() + 1;
  }
  const std::string peerPath = game.tmp / "peer.log";
  double ours = 0, peer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(local->logPath());
    std::filesystem::remove(peerPath);
    for (const auto& t : text) engine::Debug::Log(t);
    state.ResumeTiming();
    auto t0 = Clock::now();
    local->Update();
    auto t1 = Clock::now();
    {
      std::ofstream out(peerPath, std::ios::binary | std::ios::app);
      for (const auto& t : text) out << t << '\n';
    }
    auto t2 = Clock::now();
    // Every line is on disk, whole, when the frame's write returns.
    if (std::filesystem::file_size(local->logPath()) != bytes + 3) return state.SkipWithError("lines missing");
    ours += Seconds(t0, t1);
    peer += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ratio"] = ours / peer;
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_FrameOfLinesToTheLocalLog)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LinesToTheService(benchmark::State& state) {
  namespace beast = boost::beast;
  Game game;
  logtest::WsTestServer server;
  RealTimeLog::RELEASE_HOST = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ssr";
  auto task = RealTimeLog::instance()->Connect(std::string("bench"), std::string("bench"), 1);
  if (!game.StepUntil([&] { return task->IsCompleted(); }) || !task->Result()) {
    state.SkipWithError("no connection");
    return;
  }
  server.Send(R"(["match","match"])");
  game.StepUntil([] { return RealTimeLog::instance()->match(); });
  const int lines = static_cast<int>(state.range(0));
  const std::string text = "2026-12-26 12:00:00 [Log] a log line of ordinary length, with a number 12345\n";

  // The raw peer: a plain Beast client on the same service.
  boost::asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> raw(io);
  boost::asio::ip::tcp::resolver resolver(io);
  beast::get_lowest_layer(raw).connect(resolver.resolve("127.0.0.1", std::to_string(server.port())));
  raw.handshake("127.0.0.1", "/raw");
  raw.text(true);
  const std::string frame = R"({"msg":")" + std::string("2026-12-26 12:00:00 [Log] a log line of ordinary length, with a number 12345\\n") +
                            R"(","type":"console.log","data":"","param":""})";

  // A lost line must not hang the run.
  auto received = [&] {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (server.receivedCount() < static_cast<size_t>(lines)) {
      if (Clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  double ours = 0, peer = 0;
  for (auto _ : state) {
    server.ClearReceived();
    auto t0 = Clock::now();
    for (int i = 0; i < lines; ++i) RealTimeLog::instance()->sendLog(std::string("console.log"), text, std::string(), std::string());
    if (!received()) return state.SkipWithError("lines lost on the way");
    auto t1 = Clock::now();
    server.ClearReceived();
    auto t2 = Clock::now();
    for (int i = 0; i < lines; ++i) raw.write(boost::asio::buffer(frame));
    if (!received()) return state.SkipWithError("lines lost on the way");
    auto t3 = Clock::now();
    ours += Seconds(t0, t1);
    peer += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ratio"] = peer / ours;
  state.SetItemsProcessed(state.iterations() * lines);
  beast::error_code ec;
  raw.close(beast::websocket::close_code::normal, ec);
}
// A burst stays under the channel's send-queue bound (8 MiB): past it lines are lost.
BENCHMARK(BM_LinesToTheService)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
