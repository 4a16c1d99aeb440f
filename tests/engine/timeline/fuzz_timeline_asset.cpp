// libFuzzer entry: arbitrary bytes as a timeline file. A refused file gives a message; an accepted
// one validates and plays a few frames on a director without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::Engine engine;
  static const int quiet = engine::LogHub::Get().AddSink([](engine::LogType, const std::string&, const std::string&) {});
  (void)quiet;
  std::string why;
  auto tl = engine::LoadTimelineAsset(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.playable", &why);
  if (!tl) {
    if (why.find("fuzz.playable") == std::string::npos) __builtin_trap();
    return 0;
  }
  if (!tl->Validate(&why)) __builtin_trap();
  auto host = engine::GameObject::Create("Host");
  auto* d = host->AddComponent<engine::PlayableDirector>();
  d->set_playableAsset(tl);
  d->set_extrapolationMode(engine::DirectorWrapMode::Loop);
  d->Play();
  for (int i = 0; i < 4; ++i) engine.Step(0.3f);
  engine::Object::DestroyImmediate(host.get());
  return 0;
}
