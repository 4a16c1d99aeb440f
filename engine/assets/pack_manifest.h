#pragma once
// A game's source folder as the packer and the development mode see it: every file an asset at
// its relative path, grouped into bundles and labelled by the optional manifest "brask-pack.json":
//
//   {"groups": [{"name": "ui", "assets": ["UI/", "Fonts/main.ttf"]}],
//    "labels": {"preload": ["Cfg/", "main.lua"]}}
//
// A pattern ending in "/" matches everything under that folder, "*" matches every file, any
// other pattern one path exactly. An asset goes to the first group that matches it; without
// one, to the group of its top-level folder, and files at the root to the group "_root".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

inline constexpr const char* kPackManifestName = "brask-pack.json";

struct SourceFile {
  std::string relative;  // "/"-separated, the asset's address: the path as listed
  std::string path;      // on disk (through the listed path, so a link reads its target)
};

// Regular files under `root`, sorted by address (byte order), in one walk. Skips the manifest
// and every file or folder whose name begins with ".". A symbolic link is listed under its own
// path when its target lies inside `root` (a folder link lists the folder's files); a link that
// leads outside, nowhere or round in a loop fails, naming the link. Names that are not valid
// UTF-8 fail too (the name escaped). False with the reason in `error`.
bool ListSourceFiles(const std::string& root, std::vector<SourceFile>& out, std::string* error);

class PackManifest;
// The listing and the manifest of a source folder, checked together: a label may not be named
// like an address (it would shadow the asset) nor take the form of a bundle key.
bool ReadSourceFolder(const std::string& root, std::vector<SourceFile>& files, PackManifest& manifest, std::string* error);

class PackManifest {
 public:
  // Reads root/brask-pack.json when present; an absent manifest is an empty one.
  bool Load(const std::string& root, std::string* error);
  bool Parse(const std::string& json, std::string* error);

  // The bundle group of an address.
  std::string GroupOf(const std::string& address) const;
  // The labels of an address, in manifest order.
  std::vector<std::string> LabelsOf(const std::string& address) const;
  // Label names in manifest order.
  std::vector<std::string> LabelNames() const;

 private:
  static bool Matches(const std::vector<std::string>& patterns, const std::string& address);
  std::vector<std::pair<std::string, std::vector<std::string>>> groups_;
  std::vector<std::pair<std::string, std::vector<std::string>>> labels_;
};

}  // namespace engine
