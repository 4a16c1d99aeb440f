/*
 * Serves editor-style requests outside a real editor: reading project files as text, loading UI
 * packages by path and keeping a list of components to render. File requests all pass through one
 * reader that confines the path to the project folder before opening anything. The folder, the
 * render list and the package cache live in one shared state, which Reset replaces as a whole.
 */
#include "brask/tools/editor_stand_in.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "brask/core/path_guard.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/ui/ui_package.h"

namespace Wexa::Editor {
namespace {

struct State {
  std::string projectFolder;
  // Weak handles: registering a component doesn't keep it alive, so readers must expect empty
  // entries.
  std::vector<engine::Handle<engine::Component>> renders;
  std::map<std::string, std::string> packagesByPath;  // description path -> package name
};

State& S() {
  static State s;
  return s;
}

// An empty file yields an empty string; nullopt means it is missing, not a regular file, or
// unreadable. Binary mode keeps the bytes unchanged, which package descriptions rely on.
std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::string EditorStandIn::projectFolder() {
  // The fallback below is not stored, so until a folder is set the result follows the process's
  // working directory.
  if (!S().projectFolder.empty()) return S().projectFolder;
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

void EditorStandIn::set_projectFolder(std::string folder) { S().projectFolder = std::move(folder); }

std::optional<std::string> EditorStandIn::LoadTextAtPath(const std::string& path, std::string* error) {
  // Outside the editor this throws, while a missing file only returns nullopt; ReadProjectFile
  // does the same read without the platform check.
  if (!engine::Application::isEditor())
    throw std::runtime_error("the asset database is editor-only (platform " +
                             std::string(engine::PlatformName(engine::Application::platform())) + ")");
  return ReadProjectFile(path, error);
}

std::optional<std::string> EditorStandIn::ReadProjectFile(const std::string& path, std::string* error) {
  const auto full = Wexa::Brask::ConfineScriptPath(projectFolder(), path, error);
  if (!full) return std::nullopt;
  auto text = ReadFile(*full);
  if (!text && error) *error = "no file at '" + path + "'";
  return text;
}

engine::ui::UIPackage* EditorStandIn::AddPackageByPath(const std::string& path) {
  using engine::ui::UIPackage;
  if (!engine::Application::isEditor()) {
    engine::Debug::LogWarning("UIPackage: loading by path is editor-only: " + path);
    return nullptr;
  }
  if (auto it = S().packagesByPath.find(path); it != S().packagesByPath.end()) {
    // The cache holds a name and not a pointer, because a package may be gone by now; a stale
    // entry is dropped and the package loaded afresh.
    if (UIPackage* p = UIPackage::GetByName(it->second)) return p;
    S().packagesByPath.erase(it);
  }
  std::string error;
  // For the path "ui/Main" this reads "ui/Main_fui.bytes" under the project folder.
  const auto text = ReadProjectFile(path + "_fui.bytes", &error);
  if (!text) {
    engine::Debug::LogError("UIPackage: package not found: " + path + " (" + error + ")");
    return nullptr;
  }
  // Headless: the editor preview needs the package's components, not its atlases or sounds.
  auto loader = [](const std::string&, const std::string&, const engine::TypeInfo&,
                   engine::ui::PackageItem*) -> engine::Object* { return nullptr; };
  UIPackage* p = UIPackage::AddPackage(*text, path, loader, &error);
  if (!p) {
    engine::Debug::LogError("UIPackage: " + path + ": " + error);
    return nullptr;
  }
  // Recorded only on success, so a failed load is tried again on the next call. The key is the
  // path exactly as passed.
  S().packagesByPath[path] = p->name();
  return p;
}

void EditorStandIn::RegisterEditorRender(engine::Component* c) {
  if (!c) return;
  for (const auto& h : S().renders)
    if (h.get() == c) return;
  S().renders.emplace_back(c);
}

void EditorStandIn::UnregisterEditorRender(engine::Component* c) {
  // Also sweeps out entries whose component has been destroyed, whichever component is being
  // removed.
  std::erase_if(S().renders, [c](const auto& h) { return !h.get() || h.get() == c; });
}

std::vector<engine::Component*> EditorStandIn::EditorRenders() {
  std::vector<engine::Component*> out;
  for (const auto& h : S().renders)
    if (auto* c = h.get()) out.push_back(c);
  return out;
}

// The folder setting goes too, so projectFolder() falls back to the working directory.
void EditorStandIn::Reset() { S() = State(); }

}  // namespace Wexa::Editor
