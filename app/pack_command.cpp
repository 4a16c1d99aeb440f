#include "app/pack_command.h"

#include <cstdio>
#include <string>

#include "engine/assets/packer.h"

int RunPackCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: brask pack SRC OUT\n", stderr);
    return 2;
  }
  engine::PackResult result;
  std::string error;
  if (!engine::PackInstallPackage(argv[0], argv[1], &result, &error)) {
    std::fprintf(stderr, "brask pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("packed %d assets (%llu bytes) into %d bundles in %s\n", result.assets,
              static_cast<unsigned long long>(result.bytes), result.bundles, argv[1]);
  return 0;
}
