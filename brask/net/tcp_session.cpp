#include "brask/net/tcp_session.h"

#include <charconv>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "engine/core/log.h"

namespace Wexa::Brask {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using engine::Debug;

namespace {
// How many objects ahead a reader of the ring or of the spare copies starts fetching.
constexpr size_t kPrefetchAhead = 8;
}  // namespace

struct TcpSession::Io {
  asio::io_context ctx{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ctx);
  std::thread thread;

  Io() {
    thread = std::thread([this] {
      for (;;) {
        try {
          ctx.run();
          return;
        } catch (const std::exception& e) {
          Debug::LogError(std::string("EXCEPTION: TcpSession.IoThread: ") + e.what());
        }
      }
    });
  }
  void Stop() {
    work.reset();
    ctx.stop();
    if (thread.joinable()) thread.join();
  }
};

// A frame waiting to go out; its length is its size.
struct TcpSession::SendState {
  std::vector<uint8_t> frame;
};

// One connect's socket. Completions hold it alive; they act only while it is the current one.
struct TcpSession::Socket {
  explicit Socket(asio::io_context& io) : resolver(io), sock(io) {}
  tcp::resolver resolver;
  tcp::socket sock;
  bool connected = false;  // our own state: set when the connect completed, cleared on close
  bool readPaused = false;
  bool writing = false;
  std::deque<SendState> sendQueue;  // front is in flight while `writing`
  size_t sent = 0;                  // bytes of the front frame already written
  int64_t queuedBytes = 0;          // sizes of the frames in sendQueue
  bool refusing = false;            // a frame was refused; reported until one is taken again
  std::vector<tcp::endpoint> endpoints;
};

TcpSession::TcpSession() : _io(std::make_unique<Io>()) {}

TcpSession::~TcpSession() {
  {
    Lock lk(_mu);
    _statusCallback.reset();
    _CloseLocked(true);
    _Flush(lk);  // log lines of the close
    _WaitForFlush(lk);
  }
  _io->Stop();
  _io.reset();  // destroys the handlers still queued, and the sockets they hold
}

void TcpSession::_Report(EConnectionState s) {
  if (_statusCallback) _outbox.push_back({Pending::Kind::Status, s, 0, {}});
}

void TcpSession::_Log(Pending::Kind kind, std::string text) { _outbox.push_back({kind, {}, 0, std::move(text)}); }

// A server that repeats one id makes a copy of nearly every message: consecutive copies of an
// id are one entry, and none is queued while nobody takes log lines.
void TcpSession::_NoteCopy(uint32_t wireProto) {
  if (!_logCopies) return;
  if (!_outbox.empty() && _outbox.back().kind == Pending::Kind::NewCopy && _outbox.back().proto == wireProto) {
    ++_outbox.back().copies;
    return;
  }
  _outbox.push_back({Pending::Kind::NewCopy, {}, wireProto, {}});
}

void TcpSession::_Flush(Lock& lk) {
  if (_flushing || _outbox.empty()) return;
  _flushing = true;
  _flusher = std::this_thread::get_id();
  std::vector<Pending> batch;
  while (!_outbox.empty()) {
    batch.swap(_outbox);
    // A status goes to the callback of the moment it is emitted: none after a cancel.
    SocketStatusChange cb = _statusCallback;
    lk.unlock();
    _Emit(batch, cb);
    batch.clear();
    lk.lock();
  }
  _flushing = false;
  _flushed.notify_all();
}

void TcpSession::_WaitForFlush(Lock& lk) {
  _flushed.wait(lk, [this] { return !_flushing || _flusher == std::this_thread::get_id(); });
}

void TcpSession::_Emit(const std::vector<Pending>& batch, const SocketStatusChange& cb) {
  // A flood of copies logs one line each: the handler is looked up once per batch and the
  // line formatted once per run.
  std::shared_ptr<engine::ILogHandler> handler;
  std::string line;
  for (const Pending& p : batch) {
    const uint32_t lines = p.kind == Pending::Kind::NewCopy ? p.copies : 1;
    for (uint32_t i = 0; i < lines; ++i) {
      try {
        if (p.kind == Pending::Kind::Status) {
          if (cb) cb(p.status);
          continue;
        }
        if (!handler) handler = Debug::logHandler();
        engine::LogType type = engine::LogType::Log;
        if (p.kind == Pending::Kind::Warning) type = engine::LogType::Warning;
        if (p.kind == Pending::Kind::Error) type = engine::LogType::Error;
        if (p.kind == Pending::Kind::NewCopy && i == 0) {
          line.assign("_ReceiveCallback:new copy for proto ");
          char digits[10];
          line.append(digits, std::to_chars(digits, digits + sizeof digits, p.proto).ptr);
        }
        handler->LogFormat(type, nullptr, p.kind == Pending::Kind::NewCopy ? line : p.text);
      } catch (const std::exception& e) {
        // Nothing raised here may stop the rest, nor reach the socket layer.
        Debug::LogError(std::string("EXCEPTION: TcpSession.Report: ") + e.what());
      }
    }
  }
}

void TcpSession::Connect(const std::string& host, int32_t port, SocketStatusChange callback) {
  Lock lk(_mu);
  _statusCallback = std::move(callback);
  if (host.empty()) {
    _Log(Pending::Kind::Error, "TcpSession.Connect: Host is wrong and port is " + std::to_string(port));
    return _Flush(lk);
  }
  _Log(Pending::Kind::Log, "TcpSession.Connect: Begin to connect " + host + ":" + std::to_string(port));
  try {
    _CloseLocked(true);
    auto sock = std::make_shared<Socket>(_io->ctx);
    _socket = sock;
    _hasSocket = true;
    if (port < 0 || port > 65535) throw std::out_of_range("port " + std::to_string(port) + " is out of range");
    sock->resolver.async_resolve(tcp::v4(), host, std::to_string(port),
                                 [this, sock](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                                   Lock lk(_mu);
                                   if (ec || !_socket) {
                                     _ConnectCallback(sock, ec);
                                   } else if (sock == _socket) {
                                     sock->endpoints.assign(results.begin(), results.end());
                                     _ConnectNext(sock, 0);
                                   }
                                   _Flush(lk);
                                 });
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.Connect: ") + e.what());
    _Report(EConnectionState::ConnectError);
  }
  _Flush(lk);
}

// Tries the resolved addresses in turn. Each step runs under the lock, so the socket object is
// never touched by two threads at once.
void TcpSession::_ConnectNext(const std::shared_ptr<Socket>& sock, size_t index) {
  if (index >= sock->endpoints.size())
    return _ConnectCallback(sock, asio::error::host_not_found);
  boost::system::error_code ignored;
  if (index > 0) sock->sock.close(ignored);
  sock->sock.async_connect(sock->endpoints[index], [this, sock, index](const boost::system::error_code& ec) {
    Lock lk(_mu);
    if (ec && ec != asio::error::operation_aborted && sock == _socket && index + 1 < sock->endpoints.size()) {
      _ConnectNext(sock, index + 1);
    } else {
      _ConnectCallback(sock, ec);
    }
    _Flush(lk);
  });
}

void TcpSession::_ConnectCallback(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec) {
  _Log(Pending::Kind::Log, "TcpSession _ConnectCallback");
  // The session's socket was closed while the connect ran.
  if (!_socket) return _Log(Pending::Kind::Log, "TcpSession.ConnectCallback: Socket == null");
  if (sock != _socket) return;
  try {
    if (ec) throw boost::system::system_error(ec);
    // Frames are small and latency-bound; they go out as soon as they are written.
    sock->sock.set_option(tcp::no_delay(true));
    sock->connected = true;
    _connected = true;
    _Report(EConnectionState::ConnectSuccess);
    _ReadData(sock);
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.ConnectCallback: ") + e.what());
    _Report(EConnectionState::ConnectError);
  }
}

void TcpSession::CloseSocket() {
  Lock lk(_mu);
  _CloseLocked(true);
  _Flush(lk);
  // What was reported before the close has been emitted once this returns, also when another
  // thread was emitting it: the next connect's statuses cannot be overtaken by the old ones.
  _WaitForFlush(lk);
}

void TcpSession::_CloseLocked(bool onConsumer) {
  try {
    _msgBuffer.Reset();
    _readPaused = false;
    if (onConsumer) {
      _msgQueue.Clear();
      _clearPending = false;
    } else {
      // The I/O thread may not touch the consumer's index; the main thread empties the ring
      // before it next reads from it.
      _clearPending = true;
    }
    _ClearCache(onConsumer);
    std::shared_ptr<Socket> sock = std::move(_socket);
    _hasSocket = false;
    _connected = false;
    if (!sock) return;
    boost::system::error_code ignored;
    if (sock->connected) sock->sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock->connected = false;
    sock->resolver.cancel();
    // Frames still queued are dropped; the one in flight keeps its bytes until its completion.
    if (sock->writing) {
      sock->sendQueue.resize(1);
    } else {
      sock->sendQueue.clear();
    }
    sock->sock.close(ignored);
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.CloseSocket: ") + e.what());
  }
}

// Drops every cached and spare message object that is free. One still in the ring, or still
// being delivered, moves to the spares and goes once released.
void TcpSession::_ClearCache(bool onConsumer) {
  std::vector<std::shared_ptr<ProtoDynamic>> keep;
  for (auto& c : _lru)
    if (c.msg->isUsing()) keep.push_back(std::move(c.msg));
  _protoCacheDict.clear();
  _hasLastEntry = false;
  _lru.clear();
  for (auto& m : _ownedCopies)
    if (m->isUsing()) keep.push_back(std::move(m));
  _ownedCopies = std::move(keep);
  _spareCopies.clear();
  for (auto& m : _ownedCopies) _spareCopies.push_back(m.get());
  _spareBuffers->Clear(onConsumer);
}

void TcpSession::CancelStatusCallBack() {
  Lock lk(_mu);
  _statusCallback.reset();
  std::erase_if(_outbox, [](const Pending& p) { return p.kind == Pending::Kind::Status; });
  // Once this returns, no status reaches the old callback.
  _WaitForFlush(lk);
}

void TcpSession::SetSendQueueLimit(int64_t bytes) {
  if (bytes < int64_t(ProtoHeader::HeaderLength))
    throw std::out_of_range("send queue limit " + std::to_string(bytes) + " is below one frame header (28 bytes)");
  _sendQueueLimit = bytes;
}

size_t TcpSession::cachedProtoCount() {
  std::lock_guard lk(_mu);
  return _lru.size();
}

size_t TcpSession::spareBufferCount() {
  std::lock_guard lk(_mu);
  return _spareBuffers->kept();
}

int64_t TcpSession::queuedSendBytes() {
  std::lock_guard lk(_mu);
  return _socket ? _socket->queuedBytes : 0;
}

size_t TcpSession::spareCopyCount() {
  std::lock_guard lk(_mu);
  return _ownedCopies.size();
}

void TcpSession::_SendData(std::vector<uint8_t> frame) {
  Lock lk(_mu);
  _QueueFrame(std::move(frame));
  _Flush(lk);
}

void TcpSession::_QueueFrame(std::vector<uint8_t> frame) {
  std::shared_ptr<Socket> sock = _socket;
  if (!sock) return _Report(EConnectionState::SocketIsNull);
  if (!sock->connected) return _Report(EConnectionState::Disconnected);
  const size_t length = frame.size();
  if (length < ProtoHeader::HeaderLength) {
    return _Log(Pending::Kind::Error, "TcpSession.SendData: length is wrong: msg length=" + std::to_string(length) +
                                          " < header length=" + std::to_string(ProtoHeader::HeaderLength));
  }
  const uint32_t field = wire::ReadU32(frame.data());
  if (field != length) {
    return _Log(Pending::Kind::Error, "TcpSession.SendData: length is wrong: msg length=" + std::to_string(field) +
                                          " != buffer length=" + std::to_string(length));
  }
  const int64_t limit = _sendQueueLimit.load();
  if (sock->queuedBytes + int64_t(length) > limit) {
    // The server is not reading. Refused once with a status; what is queued stays.
    if (sock->refusing) return;
    sock->refusing = true;
    _Log(Pending::Kind::Warning, "TcpSession.SendData: send queue full: " + std::to_string(sock->queuedBytes) +
                                     " bytes waiting, a frame of " + std::to_string(length) +
                                     " bytes refused (limit " + std::to_string(limit) + ")");
    return _Report(EConnectionState::SendError);
  }
  try {
    sock->sendQueue.push_back(SendState{std::move(frame)});
    sock->queuedBytes += int64_t(length);
    sock->refusing = false;
    if (!sock->writing) _StartSend(sock);
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.SendData: ") + e.what());
    if (!sock->sendQueue.empty() && !sock->writing) {
      // The frame just queued could not be started: it alone is dropped.
      sock->queuedBytes -= int64_t(sock->sendQueue.back().frame.size());
      sock->sendQueue.pop_back();
      sock->sent = 0;
    }
    _Report(EConnectionState::SendError);
  }
}

// Writes the front frame piece by piece; each step runs under the lock (no composed operation
// touches the socket behind the lock's back).
void TcpSession::_StartSend(const std::shared_ptr<Socket>& sock) {
  SendState& st = sock->sendQueue.front();
  sock->sock.async_write_some(asio::buffer(st.frame.data() + sock->sent, st.frame.size() - sock->sent),
                              [this, sock](const boost::system::error_code& ec, size_t n) {
                                Lock lk(_mu);
                                _SendCallBack(sock, ec, n);
                                _Flush(lk);
                              });
  sock->writing = true;
}

void TcpSession::_SendCallBack(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec, size_t n) {
  if (sock != _socket) return;
  sock->writing = false;
  if (sock->sendQueue.empty()) {
    _Log(Pending::Kind::Log, "TcpSession.SendCallBack: state = NULL");
    return;
  }
  try {
    if (ec) throw boost::system::system_error(ec);
    const size_t length = sock->sendQueue.front().frame.size();
    sock->sent += n;
    if (sock->sent < length) {
      if (n == 0) {
        _Log(Pending::Kind::Error, "TcpSession.SendCallBack: sent bytes=" + std::to_string(sock->sent) +
                                       " less than real length=" + std::to_string(length));
        throw std::runtime_error("the socket accepted no bytes");
      }
      return _StartSend(sock);
    }
    sock->sent = 0;
    sock->queuedBytes -= int64_t(length);
    sock->sendQueue.pop_front();
    if (!sock->sendQueue.empty()) _StartSend(sock);
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.SendCallBack: ") + e.what());
    // The stream may now end inside a frame; what is queued behind it would be misread.
    sock->sendQueue.clear();
    sock->queuedBytes = 0;
    sock->sent = 0;
    _Report(EConnectionState::SendError);
  }
}

void TcpSession::_ReadData(const std::shared_ptr<Socket>& sock) {
  if (!sock->connected) return _Report(EConnectionState::Disconnected);
  _msgBuffer.PrepareRead();
  if (_msgBuffer.WriteSpace() <= 0) _msgBuffer._MoveBuffer();
  sock->sock.async_read_some(asio::buffer(_msgBuffer.WritePos(), size_t(_msgBuffer.WriteSpace())),
                             [this, sock](const boost::system::error_code& ec, size_t n) {
                               Lock lk(_mu);
                               _ReceiveCallback(sock, ec, n);
                               _Flush(lk);
                             });
}

void TcpSession::_ReceiveCallback(const std::shared_ptr<Socket>& sock, const boost::system::error_code& ec, size_t n) {
  // The session's socket was closed while the receive ran.
  if (!_socket) return _Log(Pending::Kind::Log, "TcpSession.ReceiveCallback: Socket == null");
  if (sock != _socket) return;
  if (!sock->connected) {
    _Log(Pending::Kind::Log, "TcpSession.ReceiveCallback: NOT Connected");
    return;
  }
  try {
    if (ec == asio::error::eof || (!ec && n == 0)) return _Report(EConnectionState::Disconnected);
    if (ec) throw boost::system::system_error(ec);
    _msgBuffer.Commit(int32_t(n));
    if (_RunFrames(sock) == FrameRun::Continue) _ContinueReading(sock);
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.ReceiveCallback: ") + e.what());
    _CloseLocked(false);
    _Report(EConnectionState::ReceiveError);
  }
}

void TcpSession::_ContinueReading(const std::shared_ptr<Socket>& sock) {
  if (!_msgBuffer.FrameFits()) {
    _Log(Pending::Kind::Error, "Debug Info: TcpSession.ReceiveCallback: Not enough buffer size: msgLength " +
                                   std::to_string(_msgBuffer.msgLength) + " > (buffer total size " +
                                   std::to_string(MsgRecvBuffer::RecvBufferLength) + " - buffer startPos " +
                                   std::to_string(_msgBuffer.startPos) + ")");
    _msgBuffer._MoveBuffer();
  }
  _ReadData(sock);
}

TcpSession::FrameRun TcpSession::_RunFrames(const std::shared_ptr<Socket>& sock) {
  _logCopies = Debug::HasTakers();
  const auto stop = _msgBuffer.ParseFrames([&](const FrameView& f) { return _DeliverFrame(sock, f); });
  _msgQueue.Flush();  // one hand-over per read, not per frame
  if (stop == MsgRecvBuffer::Stop::Invalid) {
    _Log(Pending::Kind::Error, "TcpSession.ReceiveCallback: Invalid message, msgLength = " + std::to_string(_msgBuffer.msgLength));
    _CloseLocked(false);
    _Report(EConnectionState::DataInvalid);
    return FrameRun::Closed;
  }
  return stop == MsgRecvBuffer::Stop::Refused ? FrameRun::Paused : FrameRun::Continue;
}

bool TcpSession::_DeliverFrame(const std::shared_ptr<Socket>& sock, const FrameView& f) {
  if (_msgQueue.IsFullForProducer()) {
    // Flow control: stop reading. Re-check after raising the flag, so a slot freed in between
    // is not missed; whoever clears the flag carries on the reading.
    _readPaused.store(true);
    if (_msgQueue.IsFull() || !_readPaused.exchange(false)) {
      sock->readPaused = true;
      return false;
    }
  }
  ProtoDynamic* msg = _MessageFor(f.wireProto);
  msg->Fill(f);
  _msgQueue.Push(msg);  // single producer: not full, checked above
  return true;
}

// The cached object of the id when it is free; else a copy (logged once per copy). A new id
// takes the place of the least recently used one when the cache is full.
ProtoDynamic* TcpSession::_MessageFor(uint32_t wireProto) {
  std::list<Cached>::iterator entry;
  bool cached = _hasLastEntry && _lastEntry->proto == wireProto;
  if (cached) {
    entry = _lastEntry;
  } else if (auto it = _protoCacheDict.find(wireProto); it != _protoCacheDict.end()) {
    entry = it->second;
    cached = true;
  }
  if (cached) {
    _lastEntry = entry;
    _hasLastEntry = true;
    if (entry != _lru.begin()) _lru.splice(_lru.begin(), _lru, entry);
    if (!entry->msg->isUsing()) return entry->msg.get();
    _NoteCopy(wireProto);
    return _SpareCopy();
  }
  if (_lru.size() < kMaxCachedProtos) {
    _lru.push_front({wireProto, std::make_shared<ProtoDynamic>(_spareBuffers)});
    _protoCacheDict.emplace(wireProto, _lru.begin());
    _lastEntry = _lru.begin();
    _hasLastEntry = true;
    return _lru.front().msg.get();
  }
  // Reuse the oldest entry, its map node and, when it is free, its object.
  auto oldest = std::prev(_lru.end());
  auto node = _protoCacheDict.extract(oldest->proto);
  node.key() = wireProto;
  _protoCacheDict.insert(std::move(node));
  _lru.splice(_lru.begin(), _lru, oldest);
  oldest->proto = wireProto;
  _lastEntry = oldest;
  _hasLastEntry = true;
  if (oldest->msg->isUsing()) {
    // Still held (taken and not yet released): it stays alive among the spares.
    _spareCopies.push_back(_ownedCopies.emplace_back(std::move(oldest->msg)).get());
    oldest->msg = std::make_shared<ProtoDynamic>(_spareBuffers);
  }
  return oldest->msg.get();
}

// The id's own object still waits in the ring. Extra copies are released in the order they
// were pushed, so the oldest one is the one to try; a new copy is made only when it is busy.
ProtoDynamic* TcpSession::_SpareCopy() {
  ProtoDynamic* msg;
  if (!_spareCopies.empty() && !_spareCopies.front()->isUsing()) {
    msg = _spareCopies.front();
    _spareCopies.pop_front();
    // The next copies come round in this order: start fetching them now.
    if (_spareCopies.size() > kPrefetchAhead) _spareCopies[kPrefetchAhead]->PrefetchForFill();
  } else {
    msg = _ownedCopies.emplace_back(std::make_shared<ProtoDynamic>(_spareBuffers)).get();
  }
  // Every copy stays in the rotation; there are never more than were in use at once.
  _spareCopies.push_back(msg);
  return msg;
}

void TcpSession::_Resume() {
  Lock lk(_mu);
  _ResumeLocked();
  _Flush(lk);
}

// The frames already buffered are cut here, without waking the I/O thread: under load its
// wake-up costs more than the work. The producer's side of the ring and the socket are only
// touched under the lock, whichever thread holds it. What this reports is emitted by the I/O
// thread, never from inside the consumer's call. When the lock is busy the I/O thread does it.
void TcpSession::_ResumeFromConsumer() {
  Lock lk(_mu, std::try_to_lock);
  if (!lk) {
    asio::post(_io->ctx, [this] { _Resume(); });
    return;
  }
  _ResumeLocked();
  if (!_outbox.empty()) asio::post(_io->ctx, [this] {
      Lock lk(_mu);
      _Flush(lk);
    });
}

void TcpSession::_ResumeLocked() {
  std::shared_ptr<Socket> sock = _socket;
  if (!sock || !sock->connected || !sock->readPaused) return;
  sock->readPaused = false;
  try {
    if (_RunFrames(sock) == FrameRun::Continue) _ContinueReading(sock);
  } catch (const std::exception& e) {
    _Log(Pending::Kind::Warning, std::string("EXCEPTION: TcpSession.ReceiveCallback: ") + e.what());
    _CloseLocked(false);
    _Report(EConnectionState::ReceiveError);
  }
}

std::shared_ptr<ProtoDynamic> TcpSession::GetMsg() {
  ProtoDynamic* msg = _PopMsg();
  return msg ? msg->shared_from_this() : nullptr;
}

ProtoDynamic* TcpSession::_PopMsg() {
  if (_clearPending.load() && _clearPending.exchange(false)) _msgQueue.Clear();
  ProtoDynamic* msg = _msgQueue.Pop();
  // Resume once half the ring is free (or it is empty), not at every slot: one wake-up per
  // batch of messages. The freed slots are published before the flag is looked at, so a
  // producer that paused after our look still sees them.
  if (_readPaused.load() && (!msg || _msgQueue.Count() <= MsgRecvQueue::MaxMsgNum / 2)) {
    _msgQueue.Release();
    if (_readPaused.exchange(false)) _ResumeFromConsumer();
  }
  return msg;
}

int32_t TcpSession::GetMsgCount() {
  if (_clearPending.load() && _clearPending.exchange(false)) _msgQueue.Clear();
  return _msgQueue.Count();
}

}  // namespace Wexa::Brask
