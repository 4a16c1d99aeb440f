// The director from a script: members, events, and a handle that reads as destroyed.
#include <gtest/gtest.h>

#include "engine/script/bind_core.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_env.h"
#include "engine/timeline/timeline_lua.h"
#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

TEST_F(TimelineTest, ScriptsDriveADirectorAndADestroyedOneRaisesAClearError) {
  // The core and timeline classes are bound before the environment is made and before the script
  // names the director or its enums.
  script::BindEngineCoreOnce();
  BindTimelineClasses();
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  auto tl = b.Build();
  script::LuaEnv env;
  env.Global().Set("director", director);
  env.Global().Set("asset", tl.get());
  // No frame runs between Play and the return, so the time reads back as exactly the 1.5 that was
  // written.
  auto r = env.DoString(R"(
    director.playableAsset = asset
    director.extrapolationMode = CS.Engine.DirectorWrapMode.Loop
    local played = 0
    director:played('+', function(d) played = played + 1 end)
    director:Play()
    director.time = 1.5
    return director.state == CS.Engine.PlayState.Playing, director.duration, director.time, played,
           director.playableAsset.outputTrackCount, director.extrapolationMode)",
                        "test");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_TRUE(r[0].boolean);
  EXPECT_EQ(r[1].number, 5);
  EXPECT_EQ(r[2].number, 1.5);
  EXPECT_EQ(r[3].integer, 1);
  EXPECT_EQ(r[4].integer, 1);
  EXPECT_EQ(r[5].integer, 1);
  // The listener is a Lua function, so it is dropped while its environment still exists.
  director->played.Clear();
  // Destroys the director along with its object. The Lua global still refers to it, so the call
  // must end in a script error that pcall can catch. The fixture's `director` pointer must not be
  // used from here on.
  Object::DestroyImmediate(host.get());
  auto e = env.DoString(R"(
    local ok, err = pcall(function() director:Play() end)
    return ok, tostring(err))",
                        "test");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_FALSE(e[0].boolean);
  EXPECT_NE(e[1].text.find("destroyed"), std::string::npos) << e[1].text;
}

}  // namespace
}  // namespace engine::timeline_test
