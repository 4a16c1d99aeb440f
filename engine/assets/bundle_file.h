#pragma once
// A bundle is one file: a header, a table of contents and the bytes of its assets.
//
//   offset 0   "BRBUNDL1"                 8 bytes
//          8   u32 version (1)
//         12   u32 entry count
//         16   u64 size of the table of contents in bytes
//         24   entries: u32 name length, name (UTF-8), u64 offset from the file start, u64 size
//              then the assets' bytes, in entry order
// All integers little-endian. Opening reads the header and the table only; each asset is read
// with one positioned read when it is asked for.
//
// Open bundles keep their tables, not their descriptors: a bounded set of descriptors is shared
// by every open bundle, least recently read closed first, and a bundle whose descriptor was
// closed opens its file again on its next read (refusing a file that changed since).
//
// Whether a kept table still fits its file is checked at most once per engine frame
// (Engine::FrameSerial; every time while no engine exists). A bundle deleted, renamed over or
// rewritten in place is therefore never served after the frame in which it changed: from the next
// frame on it is refused or read afresh. Within that frame its open descriptor keeps serving the
// file the table was read from; a read past the end of a file truncated meanwhile fails.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct stat;

namespace engine {

class BundleFile {
 public:
  ~BundleFile();
  BundleFile(const BundleFile&) = delete;
  BundleFile& operator=(const BundleFile&) = delete;

  // nullptr with the reason in `error` when the file is missing, unreadable or damaged.
  static std::shared_ptr<BundleFile> Open(const std::string& path, std::string* error);

  const std::string& path() const { return path_; }
  bool Contains(const std::string& name) const { return toc_.count(name) != 0; }
  // Entry names in table order.
  const std::vector<std::string>& names() const { return names_; }
  // Reads one asset's bytes. False with the reason in `error` when absent or unreadable.
  bool Read(const std::string& name, std::vector<uint8_t>& out, std::string* error) const;
  // True while the file at path() is still the one the table was read from. The first call in a
  // frame (and the open itself) checks: one fstat of the bundle's descriptor while it has one
  // (links, size, time), else one stat of the path; later calls in the same frame answer from
  // that unless a read of the file failed meanwhile. Limit of the fstat: an old file that lives on under another name (a hard link, a folder
  // above it renamed away) after its path got a new file still counts as current. Main thread.
  bool StillCurrent() const;
  size_t entryCount() const { return names_.size(); }

  // How many bundle descriptors may be open at once (at least 1), and how many are.
  static void SetOpenFileLimit(size_t limit);
  static size_t openFileLimit();
  static size_t openFileCount();
  static constexpr size_t kDefaultOpenFileLimit = 32;

  static constexpr uint32_t kMaxEntries = 1u << 20;
  static constexpr uint32_t kMaxNameLength = 4096;

 private:
  BundleFile() = default;
  struct Entry {
    uint64_t offset, size;
  };
  struct Identity {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const struct ::stat& st);
  bool CheckIdentity() const;
  std::string path_;
  Identity identity_;
  mutable uint64_t checkedFrame_ = 0;  // the frame in which the file was last shown current
  std::unordered_map<std::string, Entry> toc_;
  std::vector<std::string> names_;
};

// Writes a bundle from files on disk, streaming each file's bytes; written to a temporary
// sibling and renamed into place.
class BundleWriter {
 public:
  void Add(std::string name, std::string sourcePath);
  // `bytes`, when given, receives the number of asset bytes written.
  bool Write(const std::string& path, std::string* error, uint64_t* bytes = nullptr) const;

 private:
  struct Item {
    std::string name, source;
  };
  std::vector<Item> items_;
};

}  // namespace engine
