#pragma once
// Connection status codes of the game-server socket, as the scripts receive them.
#include <cstdint>

#include "engine/core/delegate.h"

namespace Wexa::Brask {

enum class EConnectionState : int32_t {
  Default = 0,         // never reported
  ConnectSuccess = 1,  // a connect completed and the socket is connected
  SocketIsNull = 2,    // a send found no socket
  Disconnected = 3,    // the socket is not connected, or the server closed the connection
  ConnectError = 4,    // starting or completing a connect failed
  ReceiveError = 5,    // completing a receive failed; the socket is closed first
  SendError = 6,       // starting or completing a send failed
  DataInvalid = 7,     // a received frame length was out of bounds; the socket is closed first
};

// "ConnectSuccess", ...
const char* EConnectionStateName(EConnectionState s);

// The status callback of the connection; called on the I/O thread.
using SocketStatusChange = engine::Delegate<void(EConnectionState)>;

}  // namespace Wexa::Brask
