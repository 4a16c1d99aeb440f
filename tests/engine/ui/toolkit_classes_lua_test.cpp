// The toolkit's listener, display-object, container, shape and scroll-pane classes as scripts
// reach them, on a window from a package, and each read as destroyed once its object is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/script/lua_env.h"
#include "engine/ui/display_object.h"
#include "engine/ui/scroll_pane.h"
#include "engine/ui/transition.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;

namespace {

// A window with an image, a graph, a group with a member, a plain component and a virtual list
// of ten 20-unit cells in a 100-unit view, and a transition that fades the image in over half a
// second, moves it at a quarter and hides the graph at the end.
constexpr const char* kPackage = R"({"id": "tk01", "name": "Toolkit", "items": [
  {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20},
  {"id": "c2", "type": "component", "name": "Panel", "width": 40, "height": 40},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300,
   "transitions": [{"name": "pop", "items": [
     {"time": 0, "target": "n1", "type": "Alpha", "value": [0], "duration": 0.5, "end": [1], "ease": "Linear", "label": "fade"},
     {"time": 0.25, "target": "n1", "type": "XY", "value": [50, 60], "label": "jump"},
     {"time": 0.5, "target": "n2", "type": "Visible", "value": [0], "label": "hide"}]}],
   "children": [
    {"type": "image", "id": "n1", "name": "bg", "x": 10, "y": 20, "width": 100, "height": 50},
    {"type": "graph", "id": "n2", "name": "shape", "x": 5, "y": 6, "width": 30, "height": 30},
    {"type": "group", "id": "n3", "name": "grp", "x": 200, "y": 0, "width": 50, "height": 50},
    {"type": "image", "id": "n4", "name": "member", "x": 200, "y": 0, "width": 50, "height": 50, "group": "n3"},
    {"type": "component", "id": "n5", "name": "panel", "src": "c2", "x": 0, "y": 100},
    {"type": "list", "id": "n6", "name": "list", "x": 0, "y": 150, "width": 50, "height": 100, "virtual": true,
     "defaultItem": "c1", "numItems": 10}]}]})";

// Gives each test a fresh stage, the "Toolkit" package and one Window made from it, which scripts
// know as the global win. A test's Run calls share one script environment, so globals such as t or
// log set in one call are still there in the next, while locals are not. Tests move between the
// two sides: a script sets something up, C++ steps time or reads the object, and a second script
// reports what it saw.
class ToolkitClassesLua : public ::testing::Test {
 protected:
  // The order matters: the stage is rebuilt before the package is loaded, and the package must be
  // there before CreateObject can name it. A fatal assertion here makes gtest skip the test body
  // but still call TearDown, which copes because resetting an empty pointer does nothing.
  void SetUp() override {
    ui_lua_test::Bind();
    UIStage::Reset();
    UIStage::inst();
    UIPackage::RemoveAllPackages();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "toolkit", nullptr, &err), nullptr) << err;
    win = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Toolkit", "Window"));
    ASSERT_NE(win, nullptr);
    env = std::make_unique<engine::script::LuaEnv>();
    // Scripts get a plain pointer under the base type, yet still reach component members such as
    // GetChild through it. The fixture's shared_ptr is what keeps the window's memory alive, even
    // after a test disposes it.
    env->Global().Set("win", static_cast<UIObject*>(win.get()));
  }
  // Runs against the order of SetUp: the script state goes first, while the window its values and
  // handlers refer to still exists, then the window, then the package and stage it was made from.
  void TearDown() override {
    env.reset();
    win.reset();
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
  }
  // An error raised by the script comes back as text in the result, which is how the tests below
  // match error messages. A script whose asserts must hold therefore returns a value for the test
  // to compare.
  std::string Run(const std::string& code) { return ui_lua_test::Run(*env, code); }
  // Four frames make 0.5 s, the full length of "pop" at normal speed. Because the steps add up
  // without rounding, two frames land exactly on the 0.25 s item and four exactly on the 0.5 s
  // one.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(0.125f);  // exact in binary
  }
  // Declared first so that it is built before the window and script state and destroyed after
  // them, as members go in reverse order.
  engine::Engine engine;
  std::shared_ptr<UIComponent> win;
  std::unique_ptr<engine::script::LuaEnv> env;
};

