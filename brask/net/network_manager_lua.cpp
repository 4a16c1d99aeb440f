// NetworkManager for scripts: CS.Wexa.Brask.MonoSingleton(CS.Wexa.Brask.NetworkManager).instance,
// and the two callback types scripts implement for it. Bodies cross as Lua strings both ways;
// ids and sequence numbers as integers; statuses as their EConnectionState codes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brask/bindings.h"
#include "brask/net/network_manager.h"
#include "engine/assets/text_asset.h"
#include "engine/script/class_binder.h"

namespace engine::script {

// A received body for the data callback: a Lua string, or nil when the message has none.
template <>
struct LuaConv<const std::vector<uint8_t>*> {
  static int Score(lua_State* L, int i) { return LuaConv<std::vector<uint8_t>>::Score(L, i); }
  static void Push(lua_State* L, const std::vector<uint8_t>* v) {
    if (v) lua_pushlstring(L, reinterpret_cast<const char*>(v->data()), v->size());
    else lua_pushnil(L);
  }
  static std::string TypeName() { return "System.Byte[]"; }
};

}  // namespace engine::script

namespace {

using Wexa::Brask::ActionInt;
using Wexa::Brask::EConnectionState;
using Wexa::Brask::NetDataCallback;
using Wexa::Brask::NetworkManager;
using Wexa::Brask::SocketStatusChange;

// Stands for the closed generic MonoSingleton<NetworkManager>, which only carries `instance`.
// (The real base is an engine component type; binding it would claim that type's objects.)
struct NetworkManagerSingleton {};

ActionInt StatusCodes(SocketStatusChange cb) {
  if (!cb) return {};
  return [cb = std::move(cb)](int32_t code) { cb(EConnectionState(code)); };
}

uint32_t SendBody(NetworkManager& nm, uint32_t msgId, std::optional<std::string_view> data) {
  if (!data) return nm.Send(msgId, nullptr);  // raises after taking the sequence number
  std::vector<uint8_t> body(data->begin(), data->end());
  return nm.Send(msgId, &body);
}

}  // namespace

void BindNetworkManager() {
  using engine::script::ClassBinder;
  engine::script::RegisterCallbackTypeOnce<SocketStatusChange>("Wexa.Brask.SocketStatusChange");
  engine::script::RegisterCallbackTypeOnce<NetDataCallback>("Wexa.Brask.NetDataCallback");
  if (!engine::script::ClassOf<engine::TextAsset>::def) {
    ClassBinder<engine::TextAsset>("Engine", "TextAsset")
        .Property("text", [](engine::TextAsset& t) { return t.text(); })
        .Property("bytes", [](engine::TextAsset& t) { return t.bytes; });
  }
  ClassBinder<NetworkManager>("Wexa.Brask", "NetworkManager")
      .Method("Connect",
              [](NetworkManager& nm, const std::string& host, int32_t port, SocketStatusChange callback) {
                nm.Connect(host, port, StatusCodes(std::move(callback)));
              })
      .Method("Reconnect", &NetworkManager::Reconnect)
      .Method("Send", &SendBody)
      .Method("CloseSocket", &NetworkManager::CloseSocket)
      .Method("Reset", &NetworkManager::Reset)
      .Method("ResetCSeq", &NetworkManager::ResetCSeq)
      .Method("SetDataCallback", [](NetworkManager& nm, NetDataCallback func) { nm.SetDataCallback(std::move(func)); })
      .StaticMethod("UpdateSpecialProtoId", &NetworkManager::UpdateSpecialProtoId)
      .Method("initProtoxs", [](NetworkManager& nm, const engine::TextAsset* asset) { nm.initProtoxs(asset); })
      .Method("Process", &NetworkManager::Process)
      .Property("cseq", &NetworkManager::cseq)
      .Property("isConnected", &NetworkManager::isConnected)
      .Property("userId", &NetworkManager::userId, &NetworkManager::set_userId)
      .Property("sendQueueLimit", &NetworkManager::sendQueueLimit, &NetworkManager::set_sendQueueLimit);
  ClassBinder<NetworkManagerSingleton>::Generic("Wexa.Brask", "MonoSingleton", {"Wexa.Brask.NetworkManager"})
      .StaticProperty("instance", []() -> NetworkManager* { return NetworkManager::instance(); });
}
