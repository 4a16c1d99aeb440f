#pragma once
// The native class behind the SDK bridge: static functions called by module, function and
// argument text. On a device it is the platform SDK; on a desktop the scripted stand-in.
#include <cstdint>
#include <memory>
#include <string>

class ISkarnNative {
 public:
  virtual ~ISkarnNative() = default;
  // Errors are raised as exceptions; the bridge logs them and answers its default.
  virtual void call(const std::string& module, const std::string& func, const std::string& args) = 0;
  virtual std::string callString(const std::string& module, const std::string& func, const std::string& args) = 0;
  virtual int32_t callInt(const std::string& module, const std::string& func, const std::string& args) = 0;
  virtual float callFloat(const std::string& module, const std::string& func, const std::string& args) = 0;
  virtual bool callBool(const std::string& module, const std::string& func, const std::string& args) = 0;
  // The object and method that receive the SDK's answers.
  virtual void setUnityObject(const std::string& objectName, const std::string& methodName) = 0;
  virtual void openLog(bool on) = 0;
};

// Native classes by name. "com.skarn.SkarnPlatform" is the desktop stand-in unless another
// class is registered under that name.
class SkarnNativeClasses {
 public:
  static void Register(const std::string& name, std::shared_ptr<ISkarnNative> cls);
  static void Unregister(const std::string& name);
  // nullptr when no class has that name.
  static std::shared_ptr<ISkarnNative> Find(const std::string& name);
};
