// What scripts reach of the framework classes bound from the launcher's registration.
#include <gtest/gtest.h>

#include "brask/core/common.h"
#include "brask/core/local_storage.h"
#include "brask/log/lua_exception.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/virtual_camera.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::BootTest;

namespace {

// Works on a bare Lua environment without a launcher, so a failure here points at the bindings and
// not at the start-up order.
class BindingsTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    GlobalLuaEnv::Instance().Initialize();
  }
  // Runs `chunk` and answers its first result as text.
  std::string Run(const std::string& chunk) {
    // A script error leaves DoString as an exception and fails the running test, so chunks that
    // expect an error catch it with pcall.
    auto r = GlobalLuaEnv::Instance().DoString(chunk, "test");
    if (r.empty()) return "";
    if (r[0].type == engine::script::LuaType::Boolean) return r[0].boolean ? "true" : "false";
    // Reads the integer field alone. Chunks with a fractional or nil result therefore turn it into
    // text themselves, as the one expecting "2.5nil" does.
    if (r[0].type == engine::script::LuaType::Number) return std::to_string(r[0].integer);
    return r[0].text;
  }
};

TEST_F(BindingsTest, ScriptsReachTheFrameworkClassesWhereTheListsSay) {
  // Pairs of chunk and expected text. The expected IntValue comes from the same call made on the
  // host, so that case checks the binding and not the parser. In the last case the three pcall
  // results are joined: Initialize and Reset are refused and IsKeyExists works, which gives
  // "false" "false" "true".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"return type(CS.Skarn.GetInstance():CallInt('tool_sdk', 'getVersionCode', ''))", "number"},
      {"return CS.Wexa.Brask.CommonUtil.SHA256('abc'):sub(1, 8)", "ba7816bf"},
      {"return CS.Wexa.Brask.Common.IntValue('a=3;b=4', 'b', 0)", std::to_string(Wexa::Brask::Common::IntValue("a=3;b=4", "b", 0))},
      {"return CS.Wexa.Brask.FileUtil.Exists('/definitely/not/here')", "false"},
      {"return CS.Wexa.Brask.Singleton(CS.Wexa.Brask.QualityManager).Instance:GetLevel() >= 0", "true"},
      {"return CS.Wexa.Brask.LuaException.hasException", "false"},
      {"CS.Wexa.Brask.LuaException.header = '[h]' return CS.Wexa.Brask.LuaException.header", "[h]"},
      // The asset manager's life cycle belongs to the framework.
      {"local m = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance "
       "return tostring(pcall(function() m:Initialize(nil) end)) .. tostring(pcall(function() m:Reset() end)) .. "
       "tostring(pcall(function() return m:IsKeyExists('x') end))",
       "falsefalsetrue"},
  };
  for (auto& [chunk, expected] : cases) EXPECT_EQ(Run(chunk), expected) << chunk;
}

// Members the Parts call script-facing, and the engine classes the helpers take.
TEST_F(BindingsTest, ScriptFacingMembersAndTheEngineClassesTheyTakeAreReachable) {
  // The objects stay in locals until the test ends, because the chunks below look them up by name.
  auto camObject = engine::GameObject::Create("cam");
  camObject->AddComponent<engine::Camera>();
  auto vcamObject = engine::GameObject::Create("vcam");
  vcamObject->AddComponent<engine::VirtualCamera>()->SetBody<engine::TrackedDolly>()->pathPosition = 2.5f;
  auto fxObject = engine::GameObject::Create("fx");
  fxObject->AddComponent<engine::ParticleSystem>();
  // The storage case saves under Notes\J.json and reads notes/j.json, so letter case and the kind
  // of slash must not matter. Parsed, a[1] is 1 and a[2].b is x; read raw, the first character is
  // the brace, together "1x{". The camera case adds the local y of 2 to the field of view of 30
  // and expects 32. The virtual camera gives its dolly's 2.5, then nil for a Camera component,
  // which that object does not have.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"local q = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.QualityManager).Instance "
       "return tostring(q:GetQualityLevel() == CS.Wexa.Brask.DevicePerformanceLevel.High) .. q.deviceLevel",
       "true2"},
      {"local S = CS.Wexa.Brask.LocalStorage S.SaveToFile('Notes\\\\J.json', '{\"a\": [1, {\"b\": \"x\"}]}', false) "
       "local v = S.ReadFromFile('notes/j.json', true, false) return v.a[1] .. v.a[2].b .. S.ReadFromFile('notes/j.json', false, false):sub(1, 1)",
       "1x{"},
      {"return tostring(CS.Wexa.Brask.LocalStorage.ReadFromFile('missing.txt', false, false))", "nil"},
      {"local walk, run = CS.Engine.AnimationClip('walk'), CS.Engine.AnimationClip('run') "
       "local o = CS.Engine.AnimatorOverrideController(CS.Engine.RuntimeAnimatorController({walk})) "
       "CS.Wexa.Brask.ResourceUtil.addClipToController(o, run, 'walk') return o:Get('walk').name",
       "run"},
      {"local body = CS.Wexa.Brask.CameraUtil.GetCameraComponent(CS.Engine.GameObject.Find('vcam'), typeof(CS.Engine.TrackedDolly)) "
       "return tostring(body.pathPosition) .. tostring(CS.Wexa.Brask.CameraUtil.GetCameraComponent(CS.Engine.GameObject.Find('vcam'), typeof(CS.Engine.Camera)))",
       "2.5nil"},
      {"local cam = CS.Engine.GameObject.Find('cam'):GetComponent(typeof(CS.Engine.Camera)) "
       "CS.Wexa.Brask.CameraUtil.SetPosition(cam, 1, 2, 3) cam.fieldOfView = 30 return tostring(math.tointeger(cam.transform.localPosition.y + cam.fieldOfView))",
       "32"},
      {"local ps = CS.Engine.GameObject.Find('fx'):GetComponent('ParticleSystem') "
       "CS.Wexa.Brask.ParticleSystemUtil.SetStartColor(ps, CS.Engine.Color32(255, 0, 0, 255), true) ps:Play() return tostring(ps.isPlaying)",
       "true"},
      {"return type(CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance.LoadSpriteAsync)", "function"},
      {"return type(CS.Wexa.Brask.CfgUtil())", "userdata"},
      {"local g = CS.Wexa.Brask.Singleton(CS.GlobalLuaEnv).Instance "
       "return tostring(CS.GlobalLuaEnv.GetRawLFromEnv(g.LuaEnv) == g:GetRawLuaL() and g:GetRawLuaL() ~= 0)",
       "true"},
  };
  for (auto& [chunk, expected] : cases) EXPECT_EQ(Run(chunk), expected) << chunk;
}

