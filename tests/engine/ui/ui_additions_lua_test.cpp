// The toolkit additions as scripts reach them: entrances, group transforms, text rules, lists.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_bindings.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

TEST(UIAdditionsLua, ScriptsDriveTheAdditions) {
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindUIToolkit();
    return true;
  }();
  (void)bound;
  engine::Engine engine;
  UIStage::Reset();
  UIStage::inst();
  auto root = UIObject::Make<UIComponent>();
  auto group = UIObject::Make<UIGroup>();
  group->SetSize(200, 100);
  auto member = UIObject::Make<UIGraph>();
  member->SetSize(100, 50);
  root->AddChild(group);
  root->AddChild(member);
  member->set_group(group.get());
  member->InitGroupFields();
  auto text = UIObject::Make<UITextField>();
  {
    engine::script::LuaEnv env;
    env.Global().Set("root", static_cast<UIObject*>(root.get()));
    env.Global().Set("group", static_cast<UIObject*>(group.get()));
    env.Global().Set("member", static_cast<UIObject*>(member.get()));
    env.Global().Set("text", static_cast<UIObject*>(text.get()));
    env.DoString(R"(
      local UI = CS.Engine.UI
      member:SetXY(10, 20)
      member:PlayUIAnimation(UI.AnimOrientation.Horizontal, false, 100, 0, 1, 0, UI.AnimUnitType.None)
      assert(member.isAniPlaying and member.x == 110, "single form")
      member:StopAllUIAnimation()
      assert(member.x == 10 and not member.isAniPlaying, "stop")
      root:PlayUIAnimation({member, member}, UI.AnimOrientation.Vertical, true, 50, 1, 1, 0, 0)
      assert(member.y == -30, "list form")
      root:StopObjAnimation(member)
      assert(member.y == 20 and member.originValue.y == 20, "stop one")

      group:SetScale(2, 2)
      assert(member.scaleX == 2 and member.isFromGroup, "group scale")
      group:SetRotationZ(30)
      assert(member.rotation == 30, "group rotation")
      group:initChildOffset(4, 5)
      assert(member.relationOffset.x == 4, "relation offset")

      text.imageBaseLine = 0.5
      assert(text.imageBaseLine == 0.5)
      UI.UITextField.enableFontCheck = false
      assert(UI.UITextField.enableFontCheck == false)
      UI.UITextField.enableFontCheck = true
      text.text = "ab"
      assert(text:getClickCharIndex(0, 0) == 0)
    )", "additions");
  }
  EXPECT_FLOAT_EQ(member->scaleX(), 2);
  EXPECT_TRUE(UITextField::enableFontCheck);
  UIStage::Reset();
}

}  // namespace
