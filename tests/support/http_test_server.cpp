/*
 * Accepts loopback connections on one thread and answers each on a thread of its own, one request
 * per connection. Such a thread does the TLS handshake if there is one, parses and records the
 * request, copies its route or reads a file from the folder, then sends the reply with the pauses
 * and cuts the route asks for. The lock mu_ guards the routes, the request log, the open sockets
 * and the stop flag, and cv_ wakes waiting threads when Stop sets that flag. The certificate
 * helpers build the PEM texts that the HTTPS constructor loads.
 */
#include "tests/support/http_test_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace brask_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The BIO owns the bytes data points at, so they are copied before it is freed.
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

std::string Pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher and no password: the key is written unencrypted, so loading it needs no passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("certificate extension");
  // X509_add_ext stores a copy, so ext is still ours to free; -1 appends it after the others.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate that the caller must extend, sign and free, in that order. With
// a null issuer it names itself as issuer.
X509* MakeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour in the past tolerates a clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

TestCertificates TestCertificates::Make(const std::string& ipAddress, bool signedByCa) {
  TestCertificates out;
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  X509* ca = MakeCert(caKey, "brask test CA", 1, nullptr);
  AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Signing comes after the extensions because the signature covers them.
  X509_sign(ca, caKey, EVP_sha256());
  X509* server = MakeCert(serverKey, "brask test server", 2, signedByCa ? ca : nullptr);
  // Clients match an IP address against this extension and not against the common name. Without
  // the CA the certificate is its own issuer and is signed with its own key, while caCert still
  // holds the unrelated authority.
  AddExtension(server, signedByCa ? ca : server, NID_subject_alt_name, ("IP:" + ipAddress).c_str());
  X509_sign(server, signedByCa ? caKey : serverKey, EVP_sha256());
  out.caCert = Pem(ca);
  out.serverCert = Pem(server);
  out.serverKey = Pem(serverKey);
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(serverKey);
  EVP_PKEY_free(caKey);
  return out;
}

// The acceptor is built from io, so io must be declared first; it is then also destroyed last. A
// null ssl means plain HTTP.
struct HttpTestServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::unique_ptr<asio::ssl::context> ssl;
};

HttpTestServer::HttpTestServer() : impl_(new Impl) {
  // Port 0 lets the system pick a free port, which is read back once the socket is bound.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen(64);
  port_ = impl_->acceptor.local_endpoint().port();
  acceptThread_ = std::thread([this] { Accept(); });
}

HttpTestServer::HttpTestServer(const TestCertificates& tls) : HttpTestServer() {
  tls_ = true;
  impl_->ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  impl_->ssl->use_certificate_chain(asio::buffer(tls.serverCert));
  impl_->ssl->use_private_key(asio::buffer(tls.serverKey), asio::ssl::context::pem);
}

HttpTestServer::~HttpTestServer() {
  // Every thread must be joined before impl_ goes, since their sockets and the acceptor live on
  // its io_context.
  Stop();
  delete impl_;
}

std::string HttpTestServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// A new route replaces the old one for that path, but the count that failFirst is compared with
// carries on.
void HttpTestServer::Route(const std::string& path, HttpRoute route) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[path] = std::move(route);
}

void HttpTestServer::ServeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mu_);
  folder_ = folder;
}

std::vector<SeenRequest> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

int HttpTestServer::count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  // The whole target is compared, so "/a?x=1" does not count for "/a", although both use the route
  // "/a".
  for (auto& r : seen_) n += r.target == path;
  return n;
}

void HttpTestServer::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    // Shutting down, unlike closing, wakes a blocked read or write and leaves the descriptor to
    // its own thread. A listed descriptor is still open, because threads unlist theirs under this
    // lock before closing it.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  cv_.notify_all();
  // The accept thread goes first, so no connection thread can be added after the swap below.
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(threads_);
  }
  // Joined without the lock, which each connection thread needs in order to finish.
  for (auto& t : threads) t.join();
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
}

bool HttpTestServer::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  // The wait returns true only if stopped_ was set, hence the negation: true means the full time
  // passed.
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

