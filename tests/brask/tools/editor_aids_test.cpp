// The editor and debug aids: the battle switches, the skill-editor helpers in the one and in a
// separate Lua environment, the effect preview aid's holds, the transform mirror and the effect
// preview panel over the editor stand-in's project folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "brask/bindings.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/tools/battle_debug_confg.h"
#include "brask/tools/dummy_controller.h"
#include "brask/tools/editor_stand_in.h"
#include "brask/tools/path_config.h"
#include "brask/tools/skill_editor_util.h"
#include "brask/tools/ui_panel_fgui.h"
#include "brask/tools/z_effect_preview_util.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_stack.h"
#include "engine/timeline/timeline_builder.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::GameObject;
using engine::LogType;
using engine::PlayState;
using Wexa::Editor::EditorStandIn;
using Wexa::Frame::SkillEditorUtil;

// A stand-in for the game's schema compiler: messages of scalar fields, loaded into "pb" as a
// descriptor set written by hand.
const char* kProtoc = R"lua(
local pb = require("pb")
local function varint(n)
  local t = {}
  repeat
    local b = n % 128
    n = n // 128
    t[#t + 1] = string.char(n > 0 and b + 128 or b)
  until n == 0
  return table.concat(t)
end
local function len(no, s) return varint(no * 8 + 2) .. varint(#s) .. s end
local function num(no, n) return varint(no * 8) .. varint(n) end
local types = { string = 9, int32 = 5, bool = 8, int64 = 3 }
local M = {}
function M:load(text, name)
  local file = len(1, name)
  local package = text:match("package%s+([%w%.]+)%s*;")
  if package then file = file .. len(2, package) end
  for msg, body in text:gmatch("message%s+(%w+)%s*(%b{})") do
    local d = len(1, msg)
    for ty, field, no in body:gmatch("(%w+)%s+(%w+)%s*=%s*(%d+)%s*;") do
      d = d .. len(2, len(1, field) .. num(3, tonumber(no)) .. num(4, 1) .. num(5, assert(types[ty], ty)))
    end
    file = file .. len(4, d)
  end
  return pb.load(len(1, file))
end
return M
)lua";

// Shaped to fit kProtoc's patterns: a package line, then a message whose fields use only types
// from its table. The syntax line matches no pattern and is skipped, while a field type outside
// the table would trip the assert in load.
const char* kSchema = "syntax = \"proto3\";\npackage battle;\nmessage BattleJson { string name = 1; int32 round = 2; }\n";
// name = "hero", round = 3
const std::string kBattleBytes = std::string("\x0A\x04hero\x10\x03", 8);

// Two packages in the description format: one the panels show, one common.
const char* kPreviewPackage = R"({"id": "pv01", "name": "Preview", "items": [
  {"id": "c0", "type": "component", "name": "Win", "width": 400, "height": 300,
   "children": [
     {"type": "image", "id": "n0", "name": "bg"},
     {"type": "component", "id": "n1", "name": "cell", "src": "c1"}]},
  {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20,
   "children": [{"type": "text", "id": "t0", "name": "label", "text": "cell"}]}]})";
// Only its registration matters: the tests look the package up by the name "common" and never
// create Tip.
const char* kCommonPackage = R"({"id": "cm01", "name": "common", "items": [
  {"id": "c0", "type": "component", "name": "Tip", "width": 10, "height": 10}]})";

