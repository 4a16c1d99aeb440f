// LocalLog for scripts: CS.Wexa.Brask.MonoSingleton(CS.Wexa.Brask.LocalLog).instance.
#include "brask/bindings.h"
#include "brask/log/local_log.h"
#include "engine/script/class_binder.h"

namespace {
// Stands for the closed generic MonoSingleton<LocalLog>, which only carries `instance`.
struct LocalLogSingleton {};
}  // namespace

// Scripts get the LuaLog pair for listening; the direct handler pair, Update and ResetState stay
// on the native side. Since isEnableLog starts false, nothing is queued for the file until it is
// set.
void BindLocalLog() {
  using engine::script::ClassBinder;
  using Wexa::Brask::LocalLog;
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::LuaLog>("Wexa.Brask.LuaLog");
  ClassBinder<LocalLog>("Wexa.Brask", "LocalLog")
      .Method("Start", &LocalLog::Start)
      .Field("isEnableLog", &LocalLog::isEnableLog)
      .Property("logPath", [](LocalLog& l) { return l.logPath(); })
      .Method("GetLogHistoryCount", &LocalLog::GetLogHistoryCount)
      .Method("GetLogPath", &LocalLog::GetLogPath)
      .Method("CopyLogContent", &LocalLog::CopyLogContent)
      .StaticMethod("AttachLuaLog", &LocalLog::AttachLuaLog)
      .StaticMethod("DettachLuaLog", &LocalLog::DettachLuaLog);
  // The getter asks for the instance on each read instead of keeping a pointer from binding time.
  ClassBinder<LocalLogSingleton>::Generic("Wexa.Brask", "MonoSingleton", {"Wexa.Brask.LocalLog"})
      .StaticProperty("instance", []() -> LocalLog* { return LocalLog::instance(); });
}
