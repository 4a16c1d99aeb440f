/*
 * Maps each connection status code to its enumerator's spelling, returned as a string literal the
 * caller need not free.
 */
#include "brask/net/connection_state.h"

namespace Wexa::Brask {

const char* EConnectionStateName(EConnectionState s) {
  switch (s) {
    case EConnectionState::Default: return "Default";
    case EConnectionState::ConnectSuccess: return "ConnectSuccess";
    case EConnectionState::SocketIsNull: return "SocketIsNull";
    case EConnectionState::Disconnected: return "Disconnected";
    case EConnectionState::ConnectError: return "ConnectError";
    case EConnectionState::ReceiveError: return "ReceiveError";
    case EConnectionState::SendError: return "SendError";
    case EConnectionState::DataInvalid: return "DataInvalid";
  }
  // Reached only by a value outside the enumerators: 8 cast to the type reads "Default".
  return "Default";
}

}  // namespace Wexa::Brask
