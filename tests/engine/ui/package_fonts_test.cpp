// Bitmap fonts and rich-text images from packages: a font keeps its glyph atlas for good; an
// inline image is sized from its item (or its tag) and holds its item while shown.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "tests/engine/ui/atlas_package_fixture.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

// Text is laid out with a package's bitmap font and with images placed inline, while the reference
// counts of the shared atlas are watched. Font, image and component draw on the same atlas: the
// font holds it until its package is removed, whereas an image holds it only while something shows
// that image. Counts run from text field to image item to atlas, so replacing a text or disposing
// a field can release the atlas at the far end. The tag parser is also tested alone, without a
// package, since the layout relies on the placeholders and sizes it returns.
const char* kFonts = R"({"id": "bf", "name": "Fonts", "items": [
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 64, "height": 64},
  {"id": "f0", "type": "font", "name": "digits", "atlas": "a0", "fontSize": 20, "lineHeight": 24,
   "glyphs": [{"char": "1", "rect": [0, 0, 10, 20], "advance": 11}, {"char": "2", "rect": [10, 0, 12, 20]}]},
  {"id": "i0", "type": "image", "name": "star", "atlas": "a0", "rect": [32, 32, 16, 12]},
  {"id": "c0", "type": "component", "name": "Star", "width": 20, "height": 20, "children": [
     {"type": "image", "id": "n0", "name": "s", "src": "i0"}]}]})";

struct PackageFontTest : AtlasPackageTest {
  void SetUp() override { AddPackage(kFonts, "fonts"); }
  // The format and the rich flag are set before the text, so its tags are parsed and laid out with
  // the right font size.
  std::shared_ptr<UITextField> Field(const std::string& font, int32_t size, const std::string& text, bool rich = false) {
    auto t = UIObject::Make<UITextField>();
    TextFormat f;
    f.font = font;
    f.size = size;
    t->SetTextFormat(f);
    t->isRichText = rich;
    t->set_text(text);
    return t;
  }
};

TEST_F(PackageFontTest, ABitmapFontLaysOutItsGlyphsAndKeepsItsAtlasForGood) {
  struct Case {
    const char* font;
    int32_t size;
    const char* text;
    // Glyph 1 advances 11; glyph 2 names no advance and takes its width, 12. So "121" is 11 + 12 +
    // 11 = 34 wide, and "12" at size 40 is 23 * 2 = 46 wide and 24 * 2 = 48 high.
    float width, height;
  } cases[] = {
      {"ui://bff0", 20, "121", 34, 24},
      {"ui://Fonts/digits", 40, "12", 46, 48},  // scaled from the authored 20
      {"ui://bff0", 20, "13", 11, 24},          // no glyph: no room
  };
  for (const Case& c : cases) {
    auto t = Field(c.font, c.size, c.text);
    EXPECT_FLOAT_EQ(t->textWidth(), c.width) << c.font << " " << c.text;
    EXPECT_FLOAT_EQ(t->textHeight(), c.height) << c.font << " " << c.text;
  }
  PackageItem* atlas = pkg->GetItem("a0");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(atlas->refCount(), 1);  // once for the font, however many fields use it

  auto star = UIPackage::CreateObject("Fonts", "Star");
  EXPECT_EQ(atlas->refCount(), 2);
  star->Dispose();
  // The image item is already at 0. Passing this release on to the atlas would take away the
  // font's own reference.
  pkg->GetItem("i0")->release();  // one more than it holds: no effect
  EXPECT_EQ(atlas->refCount(), 1);
  EXPECT_TRUE(released.empty());
  EXPECT_TRUE(atlas->texture->holdsTexture());

  // A removed package takes its fonts off the font manager.
  UIPackage::RemovePackage("Fonts");
  // The font is registered under two addresses, package id plus item id and package name plus item
  // name; both must go.
  EXPECT_FALSE(FontManager::HasFont("ui://bff0"));
  EXPECT_FALSE(FontManager::HasFont("ui://Fonts/digits"));
}

