/*
 * Routes the static random and clipboard calls to the current engine's state, with a process-wide
 * generator standing in when no engine or random source is set. The crash sinks take reports under
 * their own mutex, one keeping them in memory and the other appending them to a file. Memory use
 * is read from the kernel's summary for this process.
 */
#include "engine/core/services.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"

namespace engine {

// The distribution excludes its upper bound, so the bound is the next float above 1, which makes 1
// itself a possible result.
float DefaultRandom::value() { return std::uniform_real_distribution<float>(0.0f, std::nextafter(1.0f, 2.0f))(gen_); }
int DefaultRandom::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  // The standard distribution includes both ends, hence hi - 1: Range(0, 3) yields 0, 1 or 2. The
  // check above keeps an empty range from reaching it.
  return std::uniform_int_distribution<int>(lo, hi - 1)(gen_);
}
float DefaultRandom::Range(float lo, float hi) {
  if (hi <= lo) return lo;
  return lo + (hi - lo) * value();
}

static IRandomSource& R() {
  static DefaultRandom fallback;
  Engine* e = Engine::Current();
  return e && e->random ? *e->random : fallback;
}

float Random::value() { return R().value(); }
int Random::Range(int lo, int hi) { return R().Range(lo, hi); }
float Random::Range(float lo, float hi) { return R().Range(lo, hi); }

std::string GUIUtility::systemCopyBuffer() {
  Engine* e = Engine::Current();
  return e ? e->clipboard : std::string();
}
void GUIUtility::set_systemCopyBuffer(std::string s) {
  if (Engine* e = Engine::Current()) e->clipboard = std::move(s);
}

void RecordingCrashSink::Init(const std::string& appId) {
  std::lock_guard lk(mu_);
  inits_.push_back(appId);
}
void RecordingCrashSink::Report(const CrashReport& r) {
  std::lock_guard lk(mu_);
  reports_.push_back(r);
}
std::vector<CrashReport> RecordingCrashSink::reports() const {
  std::lock_guard lk(mu_);
  return reports_;
}
std::vector<std::string> RecordingCrashSink::inits() const {
  std::lock_guard lk(mu_);
  return inits_;
}

void FileCrashSink::Init(const std::string& appId) {
  std::lock_guard lk(mu_);
  appId_ = appId;
  started_ = true;
}

void FileCrashSink::Report(const CrashReport& r) {
  std::lock_guard lk(mu_);
  if (!started_) return;
  std::string entry = "== " + r.title + " [" + appId_ + "]\n" + r.message + "\n" + r.stack + "\n";
  // Cut before the size check, so the rotation test uses the length that is really written.
  if (entry.size() > maxBytes_) entry.resize(maxBytes_);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_, ec);
  // With a limit of 100, an 80-byte file and a 30-byte entry rotate first. A missing file sets ec
  // and skips this.
  if (!ec && size + entry.size() > maxBytes_) std::filesystem::rename(path_, path_ + ".1", ec);
  std::ofstream f(path_, std::ios::app | std::ios::binary);
  f.write(entry.data(), static_cast<std::streamsize>(entry.size()));
}

std::optional<int64_t> ReadProcessPss() {
  std::ifstream f("/proc/self/smaps_rollup");
  if (!f) return std::nullopt;
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("Pss:", 0) == 0) {
      // The kernel gives the figure in kB, so 12 becomes 12288 bytes.
      std::istringstream in(line.substr(4));
      int64_t kb = 0;
      if (in >> kb) return kb * 1024;
    }
  }
  return std::nullopt;
}

}  // namespace engine