struct EditorAidsTest : ::testing::Test {
  void SetUp() override {
    RegisterFrameworkBindings();
    // getJsonFromProto raises on a player platform, so an editor platform is the default here and
    // single tests switch away from it.
    engine.app.platform = engine::RuntimePlatform::LinuxEditor;
    // Far above the 0.25 that Step passes, so the cap cannot shorten a test frame.
    engine.time.maximumDeltaTime = 10;
    EditorStandIn::Reset();
    // Given after the reset, so that nothing the reset does can undo it. Paths such as
    // "Assets/Battle/skill.bytes" are then resolved inside the temporary folder.
    EditorStandIn::set_projectFolder(project.str());
    engine::ui::UIStage::Reset();
    engine::ui::UIPackage::RemoveAllPackages();
  }
  void TearDown() override {
    // Directors are stopped first, while the packages, the stage and the Lua environment they may
    // still touch exist.
    for (auto* d : engine.FindObjectsOfType<engine::PlayableDirector>(true)) d->Stop();
    engine::ui::UIPackage::RemoveAllPackages();
    engine::ui::UIStage::Reset();
    EditorStandIn::Reset();
    // The instance is shared by the whole process. Without this, a preload entry or a global such
    // as marker would still be there for the next test.
    GlobalLuaEnv::Instance().Destroy();
  }
  // Takes the path relative to the project folder, so the same string can be handed to the code
  // under test.
  void Write(const std::string& rel, const std::string& bytes) { brask_test::WriteFile(project.path() / rel, bytes); }
  // Each frame is a fixed 0.25 seconds, so Step(3) advances 0.75 seconds whatever the real clock
  // does.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Step(0.25f);
  }
  std::vector<std::string> Errors() const { return log.messages(LogType::Error); }

  // Declared before the log and the project folder, so it is built first and destroyed last.
  // TearDown has already run by then.
  engine::Engine engine;
  engine::LogCapture log;
  brask_test::TempDir project{"brask_editor_"};
};

// --- the battle switches and the profiler path ---------------------------------------------

TEST_F(EditorAidsTest, TheBattleSwitchesAndTheProfilerPathReadAsGivenFromScripts) {
  EXPECT_TRUE(Wexa::Frame::BattleDebugConfg::IS_DEBUG_OPEN);
  EXPECT_FALSE(Wexa::Frame::BattleDebugConfg::IS_LOGIC_PAUSE_PER_STEP);
  EXPECT_FALSE(Wexa::Frame::BattleDebugConfg::IS_DISPLAY_PAUSE_PER_STEP);
  // A plain environment is enough: the CS tables come from the bindings registered in SetUp, not
  // from the global environment.
  engine::script::LuaEnv env;
  auto r = env.DoString(R"(
    local c = CS.Wexa.Frame.BattleDebugConfg
    return tostring(c.IS_DEBUG_OPEN) .. tostring(c.IS_LOGIC_PAUSE_PER_STEP) .. tostring(c.IS_DISPLAY_PAUSE_PER_STEP),
           CS.Tools.ParticleEffectProfiler.PathConfig.texTempPath)");
  ASSERT_EQ(r.size(), 2u);
  // The three flags are joined without a separator, in the order debug, logic pause, display
  // pause.
  EXPECT_EQ(r[0].text, "truefalsefalse");
  // Starts with a slash, unlike the project paths used elsewhere in these tests, which start at
  // "Assets/".
  EXPECT_EQ(r[1].text, "/Assets/Scripts/Tools/ParticleEffectProfiler/temp/textureData.txt");
}

// --- the skill-editor helpers --------------------------------------------------------------

