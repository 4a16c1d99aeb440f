// Common for scripts: CS.Wexa.Brask.Common.
#include "brask/bindings.h"
#include "brask/core/common.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

// Makes the helpers callable from scripts. BindChildren takes the CellBindFunctaion delegate, so
// that callback type is registered ahead of the binding that uses it. CachedValueCount is not
// among the bound names.
void BindCommon() {
  engine::script::RegisterCallbackTypeOnce<Common::CellBindFunctaion>("Wexa.Brask.Common.CellBindFunctaion");
  ClassBinder<Common>("Wexa.Brask", "Common")
      .StaticMethod("BindChildren", &Common::BindChildren)
      .StaticMethod("StringValue", &Common::StringValue)
      .StaticMethod("IntValue", &Common::IntValue)
      .StaticMethod("BoolValue", &Common::BoolValue)
      .StaticMethod("Include", &Common::Include)
      .StaticMethod("GetShortName", &Common::GetShortName)
      .StaticMethod("GetSystemLanguage", &Common::GetSystemLanguage);
}
