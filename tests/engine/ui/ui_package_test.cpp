// Package descriptions: what parses, what is refused (with the package name and the offset),
// and that a refused description registers nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

// The package registry is static, so it outlives each test's fixture. Clearing it in SetUp as well
// as TearDown gives a test an empty registry whatever ran before it. TearDown also runs before the
// members are destroyed, so packages go while `engine` and `log` still exist.
struct PackageTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  void SetUp() override { UIPackage::RemoveAllPackages(); }
  void TearDown() override { UIPackage::RemoveAllPackages(); }
};

// The values here are tied to the assertions that use them: "selected": 1 starts the controller on
// page "b" while the display gear lists only "a", so "shown" begins hidden; "numItems": 3 fixes
// the list's child count; and i0 is used by a single image, which fixes its reference count.
// Change a value together with its checks.
const char* kGood = R"({"id": "p1", "name": "Main", "items": [
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 64, "height": 64},
  {"id": "i0", "type": "image", "name": "bg", "atlas": "a0", "rect": [0, 0, 32, 32]},
  {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20, "customData": "cell=1",
   "children": [{"type": "text", "id": "t", "name": "title", "text": "cell", "fontSize": 10}]},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300, "extension": "label",
   "customData": "order=2", "controllers": [{"name": "tab", "pages": ["a", "b"], "selected": 1}],
   "children": [
     {"type": "image", "id": "n0", "name": "bg", "src": "i0", "alpha": 0.5},
     {"type": "text", "id": "n1", "name": "title", "text": "Hello", "fontSize": 20},
     {"type": "component", "id": "n2", "name": "cell", "src": "c1", "x": 10, "y": 20},
     {"type": "list", "id": "n3", "name": "list", "defaultItem": "c1", "numItems": 3, "width": 100, "height": 100},
     {"type": "graph", "id": "n4", "name": "shown", "gears": [{"kind": "display", "controller": "tab", "pages": {"a": []}}]}]}]})";

