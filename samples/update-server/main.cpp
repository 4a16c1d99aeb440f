// A small hot-update server for local play and tests. At start it writes DIR/aa/md5.bytes, the
// integrity list of every file under DIR/aa (MD5 digest and size per key "aa/<path>", keys in
// byte order), then serves DIR over HTTP GET on 127.0.0.1; with --packet PDIR it also serves
// the left-out bundles of `brask pack --leave-out` (PDIR, the OUT-packet folder) under "/packet/".
//
//   brask_update_server DIR [--port N] [--list-only] [--packet PDIR]
//
// --port 0 (the default) picks a free port; the port in use is printed as "listening on PORT".
// --list-only writes the list and exits (for an install package's own list).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <utility>  // before Asio: its coroutine support uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include "app/command_line.h"
#include "brask/assets/md5_list.h"
#include "brask/core/file_util.h"
#include "brask/core/path_guard.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

namespace {

// The list of DIR/aa as the client reads it; false when a file cannot be read.
bool WriteList(const fs::path& root) {
  // Ends with one map entry per accepted file, and DIR/aa/md5.bytes is written only after every
  // one of them could be read. A failure on the way returns false and leaves an earlier list as it
  // was.
  Wexa::Brask::MD5Message list;
  const fs::path aa = root / "aa";
  std::error_code ec;
  // An iterator that fails becomes the end iterator, so the loop stops the same way for a finished
  // walk and a broken one. Only the check of ec after the loop tells them apart.
  for (auto it = fs::recursive_directory_iterator(aa, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // Keys use forward slashes and are relative to aa: DIR/aa/ui/a.bundle becomes
    // "aa/ui/a.bundle".
    const std::string key = "aa/" + fs::relative(it->path(), aa).generic_string();
    // The list of an earlier run lies in the same folder. It cannot hold its own digest, since
    // writing the digest would change the file.
    if (key == "aa/md5.bytes") continue;
    std::string why;
    // A key the list may not hold costs only its own file: it is reported and left out, and the
    // run goes on.
    if (!Wexa::Brask::IsIntegrityListKey(key, &why)) {
      std::cerr << "skipping " << key << ": " << why << "\n";
      continue;
    }
    auto& entry = (*list.mutable_md5())[key];
    try {
      entry.set_md5(Wexa::Brask::FileUtil::GetFileMd5(it->path().string()));
    } catch (const std::exception& e) {
      std::cerr << "cannot read " << it->path() << ": " << e.what() << "\n";
      return false;
    }
    entry.set_sizeb(static_cast<uint32_t>(fs::file_size(it->path())));
  }
  if (ec) {
    std::cerr << "cannot list " << aa << ": " << ec.message() << "\n";
    return false;
  }
  // The streams live in an inner scope because the coded stream hands over its last buffered bytes
  // when destroyed. Reading `bytes` before that could give a wrong length. Deterministic output
  // sorts the map keys, so the same files give the same list.
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream raw(&bytes);
    google::protobuf::io::CodedOutputStream coded(&raw);
    coded.SetSerializationDeterministic(true);
    list.SerializeToCodedStream(&coded);
  }
  std::string error;
  if (!Wexa::Brask::FileUtil::WriteBytes((aa / "md5.bytes").string(), bytes, &error)) {
    std::cerr << "cannot write the list: " << error << "\n";
    return false;
  }
  std::cout << "md5.bytes: " << list.md5_size() << " files" << std::endl;
  return true;
}

// Runs on a thread of its own and owns its arguments, as the accept loop moves on at once. It
// answers one request, and the connection closes when `socket` goes out of scope.
void Serve(tcp::socket socket, const std::string root, const std::string packetRoot) {
  beast::flat_buffer buffer;
  http::request<http::empty_body> req;
  boost::system::error_code ec;
  http::read(socket, buffer, req, ec);
  if (ec) return;
  std::string target(req.target());
  // Drops a query: "/aa/x?v=3" becomes "/aa/x". Without a '?', find gives npos and substr keeps
  // the whole target.
  target = target.substr(0, target.find('?'));
  std::optional<std::string> path;
  const std::string packetPrefix = "/packet/";
  // The packet prefix is tried first, so with --packet it hides a folder DIR/packet. Without
  // --packet the same target falls through to DIR. A bare "/" matches neither branch and leaves
  // `path` empty.
  if (!packetRoot.empty() && target.rfind(packetPrefix, 0) == 0)
    path = Wexa::Brask::ConfinePath(packetRoot, target.substr(packetPrefix.size()));
  else if (target.size() > 1 && target[0] == '/')
    path = Wexa::Brask::ConfinePath(root, target.substr(1));
  http::file_body::value_type body;
  // The file is opened only for a GET of a regular file. Another method, no path, a folder or a
  // failed open all leave `body` closed and share the 404 below.
  if (req.method() == http::verb::get && path && fs::is_regular_file(*path)) body.open(path->c_str(), beast::file_mode::scan, ec);
  if (!body.is_open()) {
    http::response<http::string_body> res{http::status::not_found, req.version()};
    res.set(http::field::content_type, "text/plain");
    res.body() = "not found\n";
    res.keep_alive(false);
    res.prepare_payload();
    http::write(socket, res, ec);
    std::cout << "404 " << target << std::endl;
    return;
  }
  http::response<http::file_body> res{http::status::ok, req.version()};
  res.set(http::field::content_type, "application/octet-stream");
  res.body() = std::move(body);
  res.keep_alive(false);
  // Sets Content-Length from the body, so it has to come after the body is moved in.
  res.prepare_payload();
  http::write(socket, res, ec);
  std::cout << "200 " << target << std::endl;
}

}  // namespace

