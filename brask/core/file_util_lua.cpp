// FileUtil for scripts: CS.Wexa.Brask.FileUtil. Errors come back as a further result.
#include "brask/bindings.h"
#include "brask/core/file_util.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

void BindFileUtil() {
  ClassBinder<FileUtil>("Wexa.Brask", "FileUtil")
      .StaticMethod("Exists", &FileUtil::Exists)
      .StaticMethod("LoadFileByPath", &FileUtil::LoadFileByPath)
      .StaticMethod("WriteString", [](const std::string& p, const std::string& c) {
        std::string error;
        return FileUtil::WriteString(p, c, &error);
      })
      .StaticMethod("WriteBytes", [](const std::string& p, const std::string& c) {
        std::string error;
        return FileUtil::WriteBytes(p, c, &error);
      })
      .StaticMethod("MoveOverwrite", [](const std::string& from, const std::string& to) {
        std::string error;
        return FileUtil::MoveOverwrite(from, to, &error);
      })
      .StaticMethod("EmptyFolder", &FileUtil::EmptyFolder)
      .StaticMethod("EnsureFolder", &FileUtil::EnsureFolder)
      .StaticMethod("CopyFromSteamingAssetToPersistent", [](const std::string& p) {
        std::string error;
        return FileUtil::CopyFromSteamingAssetToPersistent(p, &error);
      })
      .StaticMethod("GetFileMd5", &FileUtil::GetFileMd5)
      .StaticMethod("GetSteamingMd5", [](const std::string& bytes) { return FileUtil::GetSteamingMd5(bytes); })
      .StaticMethod("ReadAllBytes", [](const std::string& p) {
        std::string error;
        return FileUtil::ReadAllBytes(p, &error);
      });
}
