#pragma once
// Adds the picture and memory-clearing members to the UI root's class binding.
#include "brask/ui/ui_root.h"
#include "engine/script/class_binder.h"

namespace Wexa::Brask {

void BindUIRootPictures(engine::script::ClassBinder<UIRoot>& b);
void BindUIRootMemory(engine::script::ClassBinder<UIRoot>& b);

}  // namespace Wexa::Brask
