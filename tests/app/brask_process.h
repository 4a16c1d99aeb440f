#pragma once
// Runs the built `brask` command and collects what it printed.
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace brask_test {

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs BRASK_BIN with `args` and extra environment variables, in `cwd` when given; waits for it
// to end.
RunResult RunBrask(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                   const std::filesystem::path& cwd = {});
// The same, sending `signal` (SIGINT by default) once `readyFile` exists (or after 20 s).
RunResult RunBraskUntilInterrupted(const std::vector<std::string>& args, const std::filesystem::path& readyFile,
                                   int signal = SIGINT);

// Runs any program (argv[0] is its path) and waits for it to end.
RunResult RunCommand(const std::vector<std::string>& argv);
// Starts BRASK_BIN with `args` and kills it (SIGKILL) after `micros` microseconds. True when the
// kill ended it, false when it had already exited by itself.
bool RunBraskKilledAfter(const std::vector<std::string>& args, long micros);

// Copies tests/fixtures/games/<name> to `to`.
void CopyFixtureGame(const std::string& name, const std::filesystem::path& to);

// The lines of `text` that contain `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part);

}  // namespace brask_test
