#include "brask/effects/playable_control_asset.h"

#include "engine/core/game_object.h"
#include "engine/timeline/playable_director.h"

namespace ZEffect {

bool PlayableControlAsset::Read(engine::JsonFields& in) {
  in.InlineTextAsset("effectAsset", effectAsset);
  in.Bool("isForbidden", isForbidden);
  in.InlineTimeline("playableAsset", playableAsset);
  return in.ok();
}

void PlayableControlAsset::ApplyEnd(engine::Object* bound, double endTime) {
  auto* go = dynamic_cast<engine::GameObject*>(bound);
  engine::PlayableDirector* d = go ? go->GetComponent<engine::PlayableDirector>() : nullptr;
  if (!d) return;
  d->set_time(endTime);
  d->Pause();
}

}  // namespace ZEffect
