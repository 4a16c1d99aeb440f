/*
 * Moves log lines from the engine's log hub to this run's file in two stages. Start picks the file
 * and subscribes; from then on OnMessage queues lines and Update writes them out, both only while
 * isEnableLog is set. The queue and its dropped count are static, so they are shared by all
 * instances and outlast any one of them. Script and direct listeners subscribe to the hub
 * separately and depend on neither the file nor the switch.
 */
#include "brask/log/local_log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/core/text_codec.h"
#include "engine/core/log.h"
#include "engine/core/services.h"

namespace fs = std::filesystem;

namespace Wexa::Brask {

namespace {
constexpr char kBom[] = "\xEF\xBB\xBF";

// The lambda keeps its own copy of the delegate. The returned id is the only way to unsubscribe,
// so callers store it beside the delegate.
int SubscribeCallback(const LogCallback& cb) {
  return engine::LogHub::Get().Subscribe(
      [cb](const std::string& condition, const std::string& stack, engine::LogType type) {
        cb(condition, stack, static_cast<int32_t>(type));
      });
}

std::vector<std::pair<LogCallback, int>>& DirectHandlers() {
  static std::vector<std::pair<LogCallback, int>> handlers;
  return handlers;
}

// Removes the first match only. A direct handler attached twice therefore needs two detaches,
// while AttachLuaLog detaches first and so keeps a script handler single. An unknown handler is
// ignored.
template <class D>
void Detach(std::vector<std::pair<D, int>>& list, const D& d) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == d; });
  if (it == list.end()) return;
  engine::LogHub::Get().Unsubscribe(it->second);
  list.erase(it);
}
}  // namespace

std::deque<std::string>& LocalLog::Queue() {
  static std::deque<std::string> q;
  return q;
}
size_t& LocalLog::Dropped() {
  static size_t n = 0;
  return n;
}
std::vector<std::pair<LuaLog, int>>& LocalLog::s_logDict() {
  static std::vector<std::pair<LuaLog, int>> d;
  return d;
}

LocalLog::~LocalLog() {
  // The subscribed lambda holds a bare `this`, so it must leave the hub before the object dies. An
  // id of -1 means Start never subscribed.
  if (_subscription >= 0) engine::LogHub::Get().Unsubscribe(_subscription);
}

std::string LocalLog::LogRoot() const {
  // Before Start has fixed the root, the path is asked from the platform, so log paths can be
  // queried early.
  return _logRootPath.empty() ? PlatformInterface::instance()->GetWritePath("log/") : _logRootPath;
}

void LocalLog::Start() {
  // A second start would move to yet another file and queue every line twice.
  if (_subscription >= 0) return;
  LocalStorage::Read();
  int32_t id = 1;
  // Ids cycle through 1 to 10: a stored 3 gives 4, and 10 gives 1. Adding MAX_LOG_COUNT before the
  // second remainder keeps negative values in range: -1 becomes 9, then id 10.
  if (auto stored = LocalStorage::GetValue(kLastLogIdKey)) {
    // A stored id that is not a number counts as absent.
    if (auto last = ParseInt32(*stored)) id = ((*last % MAX_LOG_COUNT + MAX_LOG_COUNT) % MAX_LOG_COUNT) + 1;
  }
  _logRootPath = PlatformInterface::instance()->GetWritePath("log/");
  while (!_logRootPath.empty() && _logRootPath.back() == '/') _logRootPath.pop_back();
  std::error_code ec;
  fs::create_directories(_logRootPath, ec);
  // The id is saved before any line is written, so a run that ends early still moves the next one
  // to another file.
  LocalStorage::SetValue(kLastLogIdKey, std::to_string(id));
  LocalStorage::Save();
  _logPath = GetLogPath(id);
  // Writing appends, so text from the earlier run that used this id has to be removed first.
  fs::remove(_logPath, ec);
  _subscription = engine::LogHub::Get().Subscribe(
      [this](const std::string& condition, const std::string& stack, engine::LogType type) {
        OnMessage(condition, stack, static_cast<int>(type));
      });
}

