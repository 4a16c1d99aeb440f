/*
 * Turns the words after "run" into options, picks a data folder and drives the host through a
 * whole game. The order is fixed: Prepare checks the folders and builds the engine, Start makes
 * the scene, Step runs once per frame, and Finish shuts down what still runs. The loop ends when
 * the game stops, the frame count is reached or the scripts prove unable to start. SIGINT only
 * sets a shared flag, which the loop turns into a quit request.
 */
#include "app/run_command.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/run_host.h"

namespace fs = std::filesystem;

namespace brask_app {

const char* const kRunUsage =
    "usage: brask run GAME_DIR [--data DIR] [--frames N] [--dt SECONDS]\n"
    "                          [--platform android|ios|editor|standalone] [--sdk FILE]\n"
    "                          [--start game|story-editor]\n"
    "\n"
    "Plays a game headless. GAME_DIR is an install package made by `brask pack` (it holds\n"
    "aa/settings.json) or a plain source folder in which every file is an asset at its\n"
    "relative path (\"main.lua\", \"Cfg/item.bytes\").\n"
    "\n"
    "options:\n"
    "  --data DIR        persistent data folder; every file the game writes lands under it\n"
    "                    (default: $XDG_DATA_HOME or ~/.local/share, then brask/<game folder name>)\n"
    "  --frames N        step N frames as fast as possible, then quit (quit, then destroy);\n"
    "                    without it the game runs in real time until the scripts quit or SIGINT\n"
    "  --dt SECONDS      frame time, > 0 (default 0.016667); in real time the pace of the loop\n"
    "  --platform P      android (default), ios, editor or standalone: picks the path provider\n"
    "                    and Application.platform; the scripts' platform flags do not change\n"
    "  --sdk FILE        scripts the native SDK stand-in (Android only), a JSON file:\n"
    "                      { \"returns\": { \"tool_sdk.getVersionCode\": 57 },\n"
    "                        \"answers\": [ { \"on\": \"tool_sdk.alert\", \"ModuleName\": \"tool_sdk\",\n"
    "                                       \"FuncName\": \"alert\", \"Result\": \"...\" },\n"
    "                                     { \"frame\": 10, \"ModuleName\": \"platform_sdk\",\n"
    "                                       \"FuncName\": \"init\", \"Result\": \"{\\\"code\\\":200}\" } ] }\n"
    "                    \"returns\" maps \"module.function\" to what callInt/callString/callFloat/\n"
    "                    callBool answer; an answer is posted to PersistRoot.receiver on the frame\n"
    "                    after a call of its \"on\" function, or at its \"frame\"\n"
    "  --start S         game (default): the launcher starts the game from main.lua;\n"
    "                    story-editor: the story editor's starter runs its built-in start\n"
    "                    script instead (it requires the story tools' modules from GAME_DIR:\n"
    "                    base.utility.lua-env, config, base.index, brask.brask, global.global,\n"
    "                    ui.global.index, battle.battle), with no version, counter, SDK or\n"
    "                    network steps; GAME_DIR needs no main.lua then\n"
    "  -h, --help        this text\n"
    "\n"
    "output: engine log lines on standard error as [Log], [Warning], [Error], [Assert] or\n"
    "[Exception] followed by the text; Lua print on standard output.\n"
    "exit status: 0 after a normal quit (scripts, --frames, SIGINT), 1 when the game could not\n"
    "start (the reason on standard error), 2 for bad usage.\n";

namespace {

// Writes `out` only for a known name; the match is exact, so "Android" is refused.
bool ParsePlatform(const std::string& s, engine::RuntimePlatform& out) {
  if (s == "android") out = engine::RuntimePlatform::Android;
  else if (s == "ios") out = engine::RuntimePlatform::IPhonePlayer;
  else if (s == "editor") out = engine::RuntimePlatform::WindowsEditor;
  else if (s == "standalone") out = engine::RuntimePlatform::LinuxPlayer;
  else return false;
  return true;
}

// Accepts a whole decimal number from 0 up to the largest long long; a leading sign is refused, so
// "+5" fails.
bool ParseCount(const std::string& s, long long& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success, so an older value
  // would look like a failure.
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  // The end pointer must reach the terminator, so "12x" is refused rather than read as 12.
  return errno == 0 && end && *end == '\0';
}

bool ParseSeconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Both bounds also keep out what strtod accepts as words: "nan" fails every comparison and "inf"
  // fails the upper one.
  return end && *end == '\0' && out > 0 && out < 1e6;
}

std::atomic<bool> g_interrupted{false};
// A signal handler may do very little, so it only stores the flag; the quit itself happens on the
// loop's thread.
extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

// Reads the words from left to right and stops at the first problem. Options may stand before or
// after GAME_DIR, and a repeated option overwrites the earlier value.
std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error) {
  RunOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns at once, so help needs no GAME_DIR and later words are not looked at; a bad word
    // before it still fails.
    if (a == "-h" || a == "--help") {
      o.help = true;
      return o;
    }
    // Takes the next word as the option's value and moves the loop past it. The word is taken even
    // when it starts with a dash, so "--dt -1" reaches ParseSeconds and is refused there. `a`
    // still names the option after the step, as it refers to the old element.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--data") {
      if (!value(o.dataDir)) return std::nullopt;
      // The comma sets the error first and then returns nullopt; the same form is used below.
      if (o.dataDir.empty()) return error = "--data needs a folder", std::nullopt;
    } else if (a == "--frames") {
      long long n = 0;
      if (!value(v)) return std::nullopt;
      if (!ParseCount(v, n)) return error = "--frames needs a whole number of 0 or more, not '" + v + "'", std::nullopt;
      o.frames = n;
    } else if (a == "--dt") {
      if (!value(v)) return std::nullopt;
      if (!ParseSeconds(v, o.dt)) return error = "--dt needs a number of seconds above 0, not '" + v + "'", std::nullopt;
    } else if (a == "--platform") {
      if (!value(v)) return std::nullopt;
      if (!ParsePlatform(v, o.platform))
        return error = "--platform must be android, ios, editor or standalone, not '" + v + "'", std::nullopt;
    } else if (a == "--start") {
      if (!value(v)) return std::nullopt;
      if (v == "game") o.start = StartPath::Launcher;
      else if (v == "story-editor") o.start = StartPath::StoryEditor;
      else return error = "--start must be game or story-editor, not '" + v + "'", std::nullopt;
    } else if (a == "--sdk") {
      if (!value(o.sdkFile)) return std::nullopt;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return std::nullopt;
    } else if (o.gameDir.empty()) {
      o.gameDir = a;
    } else {
      error = "only one GAME_DIR, got '" + o.gameDir + "' and '" + a + "'";
      return std::nullopt;
    }
  }
  if (o.gameDir.empty()) {
    error = "missing GAME_DIR";
    return std::nullopt;
  }
  return o;
}

