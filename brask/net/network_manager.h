#pragma once
// The scripts' client for the game server: numbers outgoing messages, scrambles their bodies
// once the server asks for it, writes frames and hands them to the connection; once per frame
// Process passes queued status changes and then received messages to the script callbacks.
// A component on "PersistRoot" (MonoSingleton). Everything here runs on the main thread except
// _OnStatusChange, which the connection calls on its I/O thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brask/core/delegates.h"
#include "brask/core/singleton.h"
#include "brask/net/connection_state.h"
#include "brask/net/proto_writer.h"
#include "brask/net/protoxs.h"
#include "brask/net/tcp_session.h"
#include "engine/assets/text_asset.h"

namespace Wexa::Brask {

// The data callback: message id (bit 31 cleared), cseq, sseq, body (nullptr when empty).
using NetDataCallback = engine::Delegate<void(uint32_t, uint32_t, uint32_t, const std::vector<uint8_t>*)>;

class NetworkManager : public MonoSingleton<NetworkManager> {
  BRASK_TYPE(NetworkManager, "Wexa.Brask", engine::MonoBehaviour)
 public:
  // Server-to-client id whose flag bit 1 switches scrambling on or off.
  static constexpr uint32_t kScrambleSwitchProto = 10101;

  NetworkManager();
  ~NetworkManager() override;

  // `callback` becomes the status callback; it receives EConnectionState codes.
  void Connect(const std::string& host, int32_t port, ActionInt callback);
  // Connects again to the remembered address; false when there is none.
  bool Reconnect();
  // Sends one message and answers its client sequence number. `data` must be present (it may be
  // empty) and is scrambled in place when scrambling applies. Throws for a missing body and
  // for a body that must be scrambled while no key is loaded.
  uint32_t Send(uint32_t msgId, std::vector<uint8_t>* data);
  void CloseSocket();
  void Reset();
  void ResetCSeq(uint32_t cseq);
  void SetDataCallback(NetDataCallback func);
  // Drops the scripts' status and data callbacks and the statuses not yet delivered, so nothing
  // of an old script reaches the next one.
  void DropScriptCallbacks();
  static void UpdateSpecialProtoId(uint32_t loginProto, uint32_t createProto, uint32_t pingProto);
  // Loads the scramble key table from the asset's bytes. A table that fails to load is refused
  // (std::runtime_error) and the previous one stays.
  void initProtoxs(std::span<const uint8_t> assetBytes);
  // The scripts' form: the data asset they loaded through the asset manager.
  void initProtoxs(const engine::TextAsset* asset);
  // Per-frame delivery; answers the number of messages delivered. Delivers at most what was
  // in the ring when it began, so a flooding server cannot hold one frame. A raising status
  // callback is reported and the frame goes on. Stops when a callback destroyed this object.
  int32_t Process();

  uint32_t cseq() const { return _cseq; }
  bool isConnected() const { return _session && _session->isConnected(); }
  void set_userId(int64_t id) { _userId = id; }
  int64_t userId() const { return _userId; }
  // Bytes of frames that may wait for the server to read them (8 MiB at first). A Send past it
  // is refused: SendError through the status callback, once until a send goes through again.
  int64_t sendQueueLimit() const { return _session->sendQueueLimit(); }
  void set_sendQueueLimit(int64_t bytes) { _session->SetSendQueueLimit(bytes); }

  static inline uint32_t s_LOGIN_PROTO = 0;
  static inline uint32_t s_CREATE_PROTO = 0;
  static inline uint32_t s_PING_PROTO = 0;

 private:
  void _OnStatusChange(EConnectionState status);
  // False when a callback destroyed this object: nothing of it may be touched any more.
  bool _ProcesStatusChange();
  void _OnReceiveMsg(const ProtoDynamic& msg);
  // A host error of a script callback: logged and given to the error reporter.
  static void _ReportCallbackError(const std::string& what);
  uint32_t _ScrambleBody(uint32_t msgId, std::vector<uint8_t>& body, uint32_t cseq);

  std::unique_ptr<TcpSession> _session;
  ProtoWriter _protoWriter;
  std::string _lastHost;
  int32_t _lastPort = 0;
  ActionInt _connectCallback;
  NetDataCallback _netDataCallback;
  // The I/O side appends to the write list under _statusLock; the main thread swaps or moves
  // it into the read list under the same lock and delivers from there.
  std::vector<EConnectionState> _readStatusList;
  std::vector<EConnectionState> _writeStatusList;
  std::mutex _statusLock;
  uint64_t _resetCount = 0;  // lets a delivery notice a Reset made by its own callback
  int64_t _userId = 0;
  uint32_t _cseq = 0;
  uint32_t _receiveSSeq = 0;
  bool _enableOr = false;
  std::optional<ProtoxsTable> _protoxs;
  static constexpr uint32_t _ignoreProtos[] = {10100, 10104, 10107, 10109};
};

}  // namespace Wexa::Brask
