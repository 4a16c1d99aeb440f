/*
 * Chooses one path provider for the running platform and builds full paths by putting a root
 * folder in front of the standardised relative path. The base constructor sets the update and
 * download folders, then Init fills in what the platform adds, and only then does instance()
 * publish the object. On Android and iOS a file in the update folder wins over the packaged one
 * for both GetPath and GetBundlePath; in the Editor and Standalone providers only GetBundlePath
 * looks there.
 */
#include "brask/core/platform_interface.h"

#include <filesystem>
#include <stdexcept>

#include "brask/core/const.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

using engine::Application;
using engine::Debug;

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other files. It is returned by reference so that instance() can fill it and ResetInstance()
// can empty it.
std::unique_ptr<PlatformInterface>& PlatformInterface::Slot() {
  static std::unique_ptr<PlatformInterface> s_instance;
  return s_instance;
}

PlatformInterface* PlatformInterface::instance() {
  auto& slot = Slot();
  if (!slot) {
    // The provider is stored only after Init returns: if Init throws, the slot stays empty and the
    // next call tries again. For the same reason Init must not call instance(), which would find
    // the slot empty and start over.
    std::unique_ptr<PlatformInterface> made;
    switch (Application::platform()) {
      case engine::RuntimePlatform::WindowsEditor:
      case engine::RuntimePlatform::OSXEditor: made = std::make_unique<Editor::CustomInterface>(); break;
      case engine::RuntimePlatform::IPhonePlayer: made = std::make_unique<iOS::CustomInterface>(); break;
      case engine::RuntimePlatform::Android: made = std::make_unique<Android::CustomInterface>(); break;
      // Any platform not named above gets the Standalone provider.
      default: made = std::make_unique<Standalone::CustomInterface>(); break;
    }
    made->Init();
    slot = std::move(made);
  }
  // The slot keeps ownership; the pointer is valid until ResetInstance() destroys the provider, so
  // fetch it again after a reset.
  return slot.get();
}

void PlatformInterface::ResetInstance() { Slot().reset(); }

// "Data\Icon.PNG" becomes "data/icon.png". Callers pass only the relative part, so roots keep
// their case, and on a case-sensitive file system the files below them need lower-case names.
// Bytes of non-ASCII UTF-8 characters lie outside A-Z and pass unchanged.
std::string PlatformInterface::StandardlizePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The persistent folder is read once, at construction, so a later change to it is seen only after
// ResetInstance().
PlatformInterface::PlatformInterface()
    : _upgradePath(Application::persistentDataPath() + "/" + Const::s_upgradeFolderName),
      _downloadPath(Application::persistentDataPath() + "/" + Const::s_downloadFolderName) {}

// Reached only when a provider does not override Init; the exception passes through instance(),
// which then stores nothing.
void PlatformInterface::Init() {
  Debug::LogError("Interface.Init: Occur Errors, Should Call custom platform Init!!!");
  throw std::invalid_argument("Value cannot be null. (Parameter 'PlatformInterface')");
}
bool PlatformInterface::IsFileUpdate(const std::string&) { return false; }
std::string PlatformInterface::GetPath(const std::string&) { return ""; }
std::string PlatformInterface::GetBundlePath(const std::string&) { return ""; }
std::string PlatformInterface::GetWritePath(const std::string&) { return ""; }
void PlatformInterface::OpenUrl(const std::string&) {}

// The error_code overload does not throw: a missing file, a folder or a failed query all answer
// false, and callers fall back to their other location.
bool PlatformInterface::FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

void PlatformInterface::OpenUrlOnDesktop(const char* who, const std::string& url) {
  std::string message;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    message = "only http and https URLs are opened: " + url;
  else if (!Application::OpenURL(url))
    message = "no URL handler could be started for " + url;
  else
    return;
  // The one message fills both the full and the short part of the log format.
  Debug::LogError(std::string(who) + ".OpenUrl: OpenUrlError: " + message + " / " + message);
}

// --- Android: the streaming-assets folder is already a URL inside the package -----------------

namespace Android {

void CustomInterface::Init() {
  _nativePath = Application::streamingAssetsPath();
  _writeRootPath = Application::persistentDataPath();
  Debug::Log("Init Platform Android");
  Debug::Log("Init Platform Android Data Native Path: " + _nativePath + " Data Update Path: " + _upgradePath +
             " Document Path: " + _writeRootPath);
}
bool CustomInterface::IsFileUpdate(const std::string& rel) { return FileExists(_upgradePath + "/" + StandardlizePath(rel)); }
std::string CustomInterface::GetPath(const std::string& rel) {
  std::string s = StandardlizePath(rel);
  std::string up = _upgradePath + "/" + s;
  // An update file is answered as a plain path, a packaged one as a location under the
  // streaming-assets URL, so callers must accept both forms.
  return FileExists(up) ? up : _nativePath + "/data/" + s;
}
std::string CustomInterface::GetBundlePath(const std::string& rel) {
  std::string s = StandardlizePath(rel);
  std::string up = _upgradePath + "/" + s;
  return FileExists(up) ? "file://" + up : _nativePath + "/data/" + s;
}
std::string CustomInterface::GetWritePath(const std::string& rel) { return _writeRootPath + "/data/" + StandardlizePath(rel); }
void CustomInterface::OpenUrl(const std::string&) {}

}  // namespace Android

