#pragma once
// The one TCP connection of the game-server client. Connects asynchronously, writes frames one
// at a time from a FIFO, reads into a fixed buffer, cuts the stream into frames and pushes one
// message object per frame onto a 1000-slot ring that the main thread drains.
//
// Threads: socket completions run on one I/O thread owned by the session. The main thread
// calls Connect, CloseSocket, _SendData and drains the ring (GetMsg). Socket state, the receive
// buffer and the message cache are guarded by one lock; the ring is lock-free. Every completion
// first checks that its socket is still the current one: a replaced socket's completions push
// nothing, report nothing and close nothing. Statuses and log lines are queued under the lock
// and emitted after it is released, in order, by one thread at a time: the status callback and
// a log handler may call back into the session.
//
// A full ring stops reading until the main thread has freed half of it, so no message is
// dropped; the main thread then cuts the frames already buffered itself (under the lock) rather
// than wait for the I/O thread to wake.
// The end of the stream reports Disconnected and reads no more; the socket stays, still counted
// as connected, so that messages received before the close are delivered.
//
// Memory a server can make the client keep is bounded: the per-id message cache holds the most
// recently used kMaxCachedProtos ids, released bodies go to a bounded pool, and the send queue
// refuses frames past its byte limit (SendError, reported once until a send is taken again).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/system/error_code.hpp>

#include "brask/net/connection_state.h"
#include "brask/net/msg_recv_buffer.h"
#include "brask/net/msg_recv_queue.h"
#include "brask/net/proto_dynamic.h"
#include "brask/net/spare_buffers.h"

namespace Wexa::Brask {

class TcpSession {
 public:
  // Ids a game uses are a few hundred. Above the ring's size, so the id that drops out is one
  // whose message has been delivered.
  static constexpr size_t kMaxCachedProtos = 1024;
  static constexpr int64_t kDefaultSendQueueLimit = int64_t{8} << 20;

  TcpSession();
  ~TcpSession();
  TcpSession(const TcpSession&) = delete;
  TcpSession& operator=(const TcpSession&) = delete;

  // Stores the status callback and starts a connect over IPv4 (main thread).
  void Connect(const std::string& host, int32_t port, SocketStatusChange callback);
  // Closes the socket and empties the ring and the receive buffer (main thread). Statuses and
  // lines reported before it have been emitted when it returns.
  void CloseSocket();
  // Hands one written frame to the socket (main thread). Its length is its size.
  void _SendData(std::vector<uint8_t> frame);
  void CancelStatusCallBack();
  // Bytes of frames that may wait to go out (the one in flight included); at least one header.
  void SetSendQueueLimit(int64_t bytes);
  int64_t sendQueueLimit() const { return _sendQueueLimit.load(); }

  // A socket exists and is connected.
  bool isConnected() const { return _connected.load(); }
  bool hasSocket() const { return _hasSocket.load(); }

  // Consumer side of the ring (main thread).
  std::shared_ptr<ProtoDynamic> GetMsg();
  // The same without sharing ownership: the object belongs to the session and stays valid
  // while the session lives. Dispose releases it for reuse.
  ProtoDynamic* _PopMsg();
  int32_t GetMsgCount();

  // For tests: ids in the message cache, spare message objects, kept body arrays.
  size_t cachedProtoCount();
  size_t spareCopyCount();
  size_t spareBufferCount();
  int64_t queuedSendBytes();

 private:
  struct Io;
  struct Socket;
  struct SendState;
  enum class FrameRun { Continue, Paused, Closed };
  // A status or a log line waiting to be emitted outside the lock.
  struct Pending {
    enum class Kind : uint8_t { Status, Log, Warning, Error, NewCopy } kind;
    EConnectionState status = EConnectionState::Default;
    uint32_t proto = 0;  // NewCopy
    std::string text;
    uint32_t copies = 1;  // NewCopy: a run of copies of one id, one line each
  };
  using Lock = std::unique_lock<std::mutex>;

  // Emits what is queued, with the lock released meanwhile; called with it held, returns with
  // it held. One thread emits at a time; a nested call (from a callback) leaves it to that one.
  void _Flush(Lock& lk);
  // Waits until no other thread is emitting.
  void _WaitForFlush(Lock& lk);
  static void _Emit(const std::vector<Pending>& batch, const SocketStatusChange& cb);

  // All below run with _mu held.
  void _Report(EConnectionState s);
  void _Log(Pending::Kind kind, std::string text);
  void _NoteCopy(uint32_t wireProto);
  void _CloseLocked(bool onConsumer);
  void _ClearCache(bool onConsumer);
  ProtoDynamic* _MessageFor(uint32_t wireProto);
  ProtoDynamic* _SpareCopy();
  void _ConnectNext(const std::shared_ptr<Socket>& sock, size_t index);
  void _ConnectCallback(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec);
  void _ReadData(const std::shared_ptr<Socket>& sock);
  void _ReceiveCallback(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec, size_t n);
  FrameRun _RunFrames(const std::shared_ptr<Socket>& sock);
  bool _DeliverFrame(const std::shared_ptr<Socket>& sock, const FrameView& f);
  void _ContinueReading(const std::shared_ptr<Socket>& sock);
  void _QueueFrame(std::vector<uint8_t> frame);
  void _StartSend(const std::shared_ptr<Socket>& sock);
  void _SendCallBack(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec, size_t n);
  void _Resume();
  void _ResumeFromConsumer();
  void _ResumeLocked();

  std::mutex _mu;
  MsgRecvQueue _msgQueue;
  MsgRecvBuffer _msgBuffer;
  std::shared_ptr<Socket> _socket;
  // The per-id cache, most recently used first.
  struct Cached {
    uint32_t proto;
    std::shared_ptr<ProtoDynamic> msg;
  };
  std::list<Cached> _lru;
  std::unordered_map<uint32_t, std::list<Cached>::iterator> _protoCacheDict;
  // The entry of the id looked up last: a server repeats ids, and a node keeps its place in
  // memory while it moves in the list (its id is checked, as eviction renames nodes).
  std::list<Cached>::iterator _lastEntry;
  bool _hasLastEntry = false;
  // Extra objects for ids whose cached one is still in the ring, reused oldest first; owned
  // by _ownedCopies, so handing them around costs no reference counting.
  std::deque<ProtoDynamic*> _spareCopies;
  std::vector<std::shared_ptr<ProtoDynamic>> _ownedCopies;
  std::shared_ptr<SpareBuffers> _spareBuffers = std::make_shared<SpareBuffers>();
  SocketStatusChange _statusCallback;
  std::vector<Pending> _outbox;
  // Whether a copy's line would reach anyone; asked once per read.
  bool _logCopies = true;
  bool _flushing = false;
  std::thread::id _flusher;
  std::condition_variable _flushed;
  std::atomic<int64_t> _sendQueueLimit{kDefaultSendQueueLimit};

  std::atomic<bool> _connected{false};
  std::atomic<bool> _hasSocket{false};
  // Set by the producer when the ring was full; the consumer that frees a slot resumes reading.
  std::atomic<bool> _readPaused{false};
  // Set when the I/O side closed the socket: the consumer empties the ring itself.
  std::atomic<bool> _clearPending{false};

  std::unique_ptr<Io> _io;
};

}  // namespace Wexa::Brask
