// The camera helper is not an exposed class; scripts implement its callback type.
#include "brask/bindings.h"
#include "brask/effects/camera_helper.h"
#include "engine/script/class_binder.h"

void BindCameraRecoverFunc() {
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::CameraRecoverFunc>("Wexa.Brask.CameraRecoverFunc");
}