TEST_F(PackageTest, AGoodDescriptionRegistersByIdNameAndGivenNameAndBuildsTheTree) {
  std::string err;
  UIPackage* p = UIPackage::AddPackage(std::string_view(kGood), "ui-main", nullptr, &err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_EQ(UIPackage::GetById("p1"), p);
  EXPECT_EQ(UIPackage::GetByName("Main"), p);
  EXPECT_EQ(UIPackage::GetByName("ui-main"), p);
  // The prefix is the asset name passed to AddPackage, not the description's own "name": "ui-main"
  // + "_" + "atlas0.png".
  EXPECT_EQ(p->GetItem("a0")->file, "ui-main_atlas0.png") << "files carry the asset-name prefix";

  // The dynamic cast checks that "extension": "label" produced a real UILabel, not a plain
  // component with a label's compType. The static casts further down are unchecked and rely on the
  // child types written in kGood.
  auto w = std::dynamic_pointer_cast<UILabel>(UIPackage::CreateObject("Main", "Window"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->compType, CompType::Label);
  EXPECT_EQ(w->data(), "order=2");
  EXPECT_EQ(w->numChildren(), 5);
  EXPECT_FLOAT_EQ(w->GetChild("bg")->originAlpha, 0.5f);
  EXPECT_EQ(static_cast<UITextField*>(w->GetChild("title"))->text(), "Hello");
  EXPECT_EQ(w->GetChild("cell")->x(), 10);
  EXPECT_EQ(static_cast<UIComponent*>(w->GetChild("cell"))->data(), "cell=1");
  EXPECT_EQ(static_cast<UIList*>(w->GetChild("list"))->numChildren(), 3);
  // The display gear follows the controller's selected page ("b": hidden).
  EXPECT_FALSE(w->GetChild("shown")->visible());
  // Page 0 is "a", the page the gear lists, so the change alone must show the child again, with no
  // rebuild of the window.
  w->GetController("tab")->set_selectedIndex(0);
  EXPECT_TRUE(w->GetChild("shown")->visible());
  // Display objects mirror the tree.
  EXPECT_EQ(w->GetChild("cell")->displayObject()->transform()->parent(), w->displayObject()->transform());
  // The image retains its item while it lives.
  PackageItem* bg = p->GetItem("i0");
  // Only child n0 shows i0, hence exactly one reference. The count must fall on Dispose itself,
  // because `w` still holds the window when it is read again.
  EXPECT_EQ(bg->refCount(), 1);
  w->Dispose();
  EXPECT_EQ(bg->refCount(), 0);
}

TEST_F(PackageTest, BadDescriptionsFailWithTheNameAndOffsetAndRegisterNothing) {
  // Each count of 1000 is accepted by itself; it is the product that is too large. A holds 1000 of
  // B and each B holds 1000 of C, so one A would need 1000 x 1000 = 1,000,000 C objects, besides
  // the B objects.
  const std::string huge = R"({"id": "p", "name": "P", "items": [
    {"id": "c1", "type": "component", "name": "A", "children": [{"type": "list", "defaultItem": "c2", "numItems": 1000}]},
    {"id": "c2", "type": "component", "name": "B", "children": [{"type": "list", "defaultItem": "c3", "numItems": 1000}]},
    {"id": "c3", "type": "component", "name": "C"}]})";
  // `what` labels a failing case in the test output, and `message` is matched as a substring, so
  // the wording around it may change. In "huge list count" the list also names its own component,
  // yet the expected message is the one about "numItems": the range error is reported in
  // preference to the cycle.
  struct Case {
    const char* what;
    std::string json;
    const char* message;
  } cases[] = {
      {"not JSON", R"({"id": "p", "name": )", "bad description: Invalid value"},
      {"missing item", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "image", "src": "nope"}]}]})", "missing item \"nope\""},
      {"cycle", R"({"id": "p", "name": "P", "items": [
         {"id": "a", "type": "component", "name": "A", "children": [{"type": "component", "src": "b"}]},
         {"id": "b", "type": "component", "name": "B", "children": [{"type": "component", "src": "a"}]}]})",
       "dependency cycle"},
      {"self cycle", R"({"id": "p", "name": "P", "items": [
         {"id": "a", "type": "component", "name": "A", "children": [{"type": "list", "defaultItem": "a", "numItems": 1}]}]})",
       "dependency cycle"},
      {"unknown child type", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "spaceship"}]}]})", "unknown child type \"spaceship\""},
      {"huge list count", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "list", "defaultItem": "c", "numItems": 100000000}]}]})", "\"numItems\" must be an integer"},
      {"huge expansion", huge, "makes too many objects"},
      {"wrong kind", R"({"id": "p", "name": "P", "items": [{"id": "i", "type": "misc", "name": "x"},
         {"id": "c", "type": "component", "name": "W", "children": [{"type": "component", "src": "i"}]}]})", "is not a component"},
      {"no id", R"({"name": "P", "items": []})", "\"id\" must be a non-empty string"},
      // A group chain is walked by visibility queries: it must end.
      {"group names itself", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "group", "id": "g", "group": "g"}]}]})", "groups form a cycle"},
      {"groups name each other", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "group", "id": "g1", "group": "g2"}, {"type": "group", "id": "g2", "group": "g1"}]}]})",
       "groups form a cycle"},
      {"group is no group", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "graph", "id": "a"}, {"type": "graph", "id": "b", "group": "a"}]}]})",
       "\"group\" \"a\" is not a group"},
      {"group names no sibling", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "graph", "id": "b", "group": "nope"}]}]})", "\"group\" \"nope\" is not a group"},
      // Sizes become integers and scales multiply: numbers beyond range are refused, not wrapped.
      {"huge rect", R"({"id": "p", "name": "P", "items": [{"id": "a0", "type": "atlas", "name": "a", "file": "a.png"},
         {"id": "i", "type": "image", "name": "x", "atlas": "a0", "rect": [0, 0, 1e300, 1e300]}]})",
       "\"rect\" must be four finite numbers"},
      {"huge scale", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "graph", "scale": [1e300, 1]}]}]})", "\"scale\" must be a pair of finite numbers"},
      {"huge pivot", R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W",
         "children": [{"type": "graph", "pivot": [0, -1e300]}]}]})", "\"pivot\" must be a pair of finite numbers"},
  };
  // The cases share one registry with no clean-up between them, and nearly all reuse the id "p".
  // That works because a refused description leaves nothing behind, which the last two checks
  // confirm for each case before the next begins.
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(UIPackage::AddPackage(std::string_view(c.json), "bad-pkg", nullptr, &err), nullptr) << c.what;
    // The name expected here is the one given to AddPackage, which is known even when the text is
    // not JSON and no "name" can be read from it.
    EXPECT_NE(err.find("UI package 'bad-pkg'"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(" at offset "), std::string::npos) << c.what << ": " << err;
    EXPECT_TRUE(UIPackage::GetPackages().empty()) << c.what;
    EXPECT_EQ(UIPackage::GetByName("P"), nullptr) << c.what;
  }
}

