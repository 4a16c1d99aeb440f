/*
 * Reads, replaces, moves and hashes whole files through POSIX calls. New content goes through
 * WithTemporary, which fills a sibling file and lets Publish flush and rename it, so a reader of
 * the path sees the old content or the new one, not a mix. The inner helpers throw
 * std::system_error; WriteBytes and MoveOverwrite turn that into false plus an error text, while
 * WriteAtomic and GetFileMd5 let it pass to the caller.
 */
#include "brask/core/file_util.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "brask/core/path_guard.h"
#include "brask/core/text_codec.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace Wexa::Brask {

namespace {

// Atomic, so a thread that is publishing sees either the old or the new pointer when the seam is
// swapped.
std::atomic<FileUtil::RenameFn> g_rename{nullptr};

// Large reads keep the digest loop close to in-memory speed.
constexpr size_t kChunk = 1 << 20;

// Call it directly after the failed system call, since it reads errno as that call left it.
[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

std::string NotFound(const std::string& path) { return "Could not find file '" + path + "'."; }

// Sole owner of a descriptor, closed when the scope ends, also by an exception. A negative value
// means there is nothing to close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the destructor then finds -1 and does not close the number a second time.
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// One write may take fewer bytes than asked, so the loop goes on from where it stopped: with 10
// bytes and a first write of 4, p moves by 4 and 6 remain. `path` serves the error text only.
void WriteAll(int fd, const char* p, size_t n, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write " + path);
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// ::rename, or the test seam when one is set.
int Rename(const std::string& from, const std::string& to) {
  // Loaded once, so the null test and the call use the same pointer. A replacement has to set
  // errno on failure as ::rename does, because callers read it.
  FileUtil::RenameFn rn = g_rename.load();
  return (rn ? rn : &::rename)(from.c_str(), to.c_str());
}

// Flushes and closes the temporary, then publishes it; removes it on any failure.
void Publish(Fd& fd, const std::string& tmp, const std::string& path) {
  // The flush comes before the rename, so the final name does not point at data that has yet to
  // reach the disk.
  if (::fsync(fd.get()) != 0) ThrowErrno("flush " + tmp);
  // Released before closing, so a failed close is reported here and Fd does not close the
  // descriptor again.
  if (::close(fd.release()) != 0) ThrowErrno("close " + tmp);
  if (Rename(tmp, path) != 0) ThrowErrno("rename " + tmp + " to " + path);
}

// Opens the temporary, has `body` fill it, then publishes it. "a/b.json" is built as
// "a/b.json.tmp", in the same folder, which keeps the final rename within one file system. A
// failed open throws before the try block, as there is nothing to remove yet.
template <class Body>
void WithTemporary(const std::string& path, Body&& body) {
  std::string tmp = path + ".tmp";
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) ThrowErrno("create " + tmp);
  try {
    body(fd.get(), tmp);
    Publish(fd, tmp, path);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

// Returns false so that callers can report and leave in one statement; a null `error` drops the
// message.
bool Report(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

void FileUtil::SetRenameForTesting(RenameFn fn) { g_rename.store(fn); }

bool FileUtil::Exists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  // Folders are excluded, while a symbolic link counts as what it points to, because fs::status
  // follows links.
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::optional<std::string> FileUtil::ReadAllBytes(const std::string& path, std::string* error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) Report(error, NotFound(path));
    else Report(error, std::system_category().message(errno));
    return std::nullopt;
  }
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX, so it has to be turned away here to get a clear
  // message.
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Report(error, "'" + path + "' is a folder.");
    return std::nullopt;
  }
  std::string out;
  // The size is only a hint for the allocation. The loop reads until end of file, so a file that
  // reports size 0 or grows meanwhile is still read to its end.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  std::vector<char> buf(64 * 1024);
  while (true) {
    ssize_t r = ::read(fd.get(), buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      Report(error, std::system_category().message(errno));
      return std::nullopt;
    }
    if (r == 0) break;
    out.append(buf.data(), static_cast<size_t>(r));
  }
  return out;
}

std::optional<std::string> FileUtil::LoadFileByPath(const std::string& path) {
  std::string error;
  auto bytes = ReadAllBytes(path, &error);
  if (!bytes) {
    engine::Debug::Log("Load " + path + " failed. " + error);
    return std::nullopt;
  }
  return DecodeUtf8Text(*bytes);
}

void FileUtil::WriteAtomic(const std::string& path, std::string_view content) {
  WithTemporary(path, [&](int fd, const std::string& tmp) { WriteAll(fd, content.data(), content.size(), tmp); });
}

bool FileUtil::WriteString(const std::string& path, std::string_view content, std::string* error) {
  return WriteBytes(path, content, error);
}

bool FileUtil::WriteBytes(const std::string& path, std::string_view content, std::string* error) {
  try {
    WriteAtomic(path, content);
  } catch (const std::exception& e) {
    return Report(error, e.what());
  }
  // Clears a message left by an earlier call, so callers may reuse one string.
  if (error) error->clear();
  return true;
}

bool FileUtil::MoveOverwrite(const std::string& srcPath, const std::string& destPath, std::string* error) {
  if (!Exists(srcPath)) return Report(error, NotFound(srcPath));
  if (Rename(srcPath, destPath) == 0) {
    if (error) error->clear();
    return true;
  }
  // EXDEV means that source and destination lie on different file systems, the one rename failure
  // that copying can solve.
  if (errno != EXDEV) return Report(error, std::system_category().message(errno));
  // Another file system: copy beside the destination, publish by rename, then drop the source.
  try {
    Fd in(::open(srcPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) ThrowErrno("open " + srcPath);
    WithTemporary(destPath, [&](int out, const std::string& tmp) {
      std::vector<char> buf(kChunk);
      while (true) {
        ssize_t r = ::read(in.get(), buf.data(), buf.size());
        if (r < 0) {
          if (errno == EINTR) continue;
          ThrowErrno("read " + srcPath);
        }
        if (r == 0) break;
        WriteAll(out, buf.data(), static_cast<size_t>(r), tmp);
      }
    });
    // Deleted last, once the destination is published, so a failure in the copy leaves the source
    // in place.
    if (::unlink(srcPath.c_str()) != 0) ThrowErrno("delete " + srcPath);
  } catch (const std::exception& e) {
    return Report(error, e.what());
  }
  if (error) error->clear();
  return true;
}

bool FileUtil::EmptyFolder(const std::string& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return true;
  std::vector<fs::path> entries;
  // The entries are collected first because deleting while a directory_iterator runs leaves it
  // unspecified whether it still shows them.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (!ec)
    for (auto& e : entries) {
      fs::remove_all(e, ec);
      if (ec) break;
    }
  if (ec) {
    engine::Debug::Log("Empty " + path + " failed, " + ec.message());
    return false;
  }
  return true;
}

void FileUtil::EnsureFolder(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  // A bare name such as "a.txt" has no parent part, so there is nothing to create. "a/b/" has the
  // parent "a/b", so a trailing slash creates that folder itself.
  if (folder.empty()) return;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec) engine::Debug::Log("Ensure " + folder.string() + " failed, " + ec.message());
}

bool FileUtil::CopyFromSteamingAssetToPersistent(const std::string& path, std::string* error) {
  std::string why;
  auto target = ConfineScriptPath(engine::Application::persistentDataPath(), path, &why);
  if (!target) return Report(error, why);
  // Takes the normalised script path back as the tail of the target: for a 7-character path, the
  // last 7 characters. This relies on ConfineScriptPath keeping the length of the path.
  const std::string relative = target->substr(target->size() - path.size());
  std::string source = engine::Application::streamingAssetsPath();
  // The desktop install package is a folder; its URL form is accepted too.
  if (source.rfind("file://", 0) == 0) source.erase(0, 7);
  else if (source.find("://") != std::string::npos) return Report(error, "Unsupported streaming-assets URL " + source);
  source += "/" + relative;
  std::string readError;
  auto bytes = ReadAllBytes(source, &readError);
  if (!bytes) return Report(error, readError);
  engine::Debug::Log(DecodeUtf8Text(*bytes));
  // WriteBytes creates no folders; if the target's parent is missing, the temporary cannot be
  // opened and the answer is false.
  return WriteBytes(*target, *bytes, error);
}

std::string FileUtil::GetFileMd5(const std::string& path) {
  if (!Exists(path)) return "";
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno("open " + path);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 unavailable");
  // One buffer serves the whole loop, so memory use stays at 1,048,576 bytes however large the
  // file is.
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kChunk]);
  while (true) {
    ssize_t r = ::read(fd.get(), buf.get(), kChunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("read " + path);
    }
    if (r == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(r));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &n);
  // EVP_DigestFinal_ex sets n to 16 for MD5, which gives the 32 hex digits.
  return ToLowerHex(md, n);
}

// Hashes bytes already in memory in one call. LocalStorage uses it for the check digits of its
// wrapped files, so changing the digest or its hex form makes existing ones unreadable.
std::string FileUtil::GetSteamingMd5(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 failed");
  return ToLowerHex(md, n);
}

}  // namespace Wexa::Brask
