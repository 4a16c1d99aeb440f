#include "brask/net/debug_network_manager.h"

#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "brask/core/text_codec.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using engine::Debug;

namespace {

// Bytes at the end of `bytes` that begin a UTF-8 character the next read completes.
size_t IncompleteTail(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    return len > back && c < 0xF5 ? back : 0;
  }
  return 0;
}

// The text of one receive: `carry` (the cut character of the last one) and the new bytes,
// decoded as UTF-8 with U+FFFD for bytes that are not; a character cut at the end waits in
// `carry` for the next receive.
std::string DecodeReceived(std::string& carry, const uint8_t* data, size_t n) {
  std::string bytes = std::move(carry);
  bytes.append(reinterpret_cast<const char*>(data), n);
  const size_t tail = IncompleteTail(bytes);
  carry = bytes.substr(bytes.size() - tail);
  const std::string_view whole(bytes.data(), bytes.size() - tail);
  std::string text;
  text.reserve(whole.size());
  for (size_t i = 0; i < whole.size();) AppendUtf8(text, NextCodePoint(whole, i));
  return text;
}

}  // namespace

struct DebugNetworkManager::Sock {
  asio::io_context io;
  tcp::socket s{io};
};

DebugNetworkManager& DebugNetworkManager::Instance() {
  static DebugNetworkManager instance;
  return instance;
}

DebugNetworkManager::DebugNetworkManager() = default;

DebugNetworkManager::~DebugNetworkManager() { Close(); }

void DebugNetworkManager::SetIpAddress(const std::string& s) { ipString = s; }

void DebugNetworkManager::ConnectToServer() {
  Close();
  auto sock = std::make_unique<Sock>();
  Debug::LogError(ipString);
  try {
    const tcp::endpoint ep(asio::ip::make_address_v4(ipString), static_cast<unsigned short>(port));
    sock->s.open(tcp::v4());
    sock->s.connect(ep);
  } catch (const std::exception& e) {
    Debug::Log(e.what());
    return;
  }
  socket = std::move(sock);
  _isConnected = true;
  _receiving = true;
  t = std::thread([this] { ReceiveLoop(); });
}

void DebugNetworkManager::ReceiveLoop() {
  std::string carry;
  while (_isConnected.load()) {
    boost::system::error_code ec;
    const size_t n = socket->s.read_some(asio::buffer(data), ec);
    // The peer closed, or Close shut the socket down: the loop ends, and the channel counts as
    // closed from then on.
    if (ec || n == 0) break;
    const std::string text = DecodeReceived(carry, data, n);
    if (text.empty()) continue;
    const size_t colon = text.find(':');
    std::string payload;
    {
      std::lock_guard lk(_textMu);
      if (colon == std::string::npos) {
        // No payload to log; the whole text names the message.
        _luaName = text;
        _luaString.clear();
        continue;
      }
      _luaName = text.substr(0, colon);
      _luaString = text.substr(colon + 1);
      payload = _luaString;
    }
    Debug::Log(payload);
  }
  _isConnected = false;
  _receiving = false;
}

bool DebugNetworkManager::SendMessage(const std::string& str) {
  std::vector<uint8_t> frame;
  try {
    frame = PackString(str);
  } catch (const std::length_error& e) {
    Debug::LogError(std::string("DebugNetworkManager.SendMessage: ") + e.what());
    return false;
  }
  if (!socket || !_isConnected.load()) return false;
  boost::system::error_code ec;
  asio::write(socket->s, asio::buffer(frame), ec);
  if (ec) {
    Debug::Log("DebugNetworkManager.SendMessage: " + ec.message());
    return false;
  }
  return true;
}

void DebugNetworkManager::Close() {
  _isConnected = false;
  if (!socket) return;
  boost::system::error_code ignored;
  // Shutting down wakes the blocked receive; the socket is closed once the thread is gone.
  socket->s.shutdown(tcp::socket::shutdown_both, ignored);
  if (t.joinable()) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
  socket->s.close(ignored);
  socket.reset();
}

std::vector<uint8_t> DebugNetworkManager::PackString(const std::string& str) {
  if (str.size() > kMaxText)
    throw std::length_error("text of " + std::to_string(str.size()) + " bytes is over the 65535-byte limit");
  std::vector<uint8_t> out(2 + str.size());
  out[0] = uint8_t(str.size() & 0xff);
  out[1] = uint8_t(str.size() >> 8);
  std::copy(str.begin(), str.end(), out.begin() + 2);
  return out;
}

std::vector<uint8_t> DebugNetworkManager::WriteMessage(const std::string& message) {
  std::vector<uint8_t> out;
  out.reserve(message.size() * 2);
  out.insert(out.end(), message.begin(), message.end());
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

std::string DebugNetworkManager::luaName() const {
  std::lock_guard lk(_textMu);
  return _luaName;
}

std::string DebugNetworkManager::luaString() const {
  std::lock_guard lk(_textMu);
  return _luaString;
}

}  // namespace Wexa::Brask