TEST_F(EditorAidsTest, TheSettingChangeRunsTheBattleModuleInTheOneEnvironmentUnderTheChunkName) {
  GlobalLuaEnv& lua = GlobalLuaEnv::Instance();
  lua.Initialize();
  // The fake module leaves its evidence in globals. Level 2 of debug.getinfo is the function's
  // caller, so caller receives the source name of the chunk that the helper ran.
  lua.DoString(R"(
    package.preload["battle.editor.tools.battle-skill-editor-util"] = function()
      return { changeSkillEditorSetting = function()
        calls = (calls or 0) + 1
        caller = debug.getinfo(2, "S").source
      end }
    end)");
  SkillEditorUtil::changeSkillEditorSetting();
  SkillEditorUtil::changeSkillEditorSetting();
  auto r = lua.DoString("return calls, caller");
  // A count of 2 shows that both calls ran in this same Lua state; a fresh state per call would
  // have left calls unset here.
  EXPECT_EQ(r[0].integer, 2);
  EXPECT_EQ(r[1].text, "@chunk");
  SkillEditorUtil::generateBattleMd5();  // does nothing
  // A module that is not there is the caller's script error.
  lua.DoString(R"(package.preload["battle.editor.tools.battle-skill-editor-util"] = nil
                  package.loaded["battle.editor.tools.battle-skill-editor-util"] = nil)");
  // Both package tables had to be emptied for this: require answers from package.loaded first, so
  // dropping only the preload entry would leave the cached module in use and nothing would throw.
  EXPECT_THROW(SkillEditorUtil::changeSkillEditorSetting(), engine::script::LuaScriptError);
}

TEST_F(EditorAidsTest, TheJsonOfABattleAssetComesFromASeparateEnvironmentOverTheProjectsModules) {
  // The location decides the module name: below Assets/ls the path brask/net/protoc.lua is what
  // require knows as brask.net.protoc.
  Write("Assets/ls/brask/net/protoc.lua", kProtoc);
  Write("Assets/Battle/skill.bytes", kBattleBytes);
  GlobalLuaEnv::Instance().Initialize();
  // A known global in the game's environment, read back at the end to show that it was neither
  // replaced nor reset.
  GlobalLuaEnv::Instance().DoString("marker = 'global'");
  const auto json = SkillEditorUtil::getJsonFromProto("Assets/Battle/skill.bytes", kSchema);
  ASSERT_TRUE(json.has_value());
  rapidjson::Document d;
  std::string error;
  // Parsed rather than compared as text, so the order of the keys and the spacing in the JSON do
  // not matter.
  ASSERT_TRUE(engine::ParseJson(d, *json, &error)) << error << "\n" << *json;
  ASSERT_TRUE(d.IsObject()) << *json;
  EXPECT_STREQ(d["name"].GetString(), "hero");
  EXPECT_EQ(d["round"].GetInt(), 3);
  // The game's environment saw nothing: no compiled types, no globals of the chunk.
  auto r = GlobalLuaEnv::Instance().DoString("return marker, txt, proto, AssetDatabase, package.loaded['brask.net.protoc']");
  EXPECT_EQ(r[0].text, "global");
  // Starts at 1 because r[0] is the marker. The other four results are names that the conversion
  // would leave behind if it ran in the game's environment.
  for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(r[i].isNil()) << i;
}

