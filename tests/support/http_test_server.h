#pragma once
// A scriptable HTTP (or HTTPS) server on 127.0.0.1 for the tests: per path a status, a body, a
// delay before the headers, a stall mid-body, a truncated body, a slow drip or a connection held
// open; unscripted paths are served from a folder when one is set. Boost.Beast, one thread per
// connection; Stop (or the destructor) wakes and joins every thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brask_test {

struct HttpRoute {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  std::string location;     // sent as "Location" (redirects)
  int delayMs = 0;          // before the headers
  long stallAfter = -1;     // send this many body bytes, then send nothing more until stopped
  bool truncate = false;    // announce more bytes than the body has, send the body, close
  size_t dripBytes = 0;     // send the body this many bytes at a time ...
  int dripMs = 0;           // ... with this pause between pieces
  bool holdOpen = false;    // read the request and never answer
  int failFirst = 0;        // answer 503 to the first this many requests
};

inline HttpRoute Answer(int status, std::string body = "") {
  HttpRoute r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

struct SeenRequest {
  std::string method, target, contentType, body;
};

// A throw-away certificate authority and a server certificate it signed, all PEM.
struct TestCertificates {
  std::string caCert, serverCert, serverKey;
  // `signedByCa` false gives a self-signed server certificate that no CA vouches for.
  static TestCertificates Make(const std::string& ipAddress, bool signedByCa = true);
};

class HttpTestServer {
 public:
  HttpTestServer();
  // HTTPS with the given server certificate and key.
  explicit HttpTestServer(const TestCertificates& tls);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https).
  std::string base() const;
  std::string url(const std::string& path) const { return base() + path; }

  void Route(const std::string& path, HttpRoute route);
  void ServeFolder(const std::string& folder);

  std::vector<SeenRequest> requests() const;
  int count(const std::string& path) const;
  int maxInFlight() const { return maxInFlight_.load(); }
  void Stop();

 private:
  struct Impl;
  void Accept();
  template <class Stream>
  void Serve(Stream& stream);
  bool Sleep(int ms);  // false when stopped meanwhile

  Impl* impl_;
  uint16_t port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
  std::map<std::string, HttpRoute> routes_;
  std::map<std::string, int> served_;
  std::string folder_;
  std::vector<SeenRequest> seen_;
  std::vector<int> openFds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
  std::atomic<int> inFlight_{0}, maxInFlight_{0};
};

}  // namespace brask_test