// Images without an atlas show the toolkit's one empty texture and retain nothing; it survives
// their disposal and, once disposed itself, is made anew on the next use.
TEST_F(PackageTest, ImagesWithoutAnAtlasShareTheEmptyTexture) {
  const char* json = R"({"id": "e", "name": "E", "items": [
    {"id": "i0", "type": "image", "name": "a"}, {"id": "i1", "type": "image", "name": "b"},
    {"id": "c", "type": "component", "name": "W", "children": [{"type": "image", "src": "i0"}, {"type": "image", "src": "i1"}]}]})";
  std::string err;
  UIPackage* p = UIPackage::AddPackage(std::string_view(json), "e", nullptr, &err);
  ASSERT_NE(p, nullptr) << err;
  // The textures are read after this build, in which both images are made from their items.
  auto w = UIPackage::CreateObject("E", "W");
  PackageItem *a = p->GetItem("i0"), *b = p->GetItem("i1");
  ASSERT_NE(a->texture, nullptr);
  EXPECT_EQ(a->texture, UITexture::Empty());
  EXPECT_EQ(b->texture, a->texture);
  auto* native = a->texture->nativeTexture();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->width(), 1);
  // With no atlas item to refer to, there is nothing for the image to retain or release.
  EXPECT_EQ(a->atlasRef, nullptr);
  w->Dispose();
  EXPECT_TRUE(UITexture::Empty()->holdsTexture()) << "an image's disposal leaves the shared one";
  // This copy keeps the old texture object alive past DisposeEmpty, so its state can still be
  // read. It also keeps the old address occupied, so the inequality below can't fail through a new
  // object landing in the same place.
  const std::shared_ptr<UITexture> before = UITexture::Empty();
  UITexture::DisposeEmpty();
  EXPECT_FALSE(before->holdsTexture());
  EXPECT_NE(UITexture::Empty(), before);
  EXPECT_TRUE(UITexture::Empty()->holdsTexture());
}

// A list whose item package went makes no items: its count says what it holds, the log says why.
TEST_F(PackageTest, AListThatCannotMakeItsItemsSaysSo) {
  std::string err;
  ASSERT_NE(UIPackage::AddPackage(std::string_view(kGood), "ui-main", nullptr, &err), nullptr) << err;
  auto w = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Main", "Window"));
  auto* list = static_cast<UIList*>(w->GetChild("list"));
  ASSERT_EQ(list->numChildren(), 3);
  // The package was added as "ui-main" but is removed by the name in its description. The window
  // and its three existing items stay alive through `w`, so `list` remains valid.
  UIPackage::RemovePackage("Main");
  // Going from 3 to 8 needs five new items from c1, which went with the package. The count must
  // stay at 3 and not report the 8 asked for.
  list->set_numItems(8);
  EXPECT_EQ(list->numChildren(), 3);
  EXPECT_EQ(list->numItems(), 3);
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Warning, "cannot be made (is its package loaded?); the list holds 3"));
  w->Dispose();
}

