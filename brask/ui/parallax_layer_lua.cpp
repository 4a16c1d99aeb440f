// Parallax layers for scripts: CS.Wexa.Brask.ParallaxLayer.
#include "brask/bindings.h"
#include "brask/ui/parallax_layer.h"
#include "engine/script/class_binder.h"

// After moving a layer, a script calls RefreshStartPos; otherwise the next LateUpdate places it
// relative to the old start again.
void BindParallaxLayer() {
  using engine::script::ClassBinder;
  using Wexa::Brask::ParallaxLayer;
  ClassBinder<ParallaxLayer>("Wexa.Brask", "ParallaxLayer")
      .Field("multiplier", &ParallaxLayer::multiplier)
      .Method("Init", &ParallaxLayer::Init)
      .Method("RefreshStartPos", &ParallaxLayer::RefreshStartPos)
      .Method("RefreshStartRotation", &ParallaxLayer::RefreshStartRotation);
}
