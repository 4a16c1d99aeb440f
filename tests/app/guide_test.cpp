// The examples of the README and docs/ run as written. The README's first game is taken from
// its code blocks: a block whose paragraph reads "File `PATH`:" is written to PATH, the blocks
// after "Commands (in the brask checkout):" run in order in bash in a folder laid out like a
// checkout (brask/ and build/release/ lead to this tree and its build), and every line of the
// block after "Standard output" must appear, in that order, in what they print. The one change
// made to the text: the example's server port becomes a free one. Every Lua block of docs/ runs
// as a game's main.lua through `brask run`, in the game its paragraph names ("Runs in `DIR`"),
// else on its own, for 180 frames, and must end with status 0 (no script error, no undefined name
// read) and print what a "Standard output" block after it shows; a paragraph that says
// "A fragment" exempts its block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/json_reader.h"
#include "tests/app/brask_process.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

struct Block {
  std::string lang, body;
  std::string paragraph;  // the paragraph just above the block, its lines joined by spaces
  int line = 0;           // of the opening fence, 1-based
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<Block> CodeBlocks(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<Block> blocks;
  size_t proseFrom = 0;  // first line after the previous block
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) != 0) continue;
    Block b;
    b.lang = lines[i].substr(3);
    b.line = int(i) + 1;
    // The paragraph: the non-blank lines just above the fence, back to a blank line.
    size_t p = i;
    while (p > proseFrom && lines[p - 1].empty()) --p;
    std::vector<std::string> para;
    while (p > proseFrom && !lines[p - 1].empty()) para.insert(para.begin(), lines[--p]);
    for (auto& l : para) b.paragraph += (b.paragraph.empty() ? "" : " ") + l;
    size_t j = i + 1;
    for (; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) b.body += lines[j] + "\n";
    blocks.push_back(b);
    i = j;
    proseFrom = j + 1;
  }
  return blocks;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Runs `script` in bash in a process group of its own; past `seconds` the whole group is killed
// (a game that never quits must not hold the test, nor leave its server running).
RunResult RunBounded(const std::string& script, int seconds) {
  TempDir io("brask_guide_io_");
  const fs::path outPath = io.path() / "out", errPath = io.path() / "err";
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::setpgid(0, 0);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  int status = 0;
  bool killed = false;
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 50) {
    if (waited >= seconds * 1000) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      killed = true;
      break;
    }
    ::usleep(50 * 1000);
  }
  ::kill(-pid, SIGKILL);  // whatever it left in the background
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadText(outPath);
  r.err = ReadText(errPath) + (killed ? "\n(stopped after " + std::to_string(seconds) + " s)" : "");
  return r;
}

// A loopback port that was free a moment ago.
int UnusedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

// The lines of `expected` missing from `printed`, taken in order (other lines may come between).
// A byte-order mark at the start of a line (the first line of a log file) is not compared.
std::vector<std::string> MissingInOrder(const std::string& expected, const std::string& printed) {
  std::vector<std::string> got;
  std::istringstream p(printed);
  for (std::string l; std::getline(p, l);) got.push_back(l.rfind("\xEF\xBB\xBF", 0) == 0 ? l.substr(3) : l);
  std::vector<std::string> missing;
  size_t at = 0;
  std::istringstream e(expected);
  for (std::string want; std::getline(e, want);) {
    size_t k = at;
    while (k < got.size() && got[k] != want) ++k;
    if (k == got.size()) {
      missing.push_back(want);
    } else {
      at = k + 1;
    }
  }
  return missing;
}

const std::string kPort = "7000";

// Reading a name that is neither the example's own nor the environment's raises a script error;
// what the example defines goes to main.lua's own table, where the launcher finds it.
const std::string kStrictNames =
    "local _ENV = setmetatable({}, {__newindex = _ENV, __index = function(_, k) local v = _ENV[k] "
    "if v == nil then error(\"undefined name '\" .. tostring(k) .. \"'\", 2) end return v end}) ";  // the README example's port

