/*
 * Checks how lists of member names decide which members of a class a script can reach, from the
 * single decision up to a running Lua state. MemberAllowed is tried by itself first, then
 * BlackListGen turns binding lists and declared members into entries to leave out, and
 * ClassRegistry finds the list that belongs to a class name. The last test carries a black list
 * through ClassBinder into LuaEnv and looks at what a script sees. XLuaGenConfig keeps its binding
 * table in static state, so an Expose call in one test changes what later tests in the same
 * process read.
 */
#include "engine/script/member_list.h"

#include <gtest/gtest.h>

#include "brask/core/xlua_gen_config.h"
#include "engine/script/class_binder.h"
#include "engine/script/class_registry.h"
#include "engine/script/lua_env.h"

using engine::script::MemberAllowed;
using engine::script::MemberInfo;
using engine::script::MemberKind;

TEST(MemberList, FilterTable) {
  using L = std::vector<std::string>;
  struct Case {
    // An empty list filters nothing. A list that starts with "@" names what to leave out, and one
    // without it names what to keep.
    L list;
    const char* member;
    MemberKind kind;
    bool bound;
  } cases[] = {
      {{}, "Anything", MemberKind::Method, true},
      {{"Load", "count"}, "Load", MemberKind::Method, true},
      {{"Load", "count"}, "Other", MemberKind::Method, false},
      {{"Load", "count"}, "get_count", MemberKind::Property, true},   // accessor under the property name
      {{"Load", "get_count"}, "set_count", MemberKind::Property, true},
      {{"@", "Initialize"}, "Initialize", MemberKind::Method, false},
      {{"@", "Initialize"}, "Load", MemberKind::Method, true},
      {{"@"}, "Anything", MemberKind::Method, true},                   // the flag alone binds everything
      {{"@", "level"}, "get_level", MemberKind::Property, false},
      {{"Load"}, ".ctor", MemberKind::Constructor, true},             // constructors and events are never filtered
      {{"@", "changed"}, "changed", MemberKind::Event, true},
      {{"Load"}, "Loader", MemberKind::Method, false},                // whole names, not prefixes
  };
  for (auto& c : cases) EXPECT_EQ(MemberAllowed(c.list, c.member, c.kind), c.bound) << c.member;
}

namespace {
// Supplies the members of a class to BlackListGen in place of real type information. The last
// element holds one inner list per overload: {{}} is a single overload without parameters, while
// {} means there are none, as for a property or field.
std::vector<MemberInfo> Declared(const std::string& cls) {
  if (cls == "Launcher")
    return {{"ResetToLaunch", MemberKind::Method, false, {{}}},
            {"hasSDKInit", MemberKind::Field, true, {}},
            {"InitBugly", MemberKind::Method, false, {{"System.String"}}},
            {"Start", MemberKind::Method, false, {{}}},
            {"OnPause", MemberKind::Method, false, {{"System.Boolean"}, {"System.Int32", "System.String"}}},
            {"version", MemberKind::Property, false, {}},
            {".ctor", MemberKind::Constructor, true, {{}}}};
  if (cls == "AssetManager")
    return {{"Initialize", MemberKind::Method, false, {{}}},
            {"Reset", MemberKind::Method, false, {{"System.Boolean"}}},
            {"LoadAssetSync", MemberKind::Method, false, {{"System.String"}}}};
  return {};
}
}  // namespace

TEST(MemberList, BlackListGenFromTheBindingLists) {
  auto gen = XLuaGenConfig::BlackListGen(&Declared);
  using E = std::vector<std::string>;
  // The comparison covers order too. OnPause gives one entry per overload, with the parameter
  // types after the name, while Start and version need just the two names. LoadAssetSync is absent
  // because the AssetManager list starts with "@" and does not name it.
  std::vector<E> expected = {
      {"AssetManager", "Initialize"},
      {"AssetManager", "Reset", "System.Boolean"},
      {"Launcher", "Start"},
      {"Launcher", "OnPause", "System.Boolean"},
      {"Launcher", "OnPause", "System.Int32", "System.String"},
      {"Launcher", "version"},
  };
  EXPECT_EQ(gen, expected);
}

