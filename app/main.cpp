// The brask command.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/pack_command.h"
#include "app/run_command.h"

static const char* kUsage =
    "usage: brask <command> [options]\n"
    "\n"
    "commands:\n"
    "  run GAME_DIR   play a game headless (brask run --help)\n"
    "  pack SRC OUT [--leave-out GROUP...]\n"
    "                 build an install package from a source folder; left-out groups\n"
    "                 go to OUT-packet/ and are listed in aa/miss.md5.txt\n"
    "  help           print this text\n";

int main(int argc, char** argv) {
  // No command at all is bad usage: the text goes to standard error and the status is 2. Help that
  // was asked for goes to standard output with status 0. The argc test comes first, so argv[1] is
  // read only when there is one.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  // Handlers get only the words after the command name: "brask run g" passes just "g".
  if (!std::strcmp(argv[1], "run")) return brask_app::RunCommand(std::vector<std::string>(argv + 2, argv + argc));
  if (!std::strcmp(argv[1], "pack")) return RunPackCommand(argc - 2, argv + 2);
  std::fprintf(stderr, "brask: unknown command '%s'\n%s", argv[1], kUsage);
  return 2;
}
