#pragma once
// The one check for file paths built from script text, remote data or downloaded lists.
// Keys from remote lists follow the strict rule: relative, "/" as separator, no "..", ".",
// empty, NUL or colon components and no backslash. Script-given paths have their backslashes
// turned into "/" first and are refused only when they would leave their root: empty, absolute,
// a ".." component or NUL (a colon is an ordinary character in a file name here). Either way
// the joined path must stay under its root after lexical normalisation.
#include <optional>
#include <string>
#include <string_view>

namespace Wexa::Brask {

// Checks the relative part alone. On refusal answers false and, when `error` is given, puts the
// reason there.
bool IsConfinableRelativePath(std::string_view relative, std::string* error = nullptr);

// The script rule on a path whose backslashes were already turned into "/".
bool IsScriptRelativePath(std::string_view relative, std::string* error = nullptr);

// root + "/" + relative under the script rule (backslashes become "/", the case is kept), or
// nullopt with the reason in `error`.
std::optional<std::string> ConfineScriptPath(std::string_view root, std::string_view relative, std::string* error = nullptr);

// root + "/" + relative, or nullopt (with the reason in `error`) when the relative part is
// refused or the result would leave `root`. The root itself is trusted and kept as given.
std::optional<std::string> ConfinePath(std::string_view root, std::string_view relative, std::string* error = nullptr);

}  // namespace Wexa::Brask
