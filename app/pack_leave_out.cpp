/*
 * Moves chosen bundles out of a finished package into a folder beside it and writes a JSON list of
 * them. The levels come from the source folder's manifest; the groups are then checked and
 * gathered in a sorted map, and only after that are files hashed, moved and listed. The list is
 * written last, once every move has succeeded. File system exceptions in this work end up as the
 * error text.
 */
#include "app/pack_leave_out.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>

#include "brask/core/file_util.h"
#include "engine/assets/pack_manifest.h"
#include "engine/assets/packer.h"
#include "engine/core/json_reader.h"

namespace fs = std::filesystem;
using Wexa::Brask::FileUtil;

namespace {

// The manifest's "levels": group name to download level (0 when absent).
bool ReadLevels(const std::string& sourceDir, std::map<std::string, int>& levels, std::string* error) {
  const fs::path manifest = fs::path(sourceDir) / engine::kPackManifestName;
  std::error_code ec;
  // A missing manifest, a root that is not an object and an absent "levels" all count as success:
  // the map stays empty and each group gets level 0.
  if (!fs::is_regular_file(manifest, ec)) return true;
  std::string readError;
  auto text = FileUtil::ReadAllBytes(manifest.string(), &readError);
  if (!text) {
    *error = readError;
    return false;
  }
  rapidjson::Document doc;
  if (!engine::ParseJson(doc, *text, &readError)) {
    *error = manifest.string() + ": " + readError;
    return false;
  }
  if (!doc.IsObject()) return true;
  auto it = doc.FindMember("levels");
  if (it == doc.MemberEnd()) return true;
  if (!it->value.IsObject()) {
    *error = "\"levels\" must be an object of group names to levels";
    return false;
  }
  for (auto& m : it->value.GetObject()) {
    if (!m.value.IsInt() || m.value.GetInt() < 0) {
      *error = std::string("level of group \"") + m.name.GetString() + "\" must be an integer of 0 or more";
      return false;
    }
    levels[m.name.GetString()] = m.value.GetInt();
  }
  return true;
}

}  // namespace

std::string PacketDirOf(const std::string& outDir) {
  // Stripping turns "out/" into "out-packet", beside the package; unstripped it would be
  // "out/-packet", inside it. A lone "/" is kept.
  std::string out = outDir;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out + "-packet";
}

bool LeaveOutGroups(const std::string& sourceDir, const std::string& outDir, const std::vector<std::string>& groups,
                    std::string* error) {
  std::map<std::string, int> levels;
  if (!ReadLevels(sourceDir, levels, error)) return false;
  const fs::path packetDir = PacketDirOf(outDir);
  try {
    // Bundles left out by an earlier pack do not linger.
    fs::remove_all(packetDir);
    // Keys in byte order: the same input gives the same list.
    std::map<std::string, std::pair<std::string, int>> left;  // key -> (group, level)
    for (const std::string& group : groups) {
      const std::string key = "aa/Android/" + engine::BundleFileNameOf(group);
      // Every group is checked before the first move, so a wrong name leaves all bundles in the
      // package.
      if (!fs::is_regular_file(fs::path(outDir) / key)) {
        *error = "--leave-out " + group + ": the package has no bundle " + key;
        return false;
      }
      auto level = levels.find(group);
      // A group named twice lands on the same key, so its bundle is moved once; a second rename
      // would find no file.
      left[key] = {group, level == levels.end() ? 0 : level->second};
    }
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    // This "md5" holds one object per bundle key; the "md5" inside each of those is the digest.
    w.Key("md5");
    w.StartObject();
    for (auto& [key, entry] : left) {
      const fs::path from = fs::path(outDir) / key;
      const fs::path to = packetDir / key;
      w.Key(key.c_str());
      w.StartObject();
      w.Key("md5");
      // Digest and size are read at the old path, so both must come before the rename.
      w.String(FileUtil::GetFileMd5(from.string()).c_str());
      w.Key("sizeB");
      w.Int64(static_cast<int64_t>(fs::file_size(from)));
      w.Key("downloadLevel");
      w.Int(entry.second);
      w.EndObject();
      // A rename does not make missing folders.
      fs::create_directories(to.parent_path());
      fs::rename(from, to);
    }
    w.EndObject();
    w.EndObject();
    FileUtil::WriteAtomic((fs::path(outDir) / "aa" / "miss.md5.txt").string(), std::string(buf.GetString(), buf.GetSize()) + "\n");
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  return true;
}
