/*
 * Joins a relative path to a root folder and answers only when the result stays below that root.
 * Both entry points first check the relative text by their own rule, then pass it to Join, which
 * normalises root and result and compares them. The work is purely on the text, so neither path
 * has to exist. No state is kept, and a refusal is reported through the return value and the
 * optional error string.
 */
#include "brask/core/path_guard.h"

#include <filesystem>

namespace Wexa::Brask {

namespace {

// Answers false in every case so that a check can refuse with a single return. NUL characters are
// written as a visible \0, so the message is not cut short when it is read as a C string.
bool Refuse(std::string* error, std::string_view relative, const char* why) {
  if (error) {
    std::string shown;
    for (char c : relative) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    *error = "path \"" + shown + "\" refused: " + why;
  }
  return false;
}

}  // namespace

bool IsConfinableRelativePath(std::string_view relative, std::string* error) {
  if (relative.empty()) return Refuse(error, relative, "empty path");
  if (relative.find('\0') != std::string_view::npos) return Refuse(error, relative, "contains NUL");
  if (relative.find('\\') != std::string_view::npos) return Refuse(error, relative, "contains a backslash");
  if (relative.front() == '/') return Refuse(error, relative, "absolute path");
  size_t start = 0;
  while (true) {
    // Walks the components between slashes. For "a/b" the parts are "a" and "b"; "a//b" gives an
    // empty middle part and "a/" an empty last one, so both are refused.
    size_t slash = relative.find('/', start);
    std::string_view part = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty()) return Refuse(error, relative, "empty component");
    if (part == "..") return Refuse(error, relative, "parent component");
    if (part == ".") return Refuse(error, relative, "current-folder component");
    // A colon names a drive ("C:") or an alternate stream on the desktop systems we ship to.
    if (part.find(':') != std::string_view::npos) return Refuse(error, relative, "drive component");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

bool IsScriptRelativePath(std::string_view relative, std::string* error) {
  if (relative.empty()) return Refuse(error, relative, "empty path");
  if (relative.find('\0') != std::string_view::npos) return Refuse(error, relative, "contains NUL");
  if (relative.front() == '/') return Refuse(error, relative, "absolute path");
  size_t start = 0;
  while (true) {
    size_t slash = relative.find('/', start);
    // Only a whole component equal to ".." is refused, so "a..b" passes. Empty and "." components
    // pass too, since normalisation in Join drops them.
    if (relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
      return Refuse(error, relative, "parent component");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

namespace {

// root + "/" + relative when the result stays under root after lexical normalisation. The
// component rules already keep the path inside; this guards the rules themselves.
std::optional<std::string> Join(std::string_view root, std::string_view relative, std::string* error) {
  std::string joined(root);
  // Roots "data" and "data/" both give "data/a" for "a"; an empty root adds no slash, which would
  // make the path absolute.
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += relative;
  namespace fs = std::filesystem;
  std::string_view trimmed = root;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  fs::path base = fs::path(trimmed.empty() ? std::string_view(".") : trimmed).lexically_normal();
  // A root such as "data/." normalises to "data/", whose last element is empty; taking the parent
  // gives plain "data" for the comparison. The file system root is left alone.
  if (!base.has_filename() && base.has_parent_path() && base != base.root_path()) base = base.parent_path();
  fs::path full = fs::path(trimmed.empty() ? "./" + std::string(relative) : joined).lexically_normal();
  // With base "data", "data/a/b" gives "a/b" and is accepted, while "other/a" would give
  // "../other/a" and be refused. An empty result means that no relative path exists between the
  // two.
  fs::path rel = full.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") {
    if (error) *error = "path \"" + std::string(relative) + "\" refused: leaves its root";
    return std::nullopt;
  }
  // The joined text is returned rather than the normalised form, which serves only for the check.
  return joined;
}

}  // namespace

std::optional<std::string> ConfineScriptPath(std::string_view root, std::string_view relative, std::string* error) {
  // Backslashes are converted before the check so that "a\..\b" is seen as "a/../b" and refused
  // for its ".." component.
  std::string rel(relative);
  for (char& c : rel)
    if (c == '\\') c = '/';
  if (!IsScriptRelativePath(rel, error)) return std::nullopt;
  return Join(root, rel, error);
}

std::optional<std::string> ConfinePath(std::string_view root, std::string_view relative, std::string* error) {
  if (!IsConfinableRelativePath(relative, error)) return std::nullopt;
  return Join(root, relative, error);
}

}  // namespace Wexa::Brask
