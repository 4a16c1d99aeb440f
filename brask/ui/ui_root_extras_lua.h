#pragma once
// Adds the picture, memory-clearing, particle, ray-cast and capture members to the UI root's class binding.
#include "brask/ui/ui_root.h"
#include "engine/script/class_binder.h"

namespace Wexa::Brask {

void BindUIRootPictures(engine::script::ClassBinder<UIRoot>& b);
void BindUIRootMemory(engine::script::ClassBinder<UIRoot>& b);
void BindUIRootParticles(engine::script::ClassBinder<UIRoot>& b);
void BindUIRootScene(engine::script::ClassBinder<UIRoot>& b);

}  // namespace Wexa::Brask
