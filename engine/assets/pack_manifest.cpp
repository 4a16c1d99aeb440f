/*
 * Lists the files of a source folder and reads the manifest that sorts them into groups and
 * labels. ReadSourceFolder is the joint entry: it walks the folder through SourceWalker, loads the
 * manifest, then checks the label names against the addresses found. After that GroupOf and
 * LabelsOf answer from the stored pattern lists without touching the disk. Failures travel up as
 * false with a text, and the walk stops at the first one.
 */
#include "engine/assets/pack_manifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include <rapidjson/document.h>

#include "engine/assets/catalog_file.h"
#include "engine/core/json_reader.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Bytes outside printable ASCII as \xHH, so a bad name can be shown.
std::string Escaped(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // The backslash is escaped as well, so a "\x" in the result always stands for a byte: 0xE9
    // becomes \xE9 and a backslash becomes \x5C.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Decodes each sequence instead of only checking its bit patterns, so that overlong forms and
// surrogates can be refused by their value.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return false;
    // The lead byte and its n followers must all fit: a lone 0xC3 at the end has 1 byte left and n
    // = 1, so it fails.
    if (s.size() - i <= static_cast<size_t>(n)) return false;
    for (int k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs n following bytes. C0 AF decodes to 0x2F, below least[1]
    // = 0x80, and is refused as overlong.
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

// One walk with readdir: the entry type comes from the directory itself, so a plain file costs
// no system call. Only symbolic links are resolved, to apply the link rule.
class SourceWalker {
 public:
  SourceWalker(std::string root, std::string rootReal, std::vector<SourceFile>& out)
      : root_(std::move(root)), rootReal_(std::move(rootReal)), out_(out) {}

  // `prefix` is the address of the folder, empty at the top and otherwise ending in "/"; `dirReal`
  // is its path with links resolved. A failed walk leaves its folders on the stack, so a walker is
  // not used again after an error.
  bool Walk(const std::string& dir, const std::string& prefix, const std::string& dirReal) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return CannotList(prefix, errno);
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{d};
    stack_.push_back(dirReal);
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared on every turn because the calls in the loop body can set it.
      errno = 0;
      dirent* e = ::readdir(d);
      if (!e) {
        if (errno != 0) return CannotList(prefix, errno);
        break;
      }
      std::string_view name = e->d_name;
      // This also drops "." and "..", without which the walk would never end.
      if (name.empty() || name[0] == '.') continue;
      const std::string rel = prefix + std::string(name);
      // Compared with the whole address, so only the manifest at the root is skipped; a file of
      // that name in a subfolder is listed.
      if (rel == kPackManifestName) continue;
      if (!IsValidUtf8(name)) return Fail("file name is not valid UTF-8: \"" + Escaped(rel) + "\"");
      const std::string path = dir + "/" + std::string(name);
      unsigned char type = e->d_type;
      // Some file systems do not report the type, so it is asked for here. NOFOLLOW keeps a link
      // visible as a link, so that it still goes through FollowLink.
      if (type == DT_UNKNOWN) {
        struct stat st{};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          const int err = errno;
          return Fail("cannot read \"" + Escaped(rel) + "\": " + std::strerror(err));
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
      }
      if (type == DT_REG) {
        out_.push_back({rel, path});
      } else if (type == DT_DIR) {
        // The entry is a real folder and `dirReal` is already resolved, so appending the name
        // gives the real path without another realpath.
        if (!Walk(path, rel + "/", dirReal + "/" + std::string(name))) return false;
      } else if (type == DT_LNK) {
        if (!FollowLink(path, rel)) return false;
      }
    }
    stack_.pop_back();
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  bool CannotList(const std::string& prefix, int err) {
    return Fail("cannot list " + (prefix.empty() ? root_ : Escaped(prefix)) + ": " + std::strerror(err));
  }

  // Resolves the link fully, checks that the target lies inside the root, and only then looks at
  // what it is. A file is listed under the link's address, a folder is walked under it.
  bool FollowLink(const std::string& path, const std::string& rel) {
    const std::string what = "symbolic link \"" + Escaped(rel) + "\"";
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
      // Saved before the message is built, since allocating strings can change errno.
      const int err = errno;
      if (err == ELOOP) return Fail(what + " goes round in a loop");
      if (err == ENOENT) return Fail(what + " leads nowhere");
      return Fail(what + " cannot be followed: " + std::strerror(err));
    }
    std::string target = resolved;
    std::free(resolved);
    // The character after the prefix must be "/": with root /src/game, /src/game/a passes but
    // /src/game2/a does not. A root of "/" already ends in the separator and is excepted.
    if (target != rootReal_ && (target.size() <= rootReal_.size() || target.compare(0, rootReal_.size(), rootReal_) != 0 ||
                                (target[rootReal_.size()] != '/' && rootReal_ != "/")))
      return Fail(what + " leads outside the source folder (to " + Escaped(target) + ")");
    struct stat st{};
    if (::stat(target.c_str(), &st) != 0) {
      const int err = errno;
      return Fail(what + " cannot be followed: " + std::strerror(err));
    }
    if (S_ISREG(st.st_mode)) {
      out_.push_back({rel, path});
      return true;
    }
    if (!S_ISDIR(st.st_mode)) return true;  // sockets and devices are no assets
    // Following a link to a folder still being walked would never end. A link to any other folder
    // inside the root is fine, and its files are then listed under both addresses.
    if (std::find(stack_.begin(), stack_.end(), target) != stack_.end())
      return Fail(what + " goes round in a loop (to a folder that contains it)");
    return Walk(path, rel + "/", target);
  }

  std::string root_, rootReal_;
  std::vector<SourceFile>& out_;
  std::vector<std::string> stack_;  // real paths of the folders being walked, outermost first
  std::string error_;
};

}  // namespace

