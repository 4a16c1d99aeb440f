#include "brask/effects/playable_control_asset.h"

namespace ZEffect {

bool PlayableControlAsset::Read(engine::JsonFields& in) {
  in.InlineTextAsset("effectAsset", effectAsset);
  in.Bool("isForbidden", isForbidden);
  in.InlineTimeline("playableAsset", playableAsset);
  return in.ok();
}

}  // namespace ZEffect