// The expected string is the whole call trace. Adding a twice yields a single "a" entry for "x",
// Set drops a so that b alone answers the next Call, and the return value is true just when a
// handler called PreventDefault. In the bubble, "bg" is logged before "win", and the window's
// entry shows the sender changing while the initiator stays the image.
TEST_F(ToolkitClassesLua, ListenersAddOnceReplaceClearCallAndBubble) {
  EXPECT_EQ(Run(R"(
    local bg = win:GetChild("bg")
    local log = {}
    local a = function(ctx) log[#log + 1] = "a:" .. ctx.type .. ":" .. ctx.sender.name .. ":" .. ctx.data end
    local b = function(ctx) log[#log + 1] = "b" ctx:PreventDefault() end
    local click = bg.onClick
    assert(click.type == "onClick" and click.isEmpty and click.owner == bg)
    click:Add(a)
    click:Add(a)
    assert(click:Call("x") == false, "nobody prevented")
    click:Set(b)
    assert(click:Call() == true, "b prevents the default")
    click:Remove(b)
    assert(click.isEmpty)
    -- The earlier event form works on the same list.
    bg:onClick("+", a)
    bg.onClick:Call("y")
    bg:onClick("-", a)
    assert(bg.onClick.isEmpty)
    -- Bubbling: the window's handler sees itself as the sender, the image as the initiator.
    win.onClick:Add(function(ctx) log[#log + 1] = "win:" .. ctx.sender.name .. "<" .. ctx.initiator.name end)
    bg.onClick:Add(function(ctx) log[#log + 1] = "bg" end)
    bg.onClick:BubbleCall()
    bg.onClick:Clear()
    win.onClick:Set(nil)
    assert(win.onClick.isEmpty and bg.onClick.isEmpty)
    local ok, err = pcall(function() bg:onClick("*", a) end)
    log[#log + 1] = tostring(err):match('must be "%+" or "%-"') and "bad op refused" or tostring(err)
    return table.concat(log, " "))"),
            "a:onClick:bg:x b a:onClick:bg:y bg win:Window<bg bad op refused");
  // Handlers added from C++ and from scripts share the object's list.
  int native = 0;
  // The script above left this list empty, so the false read next can come only from the native
  // handler.
  win->GetChild("bg")->onClick.Add(EventCallback([&](std::shared_ptr<EventContext>) { ++native; }));
  EXPECT_EQ(Run("return tostring(win:GetChild('bg').onClick.isEmpty)"), "false");
  Run("win:GetChild('bg').onClick:Call()");
  EXPECT_EQ(native, 1);
}

// Checks the direction in which state flows. Position, alpha, skew and visibility set on the UI
// object reach its display object, but y set on the display object leaves bg.y at 20 and is
// overwritten by the next move, to 21. Reparenting likewise leaves bg.parent as win. The last
// assert tries to put the window's container under its own panel: AddChild returns nil and the
// container's parent stays nil.
TEST_F(ToolkitClassesLua, DisplayObjectsAreTheEngineObjectsOfTheUITree) {
  EXPECT_EQ(Run(R"(
    local UI = CS.Engine.UI
    local bg, member, grp = win:GetChild("bg"), win:GetChild("member"), win:GetChild("grp")
    local d, c = bg.displayObject, win.displayObject
    assert(d.gOwner == bg and c.gOwner == win and win.container == c, "record, display object and owner")
    assert(d.gameObject.name == "bg" and d.name == "bg" and d.cachedTransform == d.gameObject.transform)
    assert(d.parent == c and c:Contains(d) and c:Contains(c) and not win:GetChild("panel").displayObject:Contains(c))
    assert(c.numChildren == win.numChildren, "every child shows through one display object")
    for i = 0, win.numChildren - 1 do assert(c:GetChildAt(i).gOwner == win:GetChildAt(i), "order " .. i) end
    assert(c:GetChildIndex(d) == 0 and c:GetChildAt(99) == nil)
    assert(d.x == 10 and d.y == 20 and d.width == 100 and d.height == 50, "geometry shown")
    bg.x = 30
    bg.alpha = 0.5
    bg:SetSkew(2, 3)
    bg.visible = false
    assert(d.x == 30 and d.alpha == 0.5 and d.skew.x == 2 and d.skew.y == 3 and not d.visible, "the display follows")
    bg:SetRotationZ(30)
    grp:SetRotationZ(30)
    assert(math.abs(d.rotation - 30) < 1e-4, "rotation " .. d.rotation)
    assert(grp.displayObject.rotation == 0, "a group's container never turns")
    -- Set on the display object alone, the value holds until the UI object moves again.
    d.y = 77
    assert(bg.y == 20 and d.y == 77)
    bg.y = 21
    assert(d.y == 21)
    -- Moving a display object between containers changes the display tree only.
    local panel = win:GetChild("panel").displayObject
    panel:AddChild(d)
    assert(d.parent == panel and panel.numChildren == 1 and bg.parent == win)
    c:AddChildAt(d, 0)
    assert(c:GetChildIndex(d) == 0 and panel.numChildren == 0)
    c:SetChildIndex(d, 2)
    assert(c:GetChildIndex(d) == 2, "moved to " .. c:GetChildIndex(d))
    assert(panel:AddChild(c) == nil and c.parent == nil, "an ancestor cannot go under its descendant")
    return "ok")"),
            "ok");
}

// Each draw call replaces the shape's whole state, so values from the one before must not leak:
// the ellipse after the round rectangle reads a corner radius of 0 where 4 stood, and a full 0 to
// 360 degree span. In the six-argument ellipse the first colour reads back as centerColor and the
// third as color. The DrawRect just before Clear is needed because the one-point polygon already
// emptied the shape, and Clear would otherwise have nothing to remove.
TEST_F(ToolkitClassesLua, AGraphDrawsThroughItsShape) {
  EXPECT_EQ(Run(R"(
    local UI = CS.Engine.UI
    local g = win:GetChild("shape")
    local s = g.shape
    assert(s == g.displayObject and s.isEmpty and s.type == UI.ShapeType.Empty)
    s:DrawRect(2, CS.Engine.Color(1, 0, 0, 1), CS.Engine.Color(0, 1, 0, 1))
    assert(s.type == UI.ShapeType.Rect and s.lineSize == 2 and s.lineColor.r == 1 and s.color.g == 1)
    assert(g.color.g == 1, "the graph's colour is the fill")
    g.color = CS.Engine.Color(0, 0, 1, 1)
    assert(s.color.b == 1 and s.type == UI.ShapeType.Rect, "recolouring keeps the shape")
    s:DrawRoundRect(1, CS.Engine.Color(0, 0, 0, 1), CS.Engine.Color(1, 1, 1, 1), 1, 2, 3, 4)
    assert(s.type == UI.ShapeType.RoundRect and s.cornerRadius.w == 4)
    s:DrawEllipse(CS.Engine.Color(1, 1, 0, 1))
    assert(s.type == UI.ShapeType.Ellipse and s.startDegree == 0 and s.endDegree == 360 and s.cornerRadius.w == 0)
    s:DrawEllipse(1, CS.Engine.Color(1, 0, 0, 1), CS.Engine.Color(0, 0, 0, 1), CS.Engine.Color(0, 1, 0, 1), 90, 180)
    assert(s.centerColor.r == 1 and s.color.g == 1 and s.endDegree == 180)
    s:DrawPolygon({CS.Engine.Vector2(0, 0), CS.Engine.Vector2(10, 0), CS.Engine.Vector2(0, 10)}, CS.Engine.Color(1, 1, 1, 1))
    assert(s.type == UI.ShapeType.Polygon and #s.polygonPoints == 3)
    s:DrawPolygon({CS.Engine.Vector2(0, 0)}, CS.Engine.Color(1, 1, 1, 1))
    assert(s.isEmpty, "fewer than three points draw nothing")
    s:DrawRect(0, CS.Engine.Color(0, 0, 0, 1), CS.Engine.Color(1, 1, 1, 1))
    s:Clear()
    return tostring(s.isEmpty))"),
            "true");
}

TEST_F(ToolkitClassesLua, AScrollPaneScrollsAVirtualListItsListScrollsThePane) {
  EXPECT_EQ(Run(R"(
    local list = win:GetChild("list")
    local sp = list.scrollPane
    assert(win.scrollPane == nil and win:GetChild("panel").scrollPane == nil, "only lists have a pane")
    assert(sp.owner == list and sp.viewWidth == 50 and sp.viewHeight == 100)
    assert(sp.contentHeight == 200 and sp.contentWidth == 50, "ten lines of 20: " .. sp.contentHeight)
    local scrolls = {}
    sp.onScroll:Add(function(ctx) scrolls[#scrolls + 1] = ctx.sender.name .. "@" .. math.tointeger(sp.posY) end)
    sp.onScrollEnd:Add(function() scrolls[#scrolls + 1] = "end" end)
    sp.posY = 45
    assert(list.showStartIndex == 2 and math.abs(sp.percY - 0.45) < 1e-6, "line 2 at 45")
    sp:SetPercY(1, true)
    assert(sp.posY == 100 and sp.isBottomMost and list.showStartIndex == 10 - list.numChildren, "clamped at the end")
    sp.posY = 100
    sp.posY = -5
    assert(sp.posY == 0 and list.showStartIndex == 0 and not sp.isBottomMost)
    sp.posY = 0 / 0
    assert(sp.posY == 0, "NaN reads as 0")
    sp:ScrollDown(2)
    assert(sp.posY == 50, "two steps of 25")
    sp.scrollStep = 10
    sp:ScrollUp()
    assert(sp.posY == 40)
    sp:ScrollBottom()
    sp:ScrollTop()
    -- The list's own scrolling moves the pane to the first shown line.
    list:ScrollToView(7, false, true)
    assert(list.showStartIndex == 4 and sp.posY == 80, "pane follows the list: " .. sp.posY)
    sp:ScrollToView(list:GetChildAt(0), false, true)
    assert(sp.posY == 80)
    -- Nothing to scroll across a single column.
    sp:SetPercX(1)
    assert(sp.posX == 0 and sp.percX == 0 and sp.isRightMost)
    return table.concat(scrolls, " "))"),
            "list@45 end list@100 end list@0 end list@50 end list@40 end list@100 end list@0 end list@80 end");
}

// Here the content size comes from the children's extents instead of from a list's lines, and the
// pane is driven from C++ alone.
TEST_F(ToolkitClassesLua, APaneOverPlainChildrenScrollsThemIntoView) {
  auto pane = UIObject::Make<UIComponent>();
  pane->hasScrollPane = true;
  pane->scrollPane.viewSize = {100, 100};
  auto a = UIObject::Make<UIImage>(), b = UIObject::Make<UIImage>();
  a->SetSize(50, 50);
  b->SetXY(0, 250);
  b->SetSize(50, 80);
  pane->AddChild(a);
  pane->AddChild(b);
  // A plain pointer to an object that belongs to the component, so it is used only while pane is
  // held.
  ScrollPane* sp = pane->scrollPaneObject();
  ASSERT_NE(sp, nullptr);
  // The lowest edge decides: b starts at 250 and is 80 tall, which gives 330. The 100-unit view
  // can then scroll at most 330 - 100 = 230.
  EXPECT_FLOAT_EQ(sp->contentHeight(), 330);
  EXPECT_FALSE(sp->IsChildInView(b.get()));
  // b's bottom edge at 330 minus the view height gives 230. The view then covers 230 to 330, which
  // leaves a, at 0 to 50, outside.
  sp->ScrollToView(b.get());
  EXPECT_FLOAT_EQ(sp->posY(), 230) << "just far enough that its bottom shows";
  EXPECT_TRUE(sp->IsChildInView(b.get()));
  EXPECT_FALSE(sp->IsChildInView(a.get()));
  sp->ScrollToView(a.get());
  EXPECT_FLOAT_EQ(sp->posY(), 0) << "from above: its top first";
  // The rect spans 250 to 550 and cannot fit in 100 units. Aligning its top would need 250, beyond
  // the limit of 230, so the position stops there.
  sp->ScrollToView(engine::Rect{0, 250, 50, 300}, false, false);
  EXPECT_FLOAT_EQ(sp->posY(), 230) << "taller than the view: clamped to the content";
  // With 400 units of view over 330 of content the scroll range shrinks to nothing, and the
  // position has to be pulled back at once instead of at the next scroll.
  sp->set_viewHeight(400);
  EXPECT_FLOAT_EQ(sp->posY(), 0) << "a view taller than the content cannot stay scrolled";
}

// One transition is played several times in a row, and each part starts from what the last one
// left: values, time scale, hooks and log carry over unless a script resets them. The first script
// leaves bg, shape, log and t global on purpose, since the later scripts use them.
TEST_F(ToolkitClassesLua, TransitionsPlayTheirItemsInTimeAndEndAsTold) {
  Run(R"(
    bg, shape = win:GetChild("bg"), win:GetChild("shape")
    log = {}
    t = win:GetTransition("pop")
    assert(t == win:GetTransitionAt(0) and win.numTransitions == 1 and win:GetTransition("none") == nil)
    assert(t.name == "pop" and t.owner == win and t.totalDuration == 0.5 and not t.playing)
    assert(t:GetLabelTime("jump") == 0.25 and t:GetLabelTime("none") ~= t:GetLabelTime("none"), "NaN for no label")
    t:SetHook("jump", function() log[#log + 1] = "jump at x=" .. math.tointeger(bg.x) end)
    t:Play(function() log[#log + 1] = "done" end)
    log[#log + 1] = "start alpha " .. bg.alpha)");
  auto* bg = win->GetChild("bg");
  auto* shape = win->GetChild("shape");
  // 0.125 s of a 0.5 s fade from 0 to 1 gives 0.125 / 0.5 = 0.25.
  Frames(1);
  EXPECT_FLOAT_EQ(bg->alpha(), 0.25f) << "linear fade, an eighth of a second in";
  // Reaches 0.25 s, where the XY item has no duration and so sets both coordinates in one go.
  Frames(1);
  EXPECT_FLOAT_EQ(bg->x(), 50);
  EXPECT_FLOAT_EQ(bg->y(), 60);
  // Reaches 0.5 s, where the fade ends, the graph is hidden and the play completes, all in the
  // same frame.
  Frames(2);
  EXPECT_FLOAT_EQ(bg->alpha(), 1);
  EXPECT_FALSE(shape->visible());
  // "start alpha 0.0" was logged right after Play returned and before any frame, so items at time
  // 0 apply inside Play itself. The hook still saw x at 10, the value from the package, not 50.
  EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. table.concat(log, ', ')"), "false start alpha 0.0, jump at x=10, done")
      << "the hook runs as its item is reached, before it applies";
  Frames(4);
  EXPECT_EQ(Run("return tostring(#log)"), "3") << "the play ended once";

  // Twice over at double speed: half a second in all; a script's change after an item sticks.
  Run("log = {} t.timeScale = 2 t:ClearHooks() t:Play(2, 0, function() log[#log + 1] = 'twice done' end)");
  // At double speed one frame covers 0.25 s of the transition, so this single step already reaches
  // the move. Two rounds of 0.5 s take four frames in all.
  Frames(1);
  EXPECT_FLOAT_EQ(bg->x(), 50);
  // Moves the image off the item's value, so that applying the same item again in this round would
  // show.
  bg->SetXY(1, 2);
  Frames(1);
  EXPECT_FLOAT_EQ(bg->x(), 1) << "the move already happened this round";
  // The first round is over but one is left, so the play goes on and the callback has not run: it
  // belongs to the whole play, not to a round.
  EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. #log"), "true 0");
  Frames(2);
  EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. table.concat(log)"), "false twice done");

  // Stopped part-way: to the end values, with the callback only when asked.
  Run("log = {} t.timeScale = 1 t:SetValue('fade', {0.5}) t:Play(function() log[#log + 1] = 'stopped' end)");
  // No frame has passed since Play, so the changed start value was applied by the call itself.
  EXPECT_FLOAT_EQ(bg->alpha(), 0.5f) << "the new start value";
  // The earlier plays left the graph hidden. Showing it again lets the next check prove that Stop
  // applied the hide item, which lies ahead at 0.5 s.
  shape->set_visible(true);
  Run("t:Stop()");
  EXPECT_FLOAT_EQ(bg->alpha(), 1);
  EXPECT_FALSE(shape->visible());
  EXPECT_EQ(Run("return tostring(#log)"), "0");
  // The first argument of Stop chooses whether the end values are applied and the second whether
  // the callback runs. Without arguments, as above, it applies them and stays silent; here both
  // choices are reversed.
  Run("t:Play(function() log[#log + 1] = 'stopped' end) t:Stop(false, true)");
  EXPECT_FLOAT_EQ(bg->alpha(), 0.5f) << "left where it was";
  EXPECT_EQ(Run("return table.concat(log)"), "stopped");
  // "jump" is an XY item and needs a pair, so one number is refused with an error that names the
  // label and the count.
  EXPECT_NE(Run("t:SetValue('jump', {1})").find("SetValue: \"jump\" takes 2 numbers"), std::string::npos);

  // Another target, a paused play, and a play ended by the component's disposal.
  bg->SetXY(1, 2);
  // The image was just put at (1, 2), away from the item's (50, 60), so if the move still went to
  // the old target it would show in bg.x. Pausing directly after Play holds the clock at 0.
  Run(R"(
    other = win:GetChild("panel")
    t:SetTarget("jump", other)
    t:SetDuration("fade", 0)
    t:Play(function() log[#log + 1] = "after dispose" end)
    t:SetPaused(true))");
  // 0.375 s would be past the move at 0.25 s, so the panel still standing at its package x of 0
  // shows that paused time is not counted.
  Frames(3);
  EXPECT_EQ(Run("return tostring(t.paused) .. ' ' .. math.tointeger(other.x)"), "true 0");
  EXPECT_FLOAT_EQ(bg->alpha(), 1) << "a tween given no time is at its end at once";
  Run("t:SetPaused(false)");
  // The clock resumes from 0 and not from the time spent paused: two frames bring it to exactly
  // 0.25 s. The panel moves, and the play still waits for the hide item at 0.5 s.
  Frames(2);
  EXPECT_EQ(Run("return math.tointeger(other.x) .. ' ' .. math.tointeger(bg.x)"), "50 1");
  EXPECT_EQ(Run("return tostring(t.playing)"), "true");
  // Counted while the play is running, so that its tick is among the timers. The frames after
  // Dispose give the stage a chance to sweep it out and would also carry a surviving play past its
  // end.
  const size_t timers = UIStage::inst().timers().count();
  win->Dispose();
  Frames(4);
  EXPECT_LT(UIStage::inst().timers().count(), timers) << "its tick goes";
  EXPECT_NE(Run("return t.playing").find("attempt to use a destroyed Engine.UI.Transition"), std::string::npos);
  // The log was not cleared for this last play, so "stopped" is left from the part before and
  // "after dispose" is absent.
  EXPECT_EQ(Run("return table.concat(log)"), "stopped") << "no callback after disposal";
}

// Every instance copies its transitions' items: they count toward what one object makes, so
// a small file cannot expand into millions of them.
TEST(ToolkitTransitionDescriptions, TransitionItemsCountTowardTheObjectsAComponentMakes) {
  // 4096 items in each of 10000 cells would come to 40,960,000 copies, from a description that
  // itself holds just one set of items and one number.
  std::string items;
  for (int i = 0; i < 4096; ++i) items += std::string(i ? "," : "") + R"({"type": "Alpha", "value": [1]})";
  const std::string json = R"({"id": "amp1", "name": "Amp", "items": [
    {"id": "c1", "type": "component", "name": "Cell", "transitions": [{"name": "t", "items": [)" + items + R"(]}]},
    {"id": "c0", "type": "component", "name": "W", "children": [
      {"type": "list", "id": "n1", "defaultItem": "c1", "numItems": 10000}]}]})";
  // Only the description is parsed and no object is created: the total has to be worked out and
  // refused before anything is built from it.
  PackageDesc out;
  std::string err;
  EXPECT_FALSE(ParsePackageDescription(json, "Amp", out, err));
  EXPECT_NE(err.find("makes too many objects"), std::string::npos) << err;
}

// Each case breaks one rule and is matched by a fragment of the message, so the refusal must come
// from that rule and not from another fault in the description.
TEST(ToolkitTransitionDescriptions, BadItemsAreRefusedWithTheReason) {
  // An item with a duration is a tween and must also carry "end" with as many numbers as its type
  // takes. The 1e9 case shows that a number can be refused for its size as well, under the same
  // message as one that is not finite.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type": "Spin", "value": [1]})", "unknown transition item type \"Spin\""},
      {R"({"type": "XY", "value": [1]})", "\"value\" of a XY item holds 2 numbers"},
      {R"({"type": "Alpha", "value": [1], "duration": 1})", "\"end\" of a Alpha item holds 1 number"},
      {R"({"type": "Alpha", "value": [1], "time": -1})", "must not be negative"},
      {R"({"type": "Alpha", "value": [1e9]})", "\"value\" must hold finite numbers"},
      {R"({"type": "Alpha", "value": [1], "target": "n9"})", "target \"n9\" is not a child of this component"},
      {R"({"type": "Alpha", "value": [1], "duration": 1, "end": [0], "ease": "Wobble"})", "unknown ease \"Wobble\""},
  };
  for (const auto& [item, reason] : cases) {
    // The component has a single child, "n1", which is what makes "n9" an unknown target. Items
    // that name no target are accepted as such, so the other cases fail for their own reason.
    const std::string json = R"({"id": "bad1", "name": "Bad", "items": [{"id": "c0", "type": "component", "name": "W",
      "transitions": [{"name": "t", "items": [)" + item + R"(]}], "children": [{"type": "image", "id": "n1"}]}]})";
    PackageDesc out;
    std::string err;
    EXPECT_FALSE(ParsePackageDescription(json, "Bad", out, err)) << item;
    EXPECT_NE(err.find(reason), std::string::npos) << item << ": " << err;
  }
}

// Listeners, display objects, containers, shapes and panes kept past their object's disposal
// read as destroyed with a clear error, and nothing they name is touched.
TEST_F(ToolkitClassesLua, ValuesKeptPastTheirObjectReadAsDestroyed) {
  // The values have to be fetched and kept before the window is disposed, since they are reached
  // through its live children.
  Run(R"(
    list = win:GetChild("list")
    kept = {click = win:GetChild("bg").onClick, display = win:GetChild("bg").displayObject, container = win.displayObject,
            shape = win:GetChild("shape").shape, pane = list.scrollPane, scroll = list.scrollPane.onScroll}
    win:Dispose())");
  // The cases mix reads, writes and method calls, because each kind of access has to notice the
  // dead object. The failure message runs the code a second time, but gtest evaluates it only when
  // the check fails.
  for (const auto& [what, code, kind] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"listener", "kept.click:Add(function() end)", "Engine.UI.EventListener"},
           {"listener (event form)", "return kept.click.isEmpty", "Engine.UI.EventListener"},
           {"display object", "return kept.display.x", "Engine.UI.DisplayObject"},
           {"container", "return kept.container.numChildren", "Engine.UI.Container"},
           {"shape", "kept.shape:DrawRect(1, CS.Engine.Color(0, 0, 0, 1), CS.Engine.Color(1, 1, 1, 1))", "Engine.UI.Shape"},
           {"scroll pane", "kept.pane.posY = 10", "Engine.UI.ScrollPane"},
           {"pane listener", "kept.scroll:Call()", "Engine.UI.EventListener"},
       })
    EXPECT_NE(Run(code).find("attempt to use a destroyed " + kind), std::string::npos) << what << ": " << Run(code);
  // isDisposed is the exception: it still answers on a dead object, so a script can ask before
  // using one.
  EXPECT_EQ(Run("return tostring(kept.display.isDisposed) .. ' ' .. tostring(list.isDisposed)"), "true true");
}

// Disposing a display object's engine object disposes the UI object it shows, and a handler
// that disposes its own object ends the call cleanly.
TEST_F(ToolkitClassesLua, DisposingFromTheDisplaySideOrInsideAHandlerIsSafe) {
  // The second handler on the panel gives Call something left to visit after the first has
  // disposed the owner. Call must return false without raising, while reading click.type
  // afterwards fails because the listener went with the panel.
  EXPECT_EQ(Run(R"(
    local bg = win:GetChild("bg")
    bg.displayObject:Dispose()
    assert(bg.isDisposed and win:GetChild("bg") == nil)
    local panel = win:GetChild("panel")
    local click = panel.onClick
    click:Add(function() panel:Dispose() end)
    click:Add(function() end)
    local prevented = click:Call()
    return tostring(panel.isDisposed) .. " " .. tostring(prevented) .. " " .. tostring(pcall(function() return click.type end)))"),
            "true false false");
}


// Hostile scripts: handlers that rewrite, replay or dispose what is calling them, display
// moves that make the engine tree and the UI tree disagree, and numbers out of range.
TEST_F(ToolkitClassesLua, AHookMayReplaceOrClearItselfWhileItRuns) {
  // The fade item sits at time 0, so its hook runs inside Play, when playing is already true. It
  // replaces itself and then forces full collections: the running function is no longer the
  // registered one, so whoever called it must still hold it. "second" is not logged, because the
  // item's hook has already had its turn in this play.
  EXPECT_EQ(Run(R"(
    local t = win:GetTransition("pop")
    log = {}
    t:SetHook("fade", function()
      t:SetHook("fade", function() log[#log + 1] = "second" end)
      collectgarbage() collectgarbage()
      log[#log + 1] = "first:" .. tostring(t.playing)
    end)
    t:SetHook("jump", function() t:ClearHooks() collectgarbage() collectgarbage() log[#log + 1] = "cleared" end)
    t:Play()
    return table.concat(log, " "))"),
            "first:true");
  // Passes the move at 0.25 s, whose hook clears all hooks including itself, and runs on to the
  // end. The one new entry is "cleared".
  Frames(4);
  EXPECT_EQ(Run("return table.concat(log, ' ')"), "first:true cleared");
}

TEST_F(ToolkitClassesLua, APlayThatRestartsItselfFromItsHookOrCallbackEndsWithAnError) {
  // A transition of one instant item ends inside Play, so a completion callback that plays it
  // again recurses within one call, as does a hook at time 0 that plays its own transition.
  std::string err;
  ASSERT_NE(UIPackage::AddPackage(std::string_view(R"({"id": "tk02", "name": "Snap", "items": [
    {"id": "c0", "type": "component", "name": "W", "transitions": [{"name": "snap", "items": [
      {"time": 0, "type": "Alpha", "value": [0.5], "label": "s"}]}]}]})"),
                                  "snap", nullptr, &err),
            nullptr)
      << err;
  // Held in a local for the whole test, since the script global is only a plain pointer to it.
  auto w = UIPackage::CreateObject("Snap", "W");
  env->Global().Set("w", w.get());
  // The first script recurses through the completion callback, the second through the hook. The
  // names are global so that the functions can refer to themselves and the later calls can read n
  // and t.
  for (const char* play : {"again = function() n = n + 1 t:Play(again) end t:Play(again)",
                           "t:SetHook('s', function() n = n + 1 t:Play() end) t:Play()"}) {
    const std::string r = Run(std::string("n = 0 t = w:GetTransition('snap') ") + play);
    EXPECT_NE(r.find("stack overflow"), std::string::npos) << play << ": " << r;
    // More than ten rounds prove that it really recursed before the script stack ran out, and
    // playing must be false, so the error ended the play instead of leaving it half done.
    EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. tostring(n > 10)"), "false true") << play;
    // Without this the recursing hook would still be set when the plain Play at the end of the
    // test runs.
    Run("t:ClearHooks()");
  }
  Frames(2);
  EXPECT_EQ(Run("t:Play() return tostring(t.playing) .. ' ' .. w.alpha"), "false 0.5") << "still plays afterwards";
}

// A hook that plays its transition again starts a fresh play: the rest of the old round does
// not run on in the new one.
TEST_F(ToolkitClassesLua, AHookThatReplaysItsTransitionStartsAFreshPlay) {
  Run(R"(
    t = win:GetTransition("pop")
    n, done = 0, 0
    t:SetHook("hide", function() n = n + 1 if n == 1 then t:Play(function() done = done + 1 end) end end)
    t:Play())");
  // The fourth frame reaches the hide item at 0.5 s, whose hook starts the new play. Alpha back at
  // 0 and done still 0 show that the new play applied its first item and has not completed.
  Frames(4);
  EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. n .. ' ' .. done .. ' ' .. win:GetChild('bg').alpha"), "true 1 0 0.0")
      << "replayed from its last item's hook, the new play runs from its start";
  // Another 0.5 s carries the second play through. This time n becomes 2, so the hook does not
  // replay and the callback runs once.
  Frames(4);
  EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. n .. ' ' .. done"), "false 2 1") << "and reaches that hook again";

  // Stopped to its end, an item's change runs a handler that plays it again: the stop ends the
  // old play only.
  Run(R"(
    t:ClearHooks()
    replayed, done = false, 0
    win:GetChild("bg"):SetXY(0, 0)
    win:GetChild("bg").onPositionChanged:Add(function() if not replayed then replayed = true t:Play() end end)
    t:Play(function() done = done + 1 end)
    t:Stop(true, true))");
  // Stop applies the move from (0, 0) to (50, 60), which fires the position handler, and that
  // starts a new play. The old play's callback has run once, and what is still playing is the new
  // one.
  EXPECT_EQ(Run("return tostring(t.playing) .. ' ' .. done"), "true 1");
}

// A change handler that raises while an item applies ends the play, as a raising hook does,
// whether the stage update or Stop applied it: nothing stays half played.
TEST_F(ToolkitClassesLua, AChangeHandlerThatRaisesEndsThePlay) {
  // The image is put at (0, 0) before the handler is added, so the first move it sees is the one
  // Stop applies. The error must pass through Stop to the script's pcall with the play already
  // ended.
  EXPECT_EQ(Run(R"(
    t = win:GetTransition("pop")
    local bg = win:GetChild("bg")
    bg:SetXY(0, 0)
    bg.onPositionChanged:Add(function() error("handler fails") end)
    t:Play()
    local ok, err = pcall(function() t:Stop() end)
    return tostring(ok) .. " " .. tostring(t.playing) .. " " .. tostring(tostring(err):find("handler fails") ~= nil))"),
            "false false true");
  Run("win:GetChild('bg'):SetXY(0, 0)");  // raises too: the position must change again
  Run("t:Play()");
  // Two frames reach only 0.25 s, half the transition's length, so playing can be false here only
  // because the raising move ended it.
  Frames(2);
  EXPECT_EQ(Run("return tostring(t.playing)"), "false") << "the stage update reached the move";
}

// From host code, which holds no transition: playing again runs the last play's callback,
// which may dispose the component and with it the transition. (The stage's timer list keeps a
// weak reference until its next sweep, so the storage outlives the object and only the expiry
// shows.)
TEST_F(ToolkitClassesLua, ATransitionPlayedFromHostCodeOutlivesACallbackThatDisposesItsComponent) {
  // A plain pointer that owns nothing: from here on the component alone decides how long the
  // transition lives.
  Transition* t = win->GetTransition("pop");
  ASSERT_NE(t, nullptr);
  UIComponent* w = win.get();
  t->Play(1, 0, PlayCompleteCallback([w] { w->Dispose(); }));
  // Has to be taken before the second Play, because t may point to a destroyed object once that
  // call returns. After it only this weak reference is looked at.
  std::weak_ptr<Transition> gone = t->weak_from_this();
  // Ends the first play and runs its callback, which disposes the component while this very call
  // is still on the stack. Play must keep its object alive until it returns.
  t->Play();
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(win->isDisposed());
  EXPECT_EQ(win->numTransitions(), 0);
}

// Disposal follows both the display tree and the UI tree, and the script makes them disagree. The
// other window's image goes with the panel that shows it and also leaves its own window's
// children. The list's display is then put under that of its own cell, so each contains the other
// in one of the trees, and disposing the list must still end with both gone.
TEST_F(ToolkitClassesLua, DisplayMovesAcrossWindowsAndAgainstTheUITreeDisposeSafely) {
  auto other = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Toolkit", "Window"));
  env->Global().Set("other", static_cast<UIObject*>(other.get()));
  EXPECT_EQ(Run(R"(
    -- Another window's image shown inside this window's panel, then the panel goes.
    local panel = win:GetChild("panel")
    local img = other:GetChild("bg")
    panel.displayObject:AddChild(img.displayObject)
    panel:Dispose()
    local r1 = tostring(img.isDisposed) .. " " .. tostring(other:GetChild("bg") == nil)
    -- A child's display taken out, then its parent's display put under it: the engine tree
    -- now runs against the UI tree.
    local list = other:GetChild("list")
    local cell = list:GetChildAt(0)
    other.displayObject:AddChild(cell.displayObject)
    cell.displayObject:AddChild(list.displayObject)
    list:Dispose()
    -- A disposed object's display (or none) is not added.
    local dead = other:GetChild("shape").displayObject
    other:GetChild("shape"):Dispose()
    assert(other.displayObject:AddChild(dead) == nil and other.displayObject:AddChild(nil) == nil)
    return r1 .. " " .. tostring(cell.isDisposed) .. " " .. tostring(list.isDisposed))"),
            "true true true true");
  // The window is disposed with its display tree still rearranged, after some of its children have
  // already gone.
  other->Dispose();
  EXPECT_EQ(Run("return tostring(other.isDisposed)"), "true");
}

// The window's own click handler raises if it is reached, so the false result also shows that the
// bubble stopped once the window was gone.
TEST_F(ToolkitClassesLua, HandlersThatDisposeTheWindowMidBubbleOrMidScroll) {
  EXPECT_EQ(Run(R"(
    local bg = win:GetChild("bg")
    local l = bg.onClick
    l:Add(function() win:Dispose() end)
    win.onClick:Add(function() error("not reached") end)
    local prevented = l:BubbleCall("x")
    return tostring(prevented) .. " " .. tostring(win.isDisposed))"),
            "false true");
  // A list disposed by its pane's scroll handler, by its item renderer as the pane moves it,
  // and by a handler of a scroll the scroll handler itself started.
  for (const char* how : {"sp.onScroll:Add(function() list:Dispose() end) sp.onScrollEnd:Add(function() error('not reached') end)",
                          "list.itemRenderer = function() list:Dispose() end",
                          "sp.onScroll:Add(function() if sp.posY < 100 then sp.posY = sp.posY + 10 else list:Dispose() end end)"}) {
    // A new window for each script, since each one ends with its list disposed.
    auto w = UIPackage::CreateObject("Toolkit", "Window");
    env->Global().Set("w", w.get());
    // In the third script every scroll starts the next from inside its handler: 45, 55, 65 and so
    // on to 95, then 105, which is clamped to 100 and disposes the list with all the outer scrolls
    // still unfinished. Reading posY afterwards must raise, hence the "false".
    EXPECT_EQ(Run(std::string("list = w:GetChild('list') sp = list.scrollPane ") + how +
                  " sp.posY = 45 return tostring(list.isDisposed) .. ' ' .. tostring(pcall(function() return sp.posY end))"),
              "true false")
        << how;
  }
  // The same from host code, which holds no pane: the pane outlives the scroll that ends it.
  auto fresh = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Toolkit", "Window"));
  auto* list = static_cast<UIList*>(fresh->GetChild("list"));
  // Keeps the list's memory valid past its disposal, so that isDisposed can still be read at the
  // end.
  auto held = list->shared_from_this();
  list->itemRenderer = ListItemRenderer([list](int32_t, UIObject*) { list->Dispose(); });
  list->scrollPaneObject()->set_posY(45);
  EXPECT_TRUE(list->isDisposed());
}

// Reading a child at a bad index gives nil, while inserting or moving clamps to the nearest end:
// -2147483648 and -5 become 0, 2147483647 becomes the last place. 2^40 does not fit a 32-bit index
// and raises instead of wrapping round. View sizes are capped, infinity included, and NaN becomes
// 0. Setting numItems at the end makes the list take its items again with a view of zero width.
TEST_F(ToolkitClassesLua, IndexesAndNumbersOutOfRangeAreSafe) {
  EXPECT_EQ(Run(R"(
    local c = win.displayObject
    local d = win:GetChild("bg").displayObject
    local out = {}
    for _, i in ipairs({-1, -2147483648, 2147483647}) do out[#out + 1] = tostring(c:GetChildAt(i)) end
    local ok = pcall(function() return c:GetChildAt(2^40) end)
    out[#out + 1] = tostring(ok)
    c:AddChildAt(d, -2147483648)
    out[#out + 1] = c:GetChildIndex(d)
    c:AddChildAt(d, 2147483647)
    out[#out + 1] = c:GetChildIndex(d) == c.numChildren - 1 and "last" or "?"
    c:SetChildIndex(d, -5)
    out[#out + 1] = c:GetChildIndex(d)
    local sp = win:GetChild("list").scrollPane
    sp.viewHeight = 1e30
    out[#out + 1] = tostring(sp.viewHeight <= 1e7)
    sp.viewHeight = 1 / 0
    out[#out + 1] = tostring(sp.viewHeight <= 1e7)
    sp.viewWidth = 0 / 0
    out[#out + 1] = tostring(sp.viewWidth == 0)
    win:GetChild("list").numItems = 10
    return table.concat(out, " "))"),
            "nil nil nil false 0 last 0 true true true");
}


}  // namespace
