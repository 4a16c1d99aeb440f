/*
 * Gives static access to the application and screen state. The accessors go through A() or S(),
 * which pick the current engine's state at the moment of the call, or a static fallback when there
 * is no engine, so they work before one exists. Fallback and engine state are separate objects.
 * OpenURL stands apart: it uses neither and starts a process.
 */
#include "engine/core/application.h"

#include <stdexcept>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/core/engine.h"

extern char** environ;

namespace engine {

static ApplicationState& A() {
  static ApplicationState fallback;
  Engine* e = Engine::Current();
  return e ? e->app : fallback;
}

static ScreenState& S() {
  static ScreenState fallback;
  Engine* e = Engine::Current();
  return e ? e->screen : fallback;
}

const char* PlatformName(RuntimePlatform p) {
  switch (p) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::WindowsEditor: return "WindowsEditor";
    case RuntimePlatform::OSXEditor: return "OSXEditor";
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
  }
  // Reached only by a value outside the cases above, such as a cast integer.
  return "Unknown";
}

RuntimePlatform Application::platform() { return A().platform; }
bool Application::isEditor() {
  auto p = A().platform;
  return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor || p == RuntimePlatform::LinuxEditor;
}
bool Application::isMobilePlatform() {
  return A().platform == RuntimePlatform::Android || A().platform == RuntimePlatform::IPhonePlayer;
}
bool Application::isPlaying() {
  // Asked by every effect each frame: the engine's state without the fallback's guard.
  Engine* e = Engine::Current();
  return e ? e->app.isPlaying : A().isPlaying;
}
// The reference leads into the state current at this call: it does not follow a change of engine,
// so copy the string to keep it.
const std::string& Application::persistentDataPath() { return A().persistentDataPath; }
const std::string& Application::streamingAssetsPath() { return A().streamingAssetsPath; }
const std::string& Application::dataPath() { return A().dataPath; }
const std::string& Application::systemLanguage() { return A().systemLanguage; }
const std::string& Application::version() { return A().version; }
int Application::targetFrameRate() { return A().targetFrameRate; }
void Application::set_targetFrameRate(int fps) { A().targetFrameRate = fps; }
// Only raises a flag; the call returns and the code after it still runs.
void Application::Quit() { A().quitRequested = true; }

bool Application::OpenURL(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  // The address is one argument of its own and no shell is involved, so "&" or spaces in it are
  // not interpreted. The list must end in a null pointer.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) return false;
  // Reap the opener off the main thread so the frame never waits for it.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  // True means that the opener was started, not that a page was shown; its exit status is
  // discarded.
  return true;
}

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
float Screen::dpi() { return S().dpi; }
int Screen::sleepTimeout() { return S().sleepTimeout; }
void Screen::set_sleepTimeout(int t) { S().sleepTimeout = t; }
void Screen::SetResolution(int w, int h) {
  // Both sides are checked before either is stored, so a throw leaves the old size whole. A side
  // of exactly kMaxTextureSize passes.
  if (w > kMaxTextureSize || h > kMaxTextureSize)
    throw std::invalid_argument("Screen.SetResolution: " + std::to_string(w) + " x " + std::to_string(h) +
                                " is larger than the largest screen size (" + std::to_string(kMaxTextureSize) + " on each side)");
  S().width = w;
  S().height = h;
}

}  // namespace engine
