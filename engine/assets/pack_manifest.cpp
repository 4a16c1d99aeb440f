#include "engine/assets/pack_manifest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace engine {

namespace fs = std::filesystem;

bool ListSourceFiles(const std::string& root, std::vector<SourceFile>& out, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    if (error) *error = "not a folder: " + root;
    return false;
  }
  std::vector<SourceFile> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(p, root, ec).generic_string();
    if (ec) break;
    if (rel == kPackManifestName) continue;
    uint64_t size = it->file_size(ec);
    if (ec) break;
    files.push_back({rel, p.string(), size});
  }
  if (ec) {
    if (error) *error = "cannot list " + root + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
  out = std::move(files);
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
  doc.Parse(json.data(), json.size());
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (doc.HasParseError())
    return fail("not valid JSON (offset " + std::to_string(doc.GetErrorOffset()) + "): " +
                rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject()) return fail("the root must be an object");
  auto patterns = [&](const rapidjson::Value& v, std::vector<std::string>& dst) {
    if (!v.IsArray()) return false;
    for (auto& s : v.GetArray()) {
      if (!s.IsString() || s.GetStringLength() == 0) return false;
      dst.emplace_back(s.GetString(), s.GetStringLength());
    }
    return true;
  };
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

bool PackManifest::Matches(const std::vector<std::string>& patterns, const std::string& address) {
  for (auto& p : patterns) {
    if (p == "*" || p == address) return true;
    if (p.back() == '/' && address.size() > p.size() && address.compare(0, p.size(), p) == 0) return true;
  }
  return false;
}

std::string PackManifest::GroupOf(const std::string& address) const {
  for (auto& [name, pats] : groups_)
    if (Matches(pats, address)) return name;
  size_t slash = address.find('/');
  return slash == std::string::npos ? "_root" : address.substr(0, slash);
}

std::vector<std::string> PackManifest::LabelsOf(const std::string& address) const {
  std::vector<std::string> out;
  for (auto& [name, pats] : labels_)
    if (Matches(pats, address)) out.push_back(name);
  return out;
}

}  // namespace engine
