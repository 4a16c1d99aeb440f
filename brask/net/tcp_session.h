#pragma once
// The one TCP connection of the game-server client. Connects asynchronously, writes frames one
// at a time from a FIFO, reads into a fixed buffer, cuts the stream into frames and pushes one
// message object per frame onto a 1000-slot ring that the main thread drains.
//
// Threads: socket completions run on one I/O thread owned by the session. The main thread
// calls Connect, CloseSocket, _SendData and drains the ring (GetMsg). Socket state, the receive
// buffer and the message cache are guarded by one lock; the ring is lock-free. Every completion
// first checks that its socket is still the current one: a replaced socket's completions push
// nothing, report nothing and close nothing. The status callback runs under that lock and must
// not call back into the session.
//
// A full ring stops reading until the main thread frees a slot, so no message is dropped.
// The end of the stream reports Disconnected and reads no more; the socket stays, still counted
// as connected, so that messages received before the close are delivered.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/system/error_code.hpp>

#include "brask/net/connection_state.h"
#include "brask/net/msg_recv_buffer.h"
#include "brask/net/msg_recv_queue.h"
#include "brask/net/proto_dynamic.h"

namespace Wexa::Brask {

class TcpSession {
 public:
  TcpSession();
  ~TcpSession();
  TcpSession(const TcpSession&) = delete;
  TcpSession& operator=(const TcpSession&) = delete;

  // Stores the status callback and starts a connect over IPv4 (main thread).
  void Connect(const std::string& host, int32_t port, SocketStatusChange callback);
  // Closes the socket and empties the ring and the receive buffer (main thread).
  void CloseSocket();
  // Hands one written frame to the socket (main thread). Its length is its size.
  void _SendData(std::vector<uint8_t> frame);
  void CancelStatusCallBack();

  // A socket exists and is connected.
  bool isConnected() const { return _connected.load(); }
  bool hasSocket() const { return _hasSocket.load(); }

  // Consumer side of the ring (main thread).
  std::shared_ptr<ProtoDynamic> GetMsg();
  // The same without sharing ownership: the object belongs to the session and stays valid
  // while the session lives. Dispose releases it for reuse.
  ProtoDynamic* _PopMsg();
  int32_t GetMsgCount();

 private:
  struct Io;
  struct Socket;
  struct SendState;
  enum class FrameRun { Continue, Paused, Closed };

  // All below run with _mu held.
  void _Report(EConnectionState s);
  void _CloseLocked(bool onConsumer);
  void _ConnectNext(const std::shared_ptr<Socket>& sock, size_t index);
  void _ConnectCallback(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec);
  void _ReadData(const std::shared_ptr<Socket>& sock);
  void _ReceiveCallback(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec, size_t n);
  FrameRun _RunFrames(const std::shared_ptr<Socket>& sock);
  bool _DeliverFrame(const std::shared_ptr<Socket>& sock, const FrameView& f);
  void _ContinueReading(const std::shared_ptr<Socket>& sock);
  void _StartSend(const std::shared_ptr<Socket>& sock);
  void _SendCallBack(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec, size_t n);
  void _Resume();

  std::mutex _mu;
  MsgRecvQueue _msgQueue;
  MsgRecvBuffer _msgBuffer;
  std::shared_ptr<Socket> _socket;
  std::unordered_map<uint32_t, std::shared_ptr<ProtoDynamic>> _protoCacheDict;
  // Extra objects for ids whose cached one is still in the ring, reused oldest first; owned
  // by _ownedCopies, so handing them around costs no reference counting.
  std::deque<ProtoDynamic*> _spareCopies;
  std::vector<std::shared_ptr<ProtoDynamic>> _ownedCopies;
  SocketStatusChange _statusCallback;

  std::atomic<bool> _connected{false};
  std::atomic<bool> _hasSocket{false};
  // Set by the producer when the ring was full; the consumer that frees a slot resumes reading.
  std::atomic<bool> _readPaused{false};
  // Set when the I/O side closed the socket: the consumer empties the ring itself.
  std::atomic<bool> _clearPending{false};

  std::unique_ptr<Io> _io;
};

}  // namespace Wexa::Brask