const char* const kHelp =
    "usage: brask_update_server DIR [--port N] [--list-only] [--packet PDIR]\n"
    "\n"
    "Writes DIR/aa/md5.bytes, the integrity list of every file under DIR/aa, then serves DIR\n"
    "over HTTP GET on 127.0.0.1 for hot updates.\n"
    "\n"
    "options:\n"
    "  --port N        the port to listen on; 0 (the default) picks a free one; the port in\n"
    "                  use is printed as \"listening on PORT\"\n"
    "  --list-only     write the list and exit\n"
    "  --packet PDIR   also serve the left-out bundles of `brask pack --leave-out` (the\n"
    "                  OUT-packet folder) under /packet/\n"
    "  -h, --help      this text\n"
    "      --version   the version of brask\n"
    "An option's value may also follow an equals sign: --port=3001.\n";

int main(int argc, char** argv) {
  const char* const program = "brask_update_server";
  std::string dir;
  int port = 0;
  bool listOnly = false;
  std::string packetDir;
  std::vector<brask_cli::Arg> args;
  // A returned status means the program is done, as after --help or a usage error. The bool beside
  // each option says whether it takes a value.
  if (auto status = brask_cli::ParseProgramArgs(argc, argv, program,
                                                {{"--port", true}, {"--packet", true}, {"--list-only", false}}, kHelp, args))
    return *status;
  for (const brask_cli::Arg& a : args) {
    int status = 0;
    if (a.name == "--port") {
      if (!brask_cli::PortValue(program, a, port, status)) return status;
    } else if (a.name == "--packet") {
      packetDir = a.value;
    } else if (a.name == "--list-only") {
      listOnly = true;
    } else if (dir.empty()) {
      dir = a.value;
    } else {
      return brask_cli::UsageError(program, "only one DIR, got '" + dir + "' and '" + a.value + "'");
    }
  }
  if (dir.empty()) return brask_cli::UsageError(program, "missing DIR");
  // Made absolute and normalised once, before any thread uses it: "./www/../game" run in /srv
  // becomes /srv/game.
  const fs::path root = fs::absolute(dir).lexically_normal();
  if (!fs::is_directory(root / "aa")) {
    std::cerr << "brask_update_server: " << (root / "aa") << " is not a folder\n";
    return 1;
  }
  const std::string packetRoot = packetDir.empty() ? std::string() : fs::absolute(packetDir).lexically_normal().string();
  // The list is written before the port opens, so no client can fetch the one from an earlier run.
  if (!WriteList(root)) return 1;
  if (listOnly) return 0;
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  // Asks the socket, since `port` is still 0 when the system picked one. endl flushes, so a parent
  // process reading through a pipe or file sees the line at once.
  std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
  for (;;) {
    tcp::socket socket(io);
    boost::system::error_code ec;
    acceptor.accept(socket, ec);
    if (ec) continue;
    std::thread(Serve, std::move(socket), root.string(), packetRoot).detach();
  }
}