TEST(Guide, TheFirstGameOfTheReadmeRunsAsWrittenAndPrintsWhatItShows) {
  const std::vector<Block> blocks = CodeBlocks(ReadText(fs::path(BRASK_SOURCE_DIR) / "README.md"));
  TempDir dir("brask_guide_");
  const fs::path root = dir.path();
  fs::create_directories(root / "build");
  fs::create_directory_symlink(fs::path(BRASK_SOURCE_DIR) / "brask", root / "brask");
  fs::create_directory_symlink(BRASK_BINARY_DIR, root / "build" / "release");
  const std::string port = std::to_string(UnusedPort());

  const std::regex file("(^| )File `([^`]+)`:$");
  int files = 0;
  std::string commands, expected;
  for (const Block& b : blocks) {
    std::smatch m;
    if (std::regex_search(b.paragraph, m, file)) {
      const fs::path to = root / m[2].str();
      ASSERT_EQ(to.lexically_normal().string().rfind(root.string(), 0), 0u) << m[2] << " leaves the folder";
      fs::create_directories(to.parent_path());
      std::ofstream(to, std::ios::binary) << Replaced(b.body, kPort, port);
      ++files;
    } else if (EndsWith(b.paragraph, "Commands (in the brask checkout):")) {
      commands += "# README.md:" + std::to_string(b.line) + "\n" + Replaced(b.body, kPort, port);
    } else if (b.paragraph.rfind("Standard output", 0) == 0) {
      expected += Replaced(b.body, kPort, port);
    }
  }
  ASSERT_GE(files, 3) << "the README's first game has its files marked \"File `PATH`:\"";
  ASSERT_FALSE(commands.empty()) << "the README has no block after \"Commands (in the brask checkout):\"";
  ASSERT_FALSE(expected.empty()) << "the README has no \"Standard output\" block";

  const std::string script = "set -e\ncd '" + root.string() + "'\nexport XDG_DATA_HOME='" + (root / "xdg").string() +
                             "'\nexport PATH='" + fs::path(BRASK_FLATC).parent_path().string() +
                             "':\"$PATH\"\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n" + commands;
  const RunResult r = RunBounded(script, 120);
  EXPECT_EQ(r.exitCode, 0) << "the README's commands failed\n" << commands << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
  for (const std::string& line : MissingInOrder(expected, r.out))
    ADD_FAILURE() << "the README shows \"" << line << "\" but the run did not print it (in that place)\nstdout:\n"
                  << r.out << "\nstderr:\n" << r.err;
}

TEST(Guide, TheLuaExamplesOfTheDocsRunAsWritten) {
  const std::regex runsIn("[Rr]uns in `([^`]+)`");
  int ran = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(BRASK_SOURCE_DIR) / "docs")) {
    if (entry.path().extension() != ".md") continue;
    const std::string name = entry.path().filename().string();
    const std::vector<Block> blocks = CodeBlocks(ReadText(entry.path()));
    for (size_t k = 0; k < blocks.size(); ++k) {
      const Block& b = blocks[k];
      if (b.lang != "lua" || b.paragraph.find("A fragment") != std::string::npos) continue;
      SCOPED_TRACE("docs/" + name + ":" + std::to_string(b.line));
      TempDir dir("brask_docs_");
      const fs::path game = dir.path() / "game";
      std::smatch m;
      if (std::regex_search(b.paragraph, m, runsIn)) {
        // The demo as the build stages it (its tables compiled); fixtures as they are.
        const std::string in = m[1].str();
        const fs::path from = in == "samples/demo" ? fs::path(BRASK_BINARY_DIR) / "demo-game" : fs::path(BRASK_SOURCE_DIR) / in;
        ASSERT_TRUE(fs::is_directory(from)) << from;
        fs::copy(from, game, fs::copy_options::recursive);
      }
      fs::create_directories(game);
      // Names the example never defines raise (on the first line, so line numbers stay).
      std::ofstream(game / "main.lua", std::ios::binary) << kStrictNames << b.body;
      const RunResult r = RunBrask({"run", game.string(), "--frames", "180", "--data", (dir.path() / "data").string()});
      EXPECT_EQ(r.exitCode, 0) << b.body << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
      // What the docs show the example printing, when they show it.
      if (k + 1 < blocks.size() && blocks[k + 1].paragraph.rfind("Standard output", 0) == 0)
        for (const std::string& line : MissingInOrder(blocks[k + 1].body, r.out))
          ADD_FAILURE() << "the docs show \"" << line << "\" but the example did not print it (in that place)\nstdout:\n" << r.out;
      ++ran;
    }
  }
  EXPECT_GE(ran, 1) << "no Lua example of docs/ ran";
}

// Every JSON example is a whole document the project's reader takes.
TEST(Guide, TheJsonExamplesOfTheReadmeAndTheDocsParse) {
  std::vector<fs::path> pages{fs::path(BRASK_SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(BRASK_SOURCE_DIR) / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  for (const fs::path& page : pages)
    for (const Block& b : CodeBlocks(ReadText(page))) {
      if (b.lang != "json") continue;
      rapidjson::Document doc;
      std::string error;
      EXPECT_TRUE(engine::ParseJson(doc, b.body, &error))
          << page.filename().string() << ":" << b.line << ": " << error << "\n" << b.body;
    }
}

}  // namespace
