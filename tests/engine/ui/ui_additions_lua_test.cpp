// The toolkit additions as scripts reach them: entrances, group transforms, text rules, lists.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/fx/fx_lua.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/ui/go_wrapper.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/ui_bindings.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_tween.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;

namespace {

using ui_lua_test::Bind;

// The script makes the changes and asserts on them through the bindings; the C++ side then reads
// back two values to show that they reached the real objects and the static switch.
TEST(UIAdditionsLua, ScriptsDriveTheAdditions) {
  Bind();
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
  // This link is what lets the script scale and rotate the group and find the same values on
  // member.
  member->set_group(group.get());
  member->InitGroupFields();
  auto text = UIObject::Make<UITextField>();
  {
    // The environment lives in its own block, so it is gone before the objects it was handed and
    // before the stage is reset.
    engine::script::LuaEnv env;
    // Everything is passed as a UIObject pointer, yet the script uses members of the group and the
    // text field, so the binding has to find the actual type.
    env.Global().Set("root", static_cast<UIObject*>(root.get()));
    env.Global().Set("group", static_cast<UIObject*>(group.get()));
    env.Global().Set("member", static_cast<UIObject*>(member.get()));
    env.Global().Set("text", static_cast<UIObject*>(text.get()));
    // Member starts at (10, 20). Horizontal without flip begins at 10 + 100 = 110, and vertical
    // with flip at 20 - 50 = -30. Naming member twice in the list must not shift it twice, and
    // each stop puts it back at its origin. enableFontCheck is static, so the script turns it on
    // again for whatever runs later.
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
  // Only the group was scaled by the script, so the 2 found here came through it.
  EXPECT_FLOAT_EQ(member->scaleX(), 2);
  EXPECT_TRUE(UITextField::enableFontCheck);
  UIStage::Reset();
}

TEST(UIAdditionsLua, ScriptsTieRelationsAndWrapObjects) {
  Bind();
  engine::Engine engine;
  UIStage::Reset();
  // The resolution is set before the stage checks the screen size, so that the check sees 1080 by
  // 2160.
  engine::Screen::SetResolution(1080, 2160);
  UIStage::inst().CheckScreenSize();
  UIStage::inst().contentScaler()->designResolutionY = 1080;
  auto camGo = engine::GameObject::Create("cam");
  auto* cam = camGo->AddComponent<engine::Camera>();
  // Adding the component does not make this the main camera: the script first expects a scale
  // ratio of 1, then sets main itself.
  camGo->AddComponent<StageCamera>();
  auto root = UIObject::Make<UIComponent>();
  root->SetSize(400, 300);
  auto a = UIObject::Make<UIGraph>();
  auto b = UIObject::Make<UIGraph>();
  root->AddChild(a);
  root->AddChild(b);
  auto wrapper = UIObject::Make<GoWrapper>();
  root->AddChild(wrapper);
  auto target = engine::GameObject::Create("spine");
  // The script reaches this component as wrapper.skeleton once the object is wrapped. No skeleton
  // data is loaded, and SetAnimation must still return an entry with the name and a track time of
  // 0.
  target->AddComponent<engine::SkeletonAnimation>();
  {
    engine::script::LuaEnv env;
    env.Global().Set("root", static_cast<UIObject*>(root.get()));
    env.Global().Set("a", static_cast<UIObject*>(a.get()));
    env.Global().Set("b", static_cast<UIObject*>(b.get()));
    env.Global().Set("wrapper", static_cast<UIObject*>(wrapper.get()));
    env.Global().Set("cam", cam);
    env.Global().Set("target", target.get());
    // A relation passes on changes: a moves from 0 to 30 and b goes along, then root grows from
    // 400 to 500 and b gains the 100. Lua counts from 1, so items[1] is the entry for a, added
    // first. After Remove, a goes back to 0 and b stays at 30. With a main camera at 0.01 units
    // per pixel the ratio is 50, and the wrapped target is scaled by the same 50.
    env.DoString(R"(
      local UI = CS.Engine.UI
      assert(UI.RelationType.Left_Left == 0 and UI.RelationType.RightExt_Right == 19 and UI.RelationType.Size == 24)
      b.relations:Add(a, UI.RelationType.Left_Left)
      b.relations:Add(root, UI.RelationType.Width)
      assert(b.relations:Contains(a) and #b.relations.items == 2)
      a.x = 30
      assert(b.x == 30 and b.relationOffset.x == 30, "follows")
      root.width = 500
      assert(b.width == 100, "width follows the parent")
      b.relations.items[1]:InitOwnerRelationOffset(1, 2)
      assert(b.relationOffset.y == 2)
      b.relations:Remove(a, UI.RelationType.Left_Left)
      a.x = 0
      assert(b.x == 30 and not b.relations:Contains(a), "untied")

      assert(UI.Stage.inst:GetUIScaleRatio() == 1, "no main stage camera yet")
      UI.StageCamera.main = cam
      cam.gameObject:GetComponent(typeof(UI.StageCamera)).unitsPerPixel = 0.01
      assert(UI.Stage.inst:GetUIScaleRatio() == 50)
      wrapper:SetWrapTarget(target, false)
      assert(wrapper.wrapTarget == target and target.transform.localScale.x == 50)
      wrapper.alpha = 0.5
      assert(math.abs(wrapper.skeleton.alpha - 0.5) < 1e-6)
      local entry = wrapper.skeleton:SetAnimation(0, "idle", true)
      assert(entry.animationName == "idle" and entry.trackTime == 0)
    )", "relations and wrappers");
  }
  wrapper->Dispose();
  // The main camera is static and would otherwise still refer to this test's camera in later
  // tests.
  StageCamera::set_main(nullptr);
  UIStage::Reset();
}

// Controllers that tell registered objects, bounds over visible children, the pool's
// re-initialisation, scrolling a virtual list and re-rendering from the first shown item, plain
// lists rendered by a script function, and a group's container.
TEST(UIAdditionsLua, ScriptsRegisterWithControllersScrollListsAndReadGroupContainers) {
  Bind();
  engine::Engine engine;
  UIStage::Reset();
  UIStage::inst();
  // Packages are registered globally, so they are cleared here and again at the end to keep tests
  // apart.
  UIPackage::RemoveAllPackages();
  std::string err;
  ASSERT_NE(UIPackage::AddPackage(std::string_view(R"({"id": "lp", "name": "Cells", "items": [
    {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20}]})"), "cells", nullptr, &err),
            nullptr)
      << err;
  auto comp = UIObject::Make<UIComponent>();
  Controller* tab = comp->AddController("tab");
  tab->AddPage("a");
  tab->AddPage("b");
  tab->set_selectedIndex(0);
  auto child = UIObject::Make<UIGraph>();
  child->SetSize(10, 10);
  // The gear places the child at (5, 6) on page "b" of "tab". The script selects that page before
  // it registers the child, so the position changes only with the later apply().
  child->gears.push_back({"xy", "tab", {{"b", {5, 6}}}, {}});
  auto right = UIObject::Make<UIGraph>();
  // The right edge is 100 + 50 = 150. With the child moved to x 5 the bounds are 150 - 5 = 145
  // wide; with this object hidden and left out, the child's own 10 remain.
  right->SetXY(100, 0);
  right->SetSize(50, 10);
  comp->AddChild(child);
  comp->AddChild(right);
  auto list = UIObject::Make<UIList>();
  list->defaultItem = "ui://Cells/Cell";
  // The view has room for five rows of 20, far fewer than the 30 items, so the scroll calls in the
  // script have somewhere to go.
  list->scrollPane.viewSize = {50, 100};
  list->SetVirtual();
  list->set_numItems(30);
  std::vector<UIObject*> reInited;
  // One item goes to the pool before the callback is set, so the callback first hears of it
  // through the script's reInit.
  list->RemoveChildToPool(list->GetChildAt(list->numChildren() - 1));
  list->itemPool().initCallback = engine::Delegate<void(UIObject*)>([&](UIObject* o) { reInited.push_back(o); });
  auto plain = UIObject::Make<UIList>();
  plain->defaultItem = "ui://Cells/Cell";
  plain->set_numItems(3);
  auto group = UIObject::Make<UIGroup>();
  {
    engine::script::LuaEnv env;
    env.Global().Set("comp", static_cast<UIObject*>(comp.get()));
    env.Global().Set("child", static_cast<UIObject*>(child.get()));
    env.Global().Set("right", static_cast<UIObject*>(right.get()));
    env.Global().Set("list", static_cast<UIObject*>(list.get()));
    env.Global().Set("plain", static_cast<UIObject*>(plain.get()));
    env.Global().Set("group", static_cast<UIObject*>(group.get()));
    // With item 10 on top, item 12 is already in view and nothing moves, while item 3 lies above
    // and becomes the first shown. refreshByIndex counts from the first shown item, and rendered
    // is emptied just before it so that exactly one render is found. The container is fetched
    // again after its skew is set, which shows that c refers to the group's own container and not
    // to a copy.
    env.DoString(R"(
      local tab = comp:GetController("tab")
      tab.selectedIndex = 1
      assert(child.x == 0, "not registered: not told")
      tab:addCtrl(child)
      tab:apply()
      assert(child.x == 5 and child.y == 6, "told once registered")

      assert(comp:GetBounds().width == 145, "from the moved child to the right one")
      comp.onlyVisibleBounds = true
      right.visible = false
      assert(comp:GetBounds().width == 10, "hidden right-most child left out")

      assert(list.itemPool.count == 1)
      list.itemPool:reInit()

      rendered = {}
      list.itemRenderer = function(i, o) rendered[#rendered + 1] = i .. "=" .. o.displayObject.name end
      list:ScrollToView(10, false, true)
      assert(list.showStartIndex == 10, "first shown " .. list.showStartIndex)
      list:ScrollToView(12)
      assert(list.showStartIndex == 10, "already shown: no scroll")
      list:ScrollToView(3)
      assert(list.showStartIndex == 3, "scrolled up to it")
      list:ScrollToView(10)
      rendered = {}
      list:refreshByIndex(2)
      assert(table.concat(rendered) == (list.showStartIndex + 2) .. "=" .. (list.showStartIndex + 2))

      seen = {}
      plain:callRender(function(i, o) seen[#seen + 1] = i end)
      assert(table.concat(seen, ",") == "0,1,2")

      local c = group.groupContainer
      assert(c.groupScale.x == 1 and c.groupPosition.x == 0)
      c.groupSkew = CS.Engine.Vector2(2, 3)
      assert(group.groupContainer.groupSkew.y == 3)
    )", "registrations");
  }
  // The scrolling that follows reInit must not call the callback again, so the count stays at one.
  EXPECT_EQ(reInited.size(), 1u);
  EXPECT_EQ(tab->registeredCount(), 1u);
  EXPECT_EQ(group->groupContainer()->groupSkew, (engine::Vector2{2, 3}));
  UIPackage::RemoveAllPackages();
  UIStage::Reset();
}

TEST(UIAdditionsLua, TweensTypingAndPanelsFromScripts) {
  Bind();
  engine::Engine engine;
  UIStage::Reset();
  // Tweens are kept in static state, so they are cleared before and after the test.
  UITween::Clear();
  UIStage::inst();
  auto obj = UIObject::Make<UIGraph>();
  auto text = UIObject::Make<UITextField>();
  auto button = UIObject::Make<UIButton>();
  auto go = engine::GameObject::Create("Panel");
  UIPanel* panel = go->AddComponent<UIPanel>();
  {
    engine::script::LuaEnv env;
    env.Global().Set("obj", static_cast<UIObject*>(obj.get()));
    env.Global().Set("text", static_cast<UIObject*>(text.get()));
    env.Global().Set("panel", panel);
    env.Global().Set("button", static_cast<UIObject*>(button.get()));
    // No frame runs inside this script. Kill(true) therefore has to jump to x 100 and report
    // completion by itself, while plain Kill leaves the value at 0. lines, ended and effect are
    // globals because the second script reads them, and a local would end with this chunk. A
    // component that cannot be created gives nil, yet the panel keeps the requested name.
    env.DoString(R"(
      local UI = CS.Engine.UI
      done = 0
      local t = obj:TweenMove(CS.Engine.Vector2(100, 0), 1):SetEase(UI.EaseType.Linear)
      t:OnComplete(function(tw) done = done + 1 end)
      assert(UI.Tween.IsTweening(obj))
      obj:Kill(true)
      assert(obj.x == 100 and done == 1 and not UI.Tween.IsTweening(obj), "kill completing")
      local n = UI.Tween.To(0, 1, 1):SetTarget(obj)
      obj:Kill()
      assert(n.value.x == 0 and not n.completed, "kill in place")

      text.text = "ab"
      lines, ended = {}, nil
      effect = UI.TypingEffect(text)
      effect:Start(function(ok) ended = ok end, function(line) lines[#lines + 1] = line end)
      effect:Print(0.1)

      made = nil
      assert(panel:createComponent("Nope", "Missing", function(c) made = c end) == nil)
      assert(panel.componentName == "Missing")

      assert(button.audioType == 1 and button.audioPath == "", "button sound defaults")
      button.audioType = 2
      button.audioPath = "Sound/click.mp3"
    )", "tweens");
    // Printing "ab" takes two ticks, and a third finds nothing left and reports the end; the
    // fourth shows that the state then holds. The environment must still be alive here, as the
    // callbacks are Lua functions.
    for (int i = 0; i < 4; ++i) engine.Step(0.1f);
    env.DoString(R"(
      assert(effect.printIndex == 2, "printed " .. effect.printIndex)
      assert(#lines == 1 and lines[1] == 1, "one line")
      assert(ended == true and effect._printLine == 0, "ended")
    )", "typing");
  }
  EXPECT_EQ(button->audioType, 2);
  EXPECT_EQ(button->audioPath, "Sound/click.mp3");
  engine::Object::DestroyImmediate(go.get());
  UITween::Clear();
  UIStage::Reset();
}

}  // namespace
