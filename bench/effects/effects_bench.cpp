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
// Long enough that every measured frame plays the clips, however many frames a run takes.
constexpr int kSeconds = 10000;
const char* kCurve = R"([{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}])";

// A curve track kind: its description type, track kind and clip values.
struct Kind {
  int type;
  const char* track;
  const char* values;
};
const Kind kAlpha{7, "AlphaControlTrack", R"("destAlpha": 1)"};
const Kind kPos{11, "PosControlTrack", R"("destPos": {"x": 1, "y": 1})"};
const Kind kColor{10, "ColorControlTrack", R"("startColor": [1, 1, 1, 1], "destColor": [1, 0, 0, 1])"};
const Kind kScale{12, "ScaleControlTrack", R"("startScale": [1, 1], "destScale": [2, 2])"};
const Kind kRotation{13, "RotationControlTrack", R"("destRotation": {"x": 0, "y": 0, "z": 90})"};

// "ui_bench": eight tracks, alternately alpha and position. "ui_curves": one track of each curve
// kind a UI image's look has. Track i drives the host's child "t<i>" over kSeconds.
const std::vector<Kind> kBenchKinds{kAlpha, kPos, kAlpha, kPos, kAlpha, kPos, kAlpha, kPos};
const std::vector<Kind> kCurveKinds{kAlpha, kPos, kColor, kScale, kRotation};

