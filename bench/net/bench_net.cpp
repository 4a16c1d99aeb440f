// Frame parsing against memcpy of the same bytes, and loopback delivery through
// NetworkManager.Process (into a no-op host callback, and into a no-op Lua function) against a
// raw Asio read loop fed by the same server.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "brask/bindings.h"
#include "brask/net/frame_reader.h"
#include "brask/net/msg_recv_buffer.h"
#include "brask/net/network_manager.h"
#include "brask/net/proto_dynamic.h"
#include "brask/net/proto_writer.h"
#include "engine/core/engine.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"

using namespace Wexa::Brask;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> MakeStream(size_t frameSize, size_t totalBytes) {
  std::vector<uint8_t> body(frameSize - ProtoHeader::HeaderLength);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 13);
  std::vector<uint8_t> stream;
  uint32_t n = 0;
  while (stream.size() + frameSize <= totalBytes) {
    auto f = ProtoWriter().write(1000 + n % 16, 0, n, n, 0, body);
    stream.insert(stream.end(), f.begin(), f.end());
    ++n;
  }
  return stream;
}

// Parsing = cutting the stream into frames and copying each into its message object, as the
// receive path does. The peer is memcpy of the same bytes, frame by frame, into one buffer.
void BM_ParseVsMemcpy(benchmark::State& state) {
  const size_t frameSize = size_t(state.range(0));
  const auto stream = MakeStream(frameSize, 8 << 20);
  std::vector<uint8_t> dest(frameSize);
  ProtoDynamic msg(std::make_shared<SpareBuffers>());
  double parseSec = 0, copySec = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t off = 0; off + frameSize <= stream.size(); off += frameSize) {
      std::memcpy(dest.data(), stream.data() + off, frameSize);
      benchmark::DoNotOptimize(dest.data());
    }
    auto t1 = Clock::now();
    size_t pos = 0, frames = 0;
    while (pos < stream.size()) {
      FrameParse p = ParseFrame(std::span<const uint8_t>(stream).subspan(pos));
      if (p.status != FrameStatus::Complete) break;
      msg.Fill(p.frame);
      benchmark::DoNotOptimize(msg.body().data());
      msg.Dispose();
      pos += p.length;
      ++frames;
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(frames);
    copySec += std::chrono::duration<double>(t1 - t0).count();
    parseSec += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bytes = double(stream.size()) * double(state.iterations());
  state.counters["parse_GBps"] = bytes / parseSec / 1e9;
  state.counters["memcpy_GBps"] = bytes / copySec / 1e9;
  state.counters["parse_vs_memcpy"] = copySec / parseSec;
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ParseVsMemcpy)->Arg(100)->Arg(int64_t(kMaxFrameLength))->Unit(benchmark::kMillisecond);

// Sends `frames` copies of one frame to every connection, as fast as the socket takes them.
class BlastServer {
 public:
  BlastServer(size_t bodySize, size_t frames) : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    std::vector<uint8_t> body(bodySize, 7);
    const auto f = ProtoWriter().write(1001, 0, 1, 1, 0, body);
    for (size_t i = 0; i < 256; ++i) chunk_.insert(chunk_.end(), f.begin(), f.end());
    chunks_ = frames / 256;
    thread_ = std::thread([this] { Run(); });
  }
  ~BlastServer() {
    stop_ = true;
    boost::system::error_code ignored;
    // Wake the accept with a connection of our own.
    tcp::socket s(io_);
    s.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }
  size_t frames() const { return chunks_ * 256; }

 private:
  void Run() {
    while (!stop_) {
      tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (ec || stop_) return;
      s.set_option(tcp::no_delay(true), ec);
      for (size_t i = 0; i < chunks_ && !ec; ++i) asio::write(s, asio::buffer(chunk_), ec);
      // Wait for the client to hang up.
      uint8_t b[256];
      while (!ec) s.read_some(asio::buffer(b), ec);
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<uint8_t> chunk_;
  size_t chunks_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Both peers are timed from the connect to the last frame.
double RawReadLoop(uint16_t port, size_t expected) {
  const auto t0 = Clock::now();
  asio::io_context io;
  tcp::socket s(io);
  s.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  std::vector<uint8_t> buf(1 << 20);
  size_t have = 0, got = 0;
  while (got < expected) {
    have += s.read_some(asio::buffer(buf.data() + have, buf.size() - have));
    size_t pos = 0;
    for (;;) {
      FrameParse p = ParseFrame(std::span<const uint8_t>(buf.data() + pos, have - pos));
      if (p.status != FrameStatus::Complete) break;
      // What the data callback is given, so the header reads are not optimised away.
      benchmark::DoNotOptimize(p.frame.proto);
      benchmark::DoNotOptimize(p.frame.cseq);
      benchmark::DoNotOptimize(p.frame.sseq);
      benchmark::DoNotOptimize(p.frame.body.data());
      pos += p.length;
      ++got;
    }
    std::memmove(buf.data(), buf.data() + pos, have - pos);
    have -= pos;
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Counts what Process answers, so the data callback itself can stay a no-op. Each call is a
// frame: the lines logged on the I/O thread are raised as the frame loop does.
double ThroughProcess(NetworkManager& nm, uint16_t port, size_t expected) {
  size_t delivered = 0;
  const auto t0 = Clock::now();
  nm.Connect("127.0.0.1", port, [](int32_t) {});
  while (delivered < expected) {
    delivered += size_t(nm.Process());
    engine::LogHub::Get().FlushPending();
  }
  const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
  nm.CloseSocket();
  return sec;
}

// One measurement: the raw loop and Process alternate over the same server, `setCallback`
// installing the data callback on the manager first.
template <class SetCallback>
void ProcessVsRaw(benchmark::State& state, SetCallback&& setCallback) {
  const size_t bodySize = size_t(state.range(0));
  BlastServer server(bodySize, 200000);
  engine::Engine e;
  auto root = engine::GameObject::Create("PersistRoot");
  NetworkManager* nm = MonoSingleton<NetworkManager>::instance();
  setCallback(*nm);
  double rawSec = 0, processSec = 0;
  for (auto _ : state) {
    rawSec += RawReadLoop(server.port(), server.frames());
    processSec += ThroughProcess(*nm, server.port(), server.frames());
  }
  const double msgs = double(server.frames()) * double(state.iterations());
  state.counters["process_msgs_per_s"] = msgs / processSec;
  state.counters["raw_msgs_per_s"] = msgs / rawSec;
  state.counters["process_vs_raw"] = rawSec / processSec;
  nm->SetDataCallback({});
}

void BM_ProcessVsRawRead(benchmark::State& state) {
  ProcessVsRaw(state, [](NetworkManager& nm) {
    nm.SetDataCallback([](uint32_t, uint32_t, uint32_t, const std::vector<uint8_t>* body) { benchmark::DoNotOptimize(body); });
  });
}
BENCHMARK(BM_ProcessVsRawRead)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same, with the script's data callback: a Lua function that does nothing, set from Lua.
void BM_ProcessLuaVsRawRead(benchmark::State& state) {
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindNetworkManager();
    return true;
  }();
  (void)bound;
  engine::script::LuaEnv env;
  ProcessVsRaw(state, [&](NetworkManager&) {
    env.DoString("local B = CS.Wexa.Brask B.MonoSingleton(B.NetworkManager).instance:SetDataCallback("
                 "function(id, cseq, sseq, body) end)");
  });
}
BENCHMARK(BM_ProcessLuaVsRawRead)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
