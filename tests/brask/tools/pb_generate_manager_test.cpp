// The protobuf data generation helper: the two paths it makes of a file, and a folder walk
// reported to the script's generator.
#include "brask/tools/pb_generate_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "brask/bindings.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "tests/support/temp_dir.h"

using Wexa::Brask::PbGenerateManager;

namespace {

// The members are built in this order, so the engine and the root object exist by the time
// instance() is asked for the manager.
struct PbGenerate : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<engine::GameObject> root = engine::GameObject::Create("PersistRoot");
  PbGenerateManager* pb = PbGenerateManager::instance();
};

}  // namespace

// Both paths start from the innermost folder named exactly Assets. The source drops a leading
// Assets/Sources/ and otherwise keeps Assets/. The target leaves Assets out, puts Proto in place
// of the file's own folder and turns .json into .bytes:
// /work/game/Assets/Sources/Battle/Json/skill.json gives Battle/Json/skill.json and
// Sources/Battle/Proto/skill.bytes. A file directly in Assets has no folder to replace, so it
// yields no paths, like one with no Assets folder above it.
TEST_F(PbGenerate, PathsOfAFile) {
  struct Case {
    const char* file;
    const char* source;  // nullptr: skipped
    const char* target;
  } cases[] = {
      {"/work/game/Assets/Sources/Battle/Json/skill.json", "Battle/Json/skill.json", "Sources/Battle/Proto/skill.bytes"},
      {"C:\\game\\Assets\\Sources\\Battle\\Json\\skill.json", "Battle/Json/skill.json",
       "Sources/Battle/Proto/skill.bytes"},
      // "Assets" inside a folder name above the project, and an "Assets" folder above it.
      {"/home/u/MyAssets/game/Assets/Sources/Battle/Json/skill.json", "Battle/Json/skill.json",
       "Sources/Battle/Proto/skill.bytes"},
      {"/Assets/old/game/Assets/Sources/Battle/Json/skill.json", "Battle/Json/skill.json",
       "Sources/Battle/Proto/skill.bytes"},
      // The root is removed only in front, never inside a name.
      {"/g/Assets/Sources/X/MyAssets/Sources/a.json", "X/MyAssets/Sources/a.json", "Sources/X/MyAssets/Proto/a.bytes"},
      {"/g/Assets/Sources/Battle/Json/a.json.json", "Battle/Json/a.json.json", "Sources/Battle/Proto/a.bytes.bytes"},
      {"/g/Assets/Sources/Battle/Json/skill", "Battle/Json/skill", "Sources/Battle/Proto/skill.bytes"},
      {"/g/Assets/Other/Json/skill.json", "Assets/Other/Json/skill.json", "Other/Proto/skill.bytes"},
      {"/g/Assets/Json/skill.json", "Assets/Json/skill.json", "Proto/skill.bytes"},
      // A folder named like the file.
      {"/g/Assets/Sources/a.json/a.json", "a.json/a.json", "Sources/Proto/a.bytes"},
      {"/g/Assets/skill.json", nullptr, nullptr},
      {"/home/u/MyAssets/Json/skill.json", nullptr, nullptr},
      {"skill.json", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto paths = pb->MakePaths(c.file);
    if (!c.source) {
      EXPECT_FALSE(paths) << c.file;
      continue;
    }
    // Stops the test on a missing result, because the next lines read through it.
    ASSERT_TRUE(paths) << c.file;
    EXPECT_EQ(paths->source, c.source) << c.file;
    EXPECT_EQ(paths->target, c.target) << c.file;
  }
}

// Adds a Lua environment whose generator is registered with the manager, and a temporary folder
// for real files.
struct PbGenerateLua : PbGenerate {
  std::unique_ptr<engine::script::LuaEnv> env;
  brask_test::TempDir tmp{"brask_pb_"};

  void SetUp() override {
    static const bool bound = [] {
      engine::script::BindEngineCoreOnce();
      BindPbGenerateManager();
      return true;
    }();
    (void)bound;
    env = std::make_unique<engine::script::LuaEnv>();
    // The generator notes its message, the two paths and whether a finish callback came along,
    // then calls that callback itself.
    env->DoString(R"(
      pb = CS.Wexa.Brask.MonoSingleton(CS.Wexa.Brask.PbGenerateManager).instance
      calls = {}
      pb:RegisterCallBack({__onGenerateCallBack__ = function(msg, source, target, finish)
        calls[#calls + 1] = msg .. " " .. source .. " " .. target .. " " .. tostring(finish ~= nil)
        if finish then finish() end
      end})
    )", "test");
  }
  void TearDown() override {
    // The manager gives up its hold on the Lua table first, while the environment that owns it
    // still exists.
    pb->ResetLuaEnv();
    env.reset();
  }
  std::string Text(const std::string& expr) { return env->DoString("return " + expr, "test")[0].text; }
  void Write(const std::string& rel) {
    const auto path = tmp.path() / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
  }
};

TEST_F(PbGenerateLua, AFolderCallsTheGeneratorOncePerJsonFile) {
  // Three files in two folders: the text file is passed over and the subfolder is walked. For
  // sub/a.json it is sub that Proto replaces, so the target keeps Json:
  // Sources/Battle/Json/Proto/a.bytes.
  Write("Assets/Sources/Battle/Json/b.json");
  Write("Assets/Sources/Battle/Json/sub/a.json");
  Write("Assets/Sources/Battle/Json/notes.txt");
  const std::string folder = (tmp.path() / "Assets/Sources/Battle/Json").string();
  env->DoString("pb:GeneratePbFilePath('Skill', '" + folder + "')", "test");
  EXPECT_EQ(Text("table.concat(calls, '|')"),
            "Skill Battle/Json/b.json Sources/Battle/Proto/b.bytes false|"
            "Skill Battle/Json/sub/a.json Sources/Battle/Json/Proto/a.bytes false");
}

TEST_F(PbGenerateLua, OneFileWithAFinishCallbackAndAMissingFolder) {
  // The path is handled as text, as no such file is written here. The generator calls finish once,
  // so done ends at 1.
  env->DoString(R"(
    done = 0
    pb:GeneratePbFile("Item", "/g/Assets/Sources/Item/Json/item.json", nil, function() done = done + 1 end)
  )", "test");
  EXPECT_EQ(Text("calls[1]"), "Item Item/Json/item.json Sources/Item/Proto/item.bytes true");
  EXPECT_EQ(Text("tostring(done)"), "1");
  // pcall returns false and then the message; select takes the message, and match cuts it down to
  // the words looked for.
  EXPECT_EQ(Text("tostring(select(2, pcall(pb.GeneratePbFilePath, pb, 'Item', '/no/such/folder'))):match('no folder') or 'none'"),
            "no folder");
  // Dropped by the reset: the paths are still made, and nothing is called.
  pb->ResetLuaEnv();
  env->DoString("pb:GeneratePbFile('Item', '/g/Assets/Sources/Item/Json/item.json', nil, nil)", "test");
  EXPECT_EQ(Text("tostring(#calls)"), "1");
}
