#pragma once
// An engine with a packed install package holding UI packages, a started asset manager and a
// UI root on "PersistRoot".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brask/assets/asset_manager.h"
#include "brask/ui/ui_package_loading.h"
#include "brask/ui/ui_root.h"
#include "engine/assets/catalog_file.h"
#include "engine/ui/translation_source.h"
#include "engine/ui/ui_stage.h"
#include "tests/brask/assets/asset_fixture.h"

namespace ui_test {

using namespace Wexa::Brask;
using namespace asset_test;

// A description with one atlas and one component "Window" showing the atlas's image, with
// the given custom data.
inline std::string Description(const std::string& id, const std::string& name, const std::string& customData = "",
                               const std::string& extraChildren = "") {
  return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "items": [
    {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 4, "height": 4},
    {"id": "i0", "type": "image", "name": "bg", "atlas": "a0", "rect": [0, 0, 2, 2]},
    {"id": "c0", "type": "component", "name": "Window", "width": 300, "height": 200, "customData": ")" +
         customData + R"(", "children": [{"type": "image", "id": "n0", "name": "bg", "src": "i0"},
       {"type": "text", "id": "n1", "name": "title", "text": "Hello"})" + extraChildren + R"(]},
    {"id": "m0", "type": "misc", "name": "notes"}]})";
}

struct UIFixture : AssetFixture {
  AssetManager& am = AssetManager::Instance();
  std::shared_ptr<engine::GameObject> persist;
  UIRoot* root = nullptr;
  std::vector<std::pair<std::string, std::string>> files;

  void SetUp() override {
    AssetFixture::SetUp();
    engine::ui::UIPackage::RemoveAllPackages();
    engine::ui::UIStage::Reset();
    engine::ui::TranslationSource::Clear();
    UIPackageLoading::s_langPackName.clear();
    UIPackageLoading::s_defaultPackName.clear();
    UIPackageLoading::autoLoadCommonPackage = true;
  }
  void TearDown() override {
    engine::ui::UIPackage::RemoveAllPackages();
    engine::ui::UIStage::Reset();
  }
  // A package folder "FGUI/<name>/" with its description and atlas, in a bundle of its own.
  void AddPackageFiles(const std::string& name, const std::string& desc) {
    files.push_back({"FGUI/" + name + "/" + name + "_fui.bytes", desc});
    files.push_back({"FGUI/" + name + "/" + name + "_atlas0.png", MakePng(4, 4, 1, 2, 3)});
  }
  void Start() {
    std::string groups;
    for (auto& [path, text] : files) {
      if (path.rfind("FGUI/", 0) != 0) continue;
      std::string folder = path.substr(0, path.rfind('/') + 1);
      std::string group = folder.substr(5, folder.size() - 6);
      if (groups.find("\"" + group + "\"") == std::string::npos)
        groups += std::string(groups.empty() ? "" : ",") + R"({"name": ")" + group + R"(", "assets": [")" + folder + R"("]})";
    }
    files.push_back({"brask-pack.json", R"({"groups": [)" + groups + "]}"});
    files.push_back({"main.lua", "-- ui tests"});
    Pack(files);
    am.Initialize(Action([] {}));
    Step(3);
    persist = engine::GameObject::Create("PersistRoot");
    root = persist->AddComponent<UIRoot>();
  }
  // The bundle references still held once the parked (released) loaders are cleared: what the UI
  // itself holds.
  int BundleRefs(const std::string& group) {
    loaders.ClearUnUsedAssets();
    return catalog.bundleRefCount(engine::BundleKeyOf(group + ".bundle"));
  }
};

}  // namespace ui_test
