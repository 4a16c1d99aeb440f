#include "brask/assets/transfer_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace Wexa::Brask {

namespace {

constexpr std::string_view kTempMark = ".~";
constexpr std::string_view kTempEnd = ".part";

}  // namespace

std::string TransferTempPath(const std::string& target) {
  static std::atomic<uint64_t> next{0};
  return target + std::string(kTempMark) + std::to_string(next.fetch_add(1, std::memory_order_relaxed)) +
         std::string(kTempEnd);
}

bool IsTransferTemp(std::string_view name) {
  if (name.size() <= kTempEnd.size() || name.substr(name.size() - kTempEnd.size()) != kTempEnd) return false;
  name.remove_suffix(kTempEnd.size());
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9') ++digits;
  if (digits == 0) return false;
  name.remove_suffix(digits);
  return name.size() > kTempMark.size() && name.substr(name.size() - kTempMark.size()) == kTempMark;
}

size_t SweepTransferTemps(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && IsTransferTemp(it->path().filename().string())) found.push_back(it->path());
  }
  size_t removed = 0;
  for (const auto& p : found) {
    if (fs::remove(p, ec)) ++removed;
    else if (ec) engine::Debug::LogWarning("remove " + p.string() + " failed: " + ec.message());
  }
  return removed;
}

bool MakeFolderOf(const std::string& file, std::string* error) {
  const fs::path folder = fs::path(file).parent_path();
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (!ec) return true;
  if (error) *error = "cannot create folder " + folder.string() + ": " + ec.message();
  return false;
}

uint64_t BodyLimitFor(std::optional<uint64_t> listedSize) {
  // A list cannot tell an empty file from a size it does not give.
  if (!listedSize || *listedSize == 0) return kUnlistedBodyLimit;
  const uint64_t n = *listedSize, margin = n / 4 + (uint64_t(1) << 20);
  return n > std::numeric_limits<uint64_t>::max() - margin ? std::numeric_limits<uint64_t>::max() : n + margin;
}

std::string PrintableKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == '"') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace Wexa::Brask
