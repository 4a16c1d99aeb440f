// Font registration for scripts: CS.Wexa.Brask.FGUIAssetUtil.
#include "brask/bindings.h"
#include "brask/ui/fgui_asset_util.h"
#include "engine/script/class_binder.h"

// The extension factories need no script call, because both registration functions install them
// before loading. A script registers a font, then names it as default by the same path.
void BindFGUIAssetUtil() {
  using engine::script::ClassBinder;
  using Wexa::Brask::FGUIAssetUtil;
  ClassBinder<FGUIAssetUtil>("Wexa.Brask", "FGUIAssetUtil")
      .StaticMethod("RegisterFont", &FGUIAssetUtil::RegisterFont)
      .StaticMethod("RegisterFontSync", &FGUIAssetUtil::RegisterFontSync)
      .StaticMethod("SetDefaultFont", &FGUIAssetUtil::SetDefaultFont);
}
