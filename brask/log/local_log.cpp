/*
 * Keeps a run's log on disk by queueing lines as the log hub delivers them and appending the queue
 * once per frame. Start picks the file and subscribes, OnMessage fills the queue, and Update hands
 * it to WriteQueued, calling ReportFailure when the file refuses. The queue and its drop counters
 * belong to the process, while the path and the subscription belong to the component. Entries that
 * did not land stay queued for a later frame. Script and direct listeners are separate hub
 * subscriptions that bypass the queue.
 */
#include "brask/log/local_log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/core/text_codec.h"
#include "engine/core/log.h"
#include "engine/core/services.h"

namespace fs = std::filesystem;

namespace Wexa::Brask {

namespace {
constexpr char kBom[] = "\xEF\xBB\xBF";

int SubscribeCallback(const LogCallback& cb) {
  return engine::LogHub::Get().Subscribe(
      [cb](const std::string& condition, const std::string& stack, engine::LogType type) {
        cb(condition, stack, static_cast<int32_t>(type));
      });
}

// Each callback is kept with its subscription id, because the hub unsubscribes by id and not by
// delegate.
std::vector<std::pair<LogCallback, int>>& DirectHandlers() {
  static std::vector<std::pair<LogCallback, int>> handlers;
  return handlers;
}

template <class D>
void Detach(std::vector<std::pair<D, int>>& list, const D& d) {
  // Removes the first match only; an unknown delegate changes neither the list nor the hub.
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == d; });
  if (it == list.end()) return;
  engine::LogHub::Get().Unsubscribe(it->second);
  list.erase(it);
}
}  // namespace

namespace {
// The queue is the process's, as the lines it holds come from the process-wide log.
struct Queued {
  std::deque<std::string> lines;
  size_t droppedUnwritten = 0;  // dropped while writing failed
  size_t droppedOverflow = 0;   // dropped because more than the cap came before a write
  size_t hubDroppedSeen = 0;    // the log hub's own drops already counted
  bool writeFailing = false;    // the failure was reported; reported again only after a success
  off_t cutTo = -1;             // a torn tail the last failure could not cut off yet
  std::string buffer;           // one frame's bytes, kept from frame to frame
};
Queued& Q() {
  // Drops the hub counted before the first use are marked as seen, so they are not added to this
  // queue's figures.
  static Queued q = [] {
    Queued v;
    v.hubDroppedSeen = engine::LogHub::Get().droppedLines();
    return v;
  }();
  return q;
}

void Enqueue(std::string line) {
  Queued& q = Q();
  // At the cap the oldest line makes room, so 20000 queued lines stay 20000 and the newest
  // survive. The counter chosen here decides which note the file gets later.
  if (q.lines.size() >= LocalLog::kMaxQueuedLines) {
    q.lines.pop_front();
    ++(q.writeFailing ? q.droppedUnwritten : q.droppedOverflow);
  }
  q.lines.push_back(std::move(line));
}

std::string UnwrittenNote(size_t n) {
  return "LocalLog: " + std::to_string(n) + " lines dropped while they could not be written";
}
std::string OverflowNote(size_t n) {
  return "LocalLog: " + std::to_string(n) + " lines dropped: more than " + std::to_string(LocalLog::kMaxQueuedLines) +
         " arrived in one frame";
}

// Writes all of it unless the file refuses; the count of bytes that landed.
size_t WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the failure report.
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}
}  // namespace

const std::deque<std::string>& LocalLog::_logContentList() { return Q().lines; }
size_t LocalLog::droppedLines() { return Q().droppedUnwritten + Q().droppedOverflow; }

std::vector<std::pair<LuaLog, int>>& LocalLog::s_logDict() {
  static std::vector<std::pair<LuaLog, int>> d;
  return d;
}

LocalLog::~LocalLog() {
  // The hub's callback holds this object's pointer and must not outlive it; -1 means nothing was
  // subscribed.
  if (_subscription >= 0) engine::LogHub::Get().Unsubscribe(_subscription);
}

std::string LocalLog::LogRoot() const {
  // Before Start has set the root the platform is asked, so paths and the history count already
  // work then.
  return _logRootPath.empty() ? PlatformInterface::instance()->GetWritePath("log/") : _logRootPath;
}