TEST_F(EditorAidsTest, TheJsonOfABattleAssetRaisesOutsideTheEditorAndForPathsThatDoNotLoad) {
  Write("Assets/ls/brask/net/protoc.lua", kProtoc);
  Write("Assets/Battle/skill.bytes", kBattleBytes);
  // Puts a real file next to the project folder, so "../outside.bytes" does exist on disk. The
  // error must then come from the path leaving the project and not from a missing file. The
  // absolute path case likewise names a file that exists.
  brask_test::WriteFile(project.path().parent_path() / "outside.bytes", kBattleBytes);
  // The error field is a fragment that the message has to contain, which tells a refusal by
  // platform from a path that does not load.
  struct Case {
    const char* name;
    engine::RuntimePlatform platform;
    std::string path;
    const char* error;
  } cases[] = {
      {"player build", engine::RuntimePlatform::Android, "Assets/Battle/skill.bytes", "editor-only"},
      {"missing asset", engine::RuntimePlatform::LinuxEditor, "Assets/Battle/none.bytes", "no text asset"},
      {"outside the project", engine::RuntimePlatform::LinuxEditor, "../outside.bytes", "no text asset"},
      {"absolute path", engine::RuntimePlatform::LinuxEditor, project / "Assets/Battle/skill.bytes", "no text asset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, because the first one leaves the platform on Android and the later ones
    // would then fail with the wrong error.
    engine.app.platform = c.platform;
    try {
      SkillEditorUtil::getJsonFromProto(c.path, kSchema);
      // Reached only when the call returns normally. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const engine::script::LuaScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST_F(EditorAidsTest, ScriptsCallTheJsonHelperAndGetItsErrors) {
  Write("Assets/ls/brask/net/protoc.lua", kProtoc);
  Write("Assets/Battle/skill.bytes", kBattleBytes);
  engine::script::LuaEnv env;
  // The schema goes in as a global, which spares the script below from quoting its line breaks and
  // quotation marks.
  env.Global().Set<std::string>("schema", kSchema);
  auto r = env.DoString(R"(
    local U = CS.Wexa.Frame.SkillEditorUtil
    local json = U.getJsonFromProto("Assets/Battle/skill.bytes", schema)
    local ok, err = pcall(U.getJsonFromProto, "Assets/Battle/none.bytes", schema)
    return type(json), ok, tostring(err))");
  EXPECT_EQ(r[0].text, "string");
  // pcall returns false plus the error, so the C++ exception has to arrive in Lua as an ordinary
  // script error that a script can handle.
  EXPECT_FALSE(r[1].boolean);
  EXPECT_NE(r[2].text.find("no text asset"), std::string::npos) << r[2].text;
}

// --- the effect preview aid ----------------------------------------------------------------

struct PreviewTest : EditorAidsTest {
  // Leaves the parent started and then paused, the state in which the aid holds nested effects. A
  // director that never played also reads as Paused, but has no graph; playing it first gives a
  // parent that is really halted midway.
  void SetUp() override {
    EditorAidsTest::SetUp();
    parent = Director("Parent");
    parent->Play();
    parent->Pause();
    aid = GameObject::Create("Preview")->AddComponent<ZEffect::ZEffectPreviewUtil>();
    aid->parentEffect = parent;
  }
  // With playOnAwake off, a director runs only when a test plays it. The timeline lasts 100
  // seconds, or 400 frames of Step, so none reaches its end during a test and stops by itself.
  engine::PlayableDirector* Director(const char* name) {
    auto* d = GameObject::Create(name)->AddComponent<engine::PlayableDirector>();
    d->playOnAwake = false;
    d->set_playableAsset(engine::TimelineBuilder(name).Duration(100).Build());
    return d;
  }
  engine::PlayableDirector* parent = nullptr;
  ZEffect::ZEffectPreviewUtil* aid = nullptr;
};

TEST_F(PreviewTest, ANestedEffectStartingWhileTheParentIsPausedIsHeldInTheNextFrame) {
  engine::PlayableDirector* nested = Director("Nested");
  aid->effectList = {nested};
  // One frame in which the aid examines the director while it is not yet playing, so the start
  // below is a change it has to notice.
  Step();
  nested->Play();
  // This frame only notes that the director plays. The pause follows in the next one, which is why
  // the state is still Playing here.
  Step();
  EXPECT_EQ(nested->state(), PlayState::Playing) << "seen playing: held at its next examination";
  Step();
  EXPECT_EQ(nested->state(), PlayState::Paused);
  const double heldAt = nested->time();
  Step(3);
  // Compared exactly: a held director must not advance at all over the three frames.
  EXPECT_EQ(nested->time(), heldAt);
  // One listed director and 1 + 1 + 1 + 3 frames make 6 examinations.
  EXPECT_EQ(aid->frameId, 6);
}

TEST_F(PreviewTest, WithTwoNestedEffectsEachStartingOneIsHeldAndTheOtherIsLeftAlone) {
  // Each director keeps its own pending hold: a start never moves the hold onto the next
  // director in the list (which would pause a director that never started, and never the one
  // that did).
  struct Case {
    const char* name;
    bool startFirst, startSecond;
  } cases[] = {{"first starts", true, false}, {"second starts", false, true}, {"both start", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::PlayableDirector* first = Director("First");
    engine::PlayableDirector* second = Director("Second");
    // The list is replaced for each case, so the directors of earlier cases are no longer
    // examined. The frame after it shows the aid both new ones before either starts.
    aid->effectList = {first, second};
    Step();
    if (c.startFirst) first->Play();
    if (c.startSecond) second->Play();
    // Two frames are the least that can hold a director: the first sees it playing and the second
    // pauses it.
    Step(2);
    for (auto [d, started] : {std::pair{first, c.startFirst}, std::pair{second, c.startSecond}}) {
      // Holds for both directors, since one that never started reads as Paused too. Only the graph
      // checks below tell a held director from an untouched one.
      EXPECT_EQ(d->state(), PlayState::Paused) << d->gameObject()->name();
      if (started) {
        EXPECT_NE(d->playableGraph(), nullptr) << d->gameObject()->name() << " holds its graph";
      } else {
        EXPECT_EQ(d->playableGraph(), nullptr) << d->gameObject()->name() << " was never touched";
      }
    }
    first->Stop();
    second->Stop();
  }
}

TEST_F(PreviewTest, NothingIsHeldWhileTheParentPlaysOrWithoutAParent) {
  engine::PlayableDirector* nested = Director("Nested");
  // The null entry checks that a gap in the list is passed over without ending the frame's work;
  // it still counts in frameId.
  aid->effectList = {nested, nullptr};
  parent->Resume();
  Step();
  nested->Play();
  Step(3);
  EXPECT_EQ(nested->state(), PlayState::Playing);
  // Two entries, one of them null, over 1 + 3 frames make 8.
  EXPECT_EQ(aid->frameId, 8) << "once per listed director per frame, missing ones included";
  aid->parentEffect = nullptr;
  Step(2);
  EXPECT_EQ(nested->state(), PlayState::Playing);
  // Seen playing while the parent is paused, then the parent plays on: the hold is dropped.
  aid->parentEffect = parent;
  // From here the parent goes paused, playing, paused, with one frame after each change. The first
  // frame notes the nested director as playing, and the second drops that note because the parent
  // plays.
  parent->Pause();
  Step();
  parent->Resume();
  Step();
  parent->Pause();
  // Counts as a first sighting again. Had the earlier note survived, the director would be paused
  // in this very frame.
  Step();
  EXPECT_EQ(nested->state(), PlayState::Playing) << "a hold from before the resume does not carry over";
  Step();
  EXPECT_EQ(nested->state(), PlayState::Paused);
}

// --- the transform mirror ------------------------------------------------------------------

TEST_F(EditorAidsTest, TheMirrorCopiesItsTransformUpToTheFirstMissingEntry) {
  // The entries list is in the mirror's order, but follows is indexed by object. In "empty first
  // slot" A and B are both listed after the gap, so neither follows; in "destroyed middle entry" A
  // follows while C, behind the gap, does not.
  struct Case {
    const char* name;
    std::vector<int> entries;  // indexes into objects; -1 for an empty slot
    int destroyed;             // index destroyed before the frame, or -1
    std::vector<bool> follows;
  } cases[] = {
      {"all present", {0, 1, 2}, -1, {true, true, true}},
      {"destroyed middle entry", {0, 1, 2}, 1, {true, false, false}},
      {"empty first slot", {-1, 0, 1}, -1, {false, false, false}},
      {"no entries", {}, -1, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Handles rather than raw pointers, because a handle to a destroyed object gives null from
    // get(), and the checks below rely on that.
    engine::Handle<GameObject> objects[3] = {GameObject::Create("A"), GameObject::Create("B"), GameObject::Create("C")};
    auto* mirror = GameObject::Create("Mirror")->AddComponent<DummyController>();
    for (int i : c.entries) mirror->controlObject.push_back(i < 0 ? engine::Handle<GameObject>() : objects[i]);
    if (c.destroyed >= 0) {
      engine::Object::Destroy(objects[c.destroyed].get());
      // The mirror gets its distinctive values only after this frame, so whatever it copies here
      // cannot be mistaken for following.
      Step();  // gone at the end of the frame
    }
    engine::Transform* t = mirror->transform();
    t->set_localPosition({1, 2, 3});
    t->set_localRotation(engine::Quaternion::Euler({0, 0, 90}));
    t->set_localScale({2, 2, 2});
    Step();
    for (int i = 0; i < 3; ++i) {
      GameObject* go = objects[i].get();
      if (i == c.destroyed) {
        EXPECT_EQ(go, nullptr);
        continue;
      }
      engine::Transform* o = go->transform();
      // The position alone decides whether an object followed; scale and rotation are then checked
      // for the followers only.
      const bool moved = o->localPosition() == engine::Vector3{1, 2, 3};
      EXPECT_EQ(moved, c.follows[i]) << go->name();
      if (c.follows[i]) {
        EXPECT_EQ(o->localScale(), (engine::Vector3{2, 2, 2}));
        // Compared with a tolerance, since the angle goes into a quaternion and back in floating
        // point.
        EXPECT_NEAR(o->localEulerAngles().z, 90, 1e-3);
      }
    }
    // In the case with a destroyed entry, get() gives null for B, so Destroy is also called with
    // null.
    for (auto& o : objects) engine::Object::Destroy(o.get());
    engine::Object::Destroy(mirror->gameObject());
    // Destruction takes effect at the end of a frame, so this one clears the objects away before
    // the next case creates its own.
    Step();
  }
}

// --- the effect preview panel --------------------------------------------------------------

struct PanelTest : EditorAidsTest {
  // A package path is the file path without "_fui.bytes", so "Assets/Preview/pv" finds the first
  // file. Of the six common packages only "common" is written, which is why the tests expect five
  // to be reported missing.
  void SetUp() override {
    EditorAidsTest::SetUp();
    Write("Assets/Preview/pv_fui.bytes", kPreviewPackage);
    Write("Assets/Sources/UI/FGUI/common/common_fui.bytes", kCommonPackage);
  }
  // Adds the component to an inactive object, so that it wakes only at the second SetActive, with
  // all its fields filled in. On an active object it would wake with empty names.
  engine::ui::UIPanelFgui* Panel(const std::string& component, const std::string& effect = "") {
    GameObject* go = GameObject::Create("Panel").get();
    go->SetActive(false);
    auto* p = go->AddComponent<engine::ui::UIPanelFgui>();
    p->packageName = "Preview";
    p->componentName = component;
    p->packagePath = "Assets/Preview/pv";
    p->effectName = effect;
    go->SetActive(true);
    return p;
  }
  // Picks the paths out of the "package not found" errors, in logging order. The prefix is 30
  // characters long and the path ends before " (", so "UIPackage: package not found: a/b (...)"
  // gives "a/b".
  std::vector<std::string> NotFound() const {
    std::vector<std::string> out;
    for (const auto& e : Errors())
      if (e.rfind("UIPackage: package not found: ", 0) == 0) out.push_back(e.substr(30, e.find(" (") - 30));
    return out;
  }
};

TEST_F(PanelTest, TheCommonPackagesRegisterByProjectPathInTheirOrder) {
  EXPECT_EQ(engine::ui::UIPanelFgui::CommonPackagePaths(),
            (std::vector<std::string>{"Assets/Sources/UI/FGUI/preview/preview", "Assets/Sources/UI/FGUI/com/com",
                                      "Assets/Sources/UI/FGUI/common/common", "Assets/Sources/UI/FGUI/txt-ch/txt-ch",
                                      "Assets/Sources/UI/FGUI/txt-com/txt-com", "Assets/Sources/UI/FGUI/back/back"}));
  auto* panel = Panel("Win");
  (void)panel;
  // No frame has been stepped yet: the common packages are registered during the activation
  // itself.
  EXPECT_NE(engine::ui::UIPackage::GetByName("common"), nullptr);
  // The five missing ones are told, in order, when the panel wakes.
  const std::vector<std::string> missing = {"Assets/Sources/UI/FGUI/preview/preview", "Assets/Sources/UI/FGUI/com/com",
                                            "Assets/Sources/UI/FGUI/txt-ch/txt-ch",
                                            "Assets/Sources/UI/FGUI/txt-com/txt-com", "Assets/Sources/UI/FGUI/back/back"};
  EXPECT_EQ(NotFound(), missing);
  // Outside the editor nothing loads by path.
  engine::ui::UIPackage::RemoveAllPackages();
  // The folder is set again after the reset and the file is still on disk, so the platform is the
  // only thing left that can keep "common" from loading.
  EditorStandIn::Reset();
  EditorStandIn::set_projectFolder(project.str());
  engine.app.platform = engine::RuntimePlatform::Android;
  panel->AddCommonPackage();
  EXPECT_EQ(engine::ui::UIPackage::GetByName("common"), nullptr);
}

TEST_F(PanelTest, WithAnEmptyEffectNameThePanelShowsTheComponentAndPlaysNothing) {
  using namespace std::chrono;
  // The clock is read before and after the panel is shown, and the recorded time has to lie
  // between the two. lastSaveTime is in milliseconds with kEraToUnixMs added, so the same offset
  // is added to both bounds.
  const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  auto* panel = Panel("Win");
  Step();
  const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  engine::ui::UIComponent* win = panel->ui();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->displayObject()->transform()->parent(), panel->gameObject()->transform());
  EXPECT_EQ(win->displayObject()->transform()->GetSiblingIndex(), 0);
  // No director on the component, no loader error and no effect log: together these show that the
  // effect step was skipped, not that it failed quietly.
  EXPECT_EQ(win->displayObject()->GetComponent<engine::PlayableDirector>(), nullptr);
  EXPECT_FALSE(log.ContainsSubstring(LogType::Error, "ZE/"));
  EXPECT_FALSE(log.ContainsSubstring(LogType::Log, "ZE res"));
  EXPECT_GE(panel->lastSaveTime, before + engine::ui::UIPanelFgui::kEraToUnixMs);
  EXPECT_LE(panel->lastSaveTime, after + engine::ui::UIPanelFgui::kEraToUnixMs);
  EXPECT_TRUE(EditorStandIn::EditorRenders().empty()) << "play mode: no edit-mode rendering";
}

TEST_F(PanelTest, AnEffectNameStartsThatEffectOnTheShownComponent) {
  auto* panel = Panel("Win", "fx_preview");
  Step();
  // The component has to appear even though its effect cannot be found.
  ASSERT_NE(panel->ui(), nullptr);
  // The effect loader looked up its description (this project holds none).
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "ZE/EffectJson/fx/fx_preview.json"));
}

TEST_F(PanelTest, ShowingAgainDisposesTheOldComponentAndAFailedCreateIsLoggedOnce) {
  auto* panel = Panel("Win");
  Step();
  // A weak pointer does not keep the component alive, so the check below can accept both outcomes:
  // memory already freed, or an object still referenced elsewhere but marked destroyed.
  std::weak_ptr<engine::Object> old = panel->ui()->weak_from_this();
  panel->init();
  EXPECT_TRUE(log.Contains(LogType::Log, "_ui.Dispose()1"));
  EXPECT_TRUE(old.expired() || static_cast<engine::Object*>(old.lock().get())->destroyed());
  ASSERT_NE(panel->ui(), nullptr);
  // Drops what the first two showings logged, so that the counts below cover the failing init
  // alone.
  log.Clear();
  panel->componentName = "Nope";
  panel->init();
  // After a failed create the panel holds no component, not the one shown before.
  EXPECT_EQ(panel->ui(), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "Create Preview/Nope failed!"), 1u);
  EXPECT_EQ(NotFound().size(), 5u) << "the common packages were tried once more";
}

TEST_F(PanelTest, TheEditorsUpdatesAndTheHierarchyHelpers) {
  auto* panel = Panel("Win");
  Step();
  // An empty argument list must leave the name as it is; with several arguments only the first is
  // used.
  panel->OnUpdateEffectName({});
  EXPECT_EQ(panel->effectName, "");
  panel->OnUpdateEffectName({"fx_a", "ignored"});
  EXPECT_EQ(panel->effectName, "fx_a");
  // Cleared so that showing the component again further down does not also try to start fx_a.
  panel->effectName.clear();
  panel->CleanUIPanel();
  EXPECT_EQ(panel->packageName, "");
  EXPECT_EQ(panel->componentName, "");
  // With the package gone, OnUpdateSource can show Win only by loading it from the path it is
  // given. That path comes with backslashes and is stored with forward slashes.
  engine::ui::UIPackage::RemovePackage("Preview");
  panel->OnUpdateSource({"Preview", "Win", "Assets\\Preview\\pv"});
  EXPECT_EQ(panel->packagePath, "Assets/Preview/pv");
  ASSERT_NE(panel->ui(), nullptr) << "the package at the path was registered again";
  // UI names onto the engine objects, through child components.
  engine::ui::UIComponent* win = panel->ui();
  auto* cell = dynamic_cast<engine::ui::UIComponent*>(win->GetChild("cell"));
  ASSERT_NE(cell, nullptr);
  // One object directly under Win and one inside the nested cell get wrong names, so the call has
  // to descend into child components to restore both.
  win->GetChild("bg")->displayObject()->set_name("x");
  cell->GetChildAt(0)->displayObject()->set_name("y");
  panel->ChangeUIPanelProperty(win);
  EXPECT_EQ(win->GetChild("bg")->displayObject()->name(), "bg");
  EXPECT_EQ(cell->GetChildAt(0)->displayObject()->name(), "label");
  // Layers down the whole tree.
  engine::ui::UIPanelFgui::SetLayer(panel->gameObject(), 7);
  EXPECT_EQ(panel->gameObject()->layer(), 7);
  EXPECT_EQ(cell->GetChildAt(0)->displayObject()->layer(), 7);
  // Passes no object at all; the test only needs the call to return.
  engine::ui::UIPanelFgui::SetLayer(nullptr, 7);
}

TEST_F(PanelTest, OutsidePlayModeThePanelRegistersWithTheEditorsRenderingAndCreatesNothing) {
  // Switched off before the panel exists, so it wakes outside play mode.
  engine.app.isPlaying = false;
  GameObject* go = GameObject::Create("Panel").get();
  go->SetActive(false);
  auto* panel = go->AddComponent<engine::ui::UIPanelFgui>();
  panel->packageName = "Preview";
  panel->componentName = "Win";
  panel->packagePath = "Assets/Preview/pv";
  // Built by hand and not through Panel(), because the size must be set before activation: the
  // bounds checked below are taken from it.
  panel->cachedUISize = {640, 360};
  go->SetActive(true);
  Step();
  // Equality with a list of one also rules out a panel that registers twice.
  EXPECT_EQ(EditorStandIn::EditorRenders(), std::vector<engine::Component*>{panel});
  EXPECT_EQ(panel->uiBounds.width, 640);
  EXPECT_EQ(panel->uiBounds.height, 360);
  EXPECT_EQ(panel->ui(), nullptr);
  EXPECT_EQ(panel->lastSaveTime, 0);
  engine::Object::Destroy(go);
  // The registration goes when the object is really destroyed, at the end of this frame.
  Step();
  EXPECT_TRUE(EditorStandIn::EditorRenders().empty());
}

}  // namespace
