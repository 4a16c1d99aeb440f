// Skarn for scripts: CS.Skarn.
#include "brask/bindings.h"
#include "brask/launcher/skarn.h"
#include "engine/script/class_binder.h"

// The listener type is registered ahead of the class because Init and SetLuaCallBack take a script
// function as a SkarnListener.
void BindSkarn() {
  // The scripts hear native answers through their own listener.
  engine::script::RegisterCallbackTypeOnce<SkarnListener>("Skarn.SkarnListener");
  // The quoted names are what scripts use, so changing one breaks scripts even though the C++
  // still builds. A new ANDROID_CLASS value has an effect on the lookup only before the first
  // GetInstance.
  engine::script::ClassBinder<Skarn>("", "Skarn")
      .StaticMethod("GetInstance", &Skarn::GetInstance)
      .StaticField("ANDROID_CLASS", &Skarn::ANDROID_CLASS)
      .Method("Call", &Skarn::Call)
      .Method("CallString", &Skarn::CallString)
      .Method("CallInt", &Skarn::CallInt)
      .Method("CallFloat", &Skarn::CallFloat)
      .Method("CallBool", &Skarn::CallBool)
      .Method("SetUnityObject", &Skarn::SetUnityObject)
      .Method("openLog", &Skarn::openLog)
      .Method("Init", &Skarn::Init)
      .Method("SetLuaCallBack", &Skarn::SetLuaCallBack)
      .Method("ResetEnv", &Skarn::ResetEnv)
      .Method("ReceiveNativeMsg", &Skarn::ReceiveNativeMsg);
}
