#pragma once
// A small blocking TCP client for a local debug server (development aid; nothing starts it).
// Out: texts framed by their UTF-8 byte length as a 16-bit little-endian number. In: each
// completed receive of up to 1024 bytes is one "name:payload" text; the payload is logged.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Wexa::Brask {

class DebugNetworkManager {
 public:
  static constexpr int kDefaultPort = 50000;
  static constexpr size_t kMaxText = 65535;

  static DebugNetworkManager& Instance();

  DebugNetworkManager();
  ~DebugNetworkManager();
  DebugNetworkManager(const DebugNetworkManager&) = delete;
  DebugNetworkManager& operator=(const DebugNetworkManager&) = delete;

  void SetIpAddress(const std::string& s);
  // Another port than 50000; for tests that run side by side.
  void SetPort(int p) { port = p; }
  // Connects (blocking) and starts the receive thread. A failed connect is logged and nothing
  // else happens.
  void ConnectToServer();
  // Sends one framed text; false when it was refused (65,536 bytes or more) or the send failed.
  bool SendMessage(const std::string& str);
  // Stops the receive loop and closes the socket.
  void Close();

  // The frame of a text; throws std::length_error for texts of 65,536 bytes or more.
  static std::vector<uint8_t> PackString(const std::string& str);
  // The bytes of `message` twice in a row, without a length.
  static std::vector<uint8_t> WriteMessage(const std::string& message);
  void SaveLogToFile(const std::vector<std::string>& /*lines*/) {}
  void LoadNewCodeChunk() {}

  bool isConnected() const { return _isConnected.load(); }
  bool receiving() const { return _receiving.load(); }
  std::string luaName() const;
  std::string luaString() const;

 private:
  struct Sock;
  void ReceiveLoop();

  std::string ipString = "127.0.0.1";
  int port = kDefaultPort;
  std::thread t;
  mutable std::mutex _textMu;  // luaName and luaString are written by the receive thread
  std::string _luaName, _luaString;
  std::atomic<bool> _isConnected{false};
  std::atomic<bool> _receiving{false};
  uint8_t data[1024] = {};
  std::unique_ptr<Sock> socket;
};

}  // namespace Wexa::Brask
