#pragma once
// Application and screen information, and the quit request.
#include <string>

namespace engine {

enum class RuntimePlatform { Android, IPhonePlayer, WindowsEditor, OSXEditor, LinuxEditor, WindowsPlayer, OSXPlayer, LinuxPlayer };

struct ApplicationState {
  RuntimePlatform platform = RuntimePlatform::Android;
  std::string persistentDataPath;
  std::string streamingAssetsPath;
  std::string dataPath;
  std::string systemLanguage = "ChineseSimplified";
  std::string version = "1.0";
  std::string identifier = "com.wexa.brask";
  int targetFrameRate = -1;
  bool isPlaying = true;  // play mode; edit-mode tools set it false
  bool quitRequested = false;
  bool isFocused = true;
};

class Application {
 public:
  static RuntimePlatform platform();
  static bool isEditor();
  static bool isMobilePlatform();
  static bool isPlaying();
  static const std::string& persistentDataPath();
  static const std::string& streamingAssetsPath();
  static const std::string& dataPath();
  static const std::string& systemLanguage();
  static const std::string& version();
  static int targetFrameRate();
  static void set_targetFrameRate(int fps);
  // Asks the loop to end: after the current frame, quit callbacks run, then every object is destroyed.
  static void Quit();
  // Opens an http or https URL with the desktop's handler (argv, never a shell). Returns false when refused.
  static bool OpenURL(const std::string& url);
};

const char* PlatformName(RuntimePlatform p);

// The largest width or height of the screen and of any render texture, as a device's largest
// texture: larger sizes are refused, so what one frame holds stays bounded.
inline constexpr int kMaxTextureSize = 4096;

struct ScreenState {
  int width = 1280;
  int height = 720;
  float dpi = 160;
  int sleepTimeout = -2;  // SystemSetting
};

class Screen {
 public:
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
  static int width();
  static int height();
  static float dpi();
  static int sleepTimeout();
  static void set_sleepTimeout(int t);
  // Refuses (std::invalid_argument) a side above kMaxTextureSize; the size is then unchanged.
  static void SetResolution(int w, int h);
};

}  // namespace engine
