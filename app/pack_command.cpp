/*
 * Packs the source folder first and, when groups are named, then moves their bundles out of the
 * finished package, so a failed pack ends the command before anything is moved.
 */
#include "app/pack_command.h"

#include <cstdio>
#include <string>

#include "app/pack_leave_out.h"
#include "engine/assets/packer.h"

#include <vector>

int RunPackCommand(int argc, char** argv) {
  std::vector<std::string> leaveOut;
  if (argc > 2 && std::string(argv[2]) == "--leave-out") leaveOut.assign(argv + 3, argv + argc);
  // With a third word present, an empty list means that the word was not --leave-out or that no
  // group followed it; both are bad usage.
  if (argc < 2 || (argc > 2 && leaveOut.empty())) {
    std::fputs("usage: brask pack SRC OUT [--leave-out GROUP...]\n", stderr);
    return 2;
  }
  engine::PackResult result;
  std::string error;
  if (!engine::PackInstallPackage(argv[0], argv[1], &result, &error)) {
    std::fprintf(stderr, "brask pack: %s\n", error.c_str());
    return 1;
  }
  if (!leaveOut.empty()) {
    if (!LeaveOutGroups(argv[0], argv[1], leaveOut, &error)) {
      std::fprintf(stderr, "brask pack: %s\n", error.c_str());
      return 1;
    }
    std::printf("left out %zu bundles into %s\n", leaveOut.size(), PacketDirOf(argv[1]).c_str());
  }
  std::printf("packed %d assets (%llu bytes) into %d bundles in %s\n", result.assets,
              static_cast<unsigned long long>(result.bytes), result.bundles, argv[1]);
  return 0;
}
