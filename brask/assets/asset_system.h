#pragma once
// Starts the asset catalog, decides per file whether it is read from the update folder, the
// packet folder or the install package, and empties those folders on request.
#include <functional>
#include <string>

#include "brask/core/delegates.h"
#include "brask/core/singleton.h"
#include "engine/assets/resource_location.h"
#include "engine/core/routine.h"

namespace Wexa::Brask {

class AssetSystem : public SingletonBehaviour<AssetSystem> {
  BRASK_TYPE(AssetSystem, "Wexa.Brask", engine::MonoBehaviour)
 public:
  static constexpr const char* DOWNLOAD_FOLDER = "download";
  static constexpr const char* UPGRADE_FOLDER = "upgrade";
  static constexpr const char* PACKET_FOLDER = "packet";
  static constexpr const char* PACKET_DOWNLOAD_FOLDER = "packet_download";
  static constexpr const char* PIC_FOLDER = "picture";
  static constexpr const char* Settings = "settings.json";
  static constexpr const char* Catalog = "catalog.json";

  // The completion of the current start.
  Action _completeFunc;

  // Keeps the completion, installs the id transform and starts the catalog; the completion
  // runs on a later frame once the start has ended, whether it succeeded or not.
  void Initialize(Action completion);
  std::string InternalIdTransformFunc(const engine::ResourceLocation& location);

  void clearUpgradeFolder();
  void clearPacketFolder();
  void clearAll();

  // The transform itself: bundles, runtime settings and the content catalog come from
  // "upgrade", else "packet", else the install package; everything else keeps its id.
  static std::string TransformId(const engine::ResourceLocation& location);
  // persistentDataPath + "/" + folder.
  static std::string FolderPath(const char* folder);

  // Seconds of a steady clock: the start-up cost is real elapsed time, not game time (which a
  // frame-stepped run advances by its fixed step). Replaceable in tests.
  static std::function<double()> steadySeconds;

 private:
  engine::Routine StartUp();
};

}  // namespace Wexa::Brask
