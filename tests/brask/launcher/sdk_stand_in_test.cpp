/*
 * Plays scripted SDK answers through the whole launcher path and checks when, where and how they
 * land. A JSON text becomes a script, InstallSdkScript ties it to the engine, and stepping the
 * engine delivers messages to a component on PersistRoot, which passes the text to Skarn and so to
 * the script listener. The fixture records both ends: the raw text with its frame, and the decoded
 * parts. The later tests need no engine; they check how script texts are parsed, refused with a
 * reason, and converted to the type a call asks for.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "brask/launcher/sdk_script.h"
#include "brask/launcher/skarn.h"
#include "brask/launcher/skarn_stand_in.h"
#include "engine/core/engine.h"

using engine::RuntimePlatform;

namespace {

// The launcher's side of native answers: an object with a receiving method.
class Receiver : public engine::MonoBehaviour {
 public:
  struct Got {
    int64_t frame;
    std::string method, text;
  };
  // Messages in order of arrival, so a test can check the frame, the receiving method and the raw
  // text together.
  std::vector<Got> got;
  void Listen(const std::string& method) {
    // The name is captured by value because one component can listen under several names, and the
    // record must tell which one was addressed.
    RegisterMessage(method, [this, method](const std::string& text) {
      // Recorded before forwarding, so the arrival is kept even if ReceiveNativeMsg throws on the
      // text.
      got.push_back({engine::Time::frameCount(), method, text});
      Skarn::GetInstance()->ReceiveNativeMsg(text);
    });
  }
};

struct StandInFixture : ::testing::Test {
  engine::Engine engine;
  Receiver* receiver = nullptr;
  std::vector<std::string> heard;
  void SetUp() override {
    // Set before the first GetInstance call, because the bridge picks its native class from the
    // platform when it is made.
    engine.app.platform = RuntimePlatform::Android;
    receiver = engine::GameObject::Create("PersistRoot")->AddComponent<Receiver>();
    receiver->Listen("receiver");
    // Joins the three decoded parts with slashes, so module m, function f and result r are heard
    // as "m/f/r".
    Skarn::GetInstance()->SetLuaCallBack(
        SkarnListener([this](const std::string& m, const std::string& f, const std::string& r) { heard.push_back(m + "/" + f + "/" + r); }));
  }
  // Steps until frameCount equals the given frame, and does nothing if that frame is already
  // reached. Code after it runs between frames: after StepTo(4), a call is made with frameCount at
  // 4 and the next step is frame 5.
  void StepTo(int64_t frame) {
    while (engine.time.frameCount < frame) engine.Step(0.02f);
  }
};

// One Result is a string holding JSON and the other is a JSON object. Both reach the listener as
// text, the object in compact form: {"code": 0} is heard as {"code":0}.
TEST_F(StandInFixture, TimedAnswersArriveAtTheirFrameAtPersistRootReceiverOnce) {
  InstallSdkScript(LoadSdkScriptText(R"({"answers": [
      {"frame": 3, "ModuleName": "platform_sdk", "FuncName": "init", "Result": "{\"code\":200}"},
      {"frame": 5, "ModuleName": "platform_sdk", "FuncName": "exit", "Result": {"code": 0}} ]})"),
                   engine);
  StepTo(2);
  EXPECT_TRUE(receiver->got.empty());
  // Runs past frame 5 on purpose: a repeated delivery in frames 6 to 8 would make the count exceed
  // 2.
  StepTo(8);
  ASSERT_EQ(receiver->got.size(), 2u);
  EXPECT_EQ(receiver->got[0].frame, 3);
  EXPECT_EQ(receiver->got[0].method, "receiver");
  EXPECT_EQ(receiver->got[0].text, R"({"ModuleName":"platform_sdk","FuncName":"init","Result":"{\"code\":200}"})");
  EXPECT_EQ(receiver->got[1].frame, 5);
  EXPECT_EQ(heard, (std::vector<std::string>{"platform_sdk/init/{\"code\":200}", "platform_sdk/exit/{\"code\":0}"}));
}

TEST_F(StandInFixture, TriggeredAnswersArriveOnTheFrameAfterEachCallNeverInsideIt) {
  InstallSdkScript(LoadSdkScriptText(
                       R"({"answers": [{"on": "tool_sdk.alert", "ModuleName": "tool_sdk", "FuncName": "alert", "Result": "确定"}]})"),
                   engine);
  StepTo(4);
  Skarn::GetInstance()->Call("tool_sdk", "alert", R"({"tools_button":"确定|取消"})");
  // No answer is scripted for this function, so the call must not add a message to the one
  // expected on frame 5.
  Skarn::GetInstance()->Call("tool_sdk", "other", "");
  EXPECT_TRUE(receiver->got.empty());
  StepTo(5);
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(receiver->got[0].frame, 5);
  EXPECT_EQ(heard, (std::vector<std::string>{"tool_sdk/alert/确定"}));
  // The same trigger fires again with different arguments: made on frame 4 the call is answered on
  // 5, made on frame 5 it is answered on 6. An "on" answer is therefore not used up, and it
  // matches by module and function alone.
  Skarn::GetInstance()->Call("tool_sdk", "alert", "");
  StepTo(7);
  EXPECT_EQ(receiver->got.size(), 2u);
  EXPECT_EQ(receiver->got[1].frame, 6);
}

// The target is changed after the script is installed but before the call, so an address fixed at
// install time would fail here. Both "receiver" and "onSdk" are listening, and the count of 1
// shows that only the new one is addressed.
TEST_F(StandInFixture, AnswersFollowTheObjectAndMethodTheSdkWasGiven) {
  InstallSdkScript(LoadSdkScriptText(R"({"answers": [{"on": "m.f", "ModuleName": "m", "FuncName": "f", "Result": "r"}]})"),
                   engine);
  receiver->Listen("onSdk");
  Skarn::GetInstance()->SetUnityObject("PersistRoot", "onSdk");
  Skarn::GetInstance()->CallString("m", "f", "");
  StepTo(1);
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(receiver->got[0].method, "onSdk");
}

// Frame 2 has passed when the script is installed on frame 6. The answer is neither dropped nor
// delivered during the install; it comes on frame 7, and once only.
TEST_F(StandInFixture, TimedAnswersAlreadyDueWhenInstalledArriveOnTheNextFrame) {
  StepTo(6);
  InstallSdkScript(LoadSdkScriptText(R"({"answers": [{"frame": 2, "ModuleName": "m", "FuncName": "f", "Result": "r"}]})"),
                   engine);
  StepTo(9);
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(receiver->got[0].frame, 7);
}

// Games call the SDK every frame: the record keeps only the latest calls.
TEST_F(StandInFixture, TheCallRecordIsBounded) {
  auto standIn = SkarnStandIn::Shared();
  // callCount is compared with the exact total below, so calls made earlier must not be counted.
  standIn->ClearCalls();
  const int total = static_cast<int>(SkarnStandIn::kKeptCalls) * 40;
  for (int i = 0; i < total; ++i) Skarn::GetInstance()->CallInt("m", "f", std::to_string(i));
  auto calls = standIn->calls();
  ASSERT_EQ(calls.size(), SkarnStandIn::kKeptCalls);
  // The count covers dropped calls as well. If 100 calls were kept, total would be 4000, the
  // oldest kept argument "3900" and the newest "3999".
  EXPECT_EQ(standIn->callCount(), static_cast<uint64_t>(total));
  EXPECT_EQ(calls.front().args, std::to_string(total - static_cast<int>(SkarnStandIn::kKeptCalls)));
  EXPECT_EQ(calls.back().args, std::to_string(total - 1));
}

TEST_F(StandInFixture, OffAndroidTheStandInIsNeverAsked) {
  // SetUp has already fetched the bridge under Android, so the switch comes afterwards. Even so
  // the call must give 0 instead of the scripted 57, and must not trigger the answer.
  engine.app.platform = RuntimePlatform::LinuxPlayer;
  InstallSdkScript(LoadSdkScriptText(R"({"returns": {"tool_sdk.getVersionCode": 57},
      "answers": [{"on": "tool_sdk.getVersionCode", "ModuleName": "m", "FuncName": "f", "Result": "r"}]})"),
                   engine);
  EXPECT_EQ(Skarn::GetInstance()->CallInt("tool_sdk", "getVersionCode", ""), 0);
  StepTo(3);
  EXPECT_TRUE(receiver->got.empty());
}

TEST(SdkScriptTest, ReadsReturnsAndAnswers) {
  SdkScript s = LoadSdkScriptText(R"({
    "returns": { "tool_sdk.getVersionCode": 57, "tool_sdk.getNetworkType": "wifi", "a.f": 2.5, "a.b": false,
                 "a.j": {"k": [1, "x"]} },
    "answers": [ { "on": "tool_sdk.alert", "ModuleName": "tool_sdk", "FuncName": "alert", "Result": "确定" },
                 { "frame": 10, "ModuleName": "platform_sdk", "FuncName": "init", "Result": "{\"code\":200}" } ] })");
  ASSERT_EQ(s.returns.size(), 5u);
  EXPECT_EQ(s.returns.at("tool_sdk.getVersionCode").AsInt(), 57);
  EXPECT_EQ(s.returns.at("tool_sdk.getNetworkType").AsString(), "wifi");
  // An object or array value is read as compact JSON text, without the spaces of the source.
  EXPECT_EQ(s.returns.at("a.j").AsString(), R"({"k":[1,"x"]})");
  ASSERT_EQ(s.answers.size(), 2u);
  EXPECT_EQ(s.answers[0].on, "tool_sdk.alert");
  EXPECT_EQ(s.answers[0].result, "确定");
  EXPECT_EQ(s.answers[1].frame, 10);
  EXPECT_EQ(s.answers[1].moduleName, "platform_sdk");
  // Both top-level keys are optional, so an empty object is a valid script.
  EXPECT_TRUE(LoadSdkScriptText("{}").answers.empty());
}

TEST(SdkScriptTest, RefusesMalformedScriptsWithAReason) {
  // Pairs a script text with a fragment its error must contain, so a text refused for some other
  // reason still fails the test.
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "offset 0"},
      {"{\"returns\": {}} trailing", "offset"},
      {"[]", "not a JSON object"},
      {R"({"return": {}})", "unknown key \"return\""},
      {R"({"returns": []})", "\"returns\" is not an object"},
      {R"({"returns": {"a.b": null}})", "is null"},
      {R"({"answers": {}})", "\"answers\" is not an array"},
      {R"({"answers": [1]})", "answer 0 is not an object"},
      {R"({"answers": [{"ModuleName": "m", "FuncName": "f", "Result": "r"}]})", "exactly one of"},
      {R"({"answers": [{"on": "m.f", "frame": 2, "ModuleName": "m", "FuncName": "f", "Result": "r"}]})", "exactly one of"},
      {R"({"answers": [{"frame": 0, "ModuleName": "m", "FuncName": "f", "Result": "r"}]})", "1 or more"},
      {R"({"answers": [{"frame": 1.5, "ModuleName": "m", "FuncName": "f", "Result": "r"}]})", "1 or more"},
      {R"({"answers": [{"on": "m.f", "FuncName": "f", "Result": "r"}]})", "\"ModuleName\""},
      {R"({"answers": [{"on": "m.f", "ModuleName": "m", "FuncName": 3, "Result": "r"}]})", "\"FuncName\""},
      {R"({"answers": [{"on": "m.f", "ModuleName": "m", "FuncName": "f"}]})", "\"Result\""},
      {R"({"answers": [{"on": "m.f", "ModuleName": "m", "FuncName": "f", "Result": "r", "Reslt": 1}]})", "unknown key \"Reslt\""},
      {"{\"returns\": {\"a.b\": \"\xc3\"}}", "offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      LoadSdkScriptText(c.text, "test.json");
      ADD_FAILURE() << "accepted";
    } catch (const SdkScriptError& e) {
      std::string what = e.what();
      // rfind with position 0 tests for a prefix: the message must open with the source name
      // passed as the second argument.
      EXPECT_EQ(what.rfind("test.json: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
}

// Texts whose reading would overflow the stack, or whose answers would not read back as JSON.
TEST(SdkScriptTest, RefusesDeepNestingAndLoneSurrogates) {
  // The brackets balance, so depth is the only thing wrong with this text.
  const std::string deep = "{\"returns\": {\"a.b\": " + std::string(200000, '[') + std::string(200000, ']') + "}}";
  const std::string cases[][2] = {
      {deep, "nesting deeper than 1000 levels"},
      {R"({"answers": [{"on": "m.f", "ModuleName": "m", "FuncName": "f", "Result": "\ude00"}]})", "lone surrogate"},
      {R"({"returns": {"a.b": {"\udbff": 1}}})", "surrogate"},
  };
  for (auto& [text, reason] : cases) {
    try {
      LoadSdkScriptText(text, "test.json");
      ADD_FAILURE() << "accepted: " << text.substr(0, 80);
    } catch (const SdkScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  // Nesting up to the limit (the two objects around the value count) and surrogate pairs are fine.
  const std::string nested = "{\"returns\": {\"a.b\": " + std::string(998, '[') + std::string(998, ']') + "}}";
  // 998 arrays plus the two enclosing objects make exactly 1000 levels. The text read back is 998
  // opening and 998 closing brackets, hence 1996 characters.
  EXPECT_EQ(LoadSdkScriptText(nested).returns.at("a.b").AsString().size(), 1996u);
  // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is these four bytes in
  // UTF-8.
  EXPECT_EQ(LoadSdkScriptText(R"({"returns": {"a.b": "\ud83d\ude00"}})").returns.at("a.b").AsString(), "\xF0\x9F\x98\x80");
}

TEST(SdkScriptTest, ValuesConvertToTheTypeOfTheCall) {
  SdkScript s = LoadSdkScriptText(R"({"returns": {"i": 7, "neg": -3, "f": 2.5, "whole": 4.0, "t": true, "s": "12",
      "sf": "0.25", "word": "wifi", "big": 3000000000, "obj": {"a": 1}, "st": "true"}})");
  auto v = [&](const char* k) { return s.returns.at(k); };
  EXPECT_EQ(v("i").AsInt(), 7);
  EXPECT_EQ(v("neg").AsInt(), -3);
  EXPECT_EQ(v("whole").AsInt(), 4);
  EXPECT_EQ(v("t").AsInt(), 1);
  EXPECT_EQ(v("s").AsInt(), 12);
  EXPECT_EQ(v("i").AsFloat(), 7.0f);
  EXPECT_EQ(v("f").AsFloat(), 2.5f);
  EXPECT_EQ(v("sf").AsFloat(), 0.25f);
  EXPECT_TRUE(v("t").AsBool());
  EXPECT_TRUE(v("i").AsBool());
  EXPECT_TRUE(v("st").AsBool());
  EXPECT_EQ(v("i").AsString(), "7");
  EXPECT_EQ(v("f").AsString(), "2.5");
  EXPECT_EQ(v("t").AsString(), "true");
  EXPECT_EQ(v("obj").AsString(), R"({"a":1})");
  // AsInt refuses instead of rounding or wrapping: 2.5 and "0.25" have fractions, and 3000000000
  // is above the int32 maximum of 2147483647. The whole number 4.0 passes above.
  for (const char* bad : {"f", "word", "big", "obj", "sf"}) EXPECT_THROW(v(bad).AsInt(), SdkScriptError) << bad;
  for (const char* bad : {"word", "obj"}) EXPECT_THROW(v(bad).AsFloat(), SdkScriptError) << bad;
  // The number 7 and the text "true" convert to bool, but the text "12" does not, although AsInt
  // accepts it.
  for (const char* bad : {"s", "word", "obj"}) EXPECT_THROW(v(bad).AsBool(), SdkScriptError) << bad;
}

TEST(SdkScriptTest, LoadsAFileAndNamesAMissingOne) {
  std::string path = ::testing::TempDir() + "sdk_script_test.json";
  {
    std::ofstream out(path);
    out << R"({"returns": {"tool_sdk.getVersionCode": 57}})";
  }
  // The writing stream has gone out of scope by now, so the text is flushed and the file closed
  // before it is read.
  EXPECT_EQ(LoadSdkScript(path).returns.at("tool_sdk.getVersionCode").AsInt(), 57);
  // Removing the file lets the same path serve as the missing one below.
  std::remove(path.c_str());
  try {
    LoadSdkScript(path);
    ADD_FAILURE() << "read a missing file";
  } catch (const SdkScriptError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

}  // namespace