TEST(MemberList, XLuaGenConfigData) {
  EXPECT_STREQ(XLuaGenConfig::BlackListFlag, "@");
  EXPECT_EQ(XLuaGenConfig::BlackList().size(), 21u);
  auto& t = XLuaGenConfig::LuaCallCSharpTable();
  EXPECT_EQ(t.at("Launcher"), (std::vector<std::string>{"ResetToLaunch", "hasSDKInit", "InitBugly"}));
  EXPECT_EQ(t.at("AssetManager"), (std::vector<std::string>{"@", "Initialize", "Reset"}));
  // This changes the shared table for the rest of the process. BlackListGenFromTheBindingLists
  // needs the three-name Launcher list, so it has to run before this line.
  XLuaGenConfig::Expose("Launcher", {"ResetToLaunch"});  // entered twice: the later list wins
  EXPECT_EQ(XLuaGenConfig::LuaCallCSharpTable().at("Launcher"), (std::vector<std::string>{"ResetToLaunch"}));
  const auto& cb = XLuaGenConfig::CSharpCallLua();
  EXPECT_NE(std::find(cb.begin(), cb.end(), "Wexa.Brask.ActionVector3Bool"), cb.end());
}

TEST(MemberList, ListsNamedByShortNameApplyToNamespacedClasses) {
  using engine::script::ClassRegistry;
  EXPECT_EQ(ClassRegistry::ShortListName("Wexa.Brask.AssetManager"), "AssetManager");
  EXPECT_EQ(ClassRegistry::ShortListName("Launcher"), "Launcher");
  // For a generic name the argument loses its namespace, but the outer name keeps its own.
  EXPECT_EQ(ClassRegistry::ShortListName("Wexa.Brask.Singleton<Wexa.Brask.AssetManager>"),
            "Wexa.Brask.Singleton<AssetManager>");
  ClassRegistry reg;
  // Stored under the short name, the list is still found when asked for by the full name.
  reg.SetMemberList("AssetManager", {"@", "Initialize", "Reset"});
  ASSERT_NE(reg.MemberList("Wexa.Brask.AssetManager"), nullptr);
  EXPECT_EQ(reg.MemberList("Wexa.Brask.AssetManager")->front(), "@");
  reg.SetMemberList("Wexa.Brask.AssetManager", {"Load"});  // an exact entry wins
  EXPECT_EQ(reg.MemberList("Wexa.Brask.AssetManager")->front(), "Load");
  EXPECT_EQ(reg.MemberList("Other.Thing"), nullptr);
}

namespace {
// A stand-in of the old web loader with the movie members the general black list names.
struct OldWebLoader {
  int movie() const { return 1; }
  int GetMovieTexture() const { return 2; }
  int GetMovieTexture(int frame) const { return frame; }
  std::string url = "u";
};
}  // namespace

TEST(MemberList, TheGeneralBlackListKeepsItsMembersOut) {
  // A method entry names its parameter types: only the overload without parameters goes.
  engine::script::ClassRegistry reg;
  reg.SetBlackList(XLuaGenConfig::BlackList());
  engine::script::ClassBinder<OldWebLoader>(reg, "Engine", "WWW")
      .Constructor<>()
      .Property("movie", &OldWebLoader::movie)
      .Method("GetMovieTexture", static_cast<int (OldWebLoader::*)() const>(&OldWebLoader::GetMovieTexture))
      .Method("GetMovieTexture", static_cast<int (OldWebLoader::*)(int) const>(&OldWebLoader::GetMovieTexture))
      .Field("url", &OldWebLoader::url);
  engine::script::LuaEnv env(&reg);
  // pcall stands last so that both of its results are returned, the flag and the message, which
  // makes five values in all.
  auto r = env.DoString("local w = CS.Engine.WWW() return tostring(w.movie), w:GetMovieTexture(7), w.url, pcall(w.GetMovieTexture, w)");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].text, "nil");
  EXPECT_EQ(r[1].integer, 7);
  EXPECT_EQ(r[2].text, "u");
  EXPECT_FALSE(r[3].boolean);
  EXPECT_NE(r[4].text.find("System.Int32 expected, got no value"), std::string::npos) << r[4].text;
}
