// The UI root's ray casts and capture switch for scripts, added to CS.Wexa.Brask.UIRoot.
#include "brask/ui/ui_root_extras_lua.h"
#include "brask/ui/ui_root_scene.h"

namespace Wexa::Brask {

void BindUIRootScene(engine::script::ClassBinder<UIRoot>& b) {
  using S = UIRootScene;
  b.Method("Get2DRaycastObj", [](UIRoot&, engine::Camera* c) { return S::Get2DRaycastObj(c); })
      .Method("GetRaycastObj", [](UIRoot&, engine::Camera* c) { return S::GetRaycastObj(c); })
      .Method("GetRayCastPoint", [](UIRoot&, engine::Camera* c) { return S::GetRayCastPoint(c); })
      .Method("UpdateScreenCaptureShowState",
              [](UIRoot& r, bool show, engine::Object* rt) { S::UpdateScreenCaptureShowState(r, show, rt); });
}

}  // namespace Wexa::Brask
