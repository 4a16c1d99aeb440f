#pragma once
// GNU-style command lines for `brask` and the sample servers: "--name value" and "--name=value",
// "--" ending the options, a usage error as one line naming the problem and where help is.
#include <optional>
#include <string>
#include <vector>

namespace brask_cli {

struct OptionSpec {
  std::string name;  // "--port"
  bool takesValue = false;
  std::string shortName = {};  // "-h", or empty
};

struct Arg {
  std::string name;   // the option's long name; empty for an operand
  std::string value;  // the option's value, or the operand
};

// The arguments in order, options by their long names. False with `error` ("unknown option
// '--x'", "option '--port' needs a value", "option '--sync' takes no value").
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, std::vector<Arg>& out,
               std::string& error);

// Prints "PROGRAM: PROBLEM" and "Try 'PROGRAM --help'." on standard error; answers 2.
int UsageError(const std::string& program, const std::string& problem);
// Prints "PROGRAM VERSION" on standard output; answers 0.
int PrintVersion(const std::string& program);
// Prints `text` on standard output; answers 0.
int PrintHelp(const char* text);

// A port number 0 to 65535 (0: any free port), or nullopt.
std::optional<unsigned short> ParsePort(const std::string& text);

// A program's whole command line: parses argv with `specs` plus --help (-h) and --version. When
// the program should end at once (a usage error, help or the version printed) answers its exit
// status; otherwise nullopt with the arguments in `out`.
std::optional<int> ParseProgramArgs(int argc, char** argv, const std::string& program, std::vector<OptionSpec> specs,
                                    const char* help, std::vector<Arg>& out);
// The value of a --port option: false after the usage error (status 2 in `status`).
bool PortValue(const std::string& program, const Arg& arg, int& port, int& status);

}  // namespace brask_cli
