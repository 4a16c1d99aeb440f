// The small script helpers of brask/core: FileUtil, Common, CommonUtil, GoUtil, CameraUtil,
// ParticleSystemUtil, ResourceUtil and QualityManager (with its singleton base).
#include "brask/core/camera_util.h"
#include "brask/core/common.h"
#include "brask/core/common_util.h"
#include "brask/core/file_util.h"
#include "brask/core/go_util.h"
#include "brask/core/particle_system_util.h"
#include "brask/core/quality_manager.h"
#include "brask/core/resource_util.h"
#include "brask/launcher/framework_bindings.h"
#include "engine/script/class_binder.h"

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using engine::script::ClassBinder;
using namespace Wexa::Brask;

namespace {


// The calls that want an error string are wrapped in lambdas, which gives scripts a signature
// without that out parameter.
void BindFileUtil() {
  ClassBinder<FileUtil>("Wexa.Brask", "FileUtil")
      .StaticMethod("Exists", &FileUtil::Exists)
      .StaticMethod("LoadFileByPath", &FileUtil::LoadFileByPath)
      .StaticMethod("WriteString", [](const std::string& p, const std::string& c) {
        // Lives only for this call: the message is dropped and the script receives just the return
        // value.
        std::string error;
        return FileUtil::WriteString(p, c, &error);
      })
      .StaticMethod("WriteBytes", [](const std::string& p, const std::string& c) {
        // A std::string can hold zero bytes, so binary content fits the same parameter type as
        // text.
        std::string error;
        return FileUtil::WriteBytes(p, c, &error);
      })
      .StaticMethod("MoveOverwrite", [](const std::string& from, const std::string& to) {
        // Source comes first, then destination; both are strings, so a swap would compile
        // unnoticed.
        std::string error;
        return FileUtil::MoveOverwrite(from, to, &error);
      })
      .StaticMethod("EmptyFolder", &FileUtil::EmptyFolder)
      .StaticMethod("EnsureFolder", &FileUtil::EnsureFolder)
      .StaticMethod("CopyFromSteamingAssetToPersistent", [](const std::string& p) {
        std::string error;
        return FileUtil::CopyFromSteamingAssetToPersistent(p, &error);
      })
      .StaticMethod("GetFileMd5", &FileUtil::GetFileMd5)
      .StaticMethod("GetSteamingMd5", [](const std::string& bytes) { return FileUtil::GetSteamingMd5(bytes); })
      .StaticMethod("ReadAllBytes", [](const std::string& p) {
        std::string error;
        return FileUtil::ReadAllBytes(p, &error);
      });
}

void BindCommon() {
  // These functions are passed without casts, so giving one of them a second overload would make
  // its address ambiguous here and call for a cast like those in BindGoUtil.
  ClassBinder<Common>("Wexa.Brask", "Common")
      .StaticMethod("StringValue", &Common::StringValue)
      .StaticMethod("IntValue", &Common::IntValue)
      .StaticMethod("BoolValue", &Common::BoolValue)
      .StaticMethod("Include", &Common::Include)
      .StaticMethod("GetShortName", &Common::GetShortName)
      .StaticMethod("GetSystemLanguage", &Common::GetSystemLanguage);
  ClassBinder<CommonUtil>("Wexa.Brask", "CommonUtil")
      .StaticMethod("SHA256", &CommonUtil::SHA256)
      .StaticMethod("HmacSHA256", &CommonUtil::HmacSHA256)
      .StaticMethod("Is64Bit", &CommonUtil::Is64Bit);
}

// Most GoUtil functions exist once for a game object and once for a transform, and some also take
// either three floats or one Vector3. SetPosition therefore appears four times, two targets by two
// value forms, all under one script name.
void BindGoUtil() {
  using G = GameObject*;
  using T = Transform*;
  // The address of an overloaded function has no type of its own, so each static_cast picks one
  // signature, and a cast that matches no overload fails to compile. Default arguments are not
  // part of a function pointer's type, so the trailing bool is a full parameter in these
  // signatures. The last three functions are passed without a cast.
  ClassBinder<GoUtil>("Wexa.Brask", "GoUtil")
      .StaticMethod("SetPosition", static_cast<void (*)(G, float, float, float, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetPosition", static_cast<void (*)(G, Vector3, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetPosition", static_cast<void (*)(T, float, float, float, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetPosition", static_cast<void (*)(T, Vector3, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetX", static_cast<void (*)(G, float, bool)>(&GoUtil::SetX))
      .StaticMethod("SetX", static_cast<void (*)(T, float, bool)>(&GoUtil::SetX))
      .StaticMethod("SetY", static_cast<void (*)(G, float, bool)>(&GoUtil::SetY))
      .StaticMethod("SetY", static_cast<void (*)(T, float, bool)>(&GoUtil::SetY))
      .StaticMethod("SetZ", static_cast<void (*)(G, float, bool)>(&GoUtil::SetZ))
      .StaticMethod("SetZ", static_cast<void (*)(T, float, bool)>(&GoUtil::SetZ))
      .StaticMethod("ResetPosition", static_cast<void (*)(G, bool)>(&GoUtil::ResetPosition))
      .StaticMethod("ResetPosition", static_cast<void (*)(T, bool)>(&GoUtil::ResetPosition))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(G, float, float, float, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(G, Vector3, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(T, float, float, float, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(T, Vector3, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("ResetEulerAngles", static_cast<void (*)(G, bool)>(&GoUtil::ResetEulerAngles))
      .StaticMethod("ResetEulerAngles", static_cast<void (*)(T, bool)>(&GoUtil::ResetEulerAngles))
      .StaticMethod("SetScale", static_cast<void (*)(G, float, float, float)>(&GoUtil::SetScale))
      .StaticMethod("SetScale", static_cast<void (*)(G, Vector3)>(&GoUtil::SetScale))
      .StaticMethod("SetScale", static_cast<void (*)(T, float, float, float)>(&GoUtil::SetScale))
      .StaticMethod("SetScale", static_cast<void (*)(T, Vector3)>(&GoUtil::SetScale))
      .StaticMethod("ResetScale", static_cast<void (*)(G)>(&GoUtil::ResetScale))
      .StaticMethod("ResetScale", static_cast<void (*)(T)>(&GoUtil::ResetScale))
      .StaticMethod("SetParent", static_cast<void (*)(G, G, bool)>(&GoUtil::SetParent))
      .StaticMethod("SetParent", static_cast<void (*)(G, T, bool)>(&GoUtil::SetParent))
      .StaticMethod("GetTransform", &GoUtil::GetTransform)
      .StaticMethod("initTransform", &GoUtil::initTransform)
      .StaticMethod("setActive", &GoUtil::setActive);
}

void BindCameraAndParticles() {
  ClassBinder<CameraUtil>("Wexa.Brask", "CameraUtil")
      .StaticMethod("CalcCullingMask", &CameraUtil::CalcCullingMask)
      .StaticMethod("SetPosition", &CameraUtil::SetPosition)
      .StaticMethod("SetRotation", &CameraUtil::SetRotation)
      .StaticMethod("SetScale", &CameraUtil::SetScale)
      .StaticMethod("getCameraFovPositionByDistance", [](engine::Camera* cam, float distance) {
        // Copied in order into a vector, so the type the lambda returns does not depend on the
        // container CameraUtil uses.
        auto corners = CameraUtil::getCameraFovPositionByDistance(cam, distance);
        return std::vector<Vector3>(corners.begin(), corners.end());
      })
      .StaticMethod("addStackCamera", &CameraUtil::addStackCamera);
  ClassBinder<ParticleSystemUtil>("Wexa.Brask", "ParticleSystemUtil")
      .StaticMethod("SetStartColor", &ParticleSystemUtil::SetStartColor);
  // BindResourceUtil binds this class under the same name and also lists addClipToController; a
  // change to either shared method's name has to be made in both places.
  ClassBinder<ResourceUtil>("Wexa.Brask", "ResourceUtil")
      .StaticMethod("isValid", &ResourceUtil::isValid)
      .StaticMethod("isGameObject", &ResourceUtil::isGameObject);
  // These two are bound with Method, not StaticMethod, so a script needs a QualityManager object
  // to call them on; the Instance property below supplies it.
  ClassBinder<QualityManager>("Wexa.Brask", "QualityManager")
      .Method("UpdateDevicePerformanceLevel", &QualityManager::UpdateDevicePerformanceLevel)
      .Method("GetLevel", &QualityManager::GetLevel);
  // The base class is bound separately, as the generic Singleton closed over the full name
  // "Wexa.Brask.QualityManager", which must match the name bound just above. Instance() returns a
  // reference, so the lambda hands out its address. With Singleton<T>::Instance(), the object is
  // made on first use and is not deleted before the process ends, so the pointer stays valid.
  ClassBinder<Singleton<QualityManager>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.QualityManager"})
      .StaticProperty("Instance", []() -> QualityManager* { return &QualityManager::Instance(); });
}

}  // namespace

// The one function here visible to other source files, since the helpers above sit in an unnamed
// namespace. A new helper group has no effect until it is called from this list.
void BindCoreUtils() {
  BindFileUtil();
  BindCommon();
  BindGoUtil();
  BindCameraAndParticles();
}
