#pragma once
// Single-file downloads for hot update and the missing-bundle download: plain downloads through
// the HTTP helper into "download" or "packet", throttled packet downloads through a pool of
// HttpLimitPacketDownloader. A reset starts a new generation; completions of an older one are
// dropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/delegate.h"

namespace Wexa::Brask {

class HttpLimitPacketDownloader;

class AssetDownloadManager {
 public:
  // (success, the caller's relative path, error text or empty).
  using DownloadCallback = engine::Delegate<void(bool, const std::string&, const std::string&)>;

  static inline int32_t RETRY_UPDATE_TIMES = 1;
  static inline int32_t timeout = 40000;
  static inline int32_t id = 0;
  static inline std::vector<std::shared_ptr<HttpLimitPacketDownloader>> packetDownloaderList;
  static inline std::vector<std::shared_ptr<HttpLimitPacketDownloader>> downloadingPacketDownloaderList;

  // Into "download"/filePath; any given digest is checked, an empty one included.
  static void DownloadFile(const std::string& url, const std::string& filePath, DownloadCallback downloadCallback,
                           const std::optional<std::string>& md5);
  // Into "packet"/filePath; an absent or empty digest skips the check.
  static void DownloadPacket(const std::string& url, const std::string& filePath, DownloadCallback downloadCallback,
                             const std::optional<std::string>& md5, bool isLimit, int32_t limitSpeed);
  // The same with the size the list gives the file: a body that passes it by more than the
  // margin of BodyLimitFor stops the transfer and fails it.
  static void DownloadFileListed(const std::string& url, const std::string& filePath, DownloadCallback downloadCallback,
                                 const std::optional<std::string>& md5, std::optional<uint64_t> listedSize);
  static void DownloadPacketListed(const std::string& url, const std::string& filePath, DownloadCallback downloadCallback,
                                   const std::optional<std::string>& md5, bool isLimit, int32_t limitSpeed,
                                   std::optional<uint64_t> listedSize);
  static void ReturnLimitPacketDownloader(const std::shared_ptr<HttpLimitPacketDownloader>& downloader);
  static void ResetEnv();
};

}  // namespace Wexa::Brask
