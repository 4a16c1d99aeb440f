// ResourceUtil for scripts: CS.Wexa.Brask.ResourceUtil.
#include "brask/bindings.h"
#include "brask/core/resource_util.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

// Scripts call these methods by the strings given here; BindCameraAndParticles binds the same
// class name with two of them, so keep the spellings equal.
void BindResourceUtil() {
  ClassBinder<ResourceUtil>("Wexa.Brask", "ResourceUtil")
      .StaticMethod("isValid", &ResourceUtil::isValid)
      .StaticMethod("isGameObject", &ResourceUtil::isGameObject)
      .StaticMethod("addClipToController", &ResourceUtil::addClipToController);
}
