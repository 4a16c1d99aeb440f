// What scripts reach under CS against the binding lists: every listed class is there, nothing
// else is bound but what docs/lua-api.md names, the member lists hold, and the callback types convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "brask/core/xlua_gen_config.h"
#include "brask/render/color_setter_lua.h"
#include "brask/ui/ui_callbacks.h"
#include "brask/core/delegates.h"
#include "engine/script/class_binder.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::BootTest;
using engine::script::ClassRegistry;

namespace {

// Takes callbacks of listed types and of one type outside the list.
struct CallbackProbe {
  static inline std::vector<std::string> seen;
  static void Click(Wexa::Brask::ActionVector3Bool cb) { cb(engine::Vector3{1, 2, 3}, true); }
  static void BeforeDestroy(Wexa::Brask::PreSceneDestroyCallback cb) { cb(); }
  static void Colour(std::shared_ptr<Wexa::Frame::ColorSetterInterface> s) {
    s->Refresh();
    s->SetColor(0.5f);
  }
  using Unlisted = engine::Delegate<void(int32_t, int32_t, int32_t, int32_t, int32_t)>;
  static void Other(Unlisted cb) { cb(1, 2, 3, 4, 5); }
};

class BindingListsTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    engine::script::ClassBinder<CallbackProbe>("", "CallbackProbe")
        .StaticMethod("Click", &CallbackProbe::Click)
        .StaticMethod("BeforeDestroy", &CallbackProbe::BeforeDestroy)
        .StaticMethod("Colour", &CallbackProbe::Colour)
        .StaticMethod("Other", &CallbackProbe::Other);
    GlobalLuaEnv::Instance().Initialize();
  }
  std::vector<engine::script::LuaValue> Do(const std::string& chunk) { return GlobalLuaEnv::Instance().DoString(chunk, "test"); }
  std::string Text(const std::string& chunk) {
    auto r = Do(chunk);
    return r.empty() ? "" : r[0].text;
  }
};

// Classes the fixtures bind for themselves.
const std::set<std::string> kTestClasses = {"Probe", "CallbackProbe"};

// The names in backticks of the first bullet list under a heading of docs/lua-api.md.
std::set<std::string> DocNamesUnder(const std::string& heading) {
  std::ifstream in(std::string(BRASK_FIXTURES) + "/../../docs/lua-api.md");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const size_t start = text.find(heading);
  EXPECT_NE(start, std::string::npos) << "docs/lua-api.md has no section \"" << heading << "\"";
  if (start == std::string::npos) return {};
  const size_t list = text.find("\n- ", start);
  const size_t end = text.find("\n\n", list);
  const std::string section = text.substr(list, end - list);
  std::set<std::string> names;
  const std::regex code("`([^`]+)`");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), code); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}
const char kBoundOutside[] = "## Bound outside the binding lists";
const char kConvertedBesides[] = "## Callback types converted besides the list";

