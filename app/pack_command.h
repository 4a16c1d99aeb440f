#pragma once
// `brask pack SRC OUT`: builds an install package from a source folder.

// argv holds the words after "pack". Exit status: 0 done, 1 failed, 2 bad usage.
int RunPackCommand(int argc, char** argv);
