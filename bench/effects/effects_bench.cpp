// Timeline effects, each measured beside its peer in the same run; "ratio" is subject time / peer
// time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brask/assets/asset_loader_manager.h"
#include "brask/assets/asset_manager.h"
#include "brask/effects/curve_tracks.h"
#include "brask/effects/z_effect_helper.h"
#include "brask/ui/ui_root.h"
#include "engine/assets/asset_catalog.h"
#include "engine/assets/packer.h"
#include "engine/core/engine.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTracks = 8;
const char* kCurve = R"([{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}])";

// "ui_bench": eight tracks over 100 s, alternately alpha and position, on the children t0..t7.
std::string Description() {
  std::string tracks;
  for (int i = 0; i < kTracks; ++i) {
    const int type = i % 2 ? 11 : 7;
    tracks += std::string(i ? ", " : "") + R"({"trackName": "T)" + std::to_string(i) + R"(", "gameObjectName": "t)" +
              std::to_string(i) + R"(", "timelineTrackType": )" + std::to_string(type) +
              R"(, "trackClipStructs": [{"endTime": 100, "dest": {"x": 1, "y": 1}}]})";
  }
  return R"({"timelineName": "ui_bench", "trackInfoList": [)" + tracks + "]}";
}
std::string Timeline() {
  std::string tracks;
  for (int i = 0; i < kTracks; ++i) {
    const bool pos = i % 2;
    tracks += std::string(i ? ", " : "") + R"({"kind": ")" + (pos ? "PosControlTrack" : "AlphaControlTrack") +
              R"(", "name": "T)" + std::to_string(i) + R"(", "clips": [{"start": 0, "duration": 100, "asset": {)" +
              (pos ? R"("destPos": {"x": 1, "y": 1})" : R"("destAlpha": 1)") + R"(, "animationCurve": )" + kCurve + "}}]}";
  }
  return R"({"duration": 100, "tracks": [)" + tracks + "]}";
}

// A packed game holding the effect, a started asset manager, a UI root, and hosts with eight
// children each.
struct Setup {
  std::string dir = MakeTempDir();
  engine::Engine eng;
  std::shared_ptr<engine::GameObject> persist;
  std::vector<std::shared_ptr<engine::ui::UIComponent>> hosts;

  explicit Setup(int hostCount) {
    Write(dir + "/src/ZE/EffectJson/ui/ui_bench.json", Description());
    Write(dir + "/src/ZE/TimeLine/ui/ui_bench.playable", Timeline());
    Write(dir + "/src/main.lua", "-- bench");
    ZEffect::RegisterEffectKinds();
    std::string err;
    engine::PackInstallPackage(dir + "/src", dir + "/install", nullptr, &err);
    eng.app.streamingAssetsPath = dir + "/install";
    eng.app.persistentDataPath = dir + "/data";
    fs::create_directories(dir + "/data");
    Wexa::Brask::AssetLoaderManager::Instance().ResetResEnv();
    engine::AssetCatalog::Get().ResetForTests();
    Wexa::Brask::AssetManager::Instance().Initialize(Wexa::Brask::Action([] {}));
    for (int i = 0; i < 3; ++i) eng.Step(0.016f);
    engine::ui::UIStage::Reset();
    persist = engine::GameObject::Create("PersistRoot");
    persist->AddComponent<Wexa::Brask::UIRoot>();
    Wexa::Brask::UIRoot::effectSweep = [] { ZEffect::ZEffectHelper::CheckUnit(); };
    for (int h = 0; h < hostCount; ++h) {
      auto host = engine::ui::UIObject::Make<engine::ui::UIComponent>();
      for (int i = 0; i < kTracks; ++i) {
        auto child = engine::ui::UIObject::Make<engine::ui::UIImage>();
        child->set_name(std::string("t").append(std::to_string(i)));
        host->AddChild(child);
      }
      hosts.push_back(host);
    }
  }
  ~Setup() {
    for (auto& h : hosts) h->Dispose();
    eng.Step(0.016f);
    ZEffect::ZEffectHelper::unitList().clear();
    engine::Object::DestroyImmediate(persist.get());
    engine::ui::UIStage::Reset();
    Wexa::Brask::AssetLoaderManager::Instance().ResetResEnv();
    engine::AssetCatalog::Get().ResetForTests();
    fs::remove_all(dir);
  }
  void Start(engine::ui::UIObject* host) {
    ZEffect::ZEffectHelper::AddEffect("ui_bench", host, {}, {}, {}, nullptr, nullptr);
  }
};

// One frame with 200 effects of eight tracks playing, against evaluating as many curve keys (and
// writing the blended values) in a plain loop.
void BM_FrameOf200EffectsVsCurveLoop(benchmark::State& state) {
  const int n = 200;
  Setup s(n);
  for (auto& h : s.hosts) s.Start(h.get());
  for (int i = 0; i < 3; ++i) s.eng.Step(0.016f);
  const engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  std::vector<float> values(static_cast<size_t>(n) * kTracks);
  double subject = 0, base = 0, u = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.eng.Step(0.016f);
    auto t1 = Clock::now();
    u += 0.00016;
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.25f + 0.5f * curve.Evaluate(static_cast<float>(u));
    benchmark::DoNotOptimize(values.data());
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  if (s.hosts[0]->GetChild("t0")->alpha() <= 0) state.SkipWithError("the effects did not play");
  state.counters["ratio"] = subject / base;
}
BENCHMARK(BM_FrameOf200EffectsVsCurveLoop)->Unit(benchmark::kMicrosecond);

// Starting an effect whose description and timeline are loaded, against putting the same
// components on the host and its targets, binding them and playing by hand.
void BM_StartLoadedEffectVsByHand(benchmark::State& state) {
  Setup s(2);
  engine::ui::UIObject* subjectHost = s.hosts[0].get();
  engine::ui::UIComponent* peerHost = s.hosts[1].get();
  // Keep both assets loaded: one reference each that nothing gives back.
  auto& assets = Wexa::Brask::AssetManager::Instance();
  assets.LoadAssetSync<engine::TextAsset>("ZE/EffectJson/ui/ui_bench.json");
  auto* timeline = assets.LoadAssetSync<engine::TimelineAsset>("ZE/TimeLine/ui/ui_bench.playable");
  if (!timeline) {
    state.SkipWithError("the timeline did not load");
    return;
  }
  auto shared = std::static_pointer_cast<engine::TimelineAsset>(timeline->shared_from_this());
  auto strip = [](engine::GameObject* host) {
    for (auto* c : host->GetComponents<engine::Component>())
      if (!dynamic_cast<engine::Transform*>(c) && !dynamic_cast<engine::ui::DisplayObjectRecord*>(c))
        engine::Object::DestroyImmediate(c);
    for (engine::Transform* t : host->transform()->children())
      for (auto* c : t->gameObject()->GetComponents<engine::MonoBehaviour>()) engine::Object::DestroyImmediate(c);
  };
  double subject = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.Start(subjectHost);
    auto t1 = Clock::now();
    {
      engine::GameObject* go = peerHost->displayObject();
      auto* director = go->AddComponent<engine::PlayableDirector>();
      go->AddComponent<ZEffect::ZEffectBehaviour>();
      director->set_playableAsset(shared);
      for (int i = 0; i < kTracks; ++i) {
        engine::GameObject* target = peerHost->GetChild(std::string("t").append(std::to_string(i)))->displayObject();
        engine::Component* curve = i % 2 ? static_cast<engine::Component*>(target->AddComponent<ZEffect::PosChangeCurve>())
                                         : target->AddComponent<ZEffect::AlphaChangeCurve>();
        director->SetGenericBinding(shared->GetOutputTrack(i), curve);
      }
      director->playOnAwake = false;
      director->Play();
    }
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
    state.PauseTiming();
    strip(subjectHost->displayObject());
    strip(peerHost->displayObject());
    ZEffect::ZEffectHelper::CheckUnit();
    state.ResumeTiming();
  }
  state.counters["ratio"] = subject / base;
}
BENCHMARK(BM_StartLoadedEffectVsByHand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
