#include "brask/tools/pb_generate_manager.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/script/lua_stack.h"

namespace Wexa::Brask {

namespace {

std::string WithoutPrefix(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::optional<PbGenerateManager::Paths> PbGenerateManager::MakePaths(const std::string& filePath) const {
  std::string p = ReplaceAll(filePath, "\\", "/");
  // The project's own "Assets" folder is the last component of that name: a folder such as
  // "MyAssets" or an "Assets" higher up the machine's path is not it.
  size_t cut = std::string::npos;
  for (size_t at = p.find("Assets"); at != std::string::npos; at = p.find("Assets", at + 1)) {
    const bool starts = at == 0 || p[at - 1] == '/';
    const bool ends = at + 6 < p.size() && p[at + 6] == '/';
    if (starts && ends) cut = at;
  }
  if (cut == std::string::npos) return std::nullopt;
  p = p.substr(cut);
  const size_t slash = p.rfind('/');
  const std::string name = p.substr(slash + 1);
  const std::string folder = p.substr(0, slash);
  const size_t parentEnd = folder.rfind('/');
  if (parentEnd == std::string::npos || parentEnd == 0) return std::nullopt;
  const std::string ext = std::filesystem::path(name).extension().string();
  // A name without an extension still gets a ".bytes" target.
  const std::string bytesName = ext.empty() ? name + ".bytes" : ReplaceAll(name, ext, ".bytes");
  Paths out;
  out.source = WithoutPrefix(p, _rootPath);
  out.target = WithoutPrefix(folder.substr(0, parentEnd) + _protoPath, _assetPath) + bytesName;
  return out;
}

void PbGenerateManager::RegisterCallBack(const engine::script::LuaTable& tb) {
  _pbGenerateCallback.reset();
  if (tb.empty() || tb.type() != engine::script::LuaType::Table) return;
  _pbGenerateCallback = tb.Get<PbGenerateCallback>("__onGenerateCallBack__");
}

void PbGenerateManager::GeneratePbFilePath(const std::string& msgName, const std::string& sourcePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(sourcePath, ec))
    throw std::runtime_error("PbGenerateManager.GeneratePbFilePath: no folder " + sourcePath);
  std::vector<std::string> files;
  for (fs::recursive_directory_iterator it(sourcePath, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json" && it->is_regular_file(ec)) files.push_back(it->path().string());
  // Name order, so that a run does not depend on how the file system lists a folder.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) GeneratePbFile(msgName, file, PbGenerateFinishCallback());
}

void PbGenerateManager::GeneratePbFile(const std::string& msgName, const std::string& filePath,
                                       PbGenerateFinishCallback finishCB) {
  const auto paths = MakePaths(filePath);
  if (!paths) return;
  // A copy: the script may register another generator while this one runs.
  if (PbGenerateCallback cb = _pbGenerateCallback) cb(msgName, paths->source, paths->target, std::move(finishCB));
}

}  // namespace Wexa::Brask