TEST_F(BindingListsTest, ScriptsReachEveryListedClassAndOnlyWhatTheDocsNameBesides) {
  // A walk of CS: namespace tables and class tables (raw fields only), each class by the name
  // its class table carries; closed generics are reached by calling the generic.
  auto found = Do(R"(
    local names, seen = {}, {}
    local function walk(t)
      if seen[t] then return end
      seen[t] = true
      local mt = getmetatable(t)
      if mt and type(mt.__name) == "string" and mt.__name:sub(1, 6) == "class " then names[#names + 1] = mt.__name:sub(7) end
      for _, v in next, t do
        if type(v) == "table" then walk(v) end
      end
    end
    walk(CS)
    return table.concat(names, "\n"))");
  ASSERT_FALSE(found.empty());
  std::set<std::string> reached;
  std::stringstream lines(found[0].text);
  for (std::string n; std::getline(lines, n);) reached.insert(n);
  for (auto& c : ClassRegistry::Instance().classes()) {
    if (c->genericName.empty()) continue;
    std::string call = "return getmetatable(CS." + c->genericName + "(";
    for (size_t i = 0; i < c->genericArgs.size(); ++i) call += (i ? ", CS." : "CS.") + c->genericArgs[i];
    call += ")).__name:sub(7)";
    reached.insert(Text(call));
  }
  for (auto& c : ClassRegistry::Instance().classes())
    EXPECT_TRUE(reached.count(c->fullName)) << c->fullName << " is registered but scripts do not reach it";

  auto listed = [](const std::string& fullName) {
    const auto& t = XLuaGenConfig::LuaCallCSharpTable();
    return t.count(fullName) || t.count(ClassRegistry::ShortListName(fullName));
  };
  for (auto& [key, list] : XLuaGenConfig::LuaCallCSharpTable()) {
    const bool present = std::any_of(reached.begin(), reached.end(), [&](const std::string& n) {
      return n == key || ClassRegistry::ShortListName(n) == key;
    });
    EXPECT_TRUE(present) << key << " is on the class table but not under CS";
  }
  const std::set<std::string> named = DocNamesUnder(kBoundOutside);
  for (auto& n : reached) {
    if (listed(n) || kTestClasses.count(n)) continue;
    EXPECT_TRUE(named.count(n)) << n << " is bound outside the binding lists and docs/lua-api.md does not say why (add it to XLuaGenConfig's "
                                << "table or to docs/lua-api.md's \"Bound outside the binding lists\")";
  }
  for (auto& n : named) EXPECT_TRUE(reached.count(n)) << "docs/lua-api.md names " << n << " as bound, but scripts do not reach it";
}

TEST_F(BindingListsTest, EveryListedCallbackTypeIsRegistered) {
  // The video player is not modelled.
  const std::set<std::string> later = {"Engine.Video.VideoPlayer.EventHandler"};
  std::set<std::string> registered;
  for (auto& cb : ClassRegistry::Instance().callbackTypes()) registered.insert(cb.name);
  for (auto& name : XLuaGenConfig::CSharpCallLua()) {
    if (later.count(name)) continue;
    EXPECT_TRUE(registered.count(name)) << name;
  }
  // Every other type a script function converts into is one the docs name, with why.
  const auto& listed = XLuaGenConfig::CSharpCallLua();
  const std::set<std::string> named = DocNamesUnder(kConvertedBesides);
  for (auto& name : registered)
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), name) != listed.end() || named.count(name))
        << name << " converts from script functions but is neither on the callback-type list nor named in docs/lua-api.md's \""
        << kConvertedBesides << "\"";
  for (auto& name : named) EXPECT_TRUE(registered.count(name)) << "docs/lua-api.md names " << name << ", which does not convert";
}

TEST_F(BindingListsTest, ListedCallbackTypesConvertAndOthersDoNot) {
  Do(R"(
    CS.CallbackProbe.Click(function(pos, onUI) CS.Probe.Record("click " .. pos.z .. " " .. tostring(onUI)) end)
    CS.CallbackProbe.BeforeDestroy(function() CS.Probe.Record("before destroy") end)
    local setter = {}
    function setter:Refresh() CS.Probe.Record("refresh " .. tostring(self == setter)) end
    function setter:SetColor(t) CS.Probe.Record("colour " .. t) end
    CS.CallbackProbe.Colour(setter)
    local ok, err = pcall(CS.CallbackProbe.Colour, {Refresh = function() end})
    CS.Probe.Record("half a setter " .. tostring(ok) .. " " .. tostring(err:find("needs a function 'SetColor'") ~= nil))
    ok, err = pcall(CS.CallbackProbe.Other, function() CS.Probe.Record("unlisted ran") end)
    CS.Probe.Record("unlisted " .. tostring(ok) .. " " .. tostring(err:find("outside the callback%-type list") ~= nil)))");
  EXPECT_EQ(boot_test::Log(), (std::vector<std::string>{"click 3.0 true", "before destroy", "refresh true", "colour 0.5",
                                                        "half a setter false true", "unlisted false true"}));
}

