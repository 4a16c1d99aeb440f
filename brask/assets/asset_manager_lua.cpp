// AssetManager for scripts: CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance.
// Initialize and Reset belong to the framework and are kept from scripts by the binding list.
#include "brask/assets/asset_manager.h"
#include "brask/bindings.h"
#include "engine/assets/text_asset.h"
#include "engine/script/class_binder.h"

using Wexa::Brask::AssetManager;

// Members with several overloads are bound through a lambda or a cast that picks one signature,
// because a bare member pointer to them would be ambiguous; those with a single signature are
// bound directly.
void BindAssetManager() {
  using engine::script::ClassBinder;
  // A class definition that already exists means TextAsset was bound before, and it is not bound a
  // second time.
  if (!engine::script::ClassOf<engine::TextAsset>::def) {
    ClassBinder<engine::TextAsset>("Engine", "TextAsset")
        .Property("text", [](engine::TextAsset& t) { return t.text(); })
        .Property("bytes", [](engine::TextAsset& t) { return t.bytes; });
  }
  ClassBinder<AssetManager>("Wexa.Brask", "AssetManager")
      .Method("LoadAssetAsync", [](AssetManager& m, const std::string& a, Wexa::Brask::ActionObject done) {
        m.LoadAssetAsync(a, std::move(done));
      })
      .Method("LoadAssetSync", [](AssetManager& m, const std::string& a) { return m.LoadAssetSync(a); })
      .Method("LoadSpriteSync", &AssetManager::LoadSpriteSync)
      // The completion is a script function taking the sprite (none when the load failed).
      .Method("LoadSpriteAsync", [](AssetManager& m, const std::string& a, Wexa::Brask::ActionObject done) {
        // A script function arrives as ActionObject, which is a different delegate type from
        // ActionSprite, so it is wrapped. The sprite pointer converts to its base class in the
        // call, and an empty function is tested for before it.
        m.LoadSpriteAsync(a, Wexa::Brask::ActionSprite([done = std::move(done)](engine::Sprite* s) {
                            if (done) done(s);
                          }));
      })
      .Method("InstantiateSync", &AssetManager::InstantiateSync)
      .Method("InstantiateAsync", &AssetManager::InstantiateAsync)
      .Method("PreloadAsset", &AssetManager::PreloadAsset)
      .Method("PreloadAssets", [](AssetManager& m, const std::vector<std::string>& a, Wexa::Brask::Action done) {
        // PreloadAssets is registered twice under one name. This form takes a list of addresses;
        // the next takes one label, and the parameter type is what tells them apart.
        m.PreloadAssets(a, std::move(done));
      })
      .Method("PreloadAssets", [](AssetManager& m, const std::string& label, Wexa::Brask::Action done) {
        m.PreloadAssets(label, std::move(done));
      })
      .Method("PreloadShaderVariants", &AssetManager::PreloadShaderVariants)
      .Method("PreloadUIPackages", &AssetManager::PreloadUIPackages)
      .Method("IsKeyExists", &AssetManager::IsKeyExists)
      .Method("getDependentABByKey", &AssetManager::getDependentABByKey)
      .StaticMethod("GetUsedPssMemory", &AssetManager::GetUsedPssMemory)
      .Method("ReleaseAsset", &AssetManager::ReleaseAsset)
      .Method("FreeGameObject", &AssetManager::FreeGameObject)
      .Method("ClearUnUsedAssets", &AssetManager::ClearUnUsedAssets)
      .Method("ClearSingleAsset", &AssetManager::ClearSingleAsset)
      .Method("CheckResource", &AssetManager::CheckResource)
      .Method("Initialize", static_cast<void (AssetManager::*)(Wexa::Brask::Action)>(&AssetManager::Initialize))
      .Method("Reset", &AssetManager::Reset);
  // Binds the singleton template with AssetManager as its type argument, which is how scripts come
  // to the instance. The explicit return type makes the lambda hand out a pointer to the one
  // object, not a copy.
  ClassBinder<Wexa::Brask::Singleton<AssetManager>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.AssetManager"})
      .StaticProperty("Instance", []() -> AssetManager* { return &AssetManager::Instance(); });
}
