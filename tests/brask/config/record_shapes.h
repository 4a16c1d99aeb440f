#pragma once
// The record shapes the fuzz targets decode: every top-level record type of the scene and
// animation files, and a vector record.
#include "brask/config/record_resolver.h"

namespace record_fuzz {

// Calls `f.template operator()<T>()` for each shape T.
template <class F>
void ForEachRecordShape(F&& f) {
  using namespace Wexa::Brask;
  f.template operator()<std::shared_ptr<SceneObject>>();
  f.template operator()<std::shared_ptr<SceneConfig>>();
  f.template operator()<SSceneConfig>();
  f.template operator()<std::shared_ptr<HSceneConfig>>();
  f.template operator()<std::shared_ptr<SAnimationFrame>>();
  f.template operator()<std::shared_ptr<SFrameClip>>();
  f.template operator()<SEffectSoundConfig>();
  f.template operator()<Vector4_Float>();
  f.template operator()<Vector2_Int>();
}

}  // namespace record_fuzz
