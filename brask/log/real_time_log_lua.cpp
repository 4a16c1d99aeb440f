// RealTimeLog for scripts: CS.Wexa.Brask.RealTimeLog, with its connect task and dispatcher type.
#include "brask/bindings.h"
#include "brask/log/real_time_log.h"
#include "engine/script/class_binder.h"

// Exposes the channel to scripts under Wexa.Brask. No constructor is bound: scripts reach the one
// channel through instance and get a ConnectTask only from Connect.
void BindRealTimeLog() {
  using engine::script::ClassBinder;
  using Wexa::Brask::ConnectTask;
  using Wexa::Brask::CustomDispatcher;
  using Wexa::Brask::RealTimeLog;
  using Text = RealTimeLog::Text;
  // Registered ahead of the class whose customDispatcher property and s_customDispatcher field
  // carry this delegate type.
  engine::script::RegisterCallbackTypeOnce<CustomDispatcher>("Wexa.Brask.CustomDispatcher");
  ClassBinder<ConnectTask>("Wexa.Brask", "ConnectTask")
      .Property("IsCompleted", &ConnectTask::IsCompleted)
      .Property("Result", &ConnectTask::Result)
      .Method("ContinueWith", &ConnectTask::ContinueWith);
  // customDispatcher and s_customDispatcher are two names for the same static delegate, so setting
  // either replaces the other. A script's new RELEASE_HOST counts from the next Connect, while
  // DEBUG_HOST is not read by Connect. Match, setting and OnMessageReceived are not bound, so
  // scripts follow service messages through the dispatcher.
  ClassBinder<RealTimeLog>("Wexa.Brask", "RealTimeLog")
      .StaticProperty("instance", [] { return RealTimeLog::instance(); })
      .StaticMethod("tryConnect", &RealTimeLog::tryConnect)
      .StaticMethod("DebugConnect", &RealTimeLog::DebugConnect)
      .Method("Connect", &RealTimeLog::Connect)
      .StaticMethod("Close", &RealTimeLog::Close)
      .Method("Disconnect", &RealTimeLog::Disconnect)
      .StaticMethod("isConnecting", &RealTimeLog::isConnecting)
      .StaticMethod("HookDebugLog", &RealTimeLog::HookDebugLog)
      .Method("sendEnabled", &RealTimeLog::sendEnabled)
      .Method("sendLog", &RealTimeLog::sendLog)
      .Method("send", [](RealTimeLog& log, const Text& content) { log.send(content); })
      .StaticMethod("OnComponentShow", &RealTimeLog::OnComponentShow)
      .StaticMethod("OnComponentClose", &RealTimeLog::OnComponentClose)
      .StaticProperty("customDispatcher", [] { return RealTimeLog::s_customDispatcher; },
                      [](CustomDispatcher d) { RealTimeLog::s_customDispatcher = std::move(d); })
      .StaticField("s_customDispatcher", &RealTimeLog::s_customDispatcher)
      .StaticField("DEBUG_HOST", &RealTimeLog::DEBUG_HOST)
      .StaticField("RELEASE_HOST", &RealTimeLog::RELEASE_HOST);
}
