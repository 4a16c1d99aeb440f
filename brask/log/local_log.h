#pragma once
// The engine's log lines in ten rotating files "log/1.log" … "log/10.log" under the write path:
// each run takes the next file, lines are queued as they are logged and appended once per frame
// while the scripts have switched writing on. Scripts may also listen to the log themselves.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "brask/core/singleton.h"
#include "engine/core/delegate.h"

namespace Wexa::Brask {

// A script log listener: condition, stack trace and the engine's type code (0 error, 1 assert,
// 2 warning, 3 log, 4 exception).
using LuaLog = engine::Delegate<void(const std::string&, const std::string&, int32_t)>;
// An engine log callback added directly.
using LogCallback = engine::Delegate<void(const std::string&, const std::string&, int32_t)>;

class LocalLog : public MonoSingleton<LocalLog> {
  BRASK_TYPE(LocalLog, "Wexa.Brask", engine::MonoBehaviour)
 public:
  static constexpr int MAX_LOG_COUNT = 10;
  // Lines kept while they cannot be written; older ones are dropped and counted beyond this.
  static constexpr size_t kMaxQueuedLines = 20000;
  static constexpr const char* kLastLogIdKey = "__last_log_id__";

  ~LocalLog() override;

  // Chooses this run's file and starts listening; later calls in the same run change nothing.
  void Start() override;
  void Update() override;

  bool isEnableLog = false;
  const std::string& logPath() const { return _logPath; }

  int32_t GetLogHistoryCount() const;
  std::string GetLogPath(int32_t index) const;
  // Puts the file's text on the clipboard, decoded as UTF-8; false when there is no such file.
  bool CopyLogContent(const std::string& path) const;

  static void AttachLuaLog(const LuaLog& handler);
  static void DettachLuaLog(const LuaLog& handler);
  static void AttachLogHandler(const LogCallback& callback);
  static void DettachLogHandler(const LogCallback& callback);

  // Lines waiting for the next write, and how many were dropped since the last one.
  static const std::deque<std::string>& _logContentList() { return Queue(); }
  static size_t droppedLines() { return Dropped(); }
  // Forgets the queue and every listener (tests; a host that starts over).
  static void ResetState();

 private:
  void OnMessage(const std::string& condition, const std::string& stackTrace, int type);
  void Enqueue(std::string line);
  std::string LogRoot() const;

  static std::deque<std::string>& Queue();
  static size_t& Dropped();
  static std::vector<std::pair<LuaLog, int>>& s_logDict();

  std::string _logRootPath;
  std::string _logPath;
  int _subscription = -1;
  bool _writeFailing = false;  // the failure was reported; reported again only after a success
  bool _reporting = false;     // our own failure line is not queued
};

}  // namespace Wexa::Brask
