#pragma once
// File helpers that answer success with an error text, and file digests. Paths are full paths.
#include <optional>
#include <string>
#include <string_view>

namespace Wexa::Brask {

class FileUtil {
 public:
  // The path names an existing file (not a folder).
  static bool Exists(const std::string& path);
  // The whole file as UTF-8 text; on error logs "Load <path> failed. <message>" and answers nullopt.
  static std::optional<std::string> LoadFileByPath(const std::string& path);
  // Replace the file with the text or bytes, atomically (temporary sibling, flush, rename).
  // Answer false with the message in `error` on failure; `error` is cleared on success.
  static bool WriteString(const std::string& path, std::string_view content, std::string* error);
  static bool WriteBytes(const std::string& path, std::string_view content, std::string* error);
  // Moves src over dest, replacing it by a rename (copy then rename across file systems).
  // A missing source answers false and leaves dest as it was.
  static bool MoveOverwrite(const std::string& srcPath, const std::string& destPath, std::string* error);
  // Deletes everything inside the folder; the folder stays. Answers whether everything went
  // (a missing folder counts as emptied). Logs "Empty <path> failed, <message>" at the first
  // error and stops there.
  static bool EmptyFolder(const std::string& path);
  // Creates the folder that contains the file `path`; logs "Ensure <folder> failed, <message>".
  static void EnsureFolder(const std::string& path);
  // Copies the install package's streaming-assets file `path` to the same relative path under
  // the persistent data folder. `path` is a script path: backslashes count as "/", and a path that
  // would leave either folder is refused.
  static bool CopyFromSteamingAssetToPersistent(const std::string& path, std::string* error);
  // MD5 as 32 lower-case hex digits; the empty text when the file does not exist. Read errors throw.
  static std::string GetFileMd5(const std::string& path);
  static std::string GetSteamingMd5(std::string_view bytes);

  // The file's bytes; nullopt with the message in `error` when it cannot be read.
  static std::optional<std::string> ReadAllBytes(const std::string& path, std::string* error);

  // Writes `content` to a temporary sibling of `path`, flushes it to disk and renames it over
  // `path`. On failure the old file is untouched and the temporary is removed. Throws
  // std::system_error (the file-system error) on failure.
  static void WriteAtomic(const std::string& path, std::string_view content);

  // Test seam: the rename that publishes atomic writes (::rename when null).
  using RenameFn = int (*)(const char* from, const char* to);
  static void SetRenameForTesting(RenameFn fn);
};

}  // namespace Wexa::Brask
