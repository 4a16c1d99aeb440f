// The asset manager's UI package preload goes through the UI root and the package loading.
#include "brask/assets/asset_manager.h"
#include "brask/ui/ui_package_loading.h"
#include "brask/ui/ui_root.h"

namespace Wexa::Brask {

namespace {

class UIRootPackageHost : public IUIPackageHost {
 public:
  void AddPackageRef(const std::string& packageName) override {
    if (UIRoot* r = UIRoot::instance()) r->AddPackageRef(packageName);
  }
  void AddPackageEx(const std::string& packageName, bool async, std::function<void()> onLoaded) override {
    UIPackageLoading::AddPackageEx(packageName, async, AddressableLoadAsync([onLoaded](const std::string&, engine::ui::UIPackage*) {
                                     if (onLoaded) onLoaded();
                                   }));
  }
};

}  // namespace

void InstallUIPackageHost() { AssetManager::SetUIPackageHost(std::make_shared<UIRootPackageHost>()); }

}  // namespace Wexa::Brask
