/*
 * Turns a list of words into options and operands in their order, and gives programs one shape for
 * usage errors, help, version and port numbers. ParseArgs matches each word against the caller's
 * table and stops at the first bad one; ParseProgramArgs adds the two common options and wraps it
 * for a main function. The printing functions answer the exit status that belongs to what they
 * print, so callers can return their result directly.
 */
#include "app/command_line.h"

#include <cstdio>

#ifndef BRASK_VERSION
#define BRASK_VERSION "unknown"
#endif

namespace brask_cli {

namespace {

const OptionSpec* Find(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& s : specs)
    if (s.name == name || (!s.shortName.empty() && s.shortName == name)) return &s;
  return nullptr;
}

}  // namespace

bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, std::vector<Arg>& out,
               std::string& error) {
  out.clear();
  bool operandsOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty word are shorter than two characters and count as operands.
    if (operandsOnly || a.size() < 2 || a[0] != '-') {
      out.push_back({"", a});
      continue;
    }
    if (a == "--") {
      operandsOnly = true;
      continue;
    }
    // Only a word starting with "--" is split, at its first "=": "--data=a=b" gives "--data" and
    // "a=b", while "-h=1" is looked up whole.
    const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const std::string name = eq == std::string::npos ? a : a.substr(0, eq);
    const OptionSpec* spec = Find(specs, name);
    if (!spec) {
      error = "unknown option '" + name + "'";
      return false;
    }
    if (!spec->takesValue) {
      if (eq != std::string::npos) {
        error = "option '" + spec->name + "' takes no value";
        return false;
      }
      out.push_back({spec->name, ""});
    } else if (eq != std::string::npos) {
      out.push_back({spec->name, a.substr(eq + 1)});
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like: "--data --help" gives --data the value
      // "--help".
      out.push_back({spec->name, args[++i]});
    } else {
      error = "option '" + spec->name + "' needs a value";
      return false;
    }
  }
  return true;
}

int UsageError(const std::string& program, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), problem.c_str(), program.c_str());
  return 2;
}

int PrintVersion(const std::string& program) {
  std::printf("%s %s\n", program.c_str(), BRASK_VERSION);
  return 0;
}

int PrintHelp(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

std::optional<unsigned short> ParsePort(const std::string& text) {
  // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
  // check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<unsigned short>(value);
}

std::optional<int> ParseProgramArgs(int argc, char** argv, const std::string& program, std::vector<OptionSpec> specs,
                                    const char* help, std::vector<Arg>& out) {
  specs.push_back({"--help", false, "-h"});
  specs.push_back({"--version", false});
  std::string error;
  if (!ParseArgs(std::vector<std::string>(argv + 1, argv + argc), specs, out, error)) return UsageError(program, error);
  for (const Arg& a : out) {
    if (a.name == "--help") return PrintHelp(help);
    if (a.name == "--version") return PrintVersion(program);
  }
  return std::nullopt;
}

bool PortValue(const std::string& program, const Arg& arg, int& port, int& status) {
  const auto p = ParsePort(arg.value);
  if (!p) {
    status = UsageError(program, "--port needs a number from 0 to 65535, not '" + arg.value + "'");
    return false;
  }
  port = *p;
  return true;
}

}  // namespace brask_cli
