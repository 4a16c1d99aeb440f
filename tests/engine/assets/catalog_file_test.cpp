/*
 * Feeds inline JSON to the content catalog, runtime settings and pack manifest parsers, and checks
 * the lookups or the error texts that result. Catalog locations refer to each other by index and
 * may hold a runtime path placeholder, so the tests follow dependencies through to the resolved
 * path. Catalogs and settings produced by the writers are parsed again, which ties the two sides
 * of the format together.
 */
#include <gtest/gtest.h>

#include "engine/assets/catalog_file.h"
#include "engine/assets/pack_manifest.h"

using namespace engine;

// A number in "deps" is a position in the same "locations" array, so [0] on both images means
// ui.bundle.
TEST(CatalogFile, ParsesLocatorsWithDependenciesLabelsAndRuntimePath) {
  const char* json = R"({"version": 1, "locators": [{"id": "main", "locations": [
      {"key": "ui.bundle", "id": "{RuntimePath}/Android/ui.bundle", "type": "bundle", "provider": "bundle"},
      {"key": "UI/a.png", "id": "UI/a.png", "type": "asset", "provider": "bundled-asset", "deps": [0], "labels": ["ui", "hd"]},
      {"key": "UI/b.png", "id": "UI/b.png", "type": "asset", "provider": "bundled-asset", "deps": [0], "labels": ["ui"]}]}]})";
  std::vector<std::shared_ptr<ResourceLocationMap>> maps;
  std::string err;
  // The second argument replaces {RuntimePath}: with "/game/aa", "{RuntimePath}/Android/ui.bundle"
  // becomes "/game/aa/Android/ui.bundle".
  ASSERT_TRUE(ParseContentCatalog(json, "/game/aa", maps, &err)) << err;
  ASSERT_EQ(maps.size(), 1u);
  std::vector<LocationPtr> found;
  ASSERT_TRUE(maps[0]->Locate("UI/a.png", Object::StaticType(), found));
  ASSERT_EQ(found[0]->dependencies.size(), 1u);
  EXPECT_EQ(found[0]->dependencies[0]->internalId, "/game/aa/Android/ui.bundle");
  EXPECT_EQ(found[0]->dependencies[0]->resourceType, ResourceType::Bundle);
  // Emptied so that the size check below counts the matches of the label lookup alone.
  found.clear();
  // Labels are looked up the same way as keys. "ui" is on both images and gives them in catalog
  // order, while "hd" is on the first only.
  ASSERT_TRUE(maps[0]->Locate("ui", Object::StaticType(), found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->primaryKey, "UI/a.png");
  EXPECT_EQ(found[1]->primaryKey, "UI/b.png");
  EXPECT_FALSE(maps[0]->Locate("nothing", Object::StaticType(), found));
  // A version-1 bundle key moves out of the address space as it is read.
  EXPECT_FALSE(maps[0]->Locate("ui.bundle", Object::StaticType(), found));
  ASSERT_TRUE(maps[0]->First("bundle://ui.bundle"));
  EXPECT_EQ((*maps[0]->First("bundle://ui.bundle"))->resourceType, ResourceType::Bundle);
}

TEST(CatalogFile, DeepJsonIsRefusedWithoutOverflowingTheStack) {
  // A parser that recurses once per bracket would need 200000 nested calls here, so the depth
  // limit has to stop it early. The brackets are balanced, which leaves depth as the only reason
  // to refuse the text as JSON.
  std::string deep = "{\"version\": 2, \"locators\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  std::vector<std::shared_ptr<ResourceLocationMap>> maps;
  std::string err;
  EXPECT_FALSE(ParseContentCatalog(deep, "/r", maps, &err));
  EXPECT_NE(err.find("content catalog is not valid JSON: nesting deeper than"), std::string::npos) << err;
}

