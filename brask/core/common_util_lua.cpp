// CommonUtil for scripts: CS.Wexa.Brask.CommonUtil.
#include "brask/bindings.h"
#include "brask/core/common_util.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

// Registers the CommonUtil functions under their C++ names; scripts cannot reach a further one
// until it has its own StaticMethod line here.
void BindCommonUtil() {
  ClassBinder<CommonUtil>("Wexa.Brask", "CommonUtil")
      .StaticMethod("SHA256", &CommonUtil::SHA256)
      .StaticMethod("HmacSHA256", &CommonUtil::HmacSHA256)
      .StaticMethod("Is64Bit", &CommonUtil::Is64Bit);
}
