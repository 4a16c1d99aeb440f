/*
 * Parses the words after "pack", builds the package and then, if asked, moves the named groups'
 * bundles out of it. The order matters: LeaveOutGroups works on the package that
 * PackInstallPackage has made, so it runs only once packing has succeeded. Bad usage answers 2
 * before packing starts; a failure in either step prints its reason and answers 1.
 */
#include "app/pack_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/pack_leave_out.h"
#include "engine/assets/packer.h"

// The extern declaration in the header gives this constant external linkage, which lets "brask
// help pack" print it from main.
const char* const kPackUsage =
    "usage: brask pack SRC OUT [--leave-out GROUP...]\n"
    "\n"
    "Builds an install package in OUT from the source folder SRC: runtime settings, content\n"
    "catalog and bundles under OUT/aa/. The same input gives the same bytes.\n"
    "\n"
    "options:\n"
    "  --leave-out GROUP...  after packing, move the named groups' bundles out of the package\n"
    "                        into OUT-packet/ (for a packet server) and list each in\n"
    "                        OUT/aa/miss.md5.txt; also --leave-out=GROUP, repeatable\n"
    "  -h, --help            this text\n"
    "      --version         the version of brask\n"
    "\n"
    "exit status: 0 packed, 1 failed (the reason on standard error), 2 for bad usage.\n";

int RunPackCommand(const std::vector<std::string>& args) {
  static const std::vector<brask_cli::OptionSpec> kOptions = {
      {"--leave-out", true}, {"--help", false, "-h"}, {"--version", false}};
  std::vector<brask_cli::Arg> parsed;
  std::string error;
  if (!brask_cli::ParseArgs(args, kOptions, parsed, error)) return brask_cli::UsageError("brask pack", error);
  std::vector<std::string> operands, leaveOut;
  // Once set it stays set, so SRC and OUT must come before the option: "a b --leave-out x y" packs
  // a into b and leaves out x and y, while "--leave-out x a b" reads all three as groups.
  bool leaving = false;  // words after --leave-out are further groups
  for (const brask_cli::Arg& a : parsed) {
    // Words are judged in order, so a third operand before --help is reported as an error instead
    // of the help being printed.
    if (a.name == "--help") return brask_cli::PrintHelp(kPackUsage);
    if (a.name == "--version") return brask_cli::PrintVersion("brask");
    if (a.name == "--leave-out") {
      if (a.value.empty()) return brask_cli::UsageError("brask pack", "--leave-out needs a group name");
      leaveOut.push_back(a.value);
      leaving = true;
    } else if (leaving) {
      leaveOut.push_back(a.value);
    } else if (operands.size() < 2) {
      operands.push_back(a.value);
    } else {
      return brask_cli::UsageError("brask pack", "unexpected argument '" + a.value + "' after SRC and OUT");
    }
  }
  if (operands.empty()) return brask_cli::UsageError("brask pack", "missing SRC and OUT");
  if (operands.size() < 2) return brask_cli::UsageError("brask pack", "missing OUT after SRC '" + operands[0] + "'");
  const std::string& src = operands[0];
  const std::string& out = operands[1];
  engine::PackResult result;
  if (!engine::PackInstallPackage(src, out, &result, &error)) {
    std::fprintf(stderr, "brask pack: %s\n", error.c_str());
    return 1;
  }
  if (!leaveOut.empty()) {
    if (!LeaveOutGroups(src, out, leaveOut, &error)) {
      std::fprintf(stderr, "brask pack: %s\n", error.c_str());
      return 1;
    }
    std::printf("left out %zu bundles into %s\n", leaveOut.size(), PacketDirOf(out).c_str());
  }
  // The cast makes the argument fit %llu whatever integer type the byte count has.
  std::printf("packed %d assets (%llu bytes) into %d bundles in %s\n", result.assets,
              static_cast<unsigned long long>(result.bytes), result.bundles, out.c_str());
  return 0;
}
