// UI root and package loading hot paths, each measured beside its peer in the same run; "ratio"
// is subject time / peer time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "brask/assets/asset_loader_manager.h"
#include "brask/assets/asset_manager.h"
#include "brask/ui/ui_package_loading.h"
#include "brask/ui/ui_root.h"
#include "engine/assets/asset_catalog.h"
#include "engine/assets/packer.h"
#include "engine/core/engine.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

// BringToTop of one window on a layer of 200 panels against sorting 200 integers.
void BM_BringToTopVsSort200(benchmark::State& state) {
  const int n = 200;
  engine::Engine eng;
  // The stage is reset before the scene is built and again after it is torn down, because the
  // stage is shared state that outlives this function's locals.
  engine::ui::UIStage::Reset();
  auto persist = engine::GameObject::Create("PersistRoot");
  auto* root = persist->AddComponent<Wexa::Brask::UIRoot>();
  // Order 2 must match the order given to BringToTop below, since the windows are parented to this
  // layer.
  engine::GameObject* layer = root->GetPanelByOrder(2);
  std::vector<std::shared_ptr<engine::GameObject>> windows;
  for (int i = 0; i < n; ++i) {
    // Built with append: gcc 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
    auto go = engine::GameObject::Create(std::string("w").append(std::to_string(i)));
    go->transform()->SetParent(layer->transform(), false);
    go->AddComponent<engine::ui::UIPanel>();
    windows.push_back(go);
  }
  // A fixed seed gives the peer the same 200 unsorted integers on each run.
  std::mt19937 rng(7);
  std::vector<int> source(n);
  for (int& v : source) v = static_cast<int>(rng() % 100000);
  std::vector<int> work;
  double subject = 0, base = 0;
  size_t next = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    root->BringToTop(2, windows[next].get());
    auto t1 = Clock::now();
    // Copying restores the unsorted order before each sort; otherwise later passes would sort
    // sorted data. The copy counts toward the peer's time.
    work = source;
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
    // 37 shares no factor with 200, so the stride visits all 200 windows before repeating: 0, 37,
    // 74, 111, 148, 185, then 222 % 200 = 22. The window raised is thus never the one raised just
    // before.
    next = (next + 37) % n;
  }
  // The library's own time for a pass covers both sides, so only this counter tells them apart.
  state.counters["ratio"] = subject / base;
  windows.clear();
  engine::Object::DestroyImmediate(persist.get());
  engine::ui::UIStage::Reset();
}
BENCHMARK(BM_BringToTopVsSort200)->Unit(benchmark::kMicrosecond);

// BringToTop on a layer of 20 windows holding 50,000 objects against one holding 500.
double BringToTopSeconds(Wexa::Brask::UIRoot& root, int order, int total, int calls) {
  engine::GameObject* layer = root.GetPanelByOrder(order);
  std::vector<std::shared_ptr<engine::GameObject>> windows;
  for (int w = 0; w < 20; ++w) {
    auto go = engine::GameObject::Create(std::string("w").append(std::to_string(w)));
    go->transform()->SetParent(layer->transform(), false);
    auto* panel = go->AddComponent<engine::ui::UIPanel>();
    auto window = engine::ui::UIObject::Make<engine::ui::UIComponent>();
    // The objects are split evenly over the 20 windows: 50,000 gives 2,500 children each, 500
    // gives 25.
    for (int i = 0; i < total / 20; ++i) window->AddChild(engine::ui::UIObject::Make<engine::ui::UIObject>());
    panel->updateComponent("p", "w", window);
    panel->addDisplayObj(window.get());
    windows.push_back(go);
  }
  // The clock starts after the scene is built and stops before it is destroyed, so the result is
  // the mean seconds of one BringToTop call.
  const auto t0 = Clock::now();
  // Steps of 7 over 20 windows go 0, 7, 14, 1 and so on, reaching each window once per 20 calls.
  for (int i = 0; i < calls; ++i) root.BringToTop(order, windows[static_cast<size_t>(i * 7) % windows.size()].get());
  const double s = Seconds(t0, Clock::now()) / calls;
  // Destroying the windows here keeps them from piling up on the layer when the next iteration
  // builds its own.
  for (auto& w : windows) engine::Object::DestroyImmediate(w.get());
  return s;
}

