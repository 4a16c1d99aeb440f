/*
 * Serves loads, releases and clearing by passing them to the loader table, and adds what the table
 * lacks: copies of templates placed in the scene, batches of preloads with one completion, and
 * questions to the catalog. Asynchronous loads wrap the caller's delegate in a function that tests
 * it first, so an empty delegate is accepted. Initialize puts the shader lookup and the Lua asset
 * kind in place before it starts the asset system; Reset takes the catalog back. The UI package
 * host is kept in a function-local static, apart from the manager object.
 */
#include "brask/assets/asset_manager.h"

#include "brask/assets/asset_system.h"
#include "brask/assets/lua_asset.h"
#include "engine/assets/asset_catalog.h"
#include "engine/assets/material.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

std::shared_ptr<IUIPackageHost>& UIHost() {
  static std::shared_ptr<IUIPackageHost> h;
  return h;
}

// Runs `done` once, when `wanted` calls of the returned function have been made.
std::function<void()> CountDown(size_t wanted, Action done) {
  // The counter is shared because copies of the returned function must all count on one number.
  // With `wanted` 3 the calls leave 2, 1 and 0, and the third runs `done`.
  auto left = std::make_shared<size_t>(wanted);
  return [left, done] {
    // Decrementing a count of 0 would wrap to the largest size_t, so surplus calls end here.
    if (*left == 0) return;
    if (--*left == 0 && done) done();
  };
}

}  // namespace

void AssetManager::SetUIPackageHost(std::shared_ptr<IUIPackageHost> host) { UIHost() = std::move(host); }

// Asks for the base type, so the type test of the loader lets an asset of any kind through.
void AssetManager::LoadAssetAsync(const std::string& address, ActionObject completion) {
  AssetLoaderManager::Instance().LoadAssetAsync(address, engine::Object::StaticType(), [completion](engine::Object* o) {
    if (completion) completion(o);
  });
}

engine::Object* AssetManager::LoadAssetSync(const std::string& address) {
  return AssetLoaderManager::Instance().LoadAssetSync(address, engine::Object::StaticType());
}

engine::Sprite* AssetManager::LoadSpriteSync(const std::string& address) { return LoadAssetSync<engine::Sprite>(address); }

void AssetManager::LoadSpriteAsync(const std::string& address, ActionSprite completion) {
  LoadAssetAsync<engine::Sprite>(address, std::move(completion));
}

namespace {
// The scene owns the copy; one its own wake destroyed (a script loading a scene from Awake) is
// freed with the last reference here, so it is answered as none.
engine::GameObject* InstantiateKept(engine::GameObject* tmpl) {
  // A template that did not load comes in as nullptr and goes out as nullptr, so neither
  // instantiate call tests it.
  if (!tmpl) return nullptr;
  auto copy = engine::GameObject::Instantiate(*tmpl);
  return copy->destroyed() ? nullptr : copy.get();
}
}  // namespace

engine::GameObject* AssetManager::InstantiateSync(const std::string& address) {
  return InstantiateKept(LoadAssetSync<engine::GameObject>(address));
}

// The copy is made inside the load's completion, so it enters the scene even when no completion
// was given.
void AssetManager::InstantiateAsync(const std::string& address, ActionObject completion) {
  AssetLoaderManager::Instance().LoadAssetAsync<engine::GameObject>(address, [completion](engine::GameObject* tmpl) {
    engine::GameObject* inst = InstantiateKept(tmpl);
    if (completion) completion(inst);
  });
}

// The object is dropped here: the caller learns that the request has ended, not whether it
// succeeded.
void AssetManager::PreloadAsset(const std::string& address, Action completion) {
  LoadAssetAsync(address, ActionObject([completion](engine::Object*) {
    if (completion) completion();
  }));
}

void AssetManager::PreloadAssets(const std::vector<std::string>& addresses, Action completion) {
  // CountDown never runs `done` for a count of 0, so an empty list is answered here.
  if (addresses.empty()) {
    if (completion) completion();
    return;
  }
  // The count is the full number before the first request, so loads that complete at once cannot
  // finish it early. A repeated address counts each time.
  auto tick = CountDown(addresses.size(), completion);
  for (auto& a : addresses) LoadAssetAsync(a, ActionObject([tick](engine::Object*) { tick(); }));
}

