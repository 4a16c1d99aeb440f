/*
 * Carries each log line from Debug through the current handler to LogHub, which calls the sinks at
 * once on the logging thread and raises the subscribers' event for the main thread. Lines from
 * other threads wait in one queue until FlushPending, and lines that subscribers log during a
 * raise wait in another. Both listener lists are snapshots swapped under the hub's mutex, so
 * callbacks run without that lock and may log or change registrations themselves.
 */
#include "engine/core/log.h"

#include <algorithm>

#include "engine/core/dispatcher.h"

namespace engine {

const char* LogTypeName(LogType t) {
  switch (t) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

namespace {

class DefaultLogHandler : public ILogHandler {
 public:
  void LogFormat(LogType type, const Object*, const std::string& message) override { LogHub::Get().Emit(type, message, ""); }
  void LogException(const std::string& message, const std::string& stack, const Object*) override {
    LogHub::Get().Emit(LogType::Exception, message, stack);
  }
};

std::mutex g_handlerMu;
// Mirrors whether the slot holds something other than the default handler, so HasTakers can answer
// without g_handlerMu.
std::atomic<bool> g_customHandler{false};
// Callers hold g_handlerMu while they use the returned reference. The static is built on first
// use, so logging works during static initialisation too.
std::shared_ptr<ILogHandler>& HandlerSlot() {
  static std::shared_ptr<ILogHandler> h = Debug::defaultLogHandler();
  return h;
}

}  // namespace

std::shared_ptr<ILogHandler> Debug::defaultLogHandler() {
  static std::shared_ptr<ILogHandler> d = std::make_shared<DefaultLogHandler>();
  return d;
}

// Hands out a shared pointer, so a handler replaced by another thread lives until the calls using
// it return, and it runs outside the lock.
std::shared_ptr<ILogHandler> Debug::logHandler() {
  std::lock_guard lk(g_handlerMu);
  return HandlerSlot();
}

void Debug::set_logHandler(std::shared_ptr<ILogHandler> h) {
  std::lock_guard lk(g_handlerMu);
  // Null puts the default handler back, so the slot is never empty and callers of logHandler()
  // need no null check.
  HandlerSlot() = h ? std::move(h) : defaultLogHandler();
  g_customHandler.store(HandlerSlot() != defaultLogHandler(), std::memory_order_release);
}

bool Debug::HasTakers() {
  // Another handler may do anything with a line; the default one passes it to the hub only.
  return g_customHandler.load(std::memory_order_acquire) || LogHub::Get().HasTakers();
}

void Debug::LogType_(LogType t, const std::string& msg, const Object* ctx) {
  if (t == LogType::Exception) return LogException(msg, "", ctx);
  logHandler()->LogFormat(t, ctx, msg);
}
void Debug::Log(const std::string& msg, const Object* ctx) { LogType_(LogType::Log, msg, ctx); }
void Debug::LogWarning(const std::string& msg, const Object* ctx) { LogType_(LogType::Warning, msg, ctx); }
void Debug::LogError(const std::string& msg, const Object* ctx) { LogType_(LogType::Error, msg, ctx); }
void Debug::LogAssertion(const std::string& msg, const Object* ctx) { LogType_(LogType::Assert, msg, ctx); }
void Debug::LogException(const std::string& msg, const std::string& stack, const Object* ctx) {
  logHandler()->LogException(msg, stack, ctx);
}

LogHub& LogHub::Get() {
  static LogHub hub;
  return hub;
}

int LogHub::AddSink(LogSink s) {
  std::lock_guard lk(mu_);
  // An Emit on another thread may be walking the old list; it keeps that one alive through its own
  // pointer while the changed copy takes its place.
  auto next = std::make_shared<Sinks>(*sinks_);
  // Sinks and subscribers draw ids from the same counter, starting at 1, so an id belongs to one
  // listener only and passing it to the wrong remove method does nothing.
  next->push_back({++next_, std::move(s)});
  sinks_ = std::move(next);
  UpdateTakers();
  return next_;
}

void LogHub::RemoveSink(int id) {
  std::lock_guard lk(mu_);
  auto next = std::make_shared<Sinks>(*sinks_);
  std::erase_if(*next, [id](auto& p) { return p.first == id; });
  sinks_ = std::move(next);
  UpdateTakers();
}

int LogHub::Subscribe(LogMessageCallback cb) {
  std::lock_guard lk(mu_);
  auto next = std::make_shared<Subscribers>(*subscribers_);
  auto sub = std::make_shared<Subscriber>();
  sub->id = ++next_;
  sub->cb = std::move(cb);
  next->push_back(std::move(sub));
  subscribers_ = std::move(next);
  UpdateTakers();
  return next_;
}

void LogHub::Unsubscribe(int id) {
  std::lock_guard lk(mu_);
  auto next = std::make_shared<Subscribers>(*subscribers_);
  std::erase_if(*next, [id](auto& s) {
    if (s->id != id) return false;
    // A Deliver in progress may hold a snapshot that still lists this subscriber; the cleared flag
    // makes it pass over the entry.
    s->live.store(false, std::memory_order_release);
    return true;
  });
  subscribers_ = std::move(next);
  UpdateTakers();
}

void LogHub::UpdateTakers() { takers_.store(!sinks_->empty() || !subscribers_->empty(), std::memory_order_release); }

void LogHub::Hold(std::deque<Pending>& queue, Pending line) {
  // With 20000 lines held, the next one pushes out the oldest and adds one to the dropped count,
  // so memory stays bounded if nobody flushes.
  if (queue.size() >= kMaxHeldLines) {
    queue.pop_front();
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }
  queue.push_back(std::move(line));
}

void LogHub::Emit(LogType type, const std::string& msg, const std::string& stack) {
  if (!HasTakers()) return;
  const bool onMain = IsMainThread();
  std::shared_ptr<const Sinks> sinks;
  {
    std::lock_guard lk(mu_);
    sinks = sinks_;
    // The event of an off-main line goes to those subscribed when it was logged.
    if (!onMain && !subscribers_->empty()) {
      // The queue and its flag change under the same lock here and in FlushPending, so a flush
      // cannot clear the flag and leave this line behind.
      Hold(pending_, {type, msg, stack});
      hasPending_.store(true, std::memory_order_release);
    }
  }
  for (auto& [id, s] : *sinks) s(type, msg, stack);
  if (onMain) Raise({type, msg, stack});
}

void LogHub::Deliver(const Pending& line) {
  std::shared_ptr<const Subscribers> subs;
  {
    std::lock_guard lk(mu_);
    subs = subscribers_;
  }
  for (auto& s : *subs) {
    // One that an earlier subscriber removed (or destroyed with its owner) is skipped.
    if (!s->live.load(std::memory_order_acquire)) continue;
    // A throwing subscriber must neither keep the line from the others nor break the code that
    // logged it.
    try {
      s->cb(line.msg, line.stack, line.type);
    } catch (...) {
    }
  }
}

void LogHub::Raise(Pending line) {
  {
    std::lock_guard lk(mu_);
    if (subscribers_->empty()) return;
    // A line a subscriber logs is raised after the current one, not inside it.
    if (raising_) {
      // A line logged while a depth 0 line is delivered gets depth 1, one logged during that gets
      // 2, and so on; depth 8 is still queued and 9 is dropped.
      line.depth = deliveringDepth_ + 1;
      if (line.depth <= kMaxNesting) Hold(nested_, std::move(line));
      else dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    raising_ = true;
    deliveringDepth_ = 0;
  }
  // Lowers raising_ on every way out, exceptions included. If it stayed set, later lines would
  // only be queued and never raised.
  struct Lower {
    LogHub& hub;
    ~Lower() {
      std::lock_guard lk(hub.mu_);
      hub.raising_ = false;
      hub.nested_.clear();
    }
  } lower{*this};
  Deliver(line);
  // Nested lines are drained in a loop rather than by recursion, so chatty subscribers do not
  // deepen the stack. The lock covers only the pop, because Deliver takes mu_ itself.
  while (true) {
    Pending next;
    {
      std::lock_guard lk(mu_);
      if (nested_.empty()) break;
      next = std::move(nested_.front());
      nested_.pop_front();
      deliveringDepth_ = next.depth;
    }
    Deliver(next);
  }
}

void LogHub::FlushPending() {
  // Called every frame: nothing to raise costs no lock.
  if (!hasPending_.load(std::memory_order_acquire)) return;
  std::deque<Pending> batch;
  {
    std::lock_guard lk(mu_);
    // Taking the whole queue at once lets subscribers run unlocked; lines queued meanwhile wait
    // for the next flush.
    batch.swap(pending_);
    hasPending_.store(false, std::memory_order_relaxed);
  }
  for (auto& p : batch) Raise(std::move(p));
}

// Sinks stay registered and the dropped count is kept; only subscribers and held lines go.
void LogHub::Reset() {
  std::lock_guard lk(mu_);
  for (auto& s : *subscribers_) s->live.store(false, std::memory_order_release);
  subscribers_ = std::make_shared<Subscribers>();
  pending_.clear();
  nested_.clear();
  hasPending_.store(false, std::memory_order_relaxed);
  UpdateTakers();
}

LogCapture::LogCapture() {
  // The sink holds this object's address until the destructor removes it by id.
  id_ = LogHub::Get().AddSink([this](LogType t, const std::string& m, const std::string& s) {
    std::lock_guard lk(mu_);
    lines_.push_back({t, m, s});
  });
}

LogCapture::~LogCapture() { LogHub::Get().RemoveSink(id_); }

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lk(mu_);
  return lines_;
}

std::vector<std::string> LogCapture::messages(LogType t) const {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (auto& l : lines_) if (l.type == t) out.push_back(l.message);
  return out;
}

// Count locks mu_, which is not recursive, so this must not lock it first.
bool LogCapture::Contains(LogType t, const std::string& text) const { return Count(t, text) > 0; }

bool LogCapture::ContainsSubstring(LogType t, const std::string& part) const {
  std::lock_guard lk(mu_);
  for (auto& l : lines_) if (l.type == t && l.message.find(part) != std::string::npos) return true;
  return false;
}

size_t LogCapture::Count(LogType t, const std::string& text) const {
  std::lock_guard lk(mu_);
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](auto& l) { return l.type == t && l.message == text; }));
}

void LogCapture::Clear() {
  std::lock_guard lk(mu_);
  lines_.clear();
}

}  // namespace engine
