// FileUtil for scripts: CS.Wexa.Brask.FileUtil. Errors come back as a further result.
#include <optional>
#include <string>
#include <tuple>

#include "brask/bindings.h"
#include "brask/core/file_util.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

namespace {

// The out parameter `error` comes back as the second result: nil on success.
using Outcome = std::tuple<bool, std::optional<std::string>>;
// Runs `f` with a local error text and turns its bool into the pair that scripts receive. Success
// drops the text, so a script can test the second result alone.
template <class F>
Outcome WithError(F&& f) {
  std::string error;
  if (f(&error)) return {true, std::nullopt};
  return {false, std::move(error)};
}

}  // namespace

// Methods whose C++ form takes an error pointer or a string_view are bound through lambdas with
// plain string parameters, and WithError supplies the pointer for those that answer a bool. The
// rest are bound by address, so a change to their C++ signature changes what scripts call.
void BindFileUtil() {
  ClassBinder<FileUtil>("Wexa.Brask", "FileUtil")
      .StaticMethod("Exists", &FileUtil::Exists)
      .StaticMethod("LoadFileByPath", &FileUtil::LoadFileByPath)
      .StaticMethod("WriteString", [](const std::string& p, const std::string& c) {
        return WithError([&](std::string* e) { return FileUtil::WriteString(p, c, e); });
      })
      .StaticMethod("WriteBytes", [](const std::string& p, const std::string& c) {
        return WithError([&](std::string* e) { return FileUtil::WriteBytes(p, c, e); });
      })
      .StaticMethod("MoveOverwrite", [](const std::string& from, const std::string& to) {
        return WithError([&](std::string* e) { return FileUtil::MoveOverwrite(from, to, e); });
      })
      .StaticMethod("EmptyFolder", &FileUtil::EmptyFolder)
      .StaticMethod("EnsureFolder", &FileUtil::EnsureFolder)
      .StaticMethod("CopyFromSteamingAssetToPersistent", [](const std::string& p) {
        return WithError([&](std::string* e) { return FileUtil::CopyFromSteamingAssetToPersistent(p, e); });
      })
      .StaticMethod("GetFileMd5", &FileUtil::GetFileMd5)
      .StaticMethod("GetSteamingMd5", [](const std::string& bytes) { return FileUtil::GetSteamingMd5(bytes); })
      .StaticMethod("ReadAllBytes", [](const std::string& p) -> std::tuple<std::optional<std::string>, std::optional<std::string>> {
        std::string error;
        auto bytes = FileUtil::ReadAllBytes(p, &error);
        // An empty file answers an empty string and nil, which a script can tell from the nil and
        // message of a failed read.
        if (bytes) return {std::move(bytes), std::nullopt};
        return {std::nullopt, std::move(error)};
      });
}
