#include "brask/assets/http_limit_packet_downloader.h"

#include <cstdio>
#include <exception>

#include "brask/assets/asset_system.h"
#include "brask/assets/transfer_file.h"
#include "brask/core/file_util.h"
#include "brask/core/path_guard.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace Wexa::Brask {

std::shared_ptr<HttpLimitPacketDownloader> HttpLimitPacketDownloader::Create() {
  std::shared_ptr<HttpLimitPacketDownloader> d(new HttpLimitPacketDownloader());
  d->downloadHandler = HttpLimitDownloader::Create();
  // The object owns the handler and the handler owns this subscription, so a strong capture would
  // form a cycle that keeps both alive.
  std::weak_ptr<HttpLimitPacketDownloader> weak = d;
  d->downloadHandler->completed.Add(HttpLimitDownloader::Completed(
      [weak](std::shared_ptr<HttpLimitDownloader::Result> info, bool isCancel) {
        if (auto self = weak.lock()) self->OnLimitPacketDownloaded(*info, isCancel);
      }));
  return d;
}

bool HttpLimitPacketDownloader::DownloadPacket(const std::string& url, const std::string& filePath,
                                               AssetDownloadManager::DownloadCallback downloadCallback, int32_t speed,
                                               const std::optional<std::string>& md5) {
  if (!downloadHandler->IsDone) {
    engine::Debug::LogError("[packet] HttpLimitPacketDownloader is Downloading");
    return false;
  }
  std::string error;
  auto target = ConfinePath(AssetSystem::FolderPath(AssetSystem::PACKET_DOWNLOAD_FOLDER), filePath, &error);
  if (!target) {
    engine::Debug::LogError("[packet]DownloadPacket error:" + error + PrintableKey(filePath));
    return false;
  }
  // The body stays in the job's own temporary file until its digest was compared: what is
  // published is exactly what was verified, whatever another transfer of the key does.
  downloadHandler->keepTemporary = true;
  downloadPath = filePath;
  fileMd5 = md5;
  downloadCB = std::move(downloadCallback);
  startTime = engine::Time::realtimeSinceStartup();
  generation = AssetDownloadManager::id;
  return downloadHandler->StartDownload(url, *target, speed);
}

void HttpLimitPacketDownloader::OnLimitPacketDownloaded(const HttpLimitDownloader::Result& info, bool isCancel) {
  const std::string path = downloadPath;
  bool success = false;
  std::string err;
  if (isCancel) {
    err = "download canceled";
  } else if (info.isHttpError()) {
    err = *info.error;
    engine::Debug::LogError("[packet]DownloadPacket error:" + err + path);
  } else {
    const std::string temp = downloadHandler->tempFile();
    const std::string& computed = downloadHandler->bodyMd5();
    if (!fileMd5 || fileMd5->empty() || computed == *fileMd5) {
      const std::string dest = AssetSystem::FolderPath(AssetSystem::PACKET_FOLDER) + "/" + path;
      std::string moveError;
      success = MakeFolderOf(dest, &moveError) && FileUtil::MoveOverwrite(temp, dest, &moveError);
      engine::Debug::Log("[packet]DownloadPacket ReplaceResource " + dest + " " +
                         std::to_string(engine::Time::realtimeSinceStartup() - startTime) + " " + moveError);
      if (success) {
        engine::Debug::Log("[packet]DownloadPacket success:" + path);
      } else {
        err = moveError;
        engine::Debug::LogError("[packet]DownloadPacket error:" + moveError + path);
      }
    } else {
      engine::Debug::LogError("[packet]DownloadPacket MD5 error:" + computed);
      err = "MD5_CHECK_ERROR";
      // The mismatching file stays in "packet_download" until the next attempt replaces it.
      const std::string kept = AssetSystem::FolderPath(AssetSystem::PACKET_DOWNLOAD_FOLDER) + "/" + path;
      std::string moveError;
      FileUtil::MoveOverwrite(temp, kept, &moveError);
    }
  }
  // Whatever was not published (a job cancelled after its body arrived, a failed move) goes.
  if (!downloadHandler->tempFile().empty()) std::remove(downloadHandler->tempFile().c_str());
  InvokeCallback(success, path, err);
}

void HttpLimitPacketDownloader::InvokeCallback(bool success, const std::string& filePath, const std::string& err) {
  // Comes before the generation test so that the downloader goes back to the pool for a stale job
  // too.
  AssetDownloadManager::ReturnLimitPacketDownloader(shared_from_this());
  // A job of an older generation was cancelled by a reset; its caller has been reset too.
  if (generation != AssetDownloadManager::id) {
    engine::Debug::Log("[packet]DownloadPacket Env has Reset");
    return;
  }
  // Moved out before the call, so a callback that starts a new job on this object does not have
  // its new downloadCB cleared.
  auto cb = std::move(downloadCB);
  downloadCB.reset();
  if (cb) cb(success, filePath, err);
}

// Only asks for the stop; the return to the pool still happens through the completion.
void HttpLimitPacketDownloader::Dispose() { downloadHandler->Dispose(); }

}  // namespace Wexa::Brask
