#pragma once
// The one check for file paths built from script text, remote data or downloaded lists.
// A relative part is accepted only when it is relative, uses "/" as its separator and has no
// "..", ".", empty, NUL or drive components; the joined path must also stay under its root
// after lexical normalisation.
#include <optional>
#include <string>
#include <string_view>

namespace Wexa::Brask {

// Checks the relative part alone. On refusal answers false and, when `error` is given, puts the
// reason there.
bool IsConfinableRelativePath(std::string_view relative, std::string* error = nullptr);

// root + "/" + relative, or nullopt (with the reason in `error`) when the relative part is
// refused or the result would leave `root`. The root itself is trusted and kept as given.
std::optional<std::string> ConfinePath(std::string_view root, std::string_view relative, std::string* error = nullptr);

}  // namespace Wexa::Brask
