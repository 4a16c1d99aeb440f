#pragma once
// `brask pack SRC OUT`: builds an install package from a source folder.
#include <string>
#include <vector>

extern const char* const kPackUsage;

// `args` holds the words after "pack". Exit status: 0 done, 1 failed, 2 bad usage.
int RunPackCommand(const std::vector<std::string>& args);
