#pragma once
// Small injectable services: random source, clipboard, crash sink, process memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace engine {

class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  virtual float value() = 0;                // [0, 1], both ends included
  virtual int Range(int minInclusive, int maxExclusive) = 0;
  virtual float Range(float minInclusive, float maxInclusive) = 0;
};

class DefaultRandom : public IRandomSource {
 public:
  explicit DefaultRandom(uint32_t seed = std::random_device{}()) : gen_(seed) {}
  float value() override;
  int Range(int lo, int hi) override;
  float Range(float lo, float hi) override;

 private:
  std::mt19937 gen_;
};

class Random {
 public:
  static float value();
  static int Range(int minInclusive, int maxExclusive);
  static float Range(float minInclusive, float maxInclusive);
};

class GUIUtility {
 public:
  static std::string systemCopyBuffer();
  static void set_systemCopyBuffer(std::string s);
};

struct CrashReport {
  std::string title, message, stack;
};

// Where the crash reporter's reports go.
class ICrashSink {
 public:
  virtual ~ICrashSink() = default;
  virtual void Init(const std::string& appId) = 0;
  virtual void Report(const CrashReport& r) = 0;
};

class RecordingCrashSink : public ICrashSink {
 public:
  void Init(const std::string& appId) override;
  void Report(const CrashReport& r) override;
  std::vector<CrashReport> reports() const;
  std::vector<std::string> inits() const;

 private:
  mutable std::mutex mu_;
  std::vector<CrashReport> reports_;
  std::vector<std::string> inits_;
};

// Appends each report to a file (the command's crash sink), once Init has started it: before
// that the crash reporter is off and reports go nowhere. A file that would grow past `maxBytes`
// is first renamed to "<path>.1" (replacing the older one); a report longer than that is cut.
class FileCrashSink : public ICrashSink {
 public:
  static constexpr size_t kMaxBytes = 1 << 20;
  explicit FileCrashSink(std::string path, size_t maxBytes = kMaxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}
  void Init(const std::string& appId) override;
  void Report(const CrashReport& r) override;

 private:
  std::mutex mu_;
  std::string path_;
  size_t maxBytes_;
  std::string appId_;
  bool started_ = false;
};

// Proportional set size of this process in bytes; nullopt when it cannot be read.
using ProcessMemoryQuery = std::function<std::optional<int64_t>()>;
std::optional<int64_t> ReadProcessPss();

}  // namespace engine
