#pragma once
// Frame helpers shared by the networking tests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brask/net/connection_state.h"
#include "brask/net/frame_reader.h"
#include "brask/net/proto_writer.h"
#include "engine/core/log.h"
#include "engine/core/services.h"

namespace nettest {

using Wexa::Brask::EConnectionState;

// A key-table asset: 66 bytes the parser skips, the key count, then each key with its length.
inline std::vector<uint8_t> KeyTableBytes(const std::vector<std::vector<uint8_t>>& keys, uint8_t filler = 0) {
  std::vector<uint8_t> b(66, filler);
  b.push_back(uint8_t(keys.size()));
  for (auto& k : keys) {
    b.push_back(uint8_t(k.size()));
    b.insert(b.end(), k.begin(), k.end());
  }
  return b;
}

struct Frame {
  uint32_t proto, cseq, sseq, flag;
  std::vector<uint8_t> body;
};

inline std::vector<uint8_t> MakeFrame(uint32_t proto, uint32_t cseq, uint32_t sseq, uint32_t flag = 0,
                                      std::vector<uint8_t> body = {}) {
  return Wexa::Brask::ProtoWriter().write(proto, 0, cseq, sseq, flag, body);
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every whole frame of a byte stream, as the server received it.
inline std::vector<Frame> ParseAll(const std::vector<uint8_t>& bytes) {
  std::vector<Frame> out;
  size_t pos = 0;
  for (;;) {
    auto p = Wexa::Brask::ParseFrame(std::span<const uint8_t>(bytes).subspan(pos));
    if (p.status != Wexa::Brask::FrameStatus::Complete) break;
    out.push_back({p.frame.proto, p.frame.cseq, p.frame.sseq, p.frame.flag, {p.frame.body.begin(), p.frame.body.end()}});
    pos += p.length;
  }
  return out;
}

// Statuses reported on the I/O thread.
class StatusLog {
 public:
  void Add(EConnectionState s) {
    std::lock_guard lk(mu_);
    list_.push_back(int(s));
  }
  std::vector<int> list() const {
    std::lock_guard lk(mu_);
    return list_;
  }
  size_t size() const {
    std::lock_guard lk(mu_);
    return list_.size();
  }
  void Clear() {
    std::lock_guard lk(mu_);
    list_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<int> list_;
};

// Installed as the log handler for its lifetime: passes every line on, and runs `action` once,
// on whichever thread logs `trigger`.
class ActingLogHandler : public engine::ILogHandler {
 public:
  static std::shared_ptr<ActingLogHandler> Install(std::string trigger, std::function<void()> action) {
    auto h = std::shared_ptr<ActingLogHandler>(new ActingLogHandler(std::move(trigger), std::move(action)));
    engine::Debug::set_logHandler(h);
    return h;
  }
  void Uninstall() { engine::Debug::set_logHandler(previous_); }
  void LogFormat(engine::LogType type, const engine::Object* ctx, const std::string& message) override {
    if (message == trigger_ && !done_.exchange(true)) action_();
    previous_->LogFormat(type, ctx, message);
  }
  void LogException(const std::string& m, const std::string& s, const engine::Object* ctx) override {
    previous_->LogException(m, s, ctx);
  }

 private:
  ActingLogHandler(std::string trigger, std::function<void()> action)
      : trigger_(std::move(trigger)), action_(std::move(action)), previous_(engine::Debug::logHandler()) {}
  std::string trigger_;
  std::function<void()> action_;
  std::shared_ptr<engine::ILogHandler> previous_;
  std::atomic<bool> done_{false};
};

// A random source that answers a fixed value.
class FixedRandom : public engine::IRandomSource {
 public:
  explicit FixedRandom(float v) : v_(v) {}
  float value() override { return v_; }
  int Range(int lo, int) override { return lo; }
  float Range(float lo, float) override { return lo; }

 private:
  float v_;
};

}  // namespace nettest