std::string DefaultDataDir(const std::string& gameDir) {
  fs::path base;
  // A variable that is set but empty is treated like an unset one.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = fs::path(h) / ".local" / "share";
  else base = fs::temp_directory_path();
  // Made absolute and normalized so that "." gives a real name: run in /games/demo, it becomes
  // "demo".
  fs::path game = fs::weakly_canonical(fs::absolute(gameDir));
  std::string name = game.filename().string();
  // A path that still ends in a slash has an empty file name, so its parent supplies the name; the
  // root folder has none at all and becomes "game".
  if (name.empty()) name = game.parent_path().filename().string();
  if (name.empty()) name = "game";
  return (base / "brask" / name).string();
}

int RunCommand(const std::vector<std::string>& args) {
  std::string error;
  auto opts = ParseRunOptions(args, error);
  if (!opts) {
    std::fprintf(stderr, "brask run: %s\n\n%s", error.c_str(), kRunUsage);
    return 2;
  }
  // Comes before the data folder default, since gameDir may be empty here.
  if (opts->help) {
    std::fputs(kRunUsage, stdout);
    return 0;
  }
  if (opts->dataDir.empty()) opts->dataDir = DefaultDataDir(opts->gameDir);

  RunHost host;
  if (!host.Prepare(*opts, error)) {
    std::fprintf(stderr, "brask run: %s\n", error.c_str());
    return 1;
  }

  // Cleared before the handler is installed, so an earlier run's interrupt cannot end this one.
  g_interrupted.store(false);
  auto previous = std::signal(SIGINT, OnInterrupt);
  host.Start();

  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  long long stepped = 0;
  while (host.running()) {
    // Tests that a count was given, not that it is nonzero: --frames 0 starts the scene, steps
    // nothing and goes on to Finish.
    if (opts->frames && stepped >= *opts->frames) break;
    // The step below still runs after the request; the loop then ends through running().
    if (g_interrupted.load()) host.RequestQuit();
    float dt = static_cast<float>(opts->dt);
    if (!opts->frames) {
      // Real time: hold the pace, step by the time that really passed.
      auto due = last + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opts->dt));
      // After a slow frame the due time has passed and this returns at once. With a 0.016 s pace
      // and a 0.030 s frame the next step gets about 0.030, with no extra steps to catch up.
      std::this_thread::sleep_until(due);
      auto now = Clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    host.Step(dt);
    ++stepped;
    if (host.failedToStart(error)) break;
  }
  host.Finish();
  std::signal(SIGINT, previous);
  // Buffered script output goes out before the reason is printed on standard error.
  std::fflush(stdout);
  // Asked again because the loop can end without asking, as with --frames 0.
  if (host.failedToStart(error)) {
    std::fprintf(stderr, "brask run: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace brask_app
