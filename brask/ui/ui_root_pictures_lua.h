#pragma once
// Adds the picture members to the UI root's class binding.
#include "brask/ui/ui_root.h"
#include "engine/script/class_binder.h"

namespace Wexa::Brask {

void BindUIRootPictures(engine::script::ClassBinder<UIRoot>& b);

}  // namespace Wexa::Brask
