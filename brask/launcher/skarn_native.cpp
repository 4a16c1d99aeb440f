#include "brask/launcher/skarn_native.h"

#include <map>
#include <mutex>

#include "brask/launcher/skarn_stand_in.h"

namespace {
struct Registry {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<ISkarnNative>> classes;
};
Registry& R() {
  static Registry r;
  return r;
}
}  // namespace

void SkarnNativeClasses::Register(const std::string& name, std::shared_ptr<ISkarnNative> cls) {
  std::lock_guard lk(R().mu);
  R().classes[name] = std::move(cls);
}

void SkarnNativeClasses::Unregister(const std::string& name) {
  std::lock_guard lk(R().mu);
  // Whoever got the class from Find still shares ownership, so only later lookups are affected.
  R().classes.erase(name);
}

std::shared_ptr<ISkarnNative> SkarnNativeClasses::Find(const std::string& name) {
  {
    // The inner scope frees the lock before SkarnStandIn::Shared() runs; std::mutex is not
    // recursive, so a registry call made from there would otherwise deadlock.
    std::lock_guard lk(R().mu);
    if (auto it = R().classes.find(name); it != R().classes.end()) return it->second;
  }
  if (name == SkarnStandIn::kClassName) return SkarnStandIn::Shared();
  return nullptr;
}
