#pragma once
// What every download shares: a temporary file of its own beside its target (so two transfers of
// one key never write into each other), the limit a listed size sets on a body, folders made with
// their real error, and keys made printable for error texts and logs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Wexa::Brask {

// "<target>.~<n>.part" with n unique in the process.
std::string TransferTempPath(const std::string& target);
bool IsTransferTemp(std::string_view fileName);
// Removes the transfer temporaries under `folder` (left by a quit before their rename); answers
// how many went.
size_t SweepTransferTemps(const std::string& folder);

// Creates the folder that holds `file`; false with the file system's reason in `error`.
bool MakeFolderOf(const std::string& file, std::string* error);

// A body may pass its listed size by a quarter plus 1 MiB; a body without a listed size (or
// listed as 0) stops at 4 GiB (the largest size a list can name).
inline constexpr uint64_t kUnlistedBodyLimit = uint64_t(4) << 30;
uint64_t BodyLimitFor(std::optional<uint64_t> listedSize);

// The key with control bytes, backslashes and quotes written as \xNN.
std::string PrintableKey(std::string_view key);

}  // namespace Wexa::Brask
