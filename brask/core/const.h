#pragma once
// Names of the download folders of the persistent data folder.
namespace Wexa::Brask {

struct Const {
  static constexpr const char* s_upgradeFolderName = "upgrade";
  static constexpr const char* s_downloadFolderName = "download";
};

}  // namespace Wexa::Brask
