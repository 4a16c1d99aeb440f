// Package loading by address: companions, language variants, language switching, shared loads,
// translations and the asset manager's preload.
#include <gtest/gtest.h>

#include <stdexcept>

#include "brask/bindings.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_widgets.h"
#include "ui_fixture.h"

using namespace ui_test;
using engine::ui::UIPackage;

namespace {

struct PackagesTest : UIFixture {};

// The companion name is the part before the first dash plus "-com", so "a-b-c" gives "a-com". A
// dash in the first position does not split the name, so "-x" keeps all of itself and gives
// "-x-com". A name without a dash is used whole.
TEST_F(PackagesTest, CompanionNamesAndAddresses) {
  struct Case {
    const char* name;
    const char* companion;
  } cases[] = {{"battle-main", "battle-com"}, {"-x", "-x-com"}, {"common", "common-com"}, {"a-b-c", "a-com"}};
  for (const Case& c : cases) EXPECT_EQ(UIPackageLoading::CompanionName(c.name), c.companion) << c.name;
  EXPECT_EQ(UIPackageLoading::DescriptionAddress("Main"), "FGUI/Main/Main_fui.bytes");
}

TEST_F(PackagesTest, TheCompanionLoadsFirstAndAPackageEqualToItsCompanionIsSkipped) {
  AddPackageFiles("battle-main", Description("bm", "battle-main"));
  AddPackageFiles("battle-com", Description("bc", "battle-com"));
  Start();
  // Each entry is the package name plus "+" when a package arrived or "-" when the callback got
  // null, so one list checks order, count and outcome together.
  std::vector<std::string> order;
  UIPackageLoading::AddPackageEx("battle-main", false, AddressableLoadAsync([&](const std::string& n, UIPackage* p) {
    order.push_back(n + (p ? "+" : "-"));
  }));
  ASSERT_NE(UIPackage::GetByName("battle-com"), nullptr);
  // The companion sits at the front of the package list, so it was registered before the package
  // that asked for it. The callback still fires once, and for the requested name alone.
  EXPECT_EQ(UIPackage::GetPackages().front()->name(), "battle-com");
  EXPECT_EQ(order, (std::vector<std::string>{"battle-main+"}));
  // A registered package answers at once.
  UIPackageLoading::AddPackageEx("battle-main", false, AddressableLoadAsync([&](const std::string& n, UIPackage* p) {
    order.push_back(n + (p ? "+" : "-"));
  }));
  EXPECT_EQ(order.size(), 2u);
  // "battle-com" is its own companion: loading it does not loop.
  UIPackage::RemoveAllPackages();
  // Starting again from an empty package list, so a count of 1 can only come from this load. A
  // null callback is accepted here.
  UIPackageLoading::AddPackageEx("battle-com", false, nullptr);
  EXPECT_EQ(UIPackage::GetPackages().size(), 1u);
  // A missing description gives nothing and registers nothing.
  UIPackageLoading::AddPackageEx("nowhere", false, AddressableLoadAsync([&](const std::string& n, UIPackage* p) {
    order.push_back(n + (p ? "+" : "-"));
  }));
  EXPECT_EQ(order.back(), "nowhere-");
}

TEST_F(PackagesTest, LanguageVariantsAndSwitchLanguageReloadTheAtlas) {
  AddPackageFiles("txt-ch", Description("ch", "txt-ch"));
  // The English side has an atlas and no description, because a variant replaces only the file and
  // not the package. Its pixels have red 9 where AddPackageFiles writes red 1, which is how the
  // checks below tell the two atlases apart.
  files.push_back({"FGUI/txt-en/txt-en_atlas0.png", MakePng(4, 4, 9, 9, 9)});
  Start();
  UIPackageLoading::SetDefaultPack("txt-ch");
  struct Case {
    const char* lang;
    const char* variant;
  } cases[] = {{"", ""}, {"txt-ch", ""}, {"txt-en", "FGUI/txt-en/txt-en_atlas0.png"}};
  // A variant address exists only when a language is set and differs from the default pack. With
  // "txt-en" the pack name is replaced in both folder and file name, while an empty language or
  // "txt-ch" itself gives an empty address.
  for (const Case& c : cases) {
    UIPackageLoading::SwitchLanguage(c.lang);
    EXPECT_EQ(UIPackageLoading::VariantAddress("txt-ch", "txt-ch_atlas0.png"), c.variant) << c.lang;
  }
  EXPECT_EQ(UIPackageLoading::VariantAddress("other", "other_atlas0.png"), "") << "only packages named after the default pack";

  UIPackageLoading::SwitchLanguage("txt-ch");
  UIPackageLoading::AddPackageEx("txt-ch", false, nullptr);
  UIPackage* p = UIPackage::GetByName("txt-ch");
  engine::ui::PackageItem* atlas = p->GetItem("a0");
  // Asking for the image's asset is what brings in its atlas, so this must come before the atlas
  // texture is looked at.
  p->GetItemAsset(p->GetItem("i0"));
  ASSERT_NE(atlas->texture, nullptr);
  EXPECT_EQ(atlas->texture->texPath, "FGUI/txt-ch/txt-ch_atlas0.png");
  // The first pixel's red value identifies the loaded file by content, which a check of the path
  // alone would not prove.
  auto red = [](engine::ui::UITexture& t) { return dynamic_cast<engine::Texture2D&>(*t.nativeTexture()).GetPixel32(0, 0).r; };
  EXPECT_EQ(red(*atlas->texture), 1);
  UIPackageLoading::SwitchLanguage("txt-en");
  UIPackageLoading::ApplyLanguageChange();
  EXPECT_EQ(atlas->texture->texPath, "FGUI/txt-en/txt-en_atlas0.png");
  EXPECT_EQ(red(*p->GetItem("i0")->texture), 9) << "the image follows its atlas";
  EXPECT_EQ(BundleRefs("txt-ch"), 0) << "the old atlas was given back";
  // The second call checks that unloading twice is harmless: the reference count must end at 0,
  // with nothing given back a second time.
  UIPackageLoading::UnloadAssets(p);
  UIPackageLoading::UnloadAssets(p);
  EXPECT_EQ(BundleRefs("txt-en"), 0);
}

TEST_F(PackagesTest, ASecondAsyncLoadSharesTheFirstAndPreloadGoesThroughTheUIRoot) {
  AddPackageFiles("Main", Description("m1", "Main"));
  AddPackageFiles("Other", Description("o1", "Other"));
  Start();
  int done = 0;
  // A delivered package adds 1 and a null one adds 100, so a final count of 2 means two successes
  // and cannot be reached with a failure among them.
  AddressableLoadAsync count([&](const std::string&, UIPackage* p) { done += p ? 1 : 100; });
  UIPackageLoading::AddPackageEx("Main", true, count);
  UIPackageLoading::AddPackageEx("Main", true, count);
  // Both requests wait on a single entry, so the second one starts no load of its own.
  EXPECT_EQ(UIPackageLoading::pendingCount(), 1u);
  EXPECT_EQ(done, 0) << "completions arrive on a later frame";
  Step(3);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(UIPackage::GetPackages().size(), 1u);
  EXPECT_EQ(BundleRefs("main"), 0) << "the description's reference was given back once";

  std::vector<int32_t> progress;
  // The synchronous preload has already reported its progress when the call returns, so no frame
  // is stepped before the checks. It also takes one reference on the UI root, unlike a plain
  // AddPackageEx.
  am.PreloadUIPackages({"Other"}, false, ActionInt([&](int32_t n) { progress.push_back(n); }));
  EXPECT_EQ(progress, (std::vector<int32_t>{1}));
  EXPECT_EQ(root->PackageRefCount("Other"), 1);
  EXPECT_NE(UIPackage::GetByName("Other"), nullptr);
}

TEST_F(PackagesTest, ScriptsPreloadPackagesWithARunningCount) {
  AddPackageFiles("Main", Description("m1", "Main"));
  AddPackageFiles("Other", Description("o1", "Other"));
  Start();
  RegisterFrameworkBindings();
  engine::script::LuaEnv env;
  // The Lua callback appends each count it receives to the global "got", which the next chunk
  // joins into text. Two packages must therefore read "1,2", a running total and not a 1 for each
  // package.
  env.DoString("got = {} CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance:PreloadUIPackages("
               "{'Main', 'Other'}, false, function(n) got[#got + 1] = n end)",
               "test");
  EXPECT_EQ(env.DoString("return table.concat(got, ',')", "test")[0].text, "1,2");
  EXPECT_EQ(root->PackageRefCount("Main"), 1);
  EXPECT_EQ(root->PackageRefCount("Other"), 1);
  EXPECT_NE(UIPackage::GetByName("Other"), nullptr);
}

// A load callback that raises: the description's reference still goes back, and every other
// waiter of the same load is still told.
TEST_F(PackagesTest, ARaisingLoadCallbackGivesTheReferenceBackAndLetsTheOtherWaitersRun) {
  AddPackageFiles("Main", Description("m1", "Main"));
  AddPackageFiles("Other", Description("o1", "Other"));
  Start();
  AddressableLoadAsync raising([](const std::string&, UIPackage*) { throw std::runtime_error("load callback fails"); });
  // In a synchronous load the exception travels to the caller, but only after the package was
  // registered, so the package stays available.
  EXPECT_THROW(UIPackageLoading::AddPackageEx("Main", false, raising), std::runtime_error);
  EXPECT_NE(UIPackage::GetByName("Main"), nullptr);
  EXPECT_EQ(BundleRefs("main"), 0) << "sync";

  int told = 0;
  // The raising callback is queued first on purpose: the counting one behind it would go untold if
  // the exception ended the round of callbacks. The frames stepped next must not throw either,
  // since that would fail the test.
  UIPackageLoading::AddPackageEx("Other", true, raising);
  UIPackageLoading::AddPackageEx("Other", true, AddressableLoadAsync([&](const std::string&, UIPackage* p) { told += p ? 1 : 100; }));
  Step(3);
  EXPECT_EQ(told, 1) << "the waiter after the raising one";
  EXPECT_EQ(UIPackageLoading::pendingCount(), 0u);
  EXPECT_EQ(BundleRefs("other"), 0) << "async";
}

TEST_F(PackagesTest, StringSourcesTranslateTextsAndGiveTheirReferenceBack) {
  AddPackageFiles("Main", Description("m1", "Main"));
  // The string's name joins the package id, the component id and the child id: "m1", "c0" and "n1"
  // point at the title text of Window, whose own text is "Hello".
  files.push_back({"Lang/en.xml", R"(<resources><string name="m1+c0-n1">Hi there</string></resources>)"});
  files.push_back({"Lang/bad.xml", "<resources><string"});
  Start();
  std::vector<bool> results;
  UIPackageLoading::SetStringSource("Lang/en.xml", false, ActionBool([&](bool ok) { results.push_back(ok); }));
  UIPackageLoading::SetStringSource("Lang/none.xml", false, ActionBool([&](bool ok) { results.push_back(ok); }));
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
  // Malformed XML is raised as an error, whereas a missing file merely reports false. The
  // reference check after it covers the good and the damaged source alike.
  EXPECT_THROW(UIPackageLoading::SetStringSource("Lang/bad.xml", false, nullptr), std::runtime_error);
  EXPECT_EQ(BundleRefs("lang"), 0);
  UIPackageLoading::AddPackageEx("Main", false, nullptr);
  // The translations were set before the package was added and the window created, so the new
  // title already shows the translated text.
  auto w = std::dynamic_pointer_cast<engine::ui::UIComponent>(UIPackage::CreateObject("Main", "Window"));
  EXPECT_EQ(static_cast<engine::ui::UITextField*>(w->GetChild("title"))->text(), "Hi there");
}

}  // namespace