TEST_F(PackageFontTest, RichTextImagesAreSizedFromTheirItemOrTag) {
  struct Case {
    const char* text;
    std::vector<InlineObject> sizes;
    // One reference per tag that finds the item, so two tags for the same star hold it twice. A
    // side missing from the tag comes from the item's 16 x 12: width 30 alone gives 30 x 12. An
    // unknown address holds nothing and takes its size from the tag.
    int32_t starRefs;
  } cases[] = {
      {"a<img src='ui://Fonts/star'/>b", {{16, 12}}, 1},
      {"<img src=\"ui://Fonts/star\" width=\"30\"/><img src='ui://bfi0' height='6'>", {{30, 12}, {16, 6}}, 2},
      {"<img src='ui://Nowhere/x' width='8' height='9'/>", {{8, 9}}, 0},
      {"no images \xEF\xBF\xBC here", {}, 0},  // a stray U+FFFC takes no image's place
  };
  PackageItem* starItem = pkg->GetItem("i0");
  for (const Case& c : cases) {
    auto t = Field("", 20, c.text, true);
    ASSERT_EQ(t->layout().inlines.size(), c.sizes.size()) << c.text;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const InlinePlacement& p = t->layout().inlines[i];
      EXPECT_FLOAT_EQ(p.width, c.sizes[i].width) << c.text;
      EXPECT_FLOAT_EQ(p.height, c.sizes[i].height) << c.text;
      const engine::ui::LineInfo& line = t->layout().lines[0];
      // imageBaseLine is the share of the image's height that stands above the text's baseline; at
      // 1 the image would rest on it.
      EXPECT_FLOAT_EQ(p.top, line.y + line.baseline - p.height * t->imageBaseLine()) << c.text;
    }
    EXPECT_EQ(starItem->refCount(), c.starRefs) << c.text;
    EXPECT_EQ(t->text(), c.text);  // the field keeps the text as given
    t->Dispose();
    EXPECT_EQ(starItem->refCount(), 0) << c.text;
  }
}

TEST_F(PackageFontTest, AnInlineImageHoldsItsAtlasWhileShown) {
  auto t = Field("", 20, "<img src='ui://Fonts/star'/>", true);
  PackageItem* atlas = pkg->GetItem("a0");
  EXPECT_EQ(atlas->refCount(), 1);
  ASSERT_NE(pkg->GetItem("i0")->texture, nullptr);
  // Replacing the text releases the image item, and as its last user is gone, the atlas goes back
  // as well.
  t->set_text("plain");
  EXPECT_EQ(atlas->refCount(), 0);
  EXPECT_EQ(released["fonts_atlas0"], 1);
  t->set_text("<img src='ui://Fonts/star'/><img src='ui://Fonts/star'/>");
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(pkg->GetItem("i0")->refCount(), 2);
  // Two tags hold the image item twice, but the item holds its atlas just once.
  EXPECT_EQ(atlas->refCount(), 1);
}

TEST(RichTextImages, TagsBecomeObjectCharacters) {
  struct Case {
    const char* in;
    // Each tag becomes U+FFFC, the bytes EF BF BC in UTF-8. The literal is split before "b"
    // because b is a hex digit and would be read as part of the escape.
    const char* out;
    // A size of -1 means none was given or it was unusable: not a number, negative, or far too
    // large. Tag and attribute names match in either case, quotes are optional, and a tag without
    // src still yields an image.
    std::vector<RichTextImage> images;
  } cases[] = {
      {"plain", "plain", {}},
      {"a<img src=x>b", "a\xEF\xBF\xBC" "b", {{"x", -1, -1}}},
      {"<IMG SRC='y' WIDTH='4.5' height=abc />", "\xEF\xBF\xBC", {{"y", 4.5f, -1}}},
      {"<img src='z' width='-3' height='1e9'/>", "\xEF\xBF\xBC", {{"z", -1, -1}}},
      {"<image src='x'/>", "<image src='x'/>", {}},
      {"keep <img src='x'", "keep <img src='x'", {}},
      {"<img src='a b'/> <img/>", "\xEF\xBF\xBC \xEF\xBF\xBC", {{"a b", -1, -1}, {"", -1, -1}}},
  };
  for (const Case& c : cases) {
    std::vector<RichTextImage> images;
    EXPECT_EQ(ParseRichTextImages(c.in, images), c.out) << c.in;
    ASSERT_EQ(images.size(), c.images.size()) << c.in;
    for (size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(images[i].src, c.images[i].src) << c.in;
      EXPECT_FLOAT_EQ(images[i].width, c.images[i].width) << c.in;
      EXPECT_FLOAT_EQ(images[i].height, c.images[i].height) << c.in;
    }
  }
  // Many unclosed tags stay linear and as text.
  std::string many;
  // 100,000 characters without a closing bracket: searching to the end again from each tag would
  // take about a billion steps.
  for (int i = 0; i < 20000; ++i) many += "<img ";
  std::vector<RichTextImage> images;
  EXPECT_EQ(ParseRichTextImages(many, images), many);
  EXPECT_TRUE(images.empty());
}

}  // namespace
