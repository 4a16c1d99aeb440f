/*
 * Runs programs as child processes for the tests and reports how they ended. RunBrask,
 * RunBraskUntilInterrupted and RunCommand all go through Spawn, which sends the child's output to
 * two temporary files and reads them once the child is reaped. RunBraskKilledAfter forks by
 * itself, because it needs no output and ends the child on a timer.
 */
#include "tests/app/brask_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace brask_test {

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

void CopyFixtureGame(const std::string& name, const fs::path& to) {
  // BRASK_FIXTURES in the environment wins over the path built in under the same name.
  const char* fixtures = std::getenv("BRASK_FIXTURES");
  fs::path from = fs::path(fixtures ? fixtures : BRASK_FIXTURES) / "games" / name;
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

RunResult Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const fs::path* readyFile, const fs::path& cwd = {}, int signal = SIGINT) {
  // Files take the output rather than pipes, so a child that prints a lot never blocks on a full
  // pipe while the parent only waits.
  TempDir io;
  const fs::path outPath = io.path() / "out", errPath = io.path() / "err";
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stream buffers copied from the test process. 127 is also
    // what a shell gives for a command it cannot run.
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Set after the fork, so the variables reach the child and the test's own environment stays as
    // it is.
    for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  int status = 0;
  if (readyFile) {
    // 2000 waits of 10 ms make the 20 s limit. The signal goes out even if the file never
    // appeared, so the wait below can still end.
    for (int i = 0; i < 2000 && !fs::exists(*readyFile); ++i) ::usleep(10000);
    ::kill(pid, signal);
  }
  while (::waitpid(pid, &status, 0) < 0) {
  }
  RunResult r;
  // Follows the shell's convention for a death by signal: SIGKILL (9) gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

std::vector<std::string> BraskArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{BRASK_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

RunResult RunBrask(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   const fs::path& cwd) {
  return Spawn(BraskArgv(args), env, nullptr, cwd);
}

bool RunBraskKilledAfter(const std::vector<std::string>& args, long micros) {
  const std::vector<std::string> argv = BraskArgv(args);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::usleep(static_cast<useconds_t>(micros));
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A child that finished before the timer stays a zombie until waited for, so the late kill hits
  // no other process and its normal exit status is what shows here.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

RunResult RunBraskUntilInterrupted(const std::vector<std::string>& args, const fs::path& readyFile, int signal) {
  return Spawn(BraskArgv(args), {{"PROBE_READY_FILE", readyFile.string()}}, &readyFile, {}, signal);
}

RunResult RunCommand(const std::vector<std::string>& argv) { return Spawn(argv, {}, nullptr); }

}  // namespace brask_test
