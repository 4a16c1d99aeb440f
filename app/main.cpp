// The brask command.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/pack_command.h"
#include "app/run_command.h"

// Picks the command by the first word and hands the remaining words to it; what the command
// answers becomes the process exit status. The general help and the version are answered here only
// when they come first. A missing or unknown command ends in a usage error with status 2.
static const char* kUsage =
    "usage: brask <command> [options]\n"
    "\n"
    "commands:\n"
    "  run GAME_DIR   play a game headless (brask run --help)\n"
    "  pack SRC OUT [--leave-out GROUP...]\n"
    "                 build an install package from a source folder; left-out groups\n"
    "                 go to OUT-packet/ and are listed in aa/miss.md5.txt (brask pack --help)\n"
    "  help [COMMAND] print this text, or the help of a command\n"
    "\n"
    "options:\n"
    "  -h, --help     this text\n"
    "      --version  the version of brask\n";

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return brask_cli::UsageError("brask", "missing command (run or pack)");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Only the first word is looked at: "brask --help run" prints the general text, while in "brask
  // run --help" the option reaches RunCommand.
  if (command == "--help" || command == "-h") return brask_cli::PrintHelp(kUsage);
  if (command == "--version") return brask_cli::PrintVersion("brask");
  if (command == "help") {
    if (rest.empty()) return brask_cli::PrintHelp(kUsage);
    if (rest[0] == "run") return brask_cli::PrintHelp(brask_app::kRunUsage);
    if (rest[0] == "pack") return brask_cli::PrintHelp(kPackUsage);
    if (rest[0] == "help") return brask_cli::PrintHelp(kUsage);
    return brask_cli::UsageError("brask", "no command '" + rest[0] + "' (run or pack)");
  }
  if (command == "run") return brask_app::RunCommand(rest);
  if (command == "pack") return RunPackCommand(rest);
  // The empty check guards command[0]; an empty first word is reported as an unknown command
  // below.
  if (!command.empty() && command[0] == '-') return brask_cli::UsageError("brask", "unknown option '" + command + "'");
  return brask_cli::UsageError("brask", "unknown command '" + command + "' (run or pack)");
}
