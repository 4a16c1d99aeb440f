// LocalStorage for scripts: CS.Wexa.Brask.LocalStorage.
#include "brask/core/local_storage.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

using Wexa::Brask::LocalStorage;
using Text = LocalStorage::Text;

void BindLocalStorage() {
  engine::script::ClassBinder<LocalStorage>("Wexa.Brask", "LocalStorage")
      .StaticMethod("GetValue", [](const std::string& k) { return LocalStorage::GetValue(k); })
      .StaticMethod("GetValue", [](const std::string& k, bool user) { return LocalStorage::GetValue(k, user); })
      .StaticMethod("GetValue", [](const std::string& k, bool user, Text model) { return LocalStorage::GetValue(k, user, model); })
      .StaticMethod("SetValue", [](const std::string& k, Text v) { LocalStorage::SetValue(k, std::move(v)); })
      .StaticMethod("SetValue", [](const std::string& k, Text v, bool user) { LocalStorage::SetValue(k, std::move(v), user); })
      .StaticMethod("SetValue", [](const std::string& k, Text v, bool user, Text model) {
        LocalStorage::SetValue(k, std::move(v), user, model);
      })
      .StaticMethod("ClearValue", [](const std::string& k) { LocalStorage::ClearValue(k); })
      .StaticMethod("ClearValue", [](const std::string& k, bool user) { LocalStorage::ClearValue(k, user); })
      .StaticMethod("Save", &LocalStorage::Save)
      .StaticMethod("Read", &LocalStorage::Read)
      .StaticMethod("ReadUserSetting", &LocalStorage::ReadUserSetting)
      .StaticMethod("SaveUserSetting", [] { LocalStorage::SaveUserSetting(); })
      .StaticMethod("SaveUserSetting", [](Text id) { LocalStorage::SaveUserSetting(id); })
      .StaticMethod("ClearUserSetting", &LocalStorage::ClearUserSetting)
      .StaticMethod("ReadUserModelSetting", &LocalStorage::ReadUserModelSetting)
      .StaticMethod("SaveUserModelSetting", &LocalStorage::SaveUserModelSetting)
      .StaticMethod("ClearUserModelSetting", &LocalStorage::ClearUserModelSetting)
      .StaticMethod("ReadVersion", &LocalStorage::ReadVersion)
      .StaticMethod("SaveVersion", &LocalStorage::SaveVersion)
      .StaticMethod("ReadPacket", &LocalStorage::ReadPacket)
      .StaticMethod("SavePacket", &LocalStorage::SavePacket)
      .StaticMethod("ReadUpdateCounter", &LocalStorage::ReadUpdateCounter)
      .StaticMethod("SaveUpdateCounter", &LocalStorage::SaveUpdateCounter)
      .StaticMethod("SaveToFile", &LocalStorage::SaveToFile)
      .StaticMethod("SaveBytes", [](const std::string& name, const std::string& content, int32_t len) {
        LocalStorage::SaveBytes(name, content, len);
      })
      .StaticField("enableEncrypt", &LocalStorage::enableEncrypt);
}