void LocalLog::Start() {
  // A second start would move to yet another file and queue every line twice.
  if (_subscription >= 0) return;
  LocalStorage::Read();
  int32_t id = 1;
  // The files form a ring: a stored 3 gives 4, a stored 10 gives 0 + 1 = 1. Adding MAX_LOG_COUNT
  // before the second remainder keeps negatives in range: -1 gives 9 + 1 = 10.
  if (auto stored = LocalStorage::GetValue(kLastLogIdKey)) {
    // A stored id that is not a number counts as absent.
    if (auto last = ParseInt32(*stored)) id = ((*last % MAX_LOG_COUNT + MAX_LOG_COUNT) % MAX_LOG_COUNT) + 1;
  }
  _logRootPath = PlatformInterface::instance()->GetWritePath("log/");
  while (!_logRootPath.empty() && _logRootPath.back() == '/') _logRootPath.pop_back();
  std::error_code ec;
  fs::create_directories(_logRootPath, ec);
  // Saved now and not at quit, so a run that ends abruptly has still used up its number and the
  // next run leaves its log alone.
  LocalStorage::SetValue(kLastLogIdKey, std::to_string(id));
  LocalStorage::Save();
  _logPath = GetLogPath(id);
  // The file may hold an older run's lines; once it is gone, the first write finds size 0 and
  // begins with the BOM.
  fs::remove(_logPath, ec);
  // A remembered cut is an offset into the previous file and must not shorten this one.
  Q().cutTo = -1;
  _subscription = engine::LogHub::Get().Subscribe(
      [this](const std::string& condition, const std::string& stack, engine::LogType type) {
        OnMessage(condition, stack, static_cast<int>(type));
      });
}

void LocalLog::OnMessage(const std::string& condition, const std::string& stackTrace, int type) {
  // Lines logged while writing is off are skipped, not held until it is switched on.
  if (!isEnableLog || _reporting) return;
  Enqueue(condition);
  if (type == static_cast<int>(engine::LogType::Error) || type == static_cast<int>(engine::LogType::Exception))
    Enqueue(stackTrace);
}

void LocalLog::Update() {
  Queued& q = Q();
  // Lines the log hub could not hold for us (other threads' lines during a long frame).
  const size_t hubDropped = engine::LogHub::Get().droppedLines();
  // The hub's figure is a running total, so only its growth counts: 5 seen and 8 now adds 3. The
  // seen mark moves even while writing is off, which keeps those drops out of later notes.
  if (isEnableLog) q.droppedOverflow += hubDropped - q.hubDroppedSeen;
  q.hubDroppedSeen = hubDropped;
  if (!isEnableLog || _logPath.empty()) return;
  // A drop count alone is reason to write, since its note is still owed to the file.
  if (q.lines.empty() && q.droppedUnwritten == 0 && q.droppedOverflow == 0) return;
  if (WriteQueued()) {
    q.writeFailing = false;
    return;
  }
  ReportFailure(errno);
}

void LocalLog::OnApplicationQuit() { Update(); }

