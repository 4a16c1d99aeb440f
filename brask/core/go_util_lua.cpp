// GoUtil for scripts: CS.Wexa.Brask.GoUtil, one overload per object kind.
#include "brask/bindings.h"
#include "brask/core/go_util.h"
#include "engine/script/class_binder.h"

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using engine::script::ClassBinder;
using namespace Wexa::Brask;

// Makes GoUtil callable from scripts under its C++ names. Overloaded methods are registered once
// for each signature under one name, so an overload added to the class stays out of reach of
// scripts until it gets a line here. G and T only shorten the casts: they stand for the
// game-object and transform pointer that tell most pairs of overloads apart.
void BindGoUtil() {
  using G = GameObject*;
  using T = Transform*;
  // The address of an overloaded function is ambiguous on its own, so each static_cast names the
  // one signature meant; if that signature changes in the class, the cast stops compiling instead
  // of binding another form. SetPosition has four forms: two take five arguments and two take
  // three, and within each pair only the first parameter differs. GetTransform, initTransform and
  // setActive have a single form and need no cast.
  ClassBinder<GoUtil>("Wexa.Brask", "GoUtil")
      .StaticMethod("SetPosition", static_cast<void (*)(G, float, float, float, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetPosition", static_cast<void (*)(G, Vector3, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetPosition", static_cast<void (*)(T, float, float, float, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetPosition", static_cast<void (*)(T, Vector3, bool)>(&GoUtil::SetPosition))
      .StaticMethod("SetX", static_cast<void (*)(G, float, bool)>(&GoUtil::SetX))
      .StaticMethod("SetX", static_cast<void (*)(T, float, bool)>(&GoUtil::SetX))
      .StaticMethod("SetY", static_cast<void (*)(G, float, bool)>(&GoUtil::SetY))
      .StaticMethod("SetY", static_cast<void (*)(T, float, bool)>(&GoUtil::SetY))
      .StaticMethod("SetZ", static_cast<void (*)(G, float, bool)>(&GoUtil::SetZ))
      .StaticMethod("SetZ", static_cast<void (*)(T, float, bool)>(&GoUtil::SetZ))
      .StaticMethod("ResetPosition", static_cast<void (*)(G, bool)>(&GoUtil::ResetPosition))
      .StaticMethod("ResetPosition", static_cast<void (*)(T, bool)>(&GoUtil::ResetPosition))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(G, float, float, float, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(G, Vector3, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(T, float, float, float, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("SetEulerAngles", static_cast<void (*)(T, Vector3, bool)>(&GoUtil::SetEulerAngles))
      .StaticMethod("ResetEulerAngles", static_cast<void (*)(G, bool)>(&GoUtil::ResetEulerAngles))
      .StaticMethod("ResetEulerAngles", static_cast<void (*)(T, bool)>(&GoUtil::ResetEulerAngles))
      .StaticMethod("SetScale", static_cast<void (*)(G, float, float, float)>(&GoUtil::SetScale))
      .StaticMethod("SetScale", static_cast<void (*)(G, Vector3)>(&GoUtil::SetScale))
      .StaticMethod("SetScale", static_cast<void (*)(T, float, float, float)>(&GoUtil::SetScale))
      .StaticMethod("SetScale", static_cast<void (*)(T, Vector3)>(&GoUtil::SetScale))
      .StaticMethod("ResetScale", static_cast<void (*)(G)>(&GoUtil::ResetScale))
      .StaticMethod("ResetScale", static_cast<void (*)(T)>(&GoUtil::ResetScale))
      .StaticMethod("SetParent", static_cast<void (*)(G, G, bool)>(&GoUtil::SetParent))
      .StaticMethod("SetParent", static_cast<void (*)(G, T, bool)>(&GoUtil::SetParent))
      .StaticMethod("GetTransform", &GoUtil::GetTransform)
      .StaticMethod("initTransform", &GoUtil::initTransform)
      .StaticMethod("setActive", &GoUtil::setActive);
}