void AssetManager::PreloadAssets(const std::string& label, Action completion) {
  // Every location map that knows the label, one shared count: the completion runs once.
  std::vector<engine::LocationPtr> found;
  for (auto& l : engine::AssetCatalog::Get().ResourceLocators())
    if (auto* map = dynamic_cast<engine::ResourceLocationMap*>(l.get()))
      map->Locate(label, engine::Object::StaticType(), found);
  if (found.empty()) {
    if (completion) completion();
    return;
  }
  auto tick = CountDown(found.size(), completion);
  for (auto& loc : found) LoadAssetAsync(loc->primaryKey, ActionObject([tick](engine::Object*) { tick(); }));
}

void AssetManager::PreloadUIPackages(const std::vector<std::string>& packageNames, bool async, ActionInt progress) {
  // The local copy keeps the host alive through the loop even if a callback registers another one.
  std::shared_ptr<IUIPackageHost> host = UIHost();
  if (!host) {
    engine::Debug::LogError("PreloadUIPackages: no UI root to load packages into");
    return;
  }
  // Shared with callbacks that may run after this function has returned. `progress` gets the
  // number of packages loaded so far, not a percentage.
  auto loaded = std::make_shared<int32_t>(0);
  for (auto& name : packageNames) {
    host->AddPackageRef(name);
    host->AddPackageEx(name, async, [loaded, progress] {
      ++*loaded;
      if (progress) progress(*loaded);
    });
  }
}

void AssetManager::PreloadShaderVariants() {
  if (auto* svc = LoadAssetSync<engine::ShaderVariantCollection>("Shaders/SVC.shadervariants")) svc->WarmUp();
}

bool AssetManager::IsKeyExists(const std::string& address) { return engine::AssetCatalog::Get().hasKey(address); }

std::vector<std::string> AssetManager::getDependentABByKey(const std::string& address) {
  return engine::AssetCatalog::Get().getDependentABByKey(address);
}

int32_t AssetManager::GetUsedPssMemory() {
  // Each failure logs its reason and gives -1, which no measured size can be.
  auto fail = [](const std::string& why) {
    engine::Debug::Log("[memory]" + why);
    return -1;
  };
  if (engine::Application::platform() != engine::RuntimePlatform::Android)
    return fail("the process memory query works on Android only");
  engine::Engine* e = engine::Engine::Current();
  if (!e || !e->processMemory) return fail("no process memory query");
  std::optional<int64_t> pss;
  try {
    pss = e->processMemory();
  } catch (const std::exception& ex) {
    return fail(ex.what());
  }
  if (!pss || *pss < 0) return fail("the process memory could not be read");
  // Whole MiB, rounded down: 209715200 bytes give 200, 1048575 give 0.
  return static_cast<int32_t>(*pss / 1024 / 1024);
}

void AssetManager::ReleaseAsset(const std::string& address, uint32_t count) {
  AssetLoaderManager::Instance().ReleaseAsset(address, count);
}

// Destroys the instance only; the references counted for its template are given back through
// ReleaseAsset.
void AssetManager::FreeGameObject(engine::GameObject* go) { engine::Object::Destroy(go); }

void AssetManager::ClearUnUsedAssets() { AssetLoaderManager::Instance().ClearUnUsedAssets(); }

std::shared_ptr<engine::Object> AssetManager::ClearSingleAsset(const std::string& address) {
  return AssetLoaderManager::Instance().ClearSingleAsset(address);
}

void AssetManager::CheckResource() { AssetLoaderManager::Instance().CheckResource(); }

void AssetManager::Initialize(Action completion) {
  // Turns a bare shader name into an address: "Foo" is loaded from "Shaders/Foo.shader". The load
  // is synchronous because the lookup has to return the shader itself.
  engine::Shader::uiShaderLookup = [](const std::string& name) {
    return AssetManager::Instance().LoadAssetSync<engine::Shader>("Shaders/" + name + ".shader");
  };
  RegisterLuaAssetKind();
  if (AssetSystem* sys = AssetSystem::Instance()) sys->Initialize(std::move(completion));
}

void AssetManager::Reset() {
  // The two steps belong together: with the locators gone, a start mark left set would stand for a
  // catalog that knows no addresses.
  auto& catalog = engine::AssetCatalog::Get();
  catalog.ClearResourceLocators();
  catalog.updateStartedInitialization(false);
}

}  // namespace Wexa::Brask
