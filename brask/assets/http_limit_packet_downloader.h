#pragma once
// One throttled packet download: streams into "packet_download", checks the digest and moves the
// file into "packet". Pooled by AssetDownloadManager; a downloader returns to the pool only once
// its job has finished.
#include <memory>
#include <optional>
#include <string>

#include "brask/assets/asset_download_manager.h"
#include "brask/assets/http_limit_downloader.h"

namespace Wexa::Brask {

class HttpLimitPacketDownloader : public std::enable_shared_from_this<HttpLimitPacketDownloader> {
 public:
  static std::shared_ptr<HttpLimitPacketDownloader> Create();

  std::shared_ptr<HttpLimitDownloader> downloadHandler;
  AssetDownloadManager::DownloadCallback downloadCB;
  std::string downloadPath;
  std::optional<std::string> fileMd5;
  float startTime = 0;
  // The generation the current job started in.
  int32_t generation = 0;

  bool DownloadPacket(const std::string& url, const std::string& filePath, AssetDownloadManager::DownloadCallback downloadCallback,
                      int32_t speed, const std::optional<std::string>& md5);
  void OnLimitPacketDownloaded(const HttpLimitDownloader::Result& info, bool isCancel);
  void InvokeCallback(bool success, const std::string& filePath, const std::string& err);
  void Dispose();
  bool busy() const { return !downloadHandler->IsDone; }

 private:
  HttpLimitPacketDownloader() = default;
};

}  // namespace Wexa::Brask