bool LocalLog::WriteQueued() {
  Queued& q = Q();
  // O_APPEND writes at the current end, so after a cut the next bytes follow directly on the part
  // that was kept.
  const int fd = ::open(_logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (q.cutTo >= 0) {
    // The torn tail must go before anything is appended, or new lines would run on from half an
    // entry.
    if (::ftruncate(fd, q.cutTo) != 0) return false;
    q.cutTo = -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const off_t start = st.st_size;

  // The frame's bytes in one buffer and one write: BOM of a new file, drop notes, the entries.
  const bool bom = start == 0;
  const std::string notes[2] = {q.droppedUnwritten ? UnwrittenNote(q.droppedUnwritten) : std::string(),
                                q.droppedOverflow ? OverflowNote(q.droppedOverflow) : std::string()};
  // The BOM array ends in a zero byte, hence 4 - 1 = 3 bytes; every note and line adds one for its
  // newline. The total must equal the buffer's size, as it is compared with the bytes that landed.
  size_t total = bom ? sizeof kBom - 1 : 0;
  for (const auto& n : notes) total += n.empty() ? 0 : n.size() + 1;
  for (const auto& l : q.lines) total += l.size() + 1;
  std::string& buf = q.buffer;
  buf.clear();
  buf.reserve(total);
  if (bom) buf += kBom;
  for (const auto& n : notes)
    if (!n.empty()) (buf += n) += '\n';
  for (const auto& l : q.lines) (buf += l) += '\n';

  const size_t done = WriteAll(fd, buf);
  const int error = errno;
  // A rare huge frame does not keep its buffer.
  if (buf.capacity() > (1u << 20)) std::string().swap(buf);
  if (done == total) {
    q.lines.clear();
    q.droppedUnwritten = q.droppedOverflow = 0;
    return true;
  }
  // Keep what landed whole, cut off the torn rest: the entries after it are written next frame.
  size_t kept = 0;
  // Takes entries in buffer order. With 10 bytes landed and lines of 4 and 7 characters, the first
  // needs 5 and fits; the second would reach 13 and does not, so kept stays 5.
  auto fits = [&](size_t n) {
    if (kept + n > done) return false;
    kept += n;
    return true;
  };
  if (!bom || fits(sizeof kBom - 1)) {
    if (!notes[0].empty() && fits(notes[0].size() + 1)) q.droppedUnwritten = 0;
    // A first note that did not fit keeps its count, which stops the second note and the lines,
    // all later in the buffer, from being taken as landed.
    if (q.droppedUnwritten == 0 && (notes[1].empty() || fits(notes[1].size() + 1))) {
      q.droppedOverflow = 0;
      size_t whole = 0;
      while (whole < q.lines.size() && fits(q.lines[whole].size() + 1)) ++whole;
      q.lines.erase(q.lines.begin(), q.lines.begin() + static_cast<std::ptrdiff_t>(whole));
    }
  }
  // When the cut fails too, its offset is left for the next WriteQueued to apply first.
  if (kept < done && ::ftruncate(fd, start + static_cast<off_t>(kept)) != 0)
    q.cutTo = start + static_cast<off_t>(kept);
  // The cut may have changed errno; Update reports the write's own error.
  errno = error;
  return false;
}

void LocalLog::ReportFailure(int error) {
  Queued& q = Q();
  if (q.writeFailing) return;
  q.writeFailing = true;
  // The error line below can come back through our own subscription, where OnMessage ignores it
  // while this is set. Lower clears the flag even if logging throws.
  _reporting = true;
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{_reporting};
  engine::Debug::LogError("LocalLog: cannot write " + _logPath + ": " + std::strerror(error) + "; " +
                          std::to_string(q.lines.size()) + " lines kept for the next frame");
}

int32_t LocalLog::GetLogHistoryCount() const {
  int32_t n = 0;
  std::error_code ec;
  // Gaps in the numbering do not matter, and a path that cannot be examined counts as absent.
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
  engine::GUIUtility::set_systemCopyBuffer(DecodeUtf8Text(bytes));
  return true;
}

void LocalLog::AttachLuaLog(const LuaLog& handler) {
  if (!handler) return;
  // Detaching first keeps a handler listed once, so attaching it again does not double its lines.
  DettachLuaLog(handler);
  s_logDict().emplace_back(handler, SubscribeCallback(handler));
}

void LocalLog::DettachLuaLog(const LuaLog& handler) { Detach(s_logDict(), handler); }

void LocalLog::AttachLogHandler(const LogCallback& callback) {
  if (!callback) return;
  // Unlike a script listener, a callback attached twice is called twice per line and needs two
  // detaches.
  DirectHandlers().emplace_back(callback, SubscribeCallback(callback));
}

void LocalLog::DettachLogHandler(const LogCallback& callback) { Detach(DirectHandlers(), callback); }

void LocalLog::ResetState() {
  for (auto& [d, id] : s_logDict()) engine::LogHub::Get().Unsubscribe(id);
  for (auto& [d, id] : DirectHandlers()) engine::LogHub::Get().Unsubscribe(id);
  s_logDict().clear();
  DirectHandlers().clear();
  Queued& q = Q();
  q.lines.clear();
  q.droppedUnwritten = q.droppedOverflow = 0;
  // Only later hub drops count from here. The component's own subscription is untouched, so a
  // started log goes on queueing.
  q.hubDroppedSeen = engine::LogHub::Get().droppedLines();
  q.writeFailing = false;
  q.cutTo = -1;
}

void LocalLog::DettachAllLuaLogs() {
  for (auto& [d, id] : s_logDict()) engine::LogHub::Get().Unsubscribe(id);
  s_logDict().clear();
}

}  // namespace Wexa::Brask