std::string Description(const std::string& name, const std::vector<Kind>& kinds) {
  std::string tracks;
  for (size_t i = 0; i < kinds.size(); ++i) {
    tracks += std::string(i ? ", " : "") + R"({"trackName": "T)" + std::to_string(i) + R"(", "gameObjectName": "t)" +
              std::to_string(i) + R"(", "timelineTrackType": )" + std::to_string(kinds[i].type) +
              R"(, "trackClipStructs": [{"endTime": )" + std::to_string(kSeconds) + R"(, "dest": {"x": 1, "y": 1}}]})";
  }
  return R"({"timelineName": ")" + name + R"(", "trackInfoList": [)" + tracks + "]}";
}
std::string Timeline(const std::vector<Kind>& kinds) {
  std::string tracks;
  for (size_t i = 0; i < kinds.size(); ++i) {
    tracks += std::string(i ? ", " : "") + R"({"kind": ")" + kinds[i].track + R"(", "name": "T)" + std::to_string(i) +
              R"(", "clips": [{"start": 0, "duration": )" + std::to_string(kSeconds) + R"(, "asset": {)" +
              kinds[i].values + R"(, "animationCurve": )" + kCurve + "}}]}";
  }
  return R"({"duration": )" + std::to_string(kSeconds) + R"(, "tracks": [)" + tracks + "]}";
}

// A packed game holding the effects, a started asset manager, a UI root, and hosts with
// `children` images each.
struct Setup {
  std::string dir = MakeTempDir();
  engine::Engine eng;
  std::shared_ptr<engine::GameObject> persist;
  std::vector<std::shared_ptr<engine::ui::UIComponent>> hosts;

  explicit Setup(int hostCount, int children = kTracks) {
    Write(dir + "/src/ZE/EffectJson/ui/ui_bench.json", Description("ui_bench", kBenchKinds));
    Write(dir + "/src/ZE/TimeLine/ui/ui_bench.playable", Timeline(kBenchKinds));
    Write(dir + "/src/ZE/EffectJson/ui/ui_curves.json", Description("ui_curves", kCurveKinds));
    Write(dir + "/src/ZE/TimeLine/ui/ui_curves.playable", Timeline(kCurveKinds));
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
      for (int i = 0; i < children; ++i) {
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
  void Start(engine::ui::UIObject* host, const char* effect = "ui_bench") {
    ZEffect::ZEffectHelper::AddEffect(effect, host, {}, {}, {}, nullptr, nullptr);
  }
  // The images "t0".."t<children - 1>" of the hosts from `first` on, host by host: the peers'
  // targets, beside the played ones.
  std::vector<engine::ui::UIImage*> Images(size_t first, int children) const {
    std::vector<engine::ui::UIImage*> out;
    for (size_t h = first; h < hosts.size(); ++h)
      for (int k = 0; k < children; ++k)
        out.push_back(
            dynamic_cast<engine::ui::UIImage*>(hosts[h]->GetChild(std::string("t").append(std::to_string(k)))));
    return out;
  }
};

// One frame with 200 effects of eight tracks playing, against evaluating as many curve keys (and
// writing the blended values) in a plain loop. "writes_vs_loop" is what evaluating the same curves
// and writing each value through the same UI setters to other images costs against that loop (the
// part of the frame no timeline can save); "ratio_writes" compares the frame with those writes.
void BM_FrameOf200EffectsVsCurveLoop(benchmark::State& state) {
  const int n = 200;
  Setup s(2 * n);
  for (int h = 0; h < n; ++h) s.Start(s.hosts[static_cast<size_t>(h)].get());
  for (int i = 0; i < 3; ++i) s.eng.Step(0.016f);
  const std::vector<engine::ui::UIImage*> images = s.Images(n, kTracks);
  const engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  const std::vector<engine::AnimationCurve> curves(images.size(), curve);
  std::vector<float> values(static_cast<size_t>(n) * kTracks);
  double subject = 0, base = 0, writes = 0, u = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.eng.Step(0.016f);
    auto t1 = Clock::now();
    u += 0.016 / kSeconds;
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.25f + 0.5f * curve.Evaluate(static_cast<float>(u));
    benchmark::DoNotOptimize(values.data());
    auto t2 = Clock::now();
    const float at = static_cast<float>(u);
    for (size_t i = 0; i < images.size(); i += 2) {
      images[i]->set_alpha(images[i]->originAlpha * curves[i].Evaluate(at));
      const float p = curves[i + 1].Evaluate(at);
      images[i + 1]->SetXYZ(p, p, 0);
    }
    auto t3 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
    writes += Seconds(t2, t3);
  }
  const float alpha = s.hosts[0]->GetChild("t0")->alpha();
  if (alpha <= 0) state.SkipWithError("the effects did not play");
  if (alpha >= 1) state.SkipWithError("the effects ended before the run did");
  state.counters["ratio"] = subject / base;
  state.counters["writes_vs_loop"] = writes / base;
  state.counters["ratio_writes"] = subject / writes;
}
BENCHMARK(BM_FrameOf200EffectsVsCurveLoop)->Unit(benchmark::kMicrosecond);

// A frame of 500 curve-driven clips (100 effects of "ui_curves": alpha, position, colour, scale and
// rotation on UI images) against evaluating 500 curves directly and writing each result to the
// same property of other images through the same setters, so the ratio is what the timeline adds
// to driving the properties. "ratio_bare" compares with the evaluations alone, nothing written.
void BM_FrameOf500CurveClipsVsCurves(benchmark::State& state) {
  const int effects = 100, kinds = static_cast<int>(kCurveKinds.size());
  Setup s(2 * effects, kinds);
  for (int h = 0; h < effects; ++h) s.Start(s.hosts[static_cast<size_t>(h)].get(), "ui_curves");
  for (int i = 0; i < 3; ++i) s.eng.Step(0.016f);
  const std::vector<engine::ui::UIImage*> images = s.Images(effects, kinds);
  const std::vector<engine::AnimationCurve> curves(images.size(), engine::AnimationCurve::Linear(0, 0, 1, 1));
  std::vector<float> values(curves.size());
  double subject = 0, base = 0, bare = 0, u = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.eng.Step(0.016f);
    auto t1 = Clock::now();
    u += 0.016 / kSeconds;
    const float at = static_cast<float>(u);
    for (size_t i = 0; i < images.size(); i += 5) {
      engine::ui::UIImage* o = images[i];
      o->set_alpha(o->originAlpha * curves[i].Evaluate(at));
      const float p = curves[i + 1].Evaluate(at);
      images[i + 1]->SetXYZ(p, p, 0);
      images[i + 2]->color = engine::Color::Lerp({1, 1, 1, 1}, {1, 0, 0, 1}, curves[i + 2].Evaluate(at));
      const float sc = 1 + curves[i + 3].Evaluate(at);
      images[i + 3]->SetScale(sc, sc);
      engine::ui::UIImage* r = images[i + 4];
      const float z = 90 * curves[i + 4].Evaluate(at);
      r->SetRotationX(0);
      r->SetRotationY(0);
      r->SetRotationZ(z);
    }
    auto t2 = Clock::now();
    for (size_t i = 0; i < curves.size(); ++i) values[i] = curves[i].Evaluate(at);
    benchmark::DoNotOptimize(values.data());
    auto t3 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
    bare += Seconds(t2, t3);
  }
  engine::ui::UIComponent& played = *s.hosts[0];
  const float alpha = played.GetChild("t0")->alpha();
  const auto* tinted = dynamic_cast<engine::ui::UIImage*>(played.GetChild("t2"));
  if (alpha <= 0 || played.GetChild("t1")->x() <= 0 || !tinted || tinted->color.g >= 1 ||
      played.GetChild("t3")->scaleX() <= 1 || played.GetChild("t4")->rotation() <= 0)
    state.SkipWithError("the effects did not play");
  if (alpha >= 1) state.SkipWithError("the effects ended before the run did");
  state.counters["ratio"] = subject / base;
  state.counters["ratio_bare"] = subject / bare;
}
BENCHMARK(BM_FrameOf500CurveClipsVsCurves)->Unit(benchmark::kMicrosecond);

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