// --- iOS: the streaming-assets folder is a plain folder ---------------------------------------

namespace iOS {

void CustomInterface::Init() {
  _nativePath = Application::streamingAssetsPath();
  _writeRootPath = Application::persistentDataPath();
  Debug::Log("Init Platform iOS");
  Debug::Log("Init Platform iOS Data Native Path: " + _nativePath + " Data Update Path: " + _upgradePath +
             " Document Path: " + _writeRootPath);
}
bool CustomInterface::IsFileUpdate(const std::string& rel) { return FileExists(GetUpdatePath(rel)); }
std::string CustomInterface::GetPath(const std::string& rel) {
  std::string up = GetUpdatePath(rel);
  return FileExists(up) ? up : "file://" + GetNativePath(rel);
}
std::string CustomInterface::GetBundlePath(const std::string& rel) {
  std::string up = GetUpdatePath(rel);
  return FileExists(up) ? "file://" + up : "file://" + GetNativePath(rel);
}
std::string CustomInterface::GetWritePath(const std::string& rel) { return _writeRootPath + "/data/" + StandardlizePath(rel); }
void CustomInterface::OpenUrl(const std::string&) {}
std::string CustomInterface::GetNativePath(const std::string& rel) { return _nativePath + "/data/" + StandardlizePath(rel); }
std::string CustomInterface::GetUpdatePath(const std::string& rel) { return _upgradePath + "/" + StandardlizePath(rel); }

}  // namespace iOS

// --- Editor: data beside the project, under "test" --------------------------------------------

namespace Editor {

// Leaves the write root and native path empty, since this provider builds its paths from the
// application's data path instead.
void CustomInterface::Init() {
  _dataPath = "test";
  _upgradePath = Application::persistentDataPath() + "/" + Const::s_upgradeFolderName;
}
bool CustomInterface::IsFileUpdate(const std::string&) { return false; }
std::string CustomInterface::GetPath(const std::string& rel) {
  // Climbs two levels from the data path: "/work/game/Assets" with "a.txt" leads to
  // "/work/test/data/a.txt". GetWritePath builds the same path, so a file written there is found
  // here.
  return Application::dataPath() + "/../../" + _dataPath + "/data/" + StandardlizePath(rel);
}
std::string CustomInterface::GetBundlePath(const std::string& rel) {
  std::string up = _upgradePath + "/" + StandardlizePath(rel);
  if (FileExists(up)) return "file:///" + up;
  return "file://" + Application::dataPath() + "/../../" + _dataPath + "/data/" + StandardlizePath(rel);
}
std::string CustomInterface::GetWritePath(const std::string& rel) {
  return Application::dataPath() + "/../../" + _dataPath + "/data/" + StandardlizePath(rel);
}
void CustomInterface::OpenUrl(const std::string& url) { OpenUrlOnDesktop("Editor", url); }

}  // namespace Editor

// --- Standalone: data beside the game's own data folder ---------------------------------------

namespace Standalone {

// Only logs: the update folder comes from the base constructor, and the other paths are built from
// the data path on each call.
void CustomInterface::Init() { Debug::Log("Init Platform Standalone: Windows / Mac OSX"); }
bool CustomInterface::IsFileUpdate(const std::string&) { return false; }
std::string CustomInterface::GetPath(const std::string& rel) {
  // One level up from the data path, where the Editor goes two: "/games/g/g_Data" with "a.txt"
  // leads to "/games/g/data/a.txt".
  return Application::dataPath() + "/../data/" + StandardlizePath(rel);
}
std::string CustomInterface::GetBundlePath(const std::string& rel) {
  std::string up = _upgradePath + "/" + StandardlizePath(rel);
  if (FileExists(up)) return "file:///" + up;
  return "file://" + Application::dataPath() + "/../data/" + StandardlizePath(rel);
}
// Same folder as GetPath, so written files replace the ones that GetPath answers.
std::string CustomInterface::GetWritePath(const std::string& rel) {
  return Application::dataPath() + "/../data/" + StandardlizePath(rel);
}
void CustomInterface::OpenUrl(const std::string& url) { OpenUrlOnDesktop("Standalone", url); }

}  // namespace Standalone

}  // namespace Wexa::Brask