TEST_F(BindingsTest, LocalStorageRoundTripsFromScripts) {
  EXPECT_EQ(Run("local S = CS.Wexa.Brask.LocalStorage S.SetValue('k', 'v') S.Save() return S.GetValue('k')"), "v");
  // Drops the values in memory, so the Read that follows can find 'k' only in what the script's
  // Save wrote.
  Wexa::Brask::LocalStorage::ResetState();
  Wexa::Brask::LocalStorage::Read();
  EXPECT_EQ(Wexa::Brask::LocalStorage::GetValue("k"), std::optional<std::string>("v"));
  EXPECT_EQ(Run("CS.Wexa.Brask.LocalStorage.SaveUpdateCounter(3) return CS.Wexa.Brask.LocalStorage.ReadUpdateCounter()"), "3");
}

// The out parameter `error` comes back as the second result: nil on success, the message on failure.
TEST_F(BindingsTest, FileUtilErrorTextsReachScriptsAsASecondResult) {
  brask_test::TempDir dir;
  // Lies under folders that do not exist, so creating, moving and reading this file fail.
  const std::string ok = dir / "ok.txt", blocked = dir / "no/such/folder/f.txt";
  // The paths go in as globals, which spares the chunks from escaping them inside Lua string
  // literals.
  GlobalLuaEnv::Instance().LuaEnv()->Global().Set("okPath", ok);
  GlobalLuaEnv::Instance().LuaEnv()->Global().Set("blockedPath", blocked);
  // Expected texts are the beginnings of the messages. The refused path is given to Lua as ..\x
  // and reported as ../x, so the slashes are already converted when the message is built.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"local ok, err = CS.Wexa.Brask.FileUtil.WriteString(okPath, 'hi') return tostring(ok) .. ' ' .. tostring(err)", "true nil"},
      {"local ok, err = CS.Wexa.Brask.FileUtil.WriteBytes(blockedPath, 'hi') return tostring(ok) .. ' ' .. err", "false create "},
      {"local ok, err = CS.Wexa.Brask.FileUtil.WriteString(blockedPath, 'hi') return tostring(ok) .. ' ' .. err", "false create "},
      {"local ok, err = CS.Wexa.Brask.FileUtil.MoveOverwrite(blockedPath, okPath) return tostring(ok) .. ' ' .. err", "false Could not find file"},
      {"local ok, err = CS.Wexa.Brask.FileUtil.CopyFromSteamingAssetToPersistent('..\\\\x') return tostring(ok) .. ' ' .. err", "false path \"../x\" refused"},
      {"local b, err = CS.Wexa.Brask.FileUtil.ReadAllBytes(blockedPath) return tostring(b) .. ' ' .. err", "nil Could not find file"},
  };
  // rfind with position 0 tests for a prefix. The chunk runs a second time for the message, but
  // only when the check has failed.
  for (auto& [chunk, expected] : cases) EXPECT_EQ(Run(chunk).rfind(expected, 0), 0u) << chunk << " gave " << Run(chunk);
  // Still the text of the first case: the failed MoveOverwrite onto this path must leave the
  // existing target alone.
  EXPECT_EQ(brask_test::ReadFile(ok), "hi");
}

TEST_F(BindingsTest, TheScriptsErrorCallbackIsAScriptFunction) {
  // The function stores the message in the global `seen`, where a later chunk of the same
  // environment can read it back.
  Run("CS.Wexa.Brask.LuaException.luaCallback = function(title, msg, isLua) seen = msg end");
  // The error is both passed to the callback and thrown to the caller; the callback does not
  // swallow it.
  EXPECT_THROW(GlobalLuaEnv::Instance().DoString("error('x:1: boom\\ntrace')"), engine::script::LuaScriptError);
  EXPECT_NE(Run("return seen").find("boom"), std::string::npos);
  // The callback is static and refers to a function of this environment, so it is released before
  // TearDown disposes the environment.
  Wexa::Brask::LuaException::luaCallback = nullptr;
}

}  // namespace
