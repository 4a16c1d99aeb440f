/*
 * Sending and receiving meet here through a few counters: Send numbers a message, scrambles its
 * body and frames it with the highest server sequence number that _OnReceiveMsg has recorded.
 * Incoming events take two paths to the scripts, statuses through a locked pair of lists and
 * messages through the session's queue, and Process drains statuses first. Callbacks may re-enter
 * this object, so _resetCount and destroyed() are looked at after a status callback returns.
 * Scrambling needs a table from initProtoxs before the server's switch message turns it on.
 */
#include "brask/net/network_manager.h"

#include <algorithm>
#include <stdexcept>

#include "brask/log/lua_exception.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/script/lua_env.h"

namespace Wexa::Brask {

using engine::Debug;

NetworkManager::NetworkManager() : _session(std::make_unique<TcpSession>()) {}

NetworkManager::~NetworkManager() {
  // The session's I/O thread calls _OnStatusChange: stop it while the lists still exist.
  _session.reset();
}

void NetworkManager::Connect(const std::string& host, int32_t port, ActionInt callback) {
  _session->CloseSocket();
  _lastHost = host;
  _connectCallback = std::move(callback);
  _lastPort = port;
  try {
    _session->Connect(host, port, [this](EConnectionState s) { _OnStatusChange(s); });
  } catch (const std::exception& e) {
    Debug::LogError(std::string("EXCEPTION: NetworkManager.Connect: ") + e.what());
  }
}

bool NetworkManager::Reconnect() {
  // An empty host or port 0 counts as no remembered address, which is the state before the first
  // Connect.
  if (_lastHost.empty() || _lastPort == 0) return false;
  _session->Connect(_lastHost, _lastPort, [this](EConnectionState s) { _OnStatusChange(s); });
  return true;
}

// With _cseq at 7, an ordinary message goes out as 8 and leaves 8 behind; a ping repeats 7; a
// create message carries 1 and leaves the counter at 7. Login repeats 7 only once a server
// sequence number has arrived, and before that it is numbered like the others.
uint32_t NetworkManager::Send(uint32_t msgId, std::vector<uint8_t>* data) {
  uint32_t cseq = _cseq;
  // Checked in this order: with the special ids still 0, id 0 counts as login first.
  if (!(msgId == s_LOGIN_PROTO && _receiveSSeq != 0)) {
    if (msgId == s_CREATE_PROTO) {
      cseq = 1;
    } else if (msgId != s_PING_PROTO) {
      cseq = ++_cseq;
    }
  }
  // The number is already taken here, so an ordinary message refused for a null body still
  // advances _cseq.
  if (!data) throw std::invalid_argument("NetworkManager.Send: data is null");
  // Must come before the write: the body changes in place, and the frame copies it together with
  // the flag word that describes the change.
  const uint32_t flag = _ScrambleBody(msgId, *data, cseq);
  _session->_SendData(_protoWriter.write(msgId, _userId, cseq, _receiveSSeq, flag, *data));
  return cseq;
}

uint32_t NetworkManager::_ScrambleBody(uint32_t msgId, std::vector<uint8_t>& body, uint32_t cseq) {
  if (!_enableOr || std::find(std::begin(_ignoreProtos), std::end(_ignoreProtos), msgId) != std::end(_ignoreProtos))
    return 0;
  // An empty body has nothing to XOR, so it is announced with key 0 and offset 0 and needs no
  // loaded table.
  if (body.empty()) return kScrambledFlag;
  if (!_protoxs || _protoxs->empty())
    throw std::runtime_error("NetworkManager.Send: scrambling is on but no scramble key is loaded");
  const ProtoxsTable& table = *_protoxs;
  // With 5 keys a draw of 0.6 gives floor(0.6 * 4) = key 2. The offset is then drawn over that
  // key's own length, which ParseProtoxs guarantees is not 0.
  const uint32_t k = PickProtoxsIndex(engine::Random::value(), table.size());
  const uint32_t c = PickProtoxsIndex(engine::Random::value(), table[k].size());
  return ScrambleBody(table, body, cseq, k, c);
}

void NetworkManager::CloseSocket() { _session->CloseSocket(); }

// The remembered address, the data callback, the key table, the scrambling switch and _receiveSSeq
// survive, so Reconnect still works afterwards.
void NetworkManager::Reset() {
  _session->CloseSocket();
  _session->CancelStatusCallBack();
  ResetCSeq(0);
  {
    std::lock_guard lk(_statusLock);
    _readStatusList.clear();
    _writeStatusList.clear();
  }
  _connectCallback.reset();
  ++_resetCount;
}

void NetworkManager::ResetCSeq(uint32_t cseq) {
  Debug::Log("[ResetCSeq] reset cseq from " + std::to_string(_cseq) + " to " + std::to_string(cseq));
  _cseq = cseq;
}

void NetworkManager::SetDataCallback(NetDataCallback func) { _netDataCallback = std::move(func); }

// Unlike Reset this leaves the connection and the sequence counter alone; messages that arrive
// meanwhile are popped and released by Process without a script call.
void NetworkManager::DropScriptCallbacks() {
  {
    std::lock_guard lk(_statusLock);
    _readStatusList.clear();
    _writeStatusList.clear();
  }
  _connectCallback.reset();
  _netDataCallback.reset();
  ++_resetCount;
}

void NetworkManager::UpdateSpecialProtoId(uint32_t loginProto, uint32_t createProto, uint32_t pingProto) {
  s_LOGIN_PROTO = loginProto;
  s_CREATE_PROTO = createProto;
  s_PING_PROTO = pingProto;
}

void NetworkManager::initProtoxs(std::span<const uint8_t> assetBytes) {
  ProtoxsTable table = ParseProtoxs(assetBytes);  // throws before anything is replaced
  _protoxs = std::move(table);
}

void NetworkManager::initProtoxs(const engine::TextAsset* asset) {
  if (engine::Object::IsNull(asset)) throw std::invalid_argument("initProtoxs: asset is null");
  initProtoxs(asset->bytes);
}

void NetworkManager::_OnStatusChange(EConnectionState status) {
  Debug::Log(std::string("_OnStatusChange:status = ") + EConnectionStateName(status));
  std::lock_guard lk(_statusLock);
  _writeStatusList.push_back(status);
}

bool NetworkManager::_ProcesStatusChange() {
  {
    std::lock_guard lk(_statusLock);
    if (!_writeStatusList.empty()) {
      if (_readStatusList.empty()) {
        std::swap(_readStatusList, _writeStatusList);
      } else {
        // Statuses left over from a raising callback go first.
        _readStatusList.insert(_readStatusList.end(), _writeStatusList.begin(), _writeStatusList.end());
        _writeStatusList.clear();
      }
    }
  }
  // Without a callback the statuses stay in the read list until one is set. The list needs no lock
  // here because only the main thread touches it.
  if (_readStatusList.empty() || !_connectCallback) return true;
  std::vector<EConnectionState> batch;
  // The loop runs over a local batch, since a callback that calls Reset clears the member lists.
  batch.swap(_readStatusList);
  const uint64_t resets = _resetCount;
  for (size_t i = 0; i < batch.size(); ++i) {
    ActionInt cb = _connectCallback;  // the callback may replace itself
    bool raised = true;
    try {
      cb(int32_t(batch[i]));
      raised = false;
    } catch (const engine::script::LuaScriptError& e) {
      // The error reporter has seen it already.
      Debug::LogError(std::string("EXCEPTION: NetworkManager.Process: ") + e.what());
    } catch (const std::exception& e) {
      _ReportCallbackError(e.what());
    } catch (...) {
      _ReportCallbackError("unknown exception");
    }
    // Comes before any other member is used, because the callback may have destroyed this object.
    if (destroyed()) return false;
    if (raised) {
      // Not lost: what this callback did not see waits for the next frame, ahead of newer ones.
      if (_resetCount == resets) _readStatusList.insert(_readStatusList.begin(), batch.begin() + i + 1, batch.end());
      return true;
    }
    if (_resetCount != resets || !_connectCallback) return true;  // Reset dropped the rest
  }
  return true;
}

void NetworkManager::_ReportCallbackError(const std::string& what) {
  Debug::LogError("EXCEPTION: NetworkManager.Process: " + what);
  LuaException::CountScriptError("NetworkManager.Process: " + what);
  try {
    LuaException::ReportExcetionHost("NetworkManager.Process", what, "");
  } catch (const std::exception& e) {
    Debug::LogError(std::string("EXCEPTION: NetworkManager.Process: ") + e.what());
  }
}

int32_t NetworkManager::Process() {
  // A callback may destroy this object (and with it the session); it stays in memory until the
  // delivery is over, and each callback is followed by a look at whether it is still alive.
  const std::shared_ptr<engine::Object> pin = weak_from_this().lock();
  // Statuses are delivered even without a socket, so one queued before the socket went away still
  // reaches the script.
  if (!_session->hasSocket()) {
    _ProcesStatusChange();
    return 0;
  }
  // Read before the status callbacks run: a connection that one of them opens has its messages
  // delivered from the next frame on.
  const bool connected = _session->isConnected();
  // What a flooding server sends while this frame delivers waits for the next one.
  int32_t budget = _session->GetMsgCount();
  if (!_ProcesStatusChange() || !connected) return 0;
  int32_t count = 0;
  while (budget-- > 0) {
    ProtoDynamic* msg = _session->_PopMsg();
    if (!msg) break;
    try {
      _OnReceiveMsg(*msg);
    } catch (const std::exception& e) {
      Debug::LogError(std::string("EXCEPTION: NetworkManager.Process: ") + e.what());
    } catch (...) {
      Debug::LogError("EXCEPTION: NetworkManager.Process: unknown exception");
    }
    // Runs after a raising callback too; otherwise the message would stay marked in use and keep
    // its body array. The body handed to the callback is therefore valid only during the call.
    msg->Dispose();
    ++count;
    if (destroyed()) break;
  }
  return count;
}

void NetworkManager::_OnReceiveMsg(const ProtoDynamic& msg) {
  const ProtoHeader& h = msg.header();
  // Only ever rises: after 12, a message with 9 leaves it at 12.
  if (h.sseq > _receiveSSeq) _receiveSSeq = h.sseq;
  // Set before the callback runs, so a Send made inside it already follows the new setting. A flag
  // of 2 or 3 turns scrambling on, 0 or 1 turns it off.
  if (h.proto == kScrambleSwitchProto) _enableOr = (h.flag & kScrambledFlag) != 0;
  if (_netDataCallback) _netDataCallback(h.proto, h.cseq, h.sseq, msg.body().empty() ? nullptr : &msg.body());
}

}  // namespace Wexa::Brask
