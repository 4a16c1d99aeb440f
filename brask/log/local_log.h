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
  // Lines kept for the next write; older ones are dropped and counted beyond this.
  static constexpr size_t kMaxQueuedLines = 20000;
  static constexpr const char* kLastLogIdKey = "__last_log_id__";

  ~LocalLog() override;

  // Chooses this run's file and starts listening; later calls in the same run change nothing.
  void Start() override;
  // Appends the queue to the file in one write; an entry lands whole or not at all.
  void Update() override;
  // What is still queued goes to the file before the process ends.
  void OnApplicationQuit() override;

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

  // Lines waiting for the next write, and how many were dropped and not yet told in the file.
  static const std::deque<std::string>& _logContentList();
  static size_t droppedLines();
  // Detaches every script log listener (their environment is going away).
  static void DettachAllLuaLogs();
  // Forgets the queue and every listener (tests; a host that starts over).
  static void ResetState();

 private:
  void OnMessage(const std::string& condition, const std::string& stackTrace, int type);
  std::string LogRoot() const;
  // Writes the queue, the drop notes first; false (errno set) when the file took not all of it.
  bool WriteQueued();
  void ReportFailure(int error);

  static std::vector<std::pair<LuaLog, int>>& s_logDict();

  std::string _logRootPath;
  std::string _logPath;
  int _subscription = -1;
  bool _reporting = false;  // our own failure line is not queued
};

}  // namespace Wexa::Brask
