/*
 * Reads bundles through a shared pool of file descriptors and writes new ones. Open checks header
 * and table against the file size, keeps the table in memory and hands the descriptor to the pool.
 * Read looks a name up in that table, takes the descriptor from the pool or reopens the path, and
 * copies the bytes at the stored offset. StillCurrent and the reopen both compare the file's stat
 * data with what Open recorded, since the offsets fit that one file. The pool's mutex guards the
 * pool and is held across lookup, reopen and read.
 */
#include "engine/assets/bundle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>

#include "engine/core/engine.h"

namespace engine {

namespace {

constexpr char kMagic[8] = {'B', 'R', 'B', 'U', 'N', 'D', 'L', '1'};
constexpr uint32_t kVersion = 1;
// 8 bytes magic, 4 version, 4 entry count and 8 table size make 24; the table starts right after.
constexpr size_t kHeaderSize = 24;

// The bytes 01 02 00 00 give 513. The top byte is widened to unsigned before its shift, because a
// value of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint64_t Get64(const uint8_t* p) { return Get32(p) | (uint64_t(Get32(p + 4)) << 32); }
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Bundles are read often and never written through: skip the access-time update where allowed
// (O_NOATIME needs the file's owner).
int OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  // EPERM alone leads to the second try; on other errors errno stays as it is for the caller's
  // message.
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

// False on an error (errno set) or at the end of the file (errno 0).
bool ReadAt(int fd, uint8_t* buf, size_t n, uint64_t off) {
  // pread may return fewer bytes than asked, so buffer, count and offset move on together until
  // nothing is left. It does not use the descriptor's own file position, so no seek is needed
  // between reads.
  while (n > 0) {
    ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    // pread does not set errno at the end of a file; clearing it lets Read tell a truncated file
    // from a failed read.
    if (r == 0) errno = 0;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return true;
}

// Descriptors of open bundles, most recently used first. Reads run under the lock, so a
// descriptor is never closed while it is read from.
class DescriptorPool {
 public:
  // The methods do not lock: the caller takes this mutex first and keeps it for as long as it uses
  // a descriptor Find returned.
  std::mutex mu;

  // The descriptor of `owner`, or -1 when it has none open.
  int Find(const void* owner) {
    auto it = index_.find(owner);
    if (it == index_.end()) return -1;
    // Moves the entry to the front. splice relinks the node without invalidating iterators, so
    // index_ stays right. Identity checks come through here too and count as a use.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  // Takes ownership of `fd`. The owner must have no entry yet, or its old list node would lose its
  // index. The new entry sits in front and the limit is at least 1, so Trim cannot close it.
  void Insert(const void* owner, int fd) {
    order_.emplace_front(owner, fd);
    index_[owner] = order_.begin();
    Trim();
  }
  void Remove(const void* owner) {
    auto it = index_.find(owner);
    // Finding nothing is normal: the descriptor may have been trimmed, or Open failed before
    // inserting it.
    if (it == index_.end()) return;
    ::close(it->second->second);
    // The list node goes first, because the iterator to it is stored in the index entry erased
    // next.
    order_.erase(it->second);
    index_.erase(it);
  }
  void SetLimit(size_t n) {
    limit_ = n < 1 ? 1 : n;
    Trim();
  }
  size_t limit() const { return limit_; }
  size_t size() const { return order_.size(); }

 private:
  void Trim() {
    // Lowering the limit can close several at once: with 10 open and a new limit of 4, the 6 least
    // recently used go. The index key is read from the node before the node is popped.
    while (order_.size() > limit_) {
      ::close(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  size_t limit_ = BundleFile::kDefaultOpenFileLimit;
  std::list<std::pair<const void*, int>> order_;
  // Owners are compared by address and never dereferenced here.
  std::unordered_map<const void*, std::list<std::pair<const void*, int>>::iterator> index_;
};

// Never destroyed: bundles held by other singletons may close after static destruction began.
DescriptorPool& Pool() {
  static DescriptorPool* p = new DescriptorPool;
  return *p;
}

}  // namespace

// The entry has to go with the object: a later bundle allocated at the same address would
// otherwise find this one's descriptor.
BundleFile::~BundleFile() {
  std::lock_guard lk(Pool().mu);
  Pool().Remove(this);
}

void BundleFile::SetOpenFileLimit(size_t limit) {
  std::lock_guard lk(Pool().mu);
  Pool().SetLimit(limit);
}

size_t BundleFile::openFileLimit() {
  std::lock_guard lk(Pool().mu);
  return Pool().limit();
}

size_t BundleFile::openFileCount() {
  std::lock_guard lk(Pool().mu);
  return Pool().size();
}

BundleFile::Identity BundleFile::IdentityOf(const struct ::stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

bool BundleFile::StillCurrent() const {
  const uint64_t frame = Engine::FrameSerial();
  // Serial 0 never counts as checked. checkedFrame_ starts at 0 and Read resets it to 0 after a
  // failure, so both cases lead to a real check.
  if (frame != 0 && frame == checkedFrame_) return true;
  // A failed check records nothing, so the next call in the same frame looks at the file again.
  if (!CheckIdentity()) return false;
  checkedFrame_ = frame;
  return true;
}

bool BundleFile::CheckIdentity() const {
  struct stat st{};
  {
    std::lock_guard lk(Pool().mu);
    if (int fd = Pool().Find(this); fd >= 0) {
      // The descriptor holds the very file the table was read from: deleted or renamed over, it
      // has no links left; rewritten in place, another size or time. No path walk needed.
      return ::fstat(fd, &st) == 0 && st.st_nlink > 0 && IdentityOf(st) == identity_;
    }
  }
  if (::stat(path_.c_str(), &st) != 0) return false;
  return IdentityOf(st) == identity_;
}

std::shared_ptr<BundleFile> BundleFile::Open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<BundleFile> {
    if (error) *error = why + ": " + path;
    return nullptr;
  };
  int fd = OpenForReading(path);
  if (fd < 0) return fail(std::string("cannot open bundle (") + std::strerror(errno) + ")");
  // Closes the descriptor on the failure returns below, until the pool has taken it over.
  struct CloseUnlessKept {
    int fd;
    ~CloseUnlessKept() {
      if (fd >= 0) ::close(fd);
    }
  } guard{fd};
  // The constructor is private, so make_shared cannot be used.
  std::shared_ptr<BundleFile> b(new BundleFile());
  b->path_ = path;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a bundle file");
  b->identity_ = IdentityOf(st);
  b->checkedFrame_ = Engine::FrameSerial();
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t head[kHeaderSize];
  if (fileSize < kHeaderSize || !ReadAt(fd, head, kHeaderSize, 0)) return fail("bundle truncated in its header");
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return fail("not a bundle file (bad magic)");
  if (Get32(head + 8) != kVersion) return fail("unsupported bundle version " + std::to_string(Get32(head + 8)));
  uint32_t count = Get32(head + 12);
  uint64_t tocSize = Get64(head + 16);
  if (count > kMaxEntries) return fail("bundle table of contents too large");
  // The header check above makes fileSize at least 24, so the subtraction cannot wrap. A 100-byte
  // file allows a table of up to 76 bytes, which also bounds the allocation below.
  if (tocSize > fileSize - kHeaderSize) return fail("bundle truncated in its table of contents");
  std::vector<uint8_t> toc(static_cast<size_t>(tocSize));
  if (!toc.empty() && !ReadAt(fd, toc.data(), toc.size(), kHeaderSize)) return fail("bundle truncated in its table of contents");
  const uint64_t dataStart = kHeaderSize + tocSize;
  size_t p = 0;
  b->names_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (toc.size() - p < 4) return fail("bundle table of contents damaged");
    uint32_t len = Get32(&toc[p]);
    p += 4;
    // The name must leave room for the 16 bytes of offset and size. "a.png" takes 4 + 5 + 16 = 25
    // bytes. The length cap is tested first and keeps len + 16 from overflowing.
    if (len == 0 || len > kMaxNameLength || toc.size() - p < len + 16u) return fail("bundle table of contents damaged");
    std::string name(reinterpret_cast<const char*>(&toc[p]), len);
    p += len;
    Entry e{Get64(&toc[p]), Get64(&toc[p + 8])};
    p += 16;
    // Compares the size with what remains after the offset, since offset + size could wrap in 64
    // bits. The offset is tested first, so that remainder is never negative.
    if (e.offset < dataStart || e.offset > fileSize || e.size > fileSize - e.offset)
      return fail("bundle truncated: entry \"" + name + "\" lies past the end of the file");
    if (!b->toc_.emplace(name, e).second) return fail("bundle holds \"" + name + "\" twice");
    b->names_.push_back(std::move(name));
  }
  // Leftover bytes mean that the entry count and the table size disagree.
  if (p != toc.size()) return fail("bundle table of contents damaged");
  std::lock_guard lk(Pool().mu);
  Pool().Insert(b.get(), fd);
  // From here the pool owns the descriptor, and the guard must not close it.
  guard.fd = -1;
  return b;
}

bool BundleFile::Read(const std::string& name, std::vector<uint8_t>& out, std::string* error) const {
  auto it = toc_.find(name);
  if (it == toc_.end()) {
    if (error) *error = "bundle " + path_ + " holds no asset \"" + name + "\"";
    return false;
  }
  out.resize(static_cast<size_t>(it->second.size));
  // An empty asset succeeds without touching the file.
  if (out.empty()) return true;
  // The file no longer gives what the table promised: it is checked again before its next use.
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    checkedFrame_ = 0;
    out.clear();
    return false;
  };
  // Held to the end, so no other bundle's Insert can close this descriptor between Find and the
  // read. Reads of different bundles therefore wait for each other.
  std::lock_guard lk(Pool().mu);
  int fd = Pool().Find(this);
  if (fd < 0) {
    // Its descriptor went to other bundles: open the file again, if it is still the same file.
    fd = OpenForReading(path_);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      // The message is built before close, which may change errno.
      std::string why = "cannot open bundle again (" + std::string(std::strerror(errno)) + "): " + path_;
      if (fd >= 0) ::close(fd);
      return fail(std::move(why));
    }
    if (!(IdentityOf(st) == identity_)) {
      ::close(fd);
      return fail("bundle changed on disk since it was opened: " + path_);
    }
    // The pool owns the descriptor now, so a failed read below does not close it.
    Pool().Insert(this, fd);
  }
  if (!ReadAt(fd, out.data(), out.size(), it->second.offset)) {
    // A file that ends before the table's bytes was truncated since it was opened.
    return fail(errno == 0 ? "bundle truncated since it was opened: \"" + name + "\" lies past its end: " + path_
                           : "cannot read \"" + name + "\" from bundle (" + std::strerror(errno) + "): " + path_);
  }
  return true;
}

// Records the pair; the source is opened in Write and must still exist then. Names must be unique
// and 1 to 4096 bytes long, or Open refuses the bundle.
void BundleWriter::Add(std::string name, std::string sourcePath) { items_.push_back({std::move(name), std::move(sourcePath)}); }

bool BundleWriter::Write(const std::string& path, std::string* error, uint64_t* bytes) const {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Sizes are gathered first, because the table precedes the data and needs the final offsets.
  std::vector<uint64_t> sizes;
  uint64_t tocSize = 0;
  for (auto& it : items_) {
    std::error_code ec;
    uint64_t n = fs::file_size(it.source, ec);
    if (ec) return fail("cannot read " + it.source + ": " + ec.message());
    sizes.push_back(n);
    tocSize += 4 + it.name.size() + 16;
  }
  // With "a.png" of 100 bytes and "b.png", the table takes 50 bytes, so the assets start at 74 and
  // 174.
  uint64_t offset = kHeaderSize + tocSize;
  std::string toc;
  toc.reserve(static_cast<size_t>(tocSize));
  for (size_t i = 0; i < items_.size(); ++i) {
    Put32(toc, static_cast<uint32_t>(items_[i].name.size()));
    toc += items_[i].name;
    Put64(toc, offset);
    Put64(toc, sizes[i]);
    offset += sizes[i];
  }
  std::string head(kMagic, sizeof kMagic);
  Put32(head, kVersion);
  Put32(head, static_cast<uint32_t>(items_.size()));
  Put64(head, toc.size());

  // A sibling lies in the same directory, so the rename replaces the target in one step; until
  // then an existing bundle at `path` is untouched.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + tmp);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.write(toc.data(), static_cast<std::streamsize>(toc.size()));
    std::vector<char> buf(1 << 16);
    for (size_t i = 0; i < items_.size(); ++i) {
      std::ifstream in(items_[i].source, std::ios::binary);
      if (!in) return fail("cannot read " + items_[i].source);
      uint64_t left = sizes[i];
      while (left > 0) {
        auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, buf.size()));
        in.read(buf.data(), n);
        // The table already holds the size taken earlier, so a source that has become shorter
        // cannot be packed.
        if (in.gcount() != n) return fail(items_[i].source + " changed while it was packed");
        out.write(buf.data(), n);
        left -= static_cast<uint64_t>(n);
      }
    }
    out.flush();
    // Stream errors stick, so this one test after the flush covers the writes above. The block
    // then closes the file before the rename.
    if (!out) return fail("cannot write " + tmp);
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail("cannot rename " + tmp + ": " + ec.message());
  // `offset` has advanced to the end of the file; taking off header and table leaves the asset
  // bytes.
  if (bytes) *bytes = offset - kHeaderSize - tocSize;
  return true;
}

}  // namespace engine
