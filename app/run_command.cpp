/*
 * Takes one game from its command line to an exit status. ParseRunOptions fills the options or
 * names the problem; RunCommand then prepares a RunHost, starts it and steps it until the engine
 * stops running, the frame count is used up or the start has failed. A signal handler shares a
 * single flag with that loop, which turns it into a quit request. After the shutdown a failed
 * start is reported ahead of script errors, and only a run with neither answers 0.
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

#include "app/command_line.h"
#include "app/run_host.h"
#include "brask/log/lua_exception.h"

namespace fs = std::filesystem;

namespace brask_app {

// The defaults and exit statuses in this text repeat what RunOptions and RunCommand do, so they
// must change together; the 0.016667 is 1.0 / 60.0 rounded.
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
    "                    without it the game runs in real time until the scripts quit, or\n"
    "                    SIGINT (Ctrl-C) or SIGTERM quits it (quit callbacks, then destroy)\n"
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
    "                    after a call of its \"on\" function, or at its \"frame\"; when none answers\n"
    "                    tool_sdk alert, the repair dialog is answered at once as not confirmed\n"
    "  --start S         game (default): the launcher starts the game from main.lua;\n"
    "                    story-editor: the story editor's starter runs its built-in start\n"
    "                    script instead (it requires the story tools' modules from GAME_DIR:\n"
    "                    base.utility.lua-env, config, base.index, brask.brask, global.global,\n"
    "                    ui.global.index, battle.battle), with no version, counter, SDK or\n"
    "                    network steps; GAME_DIR needs no main.lua then\n"
    "  -h, --help        this text\n"
    "      --version     the version of brask\n"
    "An option's value may also follow an equals sign: --frames=120.\n"
    "\n"
    "output: engine log lines on standard error as [Log], [Warning], [Error], [Assert] or\n"
    "[Exception] followed by the text (rich-text colour tags as colours on a terminal, left out\n"
    "elsewhere; an error line repeated every frame is shown once); Lua print on standard output.\n"
    "exit status: 0 after a normal quit (scripts, --frames, SIGINT or SIGTERM) with no script\n"
    "error, 1 when the game could not start or main.lua never started (the reason on standard\n"
    "error), 2 for bad usage, 3 when script errors were reported (the game went on after each;\n"
    "\"N script errors; first: ...\" on standard error at the end).\n";

namespace {

// Names match exactly, in lower case, and an unknown one leaves the output as it was.
// RunHost::Prepare compares against the same WindowsEditor and LinuxPlayer values to place the
// data path.
bool ParsePlatform(const std::string& s, engine::RuntimePlatform& out) {
  if (s == "android") out = engine::RuntimePlatform::Android;
  else if (s == "ios") out = engine::RuntimePlatform::IPhonePlayer;
  else if (s == "editor") out = engine::RuntimePlatform::WindowsEditor;
  else if (s == "standalone") out = engine::RuntimePlatform::LinuxPlayer;
  else return false;
  return true;
}

bool ParseCount(const std::string& s, long long& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  // strtoll reports a number out of range through errno and never clears it, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  // The whole word must be used up: "12x" stops at the x and is refused.
  return errno == 0 && end && *end == '\0';
}

bool ParseSeconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Both bounds are comparisons that NaN fails, and the upper one also refuses infinity.
  return end && *end == '\0' && out > 0 && out < 1e6;
}

std::atomic<bool> g_interrupted{false};
// A signal can arrive in the middle of any call, so the handler only sets the flag and leaves the
// quitting to the loop.
extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

// Options and GAME_DIR may come in any order, and a repeated option overwrites the earlier value.
// Fields without an option keep the defaults of RunOptions.
std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& args, std::string& error) {
  static const std::vector<brask_cli::OptionSpec> kOptions = {
      {"--data", true},      {"--frames", true}, {"--dt", true},           {"--platform", true},
      {"--start", true},     {"--sdk", true},    {"--help", false, "-h"}, {"--version", false},
  };
  std::vector<brask_cli::Arg> parsed;
  if (!brask_cli::ParseArgs(args, kOptions, parsed, error)) return std::nullopt;
  RunOptions o;
  // Help and version are looked for before any value is checked, so "--frames x --help" prints the
  // help. An unknown option or a missing value still fails earlier, in ParseArgs.
  for (const brask_cli::Arg& a : parsed) {
    if (a.name == "--help") {
      o.help = true;
      return o;
    }
    if (a.name == "--version") {
      o.version = true;
      return o;
    }
  }
  for (const brask_cli::Arg& a : parsed) {
    const std::string& v = a.value;
    if (a.name == "--data") {
      // The comma expression sets the error first and then gives nullopt as the value returned;
      // the branches below use the same form.
      if (v.empty()) return error = "--data needs a folder", std::nullopt;
      o.dataDir = v;
    } else if (a.name == "--frames") {
      long long n = 0;
      if (!ParseCount(v, n)) return error = "--frames needs a whole number of 0 or more, not '" + v + "'", std::nullopt;
      // The optional keeps 0 apart from no option at all: 0 ends the loop before its first step,
      // while no value means real time.
      o.frames = n;
    } else if (a.name == "--dt") {
      if (!ParseSeconds(v, o.dt)) return error = "--dt needs a number of seconds above 0, not '" + v + "'", std::nullopt;
    } else if (a.name == "--platform") {
      if (!ParsePlatform(v, o.platform))
        return error = "--platform must be android, ios, editor or standalone, not '" + v + "'", std::nullopt;
    } else if (a.name == "--start") {
      if (v == "game") o.start = StartPath::Launcher;
      else if (v == "story-editor") o.start = StartPath::StoryEditor;
      else return error = "--start must be game or story-editor, not '" + v + "'", std::nullopt;
    } else if (a.name == "--sdk") {
      if (v.empty()) return error = "--sdk needs a file", std::nullopt;
      o.sdkFile = v;
    } else if (o.gameDir.empty()) {
      o.gameDir = v;
    } else {
      return error = "only one GAME_DIR, got '" + o.gameDir + "' and '" + v + "'", std::nullopt;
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
  // A variable that is set but empty counts as unset; with neither usable, the system's temporary
  // folder is the base.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = fs::path(h) / ".local" / "share";
  else base = fs::temp_directory_path();
  // Resolving the path first makes "." give the real folder's name. RunCommand calls this before
  // the folder has been checked, and weakly_canonical accepts a path that does not exist.
  fs::path game = fs::weakly_canonical(fs::absolute(gameDir));
  std::string name = game.filename().string();
  // A path ending in a slash has an empty filename, so "/games/foo/" takes "foo" from its parent
  // path. For the root both are empty and the fixed name below is used.
  if (name.empty()) name = game.parent_path().filename().string();
  if (name.empty()) name = "game";
  return (base / "brask" / name).string();
}

int RunCommand(const std::vector<std::string>& args) {
  std::string error;
  auto opts = ParseRunOptions(args, error);
  if (!opts) return brask_cli::UsageError("brask run", error);
  if (opts->help) return brask_cli::PrintHelp(kRunUsage);
  if (opts->version) return brask_cli::PrintVersion("brask");
  if (opts->dataDir.empty()) opts->dataDir = DefaultDataDir(opts->gameDir);

  RunHost host;
  if (!host.Prepare(*opts, error)) {
    std::fprintf(stderr, "brask run: %s\n", error.c_str());
    return 1;
  }

  // Cleared before the handlers are installed; clearing it afterwards could lose a signal that had
  // just arrived.
  g_interrupted.store(false);
  // SIGTERM (a service manager, `kill`) ends the game as Ctrl-C does: with its quit callbacks.
  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  // The handlers are already in place, so a Ctrl-C during the start is seen on the first pass of
  // the loop.
  host.Start();

  using Clock = std::chrono::steady_clock;
  // Taken after Start, so the time spent starting does not count into the first step.
  auto last = Clock::now();
  long long stepped = 0;
  while (host.running()) {
    if (opts->frames && stepped >= *opts->frames) break;
    // This only asks for the quit: the pass still steps, and the loop ends once the host no longer
    // runs.
    if (g_interrupted.load()) host.RequestQuit();
    // With --frames each step gets exactly this time and nothing sleeps, so the steps do not
    // depend on the machine's speed.
    float dt = static_cast<float>(opts->dt);
    if (!opts->frames) {
      // Real time: hold the pace, step by the time that really passed.
      auto due = last + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opts->dt));
      // When a step took longer than the pace, the due time has passed and this returns at once.
      // At a pace of 0.016 s, a step of 0.05 s makes the next dt about 0.05.
      std::this_thread::sleep_until(due);
      auto now = Clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      // Counting on from now and not from the due time means a slow frame is not followed by a
      // burst of short ones.
      last = now;
    }
    host.Step(dt);
    ++stepped;
    // Without this check a game whose start failed could go on stepping until something else ended
    // it.
    if (host.failedToStart(error)) break;
  }
  // Shuts the engine down if it still runs, as after the last of N frames. The signal handlers are
  // put back only afterwards, so another Ctrl-C during the shutdown just sets the flag.
  host.Finish();
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  // Script output still buffered in stdout goes out before the closing message on standard error.
  std::fflush(stdout);
  // The launcher may be gone by now, but the host keeps a launcher failure it saw during the loop.
  // neverStarted is asked only when no definite failure is known, so its general reason cannot
  // replace a precise one.
  if (host.failedToStart(error) || host.neverStarted(error)) {
    std::fprintf(stderr, "brask run: %s\n", error.c_str());
    return 1;
  }
  if (const uint64_t n = Wexa::Brask::LuaException::scriptErrorCount()) {
    std::string line = std::to_string(n) + (n == 1 ? " script error" : " script errors") +
                       "; first: " + Wexa::Brask::LuaException::firstScriptError();
    // The console counts these itself: one identical exception in each of 120 frames is shown once
    // and adds "(119 repeated error lines not shown)".
    if (const uint64_t hidden = host.console().repeatsNotShown())
      line += " (" + std::to_string(hidden) + (hidden == 1 ? " repeated error line" : " repeated error lines") +
              " not shown)";
    std::fprintf(stderr, "brask run: %s\n", line.c_str());
    return 3;
  }
  return 0;
}

}  // namespace brask_app
