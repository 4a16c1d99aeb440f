#pragma once
// `brask run GAME_DIR [options]`: plays a game headless.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"

namespace brask_app {

// What the start scene carries: the game's launcher, or the story editor's starter.
enum class StartPath { Launcher, StoryEditor };

struct RunOptions {
  std::string gameDir;
  std::string dataDir;  // empty: the per-user default
  std::optional<long long> frames;
  double dt = 1.0 / 60.0;
  engine::RuntimePlatform platform = engine::RuntimePlatform::Android;
  std::string sdkFile;
  StartPath start = StartPath::Launcher;
  bool help = false;
  bool version = false;
};

// Parses the arguments after "run". On bad usage answers nullopt and sets `error`.
std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error);

// The per-user data folder of a game: ($XDG_DATA_HOME or ~/.local/share)/brask/<game folder name>.
std::string DefaultDataDir(const std::string& gameDir);

extern const char* const kRunUsage;

// The whole command; answers the process exit status (0 quit, 1 could not start, 2 bad usage,
// 3 script errors reported).
int RunCommand(const std::vector<std::string>& args);

}  // namespace brask_app