void HttpTestServer::Accept() {
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(impl_->io);
    boost::system::error_code ec;
    impl_->acceptor.accept(*socket, ec);
    std::lock_guard<std::mutex> lock(mu_);
    // Checked under the lock that Stop holds while it sets the flag: either Stop finds this socket
    // in openFds_, or this thread sees the flag and leaves.
    if (stopped_) return;
    if (ec) continue;
    const int fd = socket->native_handle();
    openFds_.push_back(fd);
    threads_.emplace_back([this, socket, fd] {
      // Sends small pieces at once instead of letting the system gather them, which would blur a
      // drip.
      socket->set_option(tcp::no_delay(true));
      if (impl_->ssl) {
        asio::ssl::stream<tcp::socket&> stream(*socket, *impl_->ssl);
        boost::system::error_code hec;
        stream.handshake(asio::ssl::stream_base::server, hec);
        if (!hec) Serve(stream);
      } else {
        Serve(*socket);
      }
      std::lock_guard<std::mutex> lock(mu_);
      std::erase(openFds_, fd);
      boost::system::error_code cec;
      socket->close(cec);
    });
  }
}

template <class Stream>
void HttpTestServer::Serve(Stream& stream) {
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  // 64 MiB, as the parser's default limit would refuse larger uploads.
  parser.body_limit(64u << 20);
  boost::system::error_code ec;
  http::read(stream, buffer, parser, ec);
  if (ec) return;
  const auto& req = parser.get();
  SeenRequest seen{std::string(req.method_string()), std::string(req.target()),
                   std::string(req[http::field::content_type]), req.body()};
  const std::string path = seen.target.substr(0, seen.target.find('?'));
  HttpRoute route;
  bool found = false;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Recorded before any answer is chosen, so requests that get 404, 503 or no answer are listed
    // too.
    seen_.push_back(seen);
    if (auto it = routes_.find(path); it != routes_.end()) {
      route = it->second;
      found = true;
      // With failFirst 2 the counts 0 and 1 give 503 and the third request gets the route. The 503
      // replaces the whole route, so its delays and cuts do not apply either.
      if (served_[path]++ < route.failFirst) route = Answer(503, "busy");
    }
    folder = folder_;
  }
  if (!found) {
    route.status = 404;
    if (!folder.empty() && path.find("..") == std::string::npos) {
      std::ifstream in(folder + path, std::ios::binary);
      if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        route.status = 200;
        route.body = ss.str();
      }
    }
  }
  const int now = ++inFlight_;
  // Raises the maximum to now unless another thread has already stored as much; a failed exchange
  // reloads m for the next comparison.
  for (int m = maxInFlight_.load(); now > m && !maxInFlight_.compare_exchange_weak(m, now);) {
  }
  // Lowers the count on every way out, including the early returns below.
  struct Leave {
    std::atomic<int>& n;
    ~Leave() { --n; }
  } leave{inFlight_};
  if (route.holdOpen) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return stopped_; });
    return;
  }
  if (route.delayMs > 0 && !Sleep(route.delayMs)) return;
  // A truncated 10-byte body is announced as 1034 bytes, so the client sees the connection end too
  // soon.
  const size_t announced = route.body.size() + (route.truncate ? 1024 : 0);
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n" +
                     "Content-Length: " + std::to_string(announced) + "\r\nContent-Type: " + route.contentType +
                     "\r\nConnection: close\r\n";
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  head += "\r\n";
  asio::write(stream, asio::buffer(head), ec);
  if (ec) return;
  std::string_view body = route.body;
  // 0 sends the headers and no body; the full length has been announced in either case.
  if (route.stallAfter >= 0) {
    asio::write(stream, asio::buffer(body.substr(0, static_cast<size_t>(route.stallAfter))), ec);
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return stopped_; });
    return;
  }
  if (route.dripBytes > 0) {
    // A 10-byte body with dripBytes 4 goes out as 4, 4 and 2 bytes, with a pause after each.
    for (size_t at = 0; at < body.size(); at += route.dripBytes) {
      asio::write(stream, asio::buffer(body.substr(at, route.dripBytes)), ec);
      if (ec || !Sleep(route.dripMs)) return;
    }
  } else {
    asio::write(stream, asio::buffer(body), ec);
  }
  if (ec) return;
  // Tells a TLS client that the data ended properly. A plain socket has no such overload, so the
  // test must be made at compile time; the calling thread closes it.
  if constexpr (!std::is_same_v<Stream, tcp::socket>) stream.shutdown(ec);
}

}  // namespace brask_test