TEST(CatalogFile, DamagedCatalogsGiveClearErrors) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"{\"version\": 1, \"locators\": [", "is not valid JSON"},
      {"[]", "the root must be an object"},
      {"{\"locators\": []}", "\"version\""},
      {"{\"version\": 1}", "\"locators\" must be an array"},
      {R"({"version": 1, "locators": [{"id": "m", "locations": [{"key": "a", "id": "a", "type": "asset", "provider": "file", "deps": [0]}]}]})",
       "index of an earlier location"},
      {R"({"version": 1, "locators": [{"id": "m", "locations": [{"key": "a", "id": "a", "type": "sound", "provider": "file"}]}]})",
       "no known \"type\""},
      {R"({"version": 1, "locators": [{"id": "m", "locations": [{"id": "a", "type": "asset", "provider": "file"}]}]})",
       "needs a \"key\""},
      {R"({"version": 3, "locators": []})", "unsupported \"version\""},
      {R"({"version": 2, "locators": [{"id": "m", "locations": [{"key": "ui.bundle", "id": "u", "type": "bundle", "provider": "bundle"}]}]})",
       "a bundle's key must begin with \"bundle://\""},
      {R"({"version": 2, "locators": [{"id": "m", "locations": [{"key": "bundle://a", "id": "a", "type": "asset", "provider": "file"}]}]})",
       "only bundles have keys beginning with"},
  };
  for (auto& c : cases) {
    std::vector<std::shared_ptr<ResourceLocationMap>> maps;
    std::string err;
    EXPECT_FALSE(ParseContentCatalog(c.json, "/r", maps, &err)) << c.json;
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.json << " -> " << err;
    // A refused catalog must not leave some of its locators behind in the output.
    EXPECT_TRUE(maps.empty());
  }
  std::string id, err;
  EXPECT_FALSE(ParseRuntimeSettings("{\"version\": 1}", "/r", id, &err));
  EXPECT_NE(err.find("\"catalog\""), std::string::npos) << err;
}

TEST(CatalogFile, WrittenCatalogParsesBack) {
  // The {0} of the second entry is an index into this list, so the bundle has to come before the
  // asset that depends on it.
  std::vector<CatalogEntry> entries = {
      {BundleKeyOf("x.bundle"), "{RuntimePath}/Android/x.bundle", ResourceType::Bundle, kBundleProvider, {}, {}},
      {"A/b.txt", "A/b.txt", ResourceType::Asset, kBundledAssetProvider, {0}, {"l1"}},
  };
  std::vector<std::shared_ptr<ResourceLocationMap>> maps;
  std::string err, id;
  ASSERT_TRUE(ParseContentCatalog(WriteContentCatalog("main", entries), "/rt", maps, &err)) << err;
  std::vector<LocationPtr> found;
  ASSERT_TRUE(maps[0]->Locate("l1", Object::StaticType(), found));
  EXPECT_EQ(found[0]->dependencies[0]->internalId, "/rt/Android/x.bundle");
  ASSERT_TRUE(ParseRuntimeSettings(WriteRuntimeSettings("{RuntimePath}/catalog.json"), "/rt", id, &err)) << err;
  EXPECT_EQ(id, "/rt/catalog.json");
}

// Groups are tried in order and the first match wins: "UI/a/b.png" fits both "UI/" and "*" but
// lands in "ui". A pattern ending in a slash covers everything below that folder, while
// "Fonts/main.ttf" covers one file, so "Fonts/other.ttf" falls through to "all".
TEST(PackManifest, GroupsAndLabelsFollowTheFirstMatchingPattern) {
  PackManifest m;
  std::string err;
  ASSERT_TRUE(m.Parse(R"({"groups": [{"name": "ui", "assets": ["UI/", "Fonts/main.ttf"]}, {"name": "all", "assets": ["*"]}],
                         "labels": {"boot": ["main.lua", "Cfg/"], "fonts": ["Fonts/"]}})",
                      &err))
      << err;
  EXPECT_EQ(m.GroupOf("UI/a/b.png"), "ui");
  EXPECT_EQ(m.GroupOf("Fonts/main.ttf"), "ui");
  EXPECT_EQ(m.GroupOf("Fonts/other.ttf"), "all");
  EXPECT_EQ(m.LabelsOf("Cfg/item.bytes"), (std::vector<std::string>{"boot"}));
  EXPECT_EQ(m.LabelsOf("UIX/a.png"), (std::vector<std::string>{}));

  PackManifest none;
  // With no manifest parsed, the first folder of the path names the group, and a file outside any
  // folder goes to "_root".
  EXPECT_EQ(none.GroupOf("UI/a.png"), "UI");
  EXPECT_EQ(none.GroupOf("main.lua"), "_root");
  EXPECT_FALSE(none.Parse(R"({"groups": [{"name": "x"}]})", &err));
  EXPECT_NE(err.find("\"assets\""), std::string::npos) << err;
}
