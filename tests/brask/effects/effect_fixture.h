/*
 * Gives effect tests a window with an image "bg" and a text "title", and writes the JSON of one
 * sample effect. A test adds its descriptions and timelines first, then calls StartEffects, which
 * starts the base fixture and builds the window, and only then plays something. Play hands the
 * window to ZEffectHelper with callbacks that append to `created` and `signals`, and stepping the
 * engine moves the effect on. TearDown disposes the window before it steps, so that the sweep
 * installed in SetUp can drop the units.
 */
#pragma once
// A packed install package holding effects (descriptions and timelines), a started asset
// manager, a UI root whose sweep drops finished units, and a window with UI children to play
// effects on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brask/assets/asset_packet_manager.h"
#include "brask/effects/curve_tracks.h"
#include "brask/effects/z_effect_helper.h"
#include "engine/ui/ui_widgets.h"
#include "tests/brask/ui/ui_fixture.h"

namespace effect_test {

using namespace ZEffect;
using engine::ui::UIComponent;
using engine::ui::UIImage;
using engine::ui::UIObject;
using engine::ui::UITextField;

// A linear curve from (0, 0) to (1, 1).
inline const char* kLinear = R"([{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}])";

// "ui_fade": over 1 s the window's "bg" fades from 0 to 1 and moves from (0, 0) to (100, 50);
// signals "half" at 0.5 s and "final" at 1.2 s, the end.
inline std::string FadeDescription(const std::string& timeline = "ui_fade") {
  // Tracks are bound by name, so "Fade", "Move" and "Signals" must match FadeTimeline. The clip
  // ends (alpha 1 and position (100, 50), both at 1 s) stand in both texts as well; change them
  // together.
  return R"({"timelineName": ")" + timeline + R"(", "mode": 0, "trackInfoList": [
    {"trackName": "Fade", "gameObjectName": "bg", "timelineTrackType": 7, "start": {"x": 0},
     "trackClipStructs": [{"clipName": "in", "endTime": 1, "dest": {"x": 1}}]},
    {"trackName": "Move", "gameObjectName": "bg", "timelineTrackType": 11, "start": {"x": 0, "y": 0},
     "trackClipStructs": [{"clipName": "go", "endTime": 1, "dest": {"x": 100, "y": 50}}]},
    {"trackName": "Control", "timelineTrackType": 3},
    {"trackName": "Signals", "timelineTrackType": 4}]})";
}
inline std::string FadeTimeline() {
  // The duration runs 0.2 s past the clips, so "final" comes after both have ended. No timeline
  // name is stored in the text, so a test can file it under several names.
  return R"({"duration": 1.2, "tracks": [
    {"kind": "AlphaControlTrack", "name": "Fade", "clips": [{"start": 0, "duration": 1, "name": "in",
      "asset": {"startAlpha": 0, "destAlpha": 1, "animationCurve": )" +
         std::string(kLinear) + R"(}}]},
    {"kind": "PosControlTrack", "name": "Move", "clips": [{"start": 0, "duration": 1, "name": "go",
      "asset": {"startPos": {"x": 0, "y": 0}, "destPos": {"x": 100, "y": 50}, "animationCurve": )" +
         std::string(kLinear) + R"(}}]},
    {"kind": "SignalTrack", "name": "Signals", "markers": [{"time": 0.5, "signal": "half"}, {"time": 1.2, "signal": "final"}]}]})";
}

struct EffectFixture : ui_test::UIFixture {
  std::shared_ptr<UIComponent> window;
  // bg and title are plain pointers to children of window, so they must not be used after it is
  // disposed.
  UIImage* bg = nullptr;
  UITextField* title = nullptr;
  std::vector<std::string> signals;
  // Shares ownership of the units, so a test can still read `disposed` after the sweep has dropped
  // one from the unit list.
  std::vector<std::shared_ptr<ZEffectUnit>> created;

  void SetUp() override {
    UIFixture::SetUp();
    RegisterEffectKinds();
    Wexa::Brask::UIRoot::effectSweep = [] { ZEffectHelper::CheckUnit(); };
    Wexa::Brask::AssetPacketManager::Instance().hasDownloadFinish = true;
  }
  void TearDown() override {
    // Null when a test has already disposed and reset its window.
    if (window) window->Dispose();
    Step(2);
    ZEffectHelper::unitList().clear();
    UIFixture::TearDown();
  }
  // An effect's description and timeline at their addresses.
  void AddEffect(const std::string& name, const std::string& description, const std::string& timelineName,
                 const std::string& timeline) {
    files.push_back({EffectDescriptionAddress(name), description});
    // With an empty timeline text only the description is stored, which makes an effect whose
    // timeline is missing.
    if (!timeline.empty()) files.push_back({TimelineFolder(timelineName) + timelineName + ".playable", timeline});
  }
  void StartEffects() {
    Start();
    window = UIObject::Make<UIComponent>();
    window->set_name("Win");
    auto image = UIObject::Make<UIImage>();
    image->set_name("bg");
    bg = static_cast<UIImage*>(window->AddChild(image));
    auto text = UIObject::Make<UITextField>();
    text->set_name("title");
    title = static_cast<UITextField*>(window->AddChild(text));
  }
  EffectCreateCallback Created() {
    return [this](std::shared_ptr<ZEffectUnit> u) { created.push_back(std::move(u)); };
  }
  SignalReceiveCallback Signals() {
    return [this](const std::string& name, engine::SignalAsset* s) {
      // A null asset is marked in the text, so the "final" sent on a failure differs from the one
      // the timeline's own marker sends.
      signals.push_back(name + (s ? "" : " (no asset)"));
    };
  }
  void Play(const std::string& effect, UIObject* on = nullptr) {
    ZEffectHelper::AddEffect(effect, on ? on : window.get(), Created(), Signals(), {}, nullptr, nullptr);
  }
  void StepFor(double seconds, float dt = 0.05f) {
    // Steps are whole, so the time covered is rounded up: 0.3 s at 0.05 s makes 6 steps.
    for (double t = 0; t < seconds; t += dt) engine.Step(dt);
  }
  int Refs(const std::string& address) {
    return loaders.HasLoader(address) ? static_cast<int>(loaders.GetLoader(address)->RefCount()) : 0;
  }
};

}  // namespace effect_test
