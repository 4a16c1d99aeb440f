/*
 * Checks the Skarn bridge in both directions. Outgoing calls reach a native class on Android and
 * fall back to default values off Android, on a native exception or when the class is missing.
 * Incoming JSON texts are parsed, logged and handed to the host listener and then to the script
 * listener. The platform, the class name and any registered native class must be in place before
 * Make, since the bridge is bound when it is first fetched. Scripted values differ from the
 * defaults, so a call that really got through can be told from one that did not.
 */
#include "brask/launcher/skarn.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "brask/launcher/skarn_stand_in.h"
#include "engine/core/engine.h"

using engine::LogCapture;
using engine::LogType;
using engine::RuntimePlatform;

namespace {

// A native class that fails every call, as a broken device SDK would.
class ThrowingNative : public ISkarnNative {
 public:
  void call(const std::string&, const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  std::string callString(const std::string&, const std::string&, const std::string&) override {
    throw std::runtime_error("boom");
  }
  int32_t callInt(const std::string&, const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  float callFloat(const std::string&, const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  bool callBool(const std::string&, const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  void setUnityObject(const std::string&, const std::string&) override { throw std::runtime_error("boom"); }
  // Throws an int, which a handler for std::exception would miss, so the bridge must catch
  // everything.
  void openLog(bool) override { throw 42; }
};

SdkScript Scripted() {
  return LoadSdkScriptText(R"({
    "returns": { "tool_sdk.getVersionCode": 57, "tool_sdk.getNetworkType": "wifi",
                 "tool_sdk.getScale": 1.5, "tool_sdk.isEmulator": true },
    "answers": [ { "on": "tool_sdk.alert", "ModuleName": "tool_sdk", "FuncName": "alert", "Result": "OK" } ] })");
}

struct SkarnFixture : ::testing::Test {
  engine::Engine engine;
  LogCapture log;
  // The platform is set before the instance is fetched, because creating the bridge logs the
  // platform and chooses the native caller. Whatever a test wants in force at creation has to be
  // arranged before this call.
  Skarn& Make(RuntimePlatform p) {
    engine.app.platform = p;
    return *Skarn::GetInstance();
  }
};

TEST_F(SkarnFixture, OffAndroidEveryCallAnswersTheDefaultAndReachesNoNativeClass) {
  // The script holds real values for the calls below, so getting 0, "" and false shows that it was
  // not consulted.
  SkarnStandIn::Shared()->SetScript(Scripted());
  Skarn& s = Make(RuntimePlatform::WindowsEditor);
  EXPECT_TRUE(log.Contains(LogType::Log, "WindowsEditor"));
  EXPECT_EQ(s.nativeCaller, nullptr);

  EXPECT_EQ(s.CallInt("tool_sdk", "getVersionCode", ""), 0);
  EXPECT_EQ(s.CallString("tool_sdk", "getNetworkType", ""), "");
  EXPECT_EQ(s.CallFloat("tool_sdk", "getScale", ""), 0.0f);
  EXPECT_FALSE(s.CallBool("tool_sdk", "isEmulator", ""));
  s.Call("tool_sdk", "alert", "{}");
  s.SetUnityObject("Elsewhere", "method");
  s.openLog(true);

  EXPECT_TRUE(SkarnStandIn::Shared()->calls().empty());
  EXPECT_FALSE(SkarnStandIn::Shared()->logOpen());
  EXPECT_EQ(SkarnStandIn::Shared()->receiverObject(), "PersistRoot");
  // A triggered answer is due on the frame after its call, so three steps would be enough for one
  // to show up.
  for (int i = 0; i < 3; ++i) engine.Step(0.02f);  // no answer ever arrives
  EXPECT_TRUE(log.messages(LogType::Error).empty());
}

TEST_F(SkarnFixture, OnAndroidCallsGoToTheNamedClassInOrderWithTheirArguments) {
  auto standIn = SkarnStandIn::Shared();
  standIn->SetScript(Scripted());
  Skarn& s = Make(RuntimePlatform::Android);
  EXPECT_TRUE(log.Contains(LogType::Log, "Android"));
  ASSERT_EQ(s.nativeCaller, standIn);

  EXPECT_EQ(s.CallInt("tool_sdk", "getVersionCode", ""), 57);
  EXPECT_EQ(s.CallString("tool_sdk", "getNetworkType", ""), "wifi");
  EXPECT_EQ(s.CallFloat("tool_sdk", "getScale", ""), 1.5f);
  EXPECT_TRUE(s.CallBool("tool_sdk", "isEmulator", ""));
  // A function without a scripted value gives the type's default and no failure, and the call is
  // still recorded.
  EXPECT_EQ(s.CallInt("tool_sdk", "unscripted", "x"), 0);
  s.Call("tool_sdk", "alert", R"({"tools_button":"OK|Cancel"})");
  s.openLog(true);
  s.SetUnityObject("PersistRoot", "receiver");

  // Each entry starts with the native method used, followed by module, function and arguments.
  // openLog and SetUnityObject are also called above but do not appear in this record; the log
  // switch is checked through logOpen.
  std::vector<SkarnCall> want = {
      {"callInt", "tool_sdk", "getVersionCode", ""},   {"callString", "tool_sdk", "getNetworkType", ""},
      {"callFloat", "tool_sdk", "getScale", ""},       {"callBool", "tool_sdk", "isEmulator", ""},
      {"callInt", "tool_sdk", "unscripted", "x"},      {"call", "tool_sdk", "alert", R"({"tools_button":"OK|Cancel"})"},
  };
  EXPECT_EQ(standIn->calls(), want);
  EXPECT_TRUE(standIn->logOpen());
}

TEST_F(SkarnFixture, NativeErrorsAreLoggedAndGiveTheDefault) {
  SkarnNativeClasses::Register("com.skarn.SkarnPlatform", std::make_shared<ThrowingNative>());
  Skarn& s = Make(RuntimePlatform::Android);
  EXPECT_EQ(s.CallInt("tool_sdk", "getVersionCode", ""), 0);
  EXPECT_EQ(s.CallString("tool_sdk", "getNetworkType", ""), "");
  EXPECT_EQ(s.CallFloat("m", "f", ""), 0.0f);
  EXPECT_FALSE(s.CallBool("m", "f", ""));
  EXPECT_NO_THROW(s.Call("m", "f", ""));
  EXPECT_NO_THROW(s.SetUnityObject("o", "m"));
  EXPECT_NO_THROW(s.openLog(false));  // not even a std::exception escapes
  // One error for each of the seven calls above: the five call variants, SetUnityObject and
  // openLog.
  EXPECT_EQ(log.messages(LogType::Error).size(), 7u);
  EXPECT_TRUE(log.Contains(LogType::Error, "Skarn.callInt(tool_sdk, getVersionCode) failed: boom"));
}

// The text "fifty" cannot be converted to an int, and the exception from that conversion takes the
// same path as any native failure: logged, then 0 returned. Only the start of the message is
// checked, as the reason follows it.
TEST_F(SkarnFixture, ScriptedValueOfTheWrongTypeIsANativeErrorAndGivesTheDefault) {
  SkarnStandIn::Shared()->SetScript(LoadSdkScriptText(R"({"returns": {"tool_sdk.getVersionCode": "fifty"}})"));
  Skarn& s = Make(RuntimePlatform::Android);
  EXPECT_EQ(s.CallInt("tool_sdk", "getVersionCode", ""), 0);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "Skarn.callInt(tool_sdk, getVersionCode) failed"));
}

TEST_F(SkarnFixture, AnUnknownNativeClassIsReportedAndEveryCallGivesTheDefault) {
  // Must precede Make, because the name is read when the bridge is created.
  Skarn::ANDROID_CLASS = "com.example.Missing";
  Skarn& s = Make(RuntimePlatform::Android);
  EXPECT_EQ(s.nativeCaller, nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "Skarn: native class com.example.Missing not found"));
  EXPECT_EQ(s.CallInt("tool_sdk", "getVersionCode", ""), 0);
  // The total covers creation and the call together: the missing class report and one more error.
  EXPECT_EQ(log.messages(LogType::Error).size(), 2u);
}

TEST_F(SkarnFixture, ChangingTheClassNameAfterTheBridgeWasMadeChangesNothing) {
  SkarnStandIn::Shared()->SetScript(Scripted());
  Skarn& s = Make(RuntimePlatform::Android);
  // The bridge already holds its native caller, so the new name has no effect: the scripted 57
  // still comes back and no missing class is reported.
  Skarn::ANDROID_CLASS = "com.example.Other";
  EXPECT_EQ(s.CallInt("tool_sdk", "getVersionCode", ""), 57);
  EXPECT_EQ(Skarn::GetInstance(), &s);
  EXPECT_TRUE(log.messages(LogType::Error).empty());
}

// Listener order and failure rules of ReceiveNativeMsg.
struct ReceiveFixture : SkarnFixture {
  std::vector<std::string> calls;
  // Builds a listener that notes its own name with the three parts, as in "host:a/b/c", so one
  // list shows both who was called and in what order. The name is captured by value because the
  // parameter is gone by the time the listener runs.
  SkarnListener Record(std::string who) {
    return SkarnListener([this, who](const std::string& m, const std::string& f, const std::string& r) {
      calls.push_back(who + ":" + m + "/" + f + "/" + r);
    });
  }
};

TEST_F(ReceiveFixture, TheFrameworksListenerRunsBeforeTheScriptsForEveryAnswer) {
  Skarn& s = Make(RuntimePlatform::Android);
  // The script listener is set first on purpose. The host must still run first, so the order
  // depends on the role and not on the order of registration.
  s.SetLuaCallBack(Record("script"));
  s.Init(Record("host"), "PersistRoot", "receiver");
  s.ReceiveNativeMsg(R"({"ModuleName":"platform_sdk","FuncName":"init","Result":"{\"code\":200}"})");
  s.ReceiveNativeMsg(R"({"ModuleName":"tool_sdk","FuncName":"alert","Result":"确定"})");
  EXPECT_EQ(calls, (std::vector<std::string>{"host:platform_sdk/init/{\"code\":200}", "script:platform_sdk/init/{\"code\":200}",
                                             "host:tool_sdk/alert/确定", "script:tool_sdk/alert/确定"}));
  EXPECT_TRUE(log.Contains(LogType::Log, "onSdkEvent=>moduleName:tool_sdk; funcName:alert; result:确定"));
  // Init passes the receiver on to the native side as well as storing the host listener.
  EXPECT_EQ(SkarnStandIn::Shared()->receiverObject(), "PersistRoot");
}

TEST_F(ReceiveFixture, AnAnswerWithoutListenersIsLoggedAndDropped) {
  Skarn& s = Make(RuntimePlatform::Android);
  s.ReceiveNativeMsg(R"({"ModuleName":"a","FuncName":"b","Result":"c"})");
  EXPECT_TRUE(log.Contains(LogType::Log, "onSdkEvent=>moduleName:a; funcName:b; result:c"));
  s.SetLuaCallBack(Record("script"));
  s.Init(Record("host"), "PersistRoot", "receiver");
  // Clears both listeners, the one given to Init and the one given to SetLuaCallBack, so the next
  // message reaches neither.
  s.ResetEnv();
  s.ReceiveNativeMsg(R"({"ModuleName":"a","FuncName":"b","Result":"c"})");
  EXPECT_TRUE(calls.empty());
}

TEST_F(ReceiveFixture, MissingKeysReadEmptyAndNumbersAsTheirText) {
  Skarn& s = Make(RuntimePlatform::Android);
  s.SetLuaCallBack(Record("script"));
  s.ReceiveNativeMsg(R"({"FuncName":"init","Result":200,"extra":[1]})");
  // The missing ModuleName becomes an empty part before the first slash, the number 200 becomes
  // the text "200", and the unknown key "extra" is ignored.
  EXPECT_EQ(calls, (std::vector<std::string>{"script:/init/200"}));
}

TEST_F(ReceiveFixture, TextsThatDoNotParseRaiseAndReachNoListener) {
  Skarn& s = Make(RuntimePlatform::Android);
  s.Init(Record("host"), "PersistRoot", "receiver");
  s.SetLuaCallBack(Record("script"));
  // Well-formed but 150000 arrays deep, so it must be refused with a catchable exception and not
  // exhaust the stack.
  const std::string deep = R"({"ModuleName":"a","Result":)" + std::string(150000, '[') + std::string(150000, ']') + "}";
  // Not all of these are broken JSON: "[1,2]" is valid but not an object, and the object given as
  // ModuleName is valid but has no plain text form here. The byte 0xff cannot occur in UTF-8.
  for (const std::string& bad : {std::string(""), std::string("not json"), std::string("[1,2]"), std::string(R"({"ModuleName":"a")"),
                                std::string(R"({"ModuleName":{"x":1}})"), std::string("{\"Result\":\"\xff\"}"), deep}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(s.ReceiveNativeMsg(bad), std::runtime_error);
  }
  EXPECT_TRUE(calls.empty());
  // The event line is missing too, so a text has to be read completely before anything is logged
  // or dispatched.
  EXPECT_FALSE(log.ContainsSubstring(LogType::Log, "onSdkEvent"));
}

TEST_F(ReceiveFixture, AFailingFrameworkListenerStopsTheAnswerBeforeTheScripts) {
  Skarn& s = Make(RuntimePlatform::Android);
  s.SetLuaCallBack(Record("script"));
  s.Init(SkarnListener([](const std::string&, const std::string&, const std::string&) { throw std::runtime_error("host"); }),
         "PersistRoot", "receiver");
  // The listener's exception leaves ReceiveNativeMsg instead of being logged as outgoing native
  // errors are, so callers must be ready for it.
  EXPECT_THROW(s.ReceiveNativeMsg(R"({"ModuleName":"a","FuncName":"b","Result":"c"})"), std::runtime_error);
  EXPECT_TRUE(calls.empty());
}

// The host listener clears both listeners while it is itself running. The script listener must be
// looked up after the host returns; fetching it beforehand would still call it here.
TEST_F(ReceiveFixture, AListenerThatClearsTheListenersStopsTheScriptsCall) {
  Skarn& s = Make(RuntimePlatform::Android);
  s.SetLuaCallBack(Record("script"));
  s.Init(SkarnListener([&](const std::string&, const std::string&, const std::string&) {
           calls.push_back("host");
           s.ResetEnv();
         }),
         "PersistRoot", "receiver");
  s.ReceiveNativeMsg(R"({"ModuleName":"a","FuncName":"b","Result":"c"})");
  EXPECT_EQ(calls, (std::vector<std::string>{"host"}));
}

TEST(SkarnResultMsgTest, DecodesCodeDataAndMessage) {
  SkarnResultMsg r = SkarnResultMsg::FromJson(R"({"code":200,"data":"{\"uid\":1}","msg":"ok"})");
  EXPECT_EQ(r.code, 200);
  // The data field stays a string; the JSON inside it is unescaped but not parsed.
  EXPECT_EQ(r.data, "{\"uid\":1}");
  EXPECT_EQ(r.msg, "ok");
  EXPECT_EQ(SkarnResultMsg::FromJson("{}").code, 0);
  EXPECT_THROW(SkarnResultMsg::FromJson(R"({"code":"200"})"), std::runtime_error);
  // 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits, looking like a missing code,
  // so out of range values are refused. The quoted "200" above is refused as well, not converted.
  EXPECT_THROW(SkarnResultMsg::FromJson(R"({"code":4294967296})"), std::runtime_error);
  EXPECT_THROW(SkarnResultMsg::FromJson("{"), std::runtime_error);
}

}  // namespace
