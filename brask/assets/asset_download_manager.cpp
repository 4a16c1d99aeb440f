#include "brask/assets/asset_download_manager.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "brask/assets/asset_system.h"
#include "brask/assets/http_limit_packet_downloader.h"
#include "brask/assets/transfer_file.h"
#include "brask/core/file_util.h"
#include "brask/core/path_guard.h"
#include "brask/net/http_manager.h"
#include "brask/net/http_transport.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

using engine::Debug;

// Completes on a later frame, never inside the call that started the download.
void CompleteLater(AssetDownloadManager::DownloadCallback cb, std::string filePath, std::string error);

// One plain GET into folder/filePath: the body streams into a temporary file of this transfer
// alone, its digest taken on the way; only those verified bytes are renamed into place. A
// completion of an older generation is dropped with its temporary. `skipEmptyMd5` is the packet
// rule; hot update checks every digest it is given.
void PlainDownload(const std::string& url, const std::string& filePath, AssetDownloadManager::DownloadCallback cb,
                   const std::optional<std::string>& md5, std::optional<uint64_t> listedSize, const char* folder,
                   bool skipEmptyMd5, const char* staleLine) {
  std::string error;
  auto target = ConfinePath(AssetSystem::FolderPath(folder), filePath, &error);
  if (!target || !MakeFolderOf(*target, &error)) {
    Debug::LogError("Download Error: " + error);
    return CompleteLater(std::move(cb), filePath, error);
  }
  const std::string part = TransferTempPath(*target);
  const int32_t generation = AssetDownloadManager::id;
  const bool check = md5 && !(skipEmptyMd5 && md5->empty());
  auto done = [=](bool ok, const std::string& digest, const std::string& err) {
    auto complete = [&](bool success, const std::string& e) {
      if (cb) cb(success, filePath, e);
    };
    if (generation != AssetDownloadManager::id) {
      std::remove(part.c_str());
      if (staleLine) Debug::Log(staleLine);
      return;
    }
    if (!ok) {
      Debug::LogError("Download Error: " + err);
      Debug::LogError("Download Error url: " + UrlForLog(url));
      return complete(false, err);
    }
    if (check && digest != *md5) {
      std::remove(part.c_str());
      Debug::LogError("md5 Error: " + digest);
      return complete(false, "MD5_CHECK_ERROR");
    }
    std::string moveError;
    const bool moved = FileUtil::MoveOverwrite(part, *target, &moveError);
    if (!moved) std::remove(part.c_str());
    Debug::Log("Download success: " + filePath + "save path:" + *target + "state:" + moveError);
    complete(moved, moveError);
  };
  HttpManager::GetToFile(url, part, std::move(done), 1, AssetDownloadManager::timeout, check, BodyLimitFor(listedSize));
}

// Completes on a later frame, never inside the call that started the download.
void CompleteLater(AssetDownloadManager::DownloadCallback cb, std::string filePath, std::string error) {
  engine::MonoBehaviour* host = HttpManager::RoutineHost();
  if (!host || !cb) return;
  host->StartCoroutine([](AssetDownloadManager::DownloadCallback c, std::string p, std::string e) -> engine::Routine {
    co_await engine::NextFrame{};
    c(false, p, e);
  }(std::move(cb), std::move(filePath), std::move(error)));
}

}  // namespace

void AssetDownloadManager::DownloadFile(const std::string& url, const std::string& filePath, DownloadCallback downloadCallback,
                                        const std::optional<std::string>& md5) {
  DownloadFileListed(url, filePath, std::move(downloadCallback), md5, std::nullopt);
}

void AssetDownloadManager::DownloadFileListed(const std::string& url, const std::string& filePath,
                                              DownloadCallback downloadCallback, const std::optional<std::string>& md5,
                                              std::optional<uint64_t> listedSize) {
  PlainDownload(url, filePath, std::move(downloadCallback), md5, listedSize, AssetSystem::DOWNLOAD_FOLDER, false, nullptr);
}

void AssetDownloadManager::DownloadPacket(const std::string& url, const std::string& filePath, DownloadCallback downloadCallback,
                                          const std::optional<std::string>& md5, bool isLimit, int32_t limitSpeed) {
  DownloadPacketListed(url, filePath, std::move(downloadCallback), md5, isLimit, limitSpeed, std::nullopt);
}

void AssetDownloadManager::DownloadPacketListed(const std::string& url, const std::string& filePath,
                                                DownloadCallback downloadCallback, const std::optional<std::string>& md5,
                                                bool isLimit, int32_t limitSpeed, std::optional<uint64_t> listedSize) {
  if (!isLimit) {
    Debug::Log("[packet]DownloadPacket unlimit path:" + PrintableKey(filePath));
    PlainDownload(url, filePath, std::move(downloadCallback), md5, listedSize, AssetSystem::PACKET_FOLDER, true,
                  "[packet]DownloadPacket Env has Reset");
    return;
  }
  Debug::Log("[packet]DownloadPacket limit path:" + PrintableKey(filePath));
  std::shared_ptr<HttpLimitPacketDownloader> d;
  if (!packetDownloaderList.empty()) {
    d = packetDownloaderList.back();
    packetDownloaderList.pop_back();
  } else {
    d = HttpLimitPacketDownloader::Create();
  }
  downloadingPacketDownloaderList.push_back(d);
  const int32_t speed = limitSpeed / static_cast<int32_t>(downloadingPacketDownloaderList.size());
  d->downloadHandler->maxBytes = BodyLimitFor(listedSize);
  if (!d->DownloadPacket(url, filePath, downloadCallback, speed, md5)) {
    // A downloader that is not running goes straight back; a running one returns when its job ends.
    if (!d->busy()) ReturnLimitPacketDownloader(d);
    CompleteLater(std::move(downloadCallback), filePath, "StartDownloadError");
  }
}

void AssetDownloadManager::ReturnLimitPacketDownloader(const std::shared_ptr<HttpLimitPacketDownloader>& downloader) {
  // Scripts may hand anything back: only finished downloaders join the free pool.
  if (!downloader) return;
  if (downloader->busy()) {
    engine::Debug::LogWarning("[packet] ReturnLimitPacketDownloader: " + downloader->downloadPath + " is still downloading");
    return;
  }
  std::erase(downloadingPacketDownloaderList, downloader);
  if (std::find(packetDownloaderList.begin(), packetDownloaderList.end(), downloader) == packetDownloaderList.end())
    packetDownloaderList.push_back(downloader);
}

void AssetDownloadManager::ResetEnv() {
  ++id;
  auto busy = std::move(downloadingPacketDownloaderList);
  downloadingPacketDownloaderList.clear();
  for (auto& d : busy) {
    d->Dispose();
    // A cancelled job still ends on a later frame and brings its downloader back then.
    if (!d->busy()) ReturnLimitPacketDownloader(d);
  }
}

}  // namespace Wexa::Brask
