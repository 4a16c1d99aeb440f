#pragma once
// The development helper behind the Lua tool that turns the project's JSON data files into
// protobuf ".bytes" files: it maps each JSON file under "Assets" to its path relative to the
// source root and to its target in the "Proto" folder beside the file's folder, and hands both
// to the script, which does the conversion.
#include <optional>
#include <string>

#include "brask/core/singleton.h"
#include "engine/core/delegate.h"
#include "engine/script/lua_ref.h"

namespace Wexa::Brask {

using PbGenerateFinishCallback = engine::Delegate<void()>;
// (message name, source path, target path, finish callback or nothing)
using PbGenerateCallback =
    engine::Delegate<void(const std::string&, const std::string&, const std::string&, PbGenerateFinishCallback)>;

class PbGenerateManager : public MonoSingleton<PbGenerateManager> {
  BRASK_TYPE(PbGenerateManager, "Wexa.Brask", engine::MonoBehaviour)
 public:
  std::string _rootPath = "Assets/Sources/";
  std::string _assetPath = "Assets/";
  std::string _protoPath = "/Proto/";
  PbGenerateCallback _pbGenerateCallback;

  struct Paths {
    std::string source, target;
  };
  // The two paths of a file, or nothing for a file outside an "Assets" folder or without a
  // parent folder.
  std::optional<Paths> MakePaths(const std::string& filePath) const;

  // The table's "__onGenerateCallBack__" becomes the generator (nothing when absent).
  void RegisterCallBack(const engine::script::LuaTable& tb);
  // Every "*.json" file under `sourcePath`, subfolders included, in name order. Throws when
  // `sourcePath` is not a folder.
  void GeneratePbFilePath(const std::string& msgName, const std::string& sourcePath);
  void GeneratePbFile(const std::string& msgName, const std::string& filePath, PbGenerateFinishCallback finishCB);
  void ResetLuaEnv() { _pbGenerateCallback.reset(); }
};

}  // namespace Wexa::Brask
