#pragma once
// The engine log: five message types, a replaceable handler callable from any thread, and a
// message event raised on the main thread.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Object;

// The engine's numbering.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType t);  // "Log", "Warning", "Error", "Assert", "Exception"

// Receives every log call. May be called from any thread.
class ILogHandler {
 public:
  virtual ~ILogHandler() = default;
  virtual void LogFormat(LogType type, const Object* context, const std::string& message) = 0;
  virtual void LogException(const std::string& message, const std::string& stackTrace, const Object* context) = 0;
};

// A sink of the default handler: the console of the command, a capture in tests.
using LogSink = std::function<void(LogType type, const std::string& message, const std::string& stackTrace)>;
// Subscriber of the message event (condition, stack trace, type).
using LogMessageCallback = std::function<void(const std::string&, const std::string&, LogType)>;

class Debug {
 public:
  static void Log(const std::string& msg, const Object* ctx = nullptr);
  static void LogWarning(const std::string& msg, const Object* ctx = nullptr);
  static void LogError(const std::string& msg, const Object* ctx = nullptr);
  static void LogAssertion(const std::string& msg, const Object* ctx = nullptr);
  static void LogException(const std::string& msg, const std::string& stackTrace = "", const Object* ctx = nullptr);
  static void LogType_(LogType t, const std::string& msg, const Object* ctx = nullptr);

  // The handler chain: replace with your own, keep the previous to pass lines on.
  static std::shared_ptr<ILogHandler> logHandler();
  static std::shared_ptr<ILogHandler> defaultLogHandler();
  static void set_logHandler(std::shared_ptr<ILogHandler> h);
  // False when a line would reach nobody: the default handler with no sink and no subscriber.
  // Lock-free, so a caller may skip formatting a frequent line; a listener added meanwhile
  // sees the lines logged after it.
  static bool HasTakers();
};

// The default handler's side: sinks and the message event.
class LogHub {
 public:
  static LogHub& Get();
  int AddSink(LogSink s);
  void RemoveSink(int id);
  int Subscribe(LogMessageCallback cb);
  void Unsubscribe(int id);
  // Lines of other threads waiting for the main thread, and lines logged by subscribers while
  // one line is raised: past this many the oldest are dropped and counted.
  static constexpr size_t kMaxHeldLines = 20000;
  // A line logged by a subscriber of a line that was itself logged by a subscriber, and so on:
  // past this depth it is dropped, so subscribers that log for every line cannot loop for ever.
  static constexpr int kMaxNesting = 8;

  // Called by the default handler; sinks see it at once, the event on the main thread.
  void Emit(LogType type, const std::string& msg, const std::string& stack);
  // Raises the event for lines logged off the main thread (called by the frame loop).
  void FlushPending();
  void Reset();
  // A sink or a subscriber is registered (lock-free).
  bool HasTakers() const { return takers_.load(std::memory_order_acquire); }
  // How many lines never reached the subscribers because more than kMaxHeldLines were held;
  // counts up for the life of the process.
  size_t droppedLines() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Subscriber {
    int id;
    LogMessageCallback cb;
    std::atomic<bool> live{true};  // cleared on unsubscribe: a snapshot being walked skips it
  };
  struct Pending {
    LogType type;
    std::string msg, stack;
    int depth = 0;  // how many raises this line was logged inside
  };
  using Sinks = std::vector<std::pair<int, LogSink>>;
  using Subscribers = std::vector<std::shared_ptr<Subscriber>>;
  void Raise(Pending line);
  void Deliver(const Pending& line);
  // Under mu_.
  void Hold(std::deque<Pending>& queue, Pending line);
  void UpdateTakers();
  std::mutex mu_;
  // Replaced, never changed in place: a line takes the current list without copying it.
  std::shared_ptr<const Sinks> sinks_ = std::make_shared<Sinks>();
  std::shared_ptr<const Subscribers> subscribers_ = std::make_shared<Subscribers>();
  std::deque<Pending> pending_;  // logged off the main thread
  std::deque<Pending> nested_;   // logged by a subscriber while a line is raised
  std::atomic<bool> takers_{false};
  std::atomic<bool> hasPending_{false};
  std::atomic<size_t> dropped_{0};
  int next_ = 0;
  bool raising_ = false;
  int deliveringDepth_ = 0;  // depth of the line being raised
};

// Records every line; for tests.
class LogCapture {
 public:
  struct Line { LogType type; std::string message; std::string stack; };
  LogCapture();
  ~LogCapture();
  std::vector<Line> lines() const;
  std::vector<std::string> messages(LogType t) const;
  bool Contains(LogType t, const std::string& text) const;  // exact message
  bool ContainsSubstring(LogType t, const std::string& part) const;
  size_t Count(LogType t, const std::string& text) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<Line> lines_;
  int id_;
};

}  // namespace engine
