#pragma once
// What the asset manager's UI package preload needs from the UI root and the UI toolkit's
// package addition; the UI layer provides it.
#include <functional>
#include <string>

namespace Wexa::Brask {

class IUIPackageHost {
 public:
  virtual ~IUIPackageHost() = default;
  // One more reference to the package at the UI root.
  virtual void AddPackageRef(const std::string& packageName) = 0;
  // Loads the package, at once or asynchronously; `onLoaded` runs once it is loaded.
  virtual void AddPackageEx(const std::string& packageName, bool async, std::function<void()> onLoaded) = 0;
};

}  // namespace Wexa::Brask