bool ListSourceFiles(const std::string& root, std::vector<SourceFile>& out, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    if (error) *error = "not a folder: " + root;
    return false;
  }
  char* real = ::realpath(root.c_str(), nullptr);
  if (!real) {
    if (error) *error = "cannot resolve " + root + ": " + std::strerror(errno);
    return false;
  }
  std::string rootReal = real;
  std::free(real);
  // Trailing slashes go, so that joined paths have one separator; a root of "/" itself stays.
  std::string top = root;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  // Collected apart from `out`, which keeps its old content when the walk fails.
  std::vector<SourceFile> files;
  SourceWalker walker(top, rootReal, files);
  if (!walker.Walk(top, "", rootReal)) {
    if (error) *error = walker.error();
    return false;
  }
  // readdir gives no fixed order; sorting makes the listing the same on every run.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
  out = std::move(files);
  return true;
}

bool ReadSourceFolder(const std::string& root, std::vector<SourceFile>& files, PackManifest& manifest, std::string* error) {
  if (!ListSourceFiles(root, files, error) || !manifest.Load(root, error)) return false;
  // The views point into the strings of `files`, which must not change while this set is in use.
  std::unordered_set<std::string_view> addresses;
  for (auto& f : files) addresses.insert(f.relative);
  for (auto& label : manifest.LabelNames()) {
    if (addresses.count(label) || IsBundleKey(label)) {
      if (error)
        *error = std::string(kPackManifestName) + ": label \"" + Escaped(label) + "\" is named like " +
                 (IsBundleKey(label) ? "a bundle key" : "the address of a file") + "; a label needs a name of its own";
      return false;
    }
  }
  return true;
}

bool PackManifest::Load(const std::string& root, std::string* error) {
  fs::path p = fs::path(root) / kPackManifestName;
  std::error_code ec;
  if (!fs::exists(p, ec)) return true;
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + p.string();
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (!Parse(ss.str(), error)) {
    if (error) *error = p.string() + ": " + *error;
    return false;
  }
  return true;
}

bool PackManifest::Parse(const std::string& json, std::string* error) {
  rapidjson::Document doc;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string why;
  if (!ParseJson(doc, json, &why)) return fail("not valid JSON: " + why);
  if (!doc.IsObject()) return fail("the root must be an object");
  // Empty patterns are refused here because Matches calls back() on each pattern.
  auto patterns = [&](const rapidjson::Value& v, std::vector<std::string>& dst) {
    if (!v.IsArray()) return false;
    for (auto& s : v.GetArray()) {
      if (!s.IsString() || s.GetStringLength() == 0) return false;
      dst.emplace_back(s.GetString(), s.GetStringLength());
    }
    return true;
  };
  // Cleared only once the text has proved to be a JSON object. A later error leaves the lists
  // partly filled, so a manifest whose Parse failed is not to be used.
  groups_.clear();
  labels_.clear();
  if (auto g = doc.FindMember("groups"); g != doc.MemberEnd()) {
    if (!g->value.IsArray()) return fail("\"groups\" must be an array");
    for (auto& gv : g->value.GetArray()) {
      if (!gv.IsObject() || !gv.HasMember("name") || !gv["name"].IsString() || gv["name"].GetStringLength() == 0)
        return fail("a group needs a \"name\" text");
      std::vector<std::string> pats;
      if (!gv.HasMember("assets") || !patterns(gv["assets"], pats))
        return fail(std::string("group \"") + gv["name"].GetString() + "\" needs an \"assets\" array of texts");
      // Kept as a list in file order, since GroupOf takes the first group that matches.
      groups_.emplace_back(gv["name"].GetString(), std::move(pats));
    }
  }
  if (auto l = doc.FindMember("labels"); l != doc.MemberEnd()) {
    if (!l->value.IsObject()) return fail("\"labels\" must be an object");
    for (auto& m : l->value.GetObject()) {
      std::vector<std::string> pats;
      if (!patterns(m.value, pats)) return fail(std::string("label \"") + m.name.GetString() + "\" needs an array of texts");
      labels_.emplace_back(m.name.GetString(), std::move(pats));
    }
  }
  return true;
}

// "UI/" matches "UI/a.png", but neither "UIKit/a.png" nor the bare "UI/".
bool PackManifest::Matches(const std::vector<std::string>& patterns, const std::string& address) {
  for (auto& p : patterns) {
    if (p == "*" || p == address) return true;
    if (p.back() == '/' && address.size() > p.size() && address.compare(0, p.size(), p) == 0) return true;
  }
  return false;
}

// With no matching group, "Fonts/main.ttf" gives "Fonts" and "main.lua" gives "_root".
std::string PackManifest::GroupOf(const std::string& address) const {
  for (auto& [name, pats] : groups_)
    if (Matches(pats, address)) return name;
  size_t slash = address.find('/');
  return slash == std::string::npos ? "_root" : address.substr(0, slash);
}

std::vector<std::string> PackManifest::LabelNames() const {
  std::vector<std::string> out;
  for (auto& [name, pats] : labels_) out.push_back(name);
  return out;
}

// Unlike groups, every label that matches counts, not just the first.
std::vector<std::string> PackManifest::LabelsOf(const std::string& address) const {
  std::vector<std::string> out;
  for (auto& [name, pats] : labels_)
    if (Matches(pats, address)) out.push_back(name);
  return out;
}

}  // namespace engine
