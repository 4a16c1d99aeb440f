// The brask command.
#include <cstdio>
#include <cstring>
#include <string>

static const char* kUsage =
    "usage: brask <command> [options]\n"
    "\n"
    "commands:\n"
    "  help       print this text\n";

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "brask: unknown command '%s'\n%s", argv[1], kUsage);
  return 2;
}
