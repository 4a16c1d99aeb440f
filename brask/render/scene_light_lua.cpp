// The scene light, the shadow controller, the light mask and the colour controller for scripts:
// CS.Wexa.Frame.*.
#include "brask/bindings.h"
#include "brask/render/color_setter_lua.h"
#include "brask/render/color_setters.h"
#include "brask/render/light_mask.h"
#include "brask/render/scene_light.h"
#include "engine/script/class_binder.h"

// Exposes the lighting components to scripts by binding their members under the names scripts use.
// Fields are bound by member pointer, so a script works on the component's own state, while the
// shadow controller's static members are one state shared by every script and by the framework's
// own fade. The setter interface is registered as well, with the same two operations that the
// bound colour setters offer.
void BindSceneLight() {
  using engine::script::ClassBinder;
  using namespace Wexa::Frame;
  // Each signature carries its parameter type in .NET spelling; System.Single is a 32-bit float,
  // so SetColor takes one number and not a colour.
  engine::script::RegisterCallbackInterface<ColorSetterInterface>("Wexa.Frame.ColorSetterInterface",
                                                                  {"Refresh()", "SetColor(System.Single)"});
  // The static shadowAlpha here is the environment alpha of the last light started, separate from
  // the controller's field of the same name, which is a fade target.
  ClassBinder<VirtualLight>("Wexa.Frame", "VirtualLight")
      .Field("envLightColor", &VirtualLight::envLightColor)
      .Field("lightDir", &VirtualLight::lightDir)
      .Field("normalDir", &VirtualLight::normalDir)
      .Field("lightType", &VirtualLight::lightType)
      .Field("globalColorCtrl", &VirtualLight::globalColorCtrl)
      .StaticField("shadowAlpha", &VirtualLight::shadowAlpha)
      .Method("InitShaderVariant", &VirtualLight::InitShaderVariant)
      .Method("UpdateColorCtrl", &VirtualLight::UpdateColorCtrl)
      .Method("GetGlobalColorCtrl", &VirtualLight::GetGlobalColorCtrl);
  using S = ShadowController;
  // shadowAlpha is the target and curShadowAlpha the strength in effect, so writing the latter
  // skips the fade. At a fadeStep of 0.02, going from 0 to 1 takes about 50 frames. The renderer
  // feature handle and ResetStatics are not bound here.
  ClassBinder<ShadowController>("Wexa.Frame", "ShadowController")
      .StaticField("defaultPos", &S::defaultPos)
      .StaticField("defaultAlpha", &S::defaultAlpha)
      .StaticField("defaultLightType", &S::defaultLightType)
      .StaticField("curShadowAlpha", &S::curShadowAlpha)
      .StaticField("shadowAlpha", &S::shadowAlpha)
      .StaticField("lightDir", &S::lightDir)
      .StaticField("lightType", &S::lightType)
      .StaticField("isFollowParticle", &S::isFollowParticle)
      .StaticField("particlePos", &S::particlePos)
      .StaticField("particleLightType", &S::particleLightType)
      .Constant("fadeStep", S::fadeStep)
      .StaticMethod("InitVirtualLight", &S::InitVirtualLight)
      .StaticMethod("UpdateCurrentShadowAlpha", &S::UpdateCurrentShadowAlpha)
      .StaticMethod("UpdateShadowAlpha", &S::UpdateShadowAlpha)
      .StaticMethod("ResetShadow", &S::ResetShadow)
      .StaticMethod("SetLightByParticle", &S::SetLightByParticle)
      .StaticMethod("LightUpdate", &S::LightUpdate)
      .StaticMethod("UpdateLightByParticle", &S::UpdateLightByParticle)
      .StaticMethod("UpdateShadowValue", &S::UpdateShadowValue);
  ClassBinder<LightMask>("Wexa.Frame", "LightMask")
      .Field("lightMask", &LightMask::lightMask)
      .Field("lightMaskChannel", &LightMask::lightMaskChannel)
      .Field("lightShadowType", &LightMask::lightShadowType)
      .Method("UpdateLightMask", &LightMask::UpdateLightMask)
      .Method("UpdateShadowAlpha", &LightMask::UpdateShadowAlpha);
  // time is bound as a plain field, whereas timeValue goes through a member of the class, and no
  // separate setter is given for it.
  ClassBinder<LightColorController>("Wexa.Frame", "LightColorController")
      .Field("time", &LightColorController::time)
      .Property("timeValue", &LightColorController::timeValue)
      .Method("GetSetters", &LightColorController::GetSetters)
      .Method("UpdateSetters", &LightColorController::UpdateSetters);
  // Unlike the light setter below, this one also lets scripts reach colorName.
  ClassBinder<MaterialColorSetter>("Wexa.Frame", "MaterialColorSetter")
      .Field("colorName", &MaterialColorSetter::colorName)
      .Method("Refresh", &MaterialColorSetter::Refresh)
      .Method("SetColor", &MaterialColorSetter::SetColor);
  ClassBinder<LightColorSetter>("Wexa.Frame", "LightColorSetter")
      .Method("Refresh", &LightColorSetter::Refresh)
      .Method("SetColor", &LightColorSetter::SetColor);
}