TEST_F(BindingListsTest, TheMemberListsDecideWhatScriptsReach) {
  // The black-list entries the member lists give, from the members the classes declare.
  const auto gen = XLuaGenConfig::BlackListGen();
  auto has = [&](const std::vector<std::string>& e) { return std::find(gen.begin(), gen.end(), e) != gen.end(); };
  EXPECT_TRUE(has({"Launcher", "SkarnCallback", "System.String", "System.String", "System.String"}));
  for (const char* gone : {"Initialize", "Reset"})
    EXPECT_TRUE(std::any_of(gen.begin(), gen.end(), [&](auto& e) { return e[0] == "Wexa.Brask.AssetManager" && e[1] == gone; }))
        << gone;
  for (const char* kept : {"ResetToLaunch", "hasSDKInit", "InitBugly"})
    for (auto& e : gen) EXPECT_FALSE(e[0] == "Launcher" && e[1] == kept) << kept;
  for (auto& e : gen) EXPECT_TRUE(e[0] == "Launcher" || e[0] == "Wexa.Brask.AssetManager") << e[0] << "." << e[1];

  // Every public member of the asset manager but Initialize and Reset is reachable.
  const auto* am = ClassRegistry::Instance().Find("Wexa.Brask.AssetManager");
  ASSERT_NE(am, nullptr);
  for (auto& m : am->members) {
    if (m.info.kind != engine::script::MemberKind::Method) continue;
    const std::string where = m.info.isStatic ? "CS.Wexa.Brask.AssetManager" : "CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance";
    const bool blocked = m.info.name == "Initialize" || m.info.name == "Reset";
    EXPECT_EQ(Text("return type(" + where + "." + m.info.name + ")"), blocked ? "nil" : "function") << m.info.name;
  }
}

TEST_F(BindingListsTest, EngineKindsScriptsReachNow) {
  engine::InputState state;
  state.touches.push_back({7, {10, 20}, {1, 1}, engine::TouchPhase::Ended, 2});
  state.mouseButtons[0] = true;
  engine.inputSource = [state](int64_t, engine::InputState& s) { s = state; };
  engine.Step(0.016);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"local t = CS.Engine.Input.GetTouch(0) return CS.Engine.Input.touchCount .. ' ' .. t.fingerId .. ' ' .. "
       "math.tointeger(t.position.y) .. ' ' .. tostring(t.phase == CS.Engine.TouchPhase.Ended) .. ' ' .. "
       "tostring(CS.Engine.Input.GetMouseButton(0)) .. tostring(CS.Engine.Input.GetMouseButton(1))",
       "1 7 20 true truefalse"},
      {"local go = CS.Engine.GameObject('box') local c = go:AddComponent(typeof(CS.Engine.BoxCollider)) c.size = {x = 2, y = 2, z = 2} "
       "local hit, t = c:Intersect(CS.Engine.Ray(CS.Engine.Vector3(0, 0, -5), CS.Engine.Vector3(0, 0, 1))) "
       "local miss = c:Intersect(CS.Engine.Ray(CS.Engine.Vector3(5, 0, -5), CS.Engine.Vector3(0, 0, 1))) "
       "return tostring(hit) .. ' ' .. t .. ' ' .. tostring(miss)",
       "true 4.0 false"},
      {"local s = CS.Engine.Sprite.Create(CS.Engine.Texture2D(4, 2)) "
       "return math.tointeger(s.rect.width) .. ' ' .. s.texture.height .. ' ' .. s.texture:GetPixel32(0, 0).a",
       "4 2 0"},
      {"return tostring(pcall(CS.Engine.Texture2D, -1, 3))", "false"},
      {"local c = CS.Engine.AnimationCurve({CS.Engine.Keyframe(1, 10), {time = 0, value = 0}}) "
       "return c.length .. ' ' .. c.keys[1].time .. ' ' .. c:Evaluate(2) .. ' ' .. CS.Engine.AnimationCurve.Linear(0, 0, 1, 4):Evaluate(0.5)",
       "2 0.0 10.0 2.0"},
  };
  for (auto& [chunk, expected] : cases) EXPECT_EQ(Text(chunk), expected) << chunk;
}

}  // namespace