void BM_BringToTop50000Vs500(benchmark::State& state) {
  engine::Engine eng;
  engine::ui::UIStage::Reset();
  auto persist = engine::GameObject::Create("PersistRoot");
  auto* root = persist->AddComponent<Wexa::Brask::UIRoot>();
  double big = 0, small = 0;
  for (auto _ : state) {
    big += BringToTopSeconds(*root, 2, 50000, 200);
    small += BringToTopSeconds(*root, 3, 500, 200);
  }
  // Each sum holds one per-call mean per iteration, so dividing by the iterations and scaling by
  // 1e6 gives microseconds per call.
  state.counters["bring_50000_us"] = big / state.iterations() * 1e6;
  state.counters["bring_500_us"] = small / state.iterations() * 1e6;
  state.counters["ratio"] = big / small;
  engine::Object::DestroyImmediate(persist.get());
  engine::ui::UIStage::Reset();
}
// The iteration count is fixed because each pass also builds and destroys 50,500 objects, far more
// work than the calls being timed.
BENCHMARK(BM_BringToTop50000Vs500)->Unit(benchmark::kMillisecond)->Iterations(3);

// A description of 500 items: one atlas, 400 images, 99 components of four children each.
std::string Description500() {
  std::string items = R"({"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 512, "height": 512})";
  for (int i = 0; i < 400; ++i)
    items += R"(, {"id": "i)" + std::to_string(i) + R"(", "type": "image", "name": "img)" + std::to_string(i) +
             R"(", "atlas": "a0", "rect": [0, 0, 16, 16]})";
  for (int c = 0; c < 99; ++c) {
    std::string children;
    for (int k = 0; k < 4; ++k) {
      if (k) children += ", ";
      // The image index runs from 0 to 98 * 4 + 3 = 395, so no two children share an image and the
      // modulo never wraps.
      children += R"({"type": "image", "id": "n)" + std::to_string(k) + R"(", "name": "bg)" + std::to_string(k) + R"(", "src": "i)" +
                  std::to_string((c * 4 + k) % 400) + R"(", "x": 10, "y": 20})";
    }
    // A text child follows the four images in each component's list.
    items += R"(, {"id": "c)" + std::to_string(c) + R"(", "type": "component", "name": "Comp)" + std::to_string(c) +
             R"(", "width": 300, "height": 200, "customData": "order=2", "children": [)" + children +
             R"(, {"type": "text", "id": "t", "name": "title", "text": "Hello", "fontSize": 20}]})";
  }
  return R"({"id": "big0", "name": "Big", "items": [)" + items + "]}";
}

// AddPackageEx (description loaded through the asset manager, parsed and registered) against a
// bare rapidjson parse of the same text.
void BM_AddPackageExVsRapidjson500(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "brask_bench_XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs the mutable buffer of tmpl.
  const std::string dir = mkdtemp(tmpl.data());
  const std::string text = Description500();
  fs::create_directories(dir + "/src/FGUI/Big");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // packing reads it.
  std::ofstream(dir + "/src/FGUI/Big/Big_fui.bytes", std::ios::binary) << text;
  std::ofstream(dir + "/src/main.lua", std::ios::binary) << "-- bench";
  std::string err;
  engine::PackInstallPackage(dir + "/src", dir + "/install", nullptr, &err);
  engine::Engine eng;
  eng.app.streamingAssetsPath = dir + "/install";
  eng.app.persistentDataPath = dir + "/data";
  fs::create_directories(dir + "/data");
  Wexa::Brask::AssetLoaderManager::Instance().ResetResEnv();
  engine::AssetCatalog::Get().ResetForTests();
  auto& assets = Wexa::Brask::AssetManager::Instance();
  assets.Initialize(Wexa::Brask::Action([] {}));
  // These frames run before timing, so work that Initialize leaves to them stays out of the
  // measurement.
  for (int i = 0; i < 3; ++i) eng.Step(0.016f);

  double subject = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Wexa::Brask::UIPackageLoading::AddPackageEx("Big", false, nullptr);
    auto t1 = Clock::now();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());  // as the subject parses
    benchmark::DoNotOptimize(doc.IsObject());
    auto t2 = Clock::now();
    // The package must be registered by the time AddPackageEx returns, as no frame is stepped in
    // between. The lookup comes after t2 and is not timed.
    if (!engine::ui::UIPackage::GetByName("Big")) state.SkipWithError("the package did not register");
    // Removing the package makes the next iteration register it anew, outside both timed spans.
    engine::ui::UIPackage::RemovePackage("Big");
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  state.counters["ratio"] = subject / base;
  engine::ui::UIPackage::RemoveAllPackages();
  Wexa::Brask::AssetLoaderManager::Instance().ResetResEnv();
  engine::AssetCatalog::Get().ResetForTests();
  // The directory goes last, once the packages are removed and the loader and catalog that used it
  // are reset.
  fs::remove_all(dir);
}
BENCHMARK(BM_AddPackageExVsRapidjson500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