void LocalLog::OnMessage(const std::string& condition, const std::string& stackTrace, int type) {
  if (!isEnableLog || _reporting) return;
  Enqueue(condition);
  // Errors and exceptions take two queue entries, the condition and then its stack trace; other
  // types drop the trace.
  if (type == static_cast<int>(engine::LogType::Error) || type == static_cast<int>(engine::LogType::Exception))
    Enqueue(stackTrace);
}

void LocalLog::Enqueue(std::string line) {
  auto& q = Queue();
  // The oldest line makes room, so the queue never exceeds kMaxQueuedLines: the 20001st waiting
  // line pushes out the first.
  if (q.size() >= kMaxQueuedLines) {
    q.pop_front();
    ++Dropped();
  }
  q.push_back(std::move(line));
}

void LocalLog::Update() {
  auto& q = Queue();
  if (!isEnableLog || q.empty() || _logPath.empty()) return;
  std::error_code ec;
  // The byte order mark belongs only at the very start, so it is written when the file is missing
  // or empty. This must be checked before opening, because opening in append mode creates the
  // file.
  const bool fresh = !fs::exists(_logPath, ec) || fs::file_size(_logPath, ec) == 0;
  std::ofstream out(_logPath, std::ios::binary | std::ios::app);
  if (out && fresh) out << kBom;
  if (out && Dropped() > 0) {
    out << "LocalLog: " << Dropped() << " lines dropped while they could not be written\n";
    if (out) Dropped() = 0;
  }
  // Written entries leave the queue one by one, so a failure keeps the rest in order.
  while (out && !q.empty()) {
    out << q.front() << '\n';
    // Flushing per line brings a write error to light while that line is still at the front of the
    // queue, where it waits for the next frame's attempt.
    if (!out.flush()) break;
    q.pop_front();
  }
  if (out) {
    _writeFailing = false;
    return;
  }
  // One report per run of failures; otherwise a full disk would log an error every frame.
  if (_writeFailing) return;
  _writeFailing = true;
  // LogError comes back through the hub to OnMessage, which ignores it while this flag is set.
  _reporting = true;
  engine::Debug::LogError("LocalLog: cannot write " + _logPath + "; " + std::to_string(q.size()) +
                          " lines kept for the next frame");
  _reporting = false;
}

// Counts files that exist now. The current run's file is missing from the count until its first
// write, since Start removed it.
int32_t LocalLog::GetLogHistoryCount() const {
  int32_t n = 0;
  std::error_code ec;
  for (int32_t id = 1; id <= MAX_LOG_COUNT; ++id)
    if (fs::exists(GetLogPath(id), ec)) ++n;
  return n;
}

std::string LocalLog::GetLogPath(int32_t index) const {
  std::string root = LogRoot();
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/" + std::to_string(index) + ".log";
}

bool LocalLog::CopyLogContent(const std::string& path) const {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Lines still queued are not in the copied text. An empty file also replaces the clipboard and
  // returns true.
  engine::GUIUtility::set_systemCopyBuffer(DecodeUtf8Text(bytes));
  return true;
}

void LocalLog::AttachLuaLog(const LuaLog& handler) {
  if (!handler) return;
  DettachLuaLog(handler);
  s_logDict().emplace_back(handler, SubscribeCallback(handler));
}

void LocalLog::DettachLuaLog(const LuaLog& handler) { Detach(s_logDict(), handler); }

void LocalLog::AttachLogHandler(const LogCallback& callback) {
  if (!callback) return;
  DirectHandlers().emplace_back(callback, SubscribeCallback(callback));
}

void LocalLog::DettachLogHandler(const LogCallback& callback) { Detach(DirectHandlers(), callback); }

void LocalLog::ResetState() {
  // Hub subscriptions must end before the lists are cleared, as the lists hold the only ids. A
  // started LocalLog keeps its own subscription and goes on queuing.
  for (auto& [d, id] : s_logDict()) engine::LogHub::Get().Unsubscribe(id);
  for (auto& [d, id] : DirectHandlers()) engine::LogHub::Get().Unsubscribe(id);
  s_logDict().clear();
  DirectHandlers().clear();
  Queue().clear();
  Dropped() = 0;
}

}  // namespace Wexa::Brask