// Nested components are counted once: a valid tree of 55,551 objects four levels deep builds
// whole, without a warning.
TEST_F(PackageTest, NestedComponentsCountOnceAgainstTheObjectLimit) {
  // The id doubles as the name, so CreateObject can find "A". The child's kind is taken from its
  // first letter: "img" gives an image, anything else a component, so a new image id must begin
  // with "i".
  auto component = [](const char* id, const char* child, int times) {
    std::string s = std::string(R"({"id": ")") + id + R"(", "type": "component", "name": ")" + id + R"(", "children": [)";
    for (int i = 0; i < times; ++i)
      s += std::string(i ? "," : "") + R"({"type": ")" + (child[0] == 'i' ? "image" : "component") + R"(", "src": ")" +
           child + R"("})";
    return s + "]}";
  };
  // The total is 1 A + 50 B + 500 C + 5,000 D + 50,000 images = 55,551. Counting a nested
  // component again at each level would give a larger figure.
  const std::string json = R"({"id": "p", "name": "Deep", "items": [
    {"id": "a0", "type": "atlas", "name": "atlas0", "file": "a.png", "width": 4, "height": 4},
    {"id": "img", "type": "image", "name": "img", "atlas": "a0", "rect": [0, 0, 1, 1]},)" +
                           component("D", "img", 10) + "," + component("C", "D", 10) + "," + component("B", "C", 10) +
                           "," + component("A", "B", 50) + "]}";
  std::string err;
  ASSERT_NE(UIPackage::AddPackage(std::string_view(json), "deep", nullptr, &err), nullptr) << err;
  auto a = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Deep", "A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->numChildren(), 50);
  // Indices 49, 9 and 9 follow the last child at each level, so a build that stopped short would
  // show here even though A has all its 50 children.
  auto* lastD = static_cast<UIComponent*>(
      static_cast<UIComponent*>(static_cast<UIComponent*>(a->GetChildAt(49))->GetChildAt(9))->GetChildAt(9));
  EXPECT_EQ(lastD->numChildren(), 10);
  // The streamed front() is evaluated only when the expectation fails, and then the list has at
  // least one message.
  EXPECT_TRUE(log.messages(engine::LogType::Warning).empty()) << log.messages(engine::LogType::Warning).front();
  a->Dispose();
}

// Two packages whose components contain each other: the build stops at once with one error that
// names both, and makes nothing.
TEST_F(PackageTest, PackagesThatContainEachOtherFailOnceWithOneError) {
  // The 300 references make repetition visible: a build that carried on after the first failure
  // could report it once per child, or 300 x 300 = 90,000 times a level further down.
  auto package = [](const char* id, const char* name, const char* other) {
    std::string s = std::string(R"({"id": ")") + id + R"(", "name": ")" + name + R"(", "items": [{"id": "w", "type": "component", "name": "W", "children": [)";
    for (int i = 0; i < 300; ++i) s += std::string(i ? "," : "") + R"({"type": "component", "pkg": ")" + other + R"(", "src": "w"})";
    return s + "]}]}";
  };
  std::string err;
  // A is accepted while B is not yet registered, so a reference to another package is not resolved
  // on adding. The loop can therefore show itself only in CreateObject.
  ASSERT_NE(UIPackage::AddPackage(std::string_view(package("pa", "A", "B")), "A", nullptr, &err), nullptr) << err;
  ASSERT_NE(UIPackage::AddPackage(std::string_view(package("pb", "B", "A")), "B", nullptr, &err), nullptr) << err;
  // From here the log holds only what CreateObject reports, so the counts below leave out anything
  // logged while adding.
  log.Clear();
  EXPECT_EQ(UIPackage::CreateObject("A", "W"), nullptr);
  EXPECT_TRUE(log.messages(engine::LogType::Warning).empty()) << log.messages(engine::LogType::Warning).size();
  const auto errors = log.messages(engine::LogType::Error);
  // This must be an ASSERT, since the next line indexes the first error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("packages contain each other: A/W contains B/W contains A/W"), std::string::npos) << errors[0];
}

TEST_F(PackageTest, TheOffsetPointsAtTheFaultyValue) {
  const std::string json = R"({"id": "p", "name": "P", "items": [{"id": "c", "type": "component", "name": "W", "children": [{"type": "spaceship"}]}]})";
  std::string err;
  UIPackage::AddPackage(std::string_view(json), "x", nullptr, &err);
  // The offset is the last word of the message, so the text after the final space is the number.
  // If the message ended in anything else, or were empty, stoul would throw and the test would
  // fail.
  const size_t offset = std::stoul(err.substr(err.rfind(' ') + 1));
  // The bounds are loose on purpose of range, not exact position: past the start of the "children"
  // key and no further than the end of the text. An offset of 0, or one pointing at the package or
  // item header, fails.
  EXPECT_GT(offset, json.find("\"children\"")) << err;
  EXPECT_LE(offset, json.size()) << err;
}

}  // namespace
