// The downloaders for scripts: CS.Wexa.Brask.AssetDownloadManager (operations and fields) and
// CS.Wexa.Brask.HttpLimitDownloader (its defaults, buffer, progress, StartDownload, Dispose and
// the `completed` event as dl:completed("+", fn) with fn(result, isCancel)). The pools read as
// sequences of the framework's throttled packet downloaders, which scripts may only look at and
// hand back with ReturnLimitPacketDownloader.
#include "brask/assets/asset_download_manager.h"
#include "brask/assets/http_limit_downloader.h"
#include "brask/assets/http_limit_packet_downloader.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

void BindAssetDownloadManager() {
  using engine::script::ClassBinder;
  using Wexa::Brask::AssetDownloadManager;
  using Wexa::Brask::HttpLimitDownloader;
  using Result = HttpLimitDownloader::Result;
  engine::script::RegisterCallbackTypeOnce<AssetDownloadManager::DownloadCallback>("Wexa.Brask.AssetDownloadManager.DownloadCallback");
  engine::script::RegisterCallbackTypeOnce<HttpLimitDownloader::Completed>("Wexa.Brask.HttpLimitDownloader.Completed");
  using Wexa::Brask::HttpLimitPacketDownloader;
  ClassBinder<HttpLimitPacketDownloader>("Wexa.Brask", "HttpLimitPacketDownloader")
      .Property("downloadHandler", [](HttpLimitPacketDownloader& d) { return d.downloadHandler; })
      .Property("downloadPath", [](HttpLimitPacketDownloader& d) { return d.downloadPath; })
      .Property("fileMd5", [](HttpLimitPacketDownloader& d) { return d.fileMd5; })
      .Property("startTime", [](HttpLimitPacketDownloader& d) { return d.startTime; });
  ClassBinder<AssetDownloadManager>("Wexa.Brask", "AssetDownloadManager")
      .StaticField("RETRY_UPDATE_TIMES", &AssetDownloadManager::RETRY_UPDATE_TIMES)
      .StaticField("timeout", &AssetDownloadManager::timeout)
      .StaticField("id", &AssetDownloadManager::id)
      .StaticMethod("DownloadFile", &AssetDownloadManager::DownloadFile)
      .StaticMethod("DownloadPacket", &AssetDownloadManager::DownloadPacket)
      .StaticMethod("ResetEnv", &AssetDownloadManager::ResetEnv)
      .StaticMethod("ReturnLimitPacketDownloader", &AssetDownloadManager::ReturnLimitPacketDownloader)
      // Snapshots: the pools hold the framework's own downloaders.
      .StaticProperty("packetDownloaderList", [] { return AssetDownloadManager::packetDownloaderList; })
      .StaticProperty("downloadingPacketDownloaderList",
                      [] { return AssetDownloadManager::downloadingPacketDownloaderList; });
  ClassBinder<HttpLimitDownloader>("Wexa.Brask", "HttpLimitDownloader")
      .Factory([] { return HttpLimitDownloader::Create(); })
      .StaticField("DEFAULT_SLEEP_TIME", &HttpLimitDownloader::DEFAULT_SLEEP_TIME)
      .StaticField("DEFAULT_DOWNLOAD_SPEED", &HttpLimitDownloader::DEFAULT_DOWNLOAD_SPEED)
      .StaticField("DEFAULT_DOWNLOAD_TIMEOUT", &HttpLimitDownloader::DEFAULT_DOWNLOAD_TIMEOUT)
      .Property("DEFAULT_BUFFER", [](HttpLimitDownloader& d) { return d.DEFAULT_BUFFER; })
      .Property("Progress", [](HttpLimitDownloader& d) { return d.Progress; })
      .Property("DownloadedBytes", [](HttpLimitDownloader& d) { return d.DownloadedBytes.load(); })
      .Property("IsDone", [](HttpLimitDownloader& d) { return d.IsDone; })
      .Property("m_SleepTime", [](HttpLimitDownloader& d) { return d.m_SleepTime; })
      .Method("StartDownload", &HttpLimitDownloader::StartDownload)
      .Method("Dispose", &HttpLimitDownloader::Dispose)
      .Event("completed", &HttpLimitDownloader::completed);
  // Scripts only receive results; the nested type keeps the runtime's "Outer+Inner" name.
  ClassBinder<Result>("Wexa.Brask", "HttpLimitDownloader+Result")
      .Property("error", [](Result& r) { return r.error; })
      .Property("isHttpError", [](Result& r) { return r.isHttpError(); });
}
