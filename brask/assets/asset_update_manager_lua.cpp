// Hot update for scripts: CS.Wexa.Brask.AssetUpdateManager with its static fields (read and
// write, except the ones the manager alone keeps), its operations and the counter; the two
// enumerations as integer tables; the integrity list's records, read-only.
#include "brask/assets/asset_update_manager.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

namespace {

// Empty types that only give ClassBinder a distinct C++ type for each enumeration table; they hold
// no data.
struct UpdateCounterTypeTable {};
struct VideoPosTable {};

}  // namespace

// A StaticField gets the variable's address, so a script write changes the manager's live state at
// once. A StaticProperty gets only a getter here, which leaves scripts no way to alter values such
// as downloadIndex, on which StartDownload bases its count of free slots.
void BindAssetUpdateManager() {
  using engine::script::ClassBinder;
  using Wexa::Brask::AssetUpdateManager;
  using Wexa::Brask::MD5Message;
  using Wexa::Brask::MD5Struct;
  using M = AssetUpdateManager;
  // The delegate type of eventCallback, through which the event codes reach script listeners.
  engine::script::RegisterCallbackTypeOnce<engine::Delegate<void(int32_t)>>("Wexa.Brask.ActionInt");
  // Both getters return by value, so a script holds its own copy of the digest text.
  ClassBinder<MD5Struct>("cproto", "MD5Struct")
      .Property("Md5", [](MD5Struct& s) { return s.md5(); })
      .Property("SizeB", [](MD5Struct& s) { return s.sizeb(); });
  // Count and CalculateSize are narrowed from the message's own types to the int32 the scripts
  // get; CalculateSize is the length of the message in serialized form.
  ClassBinder<MD5Message>("cproto", "MD5Message")
      .Property("Count", [](MD5Message& m) { return static_cast<int32_t>(m.md5_size()); })
      .Method("Keys",
              [](MD5Message& m) {
                std::vector<std::string> keys;
                for (const auto& [k, v] : m.md5()) keys.push_back(k);
                // A protobuf map has no defined iteration order, so the keys are sorted to give
                // scripts the same sequence each time.
                std::sort(keys.begin(), keys.end());
                return keys;
              })
      .Method("Get",
              [](MD5Message& m, const std::string& key) -> std::shared_ptr<MD5Struct> {
                auto it = m.md5().find(key);
                // The record is copied, so it stays valid after the message is gone or replaced.
                // An unknown key gives null and adds nothing to the map.
                return it == m.md5().end() ? nullptr : std::make_shared<MD5Struct>(it->second);
              })
      .Method("CalculateSize", [](MD5Message& m) { return static_cast<int32_t>(m.ByteSizeLong()); });
  // Enumerations cross the border as int32: CheckVideoPos and counterType are cast on the way out,
  // UpdateCounterType on the way in. The enum's underlying type is int32 as well, so a number
  // without an enumerator, such as 9, is stored as it is.
  ClassBinder<AssetUpdateManager>("Wexa.Brask", "AssetUpdateManager")
      .Constant("md5FileName", std::string(M::md5FileName))
      .StaticField("updateKeys", &M::updateKeys)
      .StaticField("downloadKeys", &M::downloadKeys)
      .StaticField("size", &M::size)
      .StaticField("downloadSize", &M::downloadSize)
      .StaticField("downloadCount", &M::downloadCount)
      .StaticField("downloadSuccessCount", &M::downloadSuccessCount)
      .StaticField("copySize", &M::copySize)
      .StaticField("errMessage", &M::errMessage)
      .StaticField("md5Info", &M::md5Info)
      .StaticField("updatePath", &M::updatePath)
      .StaticField("downloadThread", &M::downloadThread)
      .StaticField("checkMD5", &M::checkMD5)
      .StaticField("downloadFail", &M::downloadFail)
      .StaticField("eventCallback", &M::eventCallback)
      .StaticField("REPLACE_RETRY_TIMES", &M::REPLACE_RETRY_TIMES)
      .StaticProperty("downloadIndex", [] { return M::downloadIndex; })
      .StaticProperty("updateCounter", [] { return M::updateCounter; })
      .StaticProperty("hasSubCounterWhenPause", [] { return M::hasSubCounterWhenPause; })
      .StaticProperty("isCounting", [] { return M::isCounting; })
      .StaticProperty("counterType", [] { return static_cast<int32_t>(M::counterType); })
      .StaticMethod("CheckUpdate", &M::CheckUpdate)
      .StaticMethod("StartUpdate", &M::StartUpdate)
      .StaticMethod("StartDownload", &M::StartDownload)
      .StaticMethod("DownloadCallback", &M::DownloadCallback)
      .StaticMethod("DownloadSuccess", &M::DownloadSuccess)
      .StaticMethod("RetryDownload", &M::RetryDownload)
      .StaticMethod("DownloadEnd", &M::DownloadEnd)
      .StaticMethod("ReplaceResource", &M::ReplaceResource)
      .StaticMethod("GetLocalMd5", &M::GetLocalMd5)
      .StaticMethod("init", &M::init)
      .StaticMethod("CheckVideoPos", [](const std::string& path) { return static_cast<int32_t>(M::CheckVideoPos(path)); })
      .StaticMethod("InitCounter", &M::InitCounter)
      .StaticMethod("ClearCounter", &M::ClearCounter)
      .StaticMethod("UpdateCounter", &M::UpdateCounter)
      .StaticMethod("GetCounter", &M::GetCounter)
      .StaticMethod("UpdateCounterType",
                    [](int32_t type) { M::UpdateCounterType(static_cast<Wexa::Brask::UPDATE_COUNTER_TYPE>(type)); })
      .StaticMethod("UpdateCounterWhenPause", &M::UpdateCounterWhenPause)
      .StaticMethod("TestFunc", &M::TestFunc);
  // These numbers repeat the C++ enumeration by hand, so a new or changed enumerator has to be
  // entered in both places.
  ClassBinder<UpdateCounterTypeTable>("Wexa.Brask", "UPDATE_COUNTER_TYPE")
      .Constant("NONE", int32_t(0))
      .Constant("PLAY_ANIM", int32_t(1))
      .Constant("PLATFORM_CONFIG", int32_t(2))
      .Constant("PATCH", int32_t(3))
      .Constant("UPDATE", int32_t(4))
      .Constant("FINISH", int32_t(5));
  // CheckVideoPos returns these numbers: 1 when the file exists under "upgrade", otherwise 2. They
  // too are kept in step with the C++ enumeration by hand.
  ClassBinder<VideoPosTable>("Wexa.Brask", "VIDEO_POS").Constant("DOWNLOAD", int32_t(1)).Constant("STREAMING", int32_t(2));
}
