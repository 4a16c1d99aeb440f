// The UI root's pictures: crops saved as PNG and read back, web pictures cached against a
// loopback HTTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brask/net/http_manager.h"
#include "brask/ui/ui_root_pictures.h"
#include "engine/assets/image_decode.h"
#include "engine/assets/image_encode.h"
#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_widgets.h"
#include "tests/support/http_test_server.h"
#include "tests/support/step_until.h"
#include "tests/support/temp_dir.h"

using namespace Wexa::Brask;
namespace fs = std::filesystem;

namespace {

// Covers the path of a picture from a crop rectangle to a PNG on disk, and from a web address
// through the cache into a loader. Everything is written below a temporary folder set as the
// persistent data path, so the tests can inspect the files directly. Web loads finish only while
// the engine is stepped, which is why the web tests wait for their callback in a stepping loop.
struct PicturesFixture : ::testing::Test {
  brask_test::TempDir tmp;
  engine::Engine engine;
  void SetUp() override { engine.app.persistentDataPath = tmp / "persist"; }
  std::string Pic(const std::string& name) { return tmp / ("persist/picture/" + name); }
  // A file that cannot be opened gives an empty vector, and the decoding that follows then fails
  // the test.
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST(CropRect, ScalesFromTheScreenAndClampsToTheTexture) {
  struct Case {
    int tw, th;
    // Given as x, y, width and height in screen units; no value means the whole texture.
    std::optional<std::vector<float>> offset;
    int sw, sh;
    PixelRect expected;
  } cases[] = {
      {1080, 1920, std::vector<float>{10, 20, 100.7f, 50.2f}, 540, 960, {20, 40, 201, 100}},
      {1080, 1920, std::nullopt, 540, 960, {0, 0, 1080, 1920}},
      {1080, 1920, std::vector<float>{500, 900, 100, 100}, 540, 960, {1000, 1800, 80, 120}},  // past the edge
      {100, 100, std::vector<float>{-5, -5, 10, 10}, 100, 100, {0, 0, 10, 10}},
      {100, 100, std::vector<float>{200, 0, 10, 10}, 100, 100, {100, 0, 0, 10}},  // wholly outside: empty
      {100, 100, std::vector<float>{0, 0, 1e30f, 1e30f}, 100, 100, {0, 0, 100, 100}},
      {100, 100, std::vector<float>{1, 1, 2, 2}, 0, 0, {100, 100, 0, 0}},  // a zero screen counts as 1
  };
  // The first case scales by 1080 / 540 = 2 and drops the fraction: 100.7 becomes 201.4, then 201.
  // In the third, x = 500 becomes 1000, which leaves 80 of the 200 wanted pixels. A negative
  // origin moves to 0 without shortening the size. With a zero screen the factor is 100, so the
  // origin lands on the far edge and nothing is left.
  for (const Case& c : cases) EXPECT_EQ(UIRootPictures::CropRect(c.tw, c.th, c.offset, c.sw, c.sh), c.expected);
}

TEST_F(PicturesFixture, SaveTextureWritesAPngThatDecodesToTheCrop) {
  // The screen has the texture's size, so the factor is 1 and the rectangles below are plain
  // texture pixels.
  engine.screen.width = 4;
  engine.screen.height = 3;
  engine::render::RenderTexture rt(4, 3);
  // Red grows with x and green with y, so each pixel's colour tells where it came from.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) rt.SetPixel(x, y, engine::Color(x / 3.0f, y / 2.0f, 1, 1));
  ASSERT_TRUE(UIRootPictures::SaveTexture("shots/all.png", &rt, std::nullopt));
  engine::DecodedImage img;
  std::string error;
  auto bytes = ReadFile(Pic("shots/all.png"));
  ASSERT_TRUE(engine::DecodeImageBytes(bytes.data(), bytes.size(), 1 << 20, img, &error)) << error;
  ASSERT_EQ(img.width, 4);
  ASSERT_EQ(img.height, 3);
  // The index is (row * width + column) * 4 + channel. Row 1 and row 2 hold the green of y = 1 and
  // y = 2, so the rows are not turned over on the way to the file.
  EXPECT_EQ(img.rgba[(1 * 4 + 3) * 4 + 0], 255);  // x = 3: red 1
  EXPECT_EQ(img.rgba[(1 * 4 + 3) * 4 + 1], 128);  // y = 1: green 0.5
  EXPECT_EQ(img.rgba[(2 * 4 + 0) * 4 + 1], 255);

  // A rectangle past the edge is clamped: from (2, 1) the 2 x 2 that is there.
  ASSERT_TRUE(UIRootPictures::SaveTexture("crop.png", &rt, std::vector<float>{2, 1, 10, 10}));
  bytes = ReadFile(Pic("crop.png"));
  ASSERT_TRUE(engine::DecodeImageBytes(bytes.data(), bytes.size(), 1 << 20, img, &error)) << error;
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.height, 2);
  // The crop's first pixel is the texture's (2, 1), and 2/3 of 255 is 170.
  EXPECT_EQ(img.rgba[0], 170);  // x = 2: 2/3
  EXPECT_EQ(img.rgba[1], 128);  // y = 1

  // x = 9 is clamped to the edge at 4, which leaves a width of 0; an empty crop is refused and
  // writes no file.
  EXPECT_FALSE(UIRootPictures::SaveTexture("empty.png", &rt, std::vector<float>{9, 0, 2, 2}));
  EXPECT_FALSE(UIRootPictures::SaveTexture("../escape.png", &rt, std::nullopt));
  // This is where the name with ".." would have ended up, one level above the picture folder.
  EXPECT_FALSE(fs::exists(tmp / "persist/escape.png"));
  EXPECT_FALSE(fs::exists(Pic("empty.png")));
  EXPECT_EQ(UIRootPictures::GetPicPath(""), tmp / "persist/picture");
  EXPECT_EQ(UIRootPictures::GetPicPath("a.png"), Pic("a.png"));
}

// Every byte is 200, alpha included. The result is a string because it serves as the body of an
// HTTP answer.
std::string PngOf(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 200);
  std::vector<uint8_t> out;
  std::string error;
  engine::EncodePng(px.data(), w, h, out, &error);
  return std::string(out.begin(), out.end());
}

// Adds a local server, a loader to fill and a record of the callbacks' answers.
struct WebFixture : PicturesFixture {
  brask_test::HttpTestServer server;
  std::shared_ptr<engine::ui::UILoader> loader = engine::ui::UIObject::Make<engine::ui::UILoader>();
  std::vector<bool> results;
  ActionBool Record() {
    return [this](bool ok) { results.push_back(ok); };
  }
  // Waits for one more answer than there was before the call. The count is taken first, as an
  // answer given during the call would otherwise be missed. If none arrives the test fails and
  // false is returned.
  bool Load(const std::string& url, std::optional<std::string> localName) {
    const size_t before = results.size();
    UIRootPictures::LoadWebTexture(url, loader.get(), Record(), localName);
    EXPECT_TRUE(brask_test::StepUntil(engine, [&] { return results.size() > before; }));
    return results.size() > before && results.back();
  }
};

TEST_F(WebFixture, TheFirstLoadFetchesAndCachesTheSecondReadsTheCache) {
  server.Route("/pic/a.png", brask_test::Answer(200, PngOf(3, 2)));
  const std::string url = server.url("/pic/a.png");
  // The address serves as the local name too; the file is then found under its CacheName.
  ASSERT_TRUE(Load(url, url));
  ASSERT_TRUE(loader->texture());
  EXPECT_EQ(loader->texture()->nativeTexture()->width(), 3);
  const std::string cached = Pic(UIRootPictures::CacheName(url));
  // The run "://" becomes a single underscore, as do the lone colon and the slashes.
  EXPECT_EQ(UIRootPictures::CacheName("http://h:80/a/b.png"), "http_h_80_a_b.png");
  EXPECT_TRUE(fs::exists(cached));
  EXPECT_EQ(server.count("/pic/a.png"), 1);
  ASSERT_TRUE(Load(url, url));
  // The server's count has not moved, so the picture came from the disk.
  EXPECT_EQ(server.count("/pic/a.png"), 1);
  // Without a local name: always fetched, nothing written.
  ASSERT_TRUE(Load(url, std::nullopt));
  EXPECT_EQ(server.count("/pic/a.png"), 2);
  // One file after three loads: the last one left nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "persist/picture"), fs::directory_iterator()), 1);
}

TEST_F(WebFixture, BadPicturesFailCleanlyAndLeaveNoCacheFile) {
  // The limit is static and shared by all textures, so it is restored below for the tests that
  // follow.
  const int64_t cap = engine::Texture2D::maxDecodePixels;
  engine::Texture2D::maxDecodePixels = 100;
  server.Route("/corrupt.png", brask_test::Answer(200, "\x89PNG not really"));
  // 20 x 20 is 400 pixels, over the limit of 100 set above, although the PNG itself is valid.
  server.Route("/huge.png", brask_test::Answer(200, PngOf(20, 20)));
  server.Route("/missing.png", brask_test::Answer(404, "no"));
  brask_test::HttpRoute redirect = brask_test::Answer(302);
  redirect.location = "file:///etc/passwd";
  server.Route("/redirect.png", redirect);
  for (const char* path : {"/corrupt.png", "/huge.png", "/missing.png", "/redirect.png"}) {
    EXPECT_FALSE(Load(server.url(path), std::string("cache") + path)) << path;
    EXPECT_FALSE(loader->texture()) << path;
  }
  EXPECT_FALSE(Load("file:///etc/passwd", std::nullopt));
  EXPECT_FALSE(Load(server.url("/corrupt.png"), std::string("../../outside.png")));
  engine::Texture2D::maxDecodePixels = cap;
  // The folder may be absent or present and empty; only a file in it counts as a failure.
  EXPECT_FALSE(fs::exists(tmp / "persist/picture") && !fs::is_empty(tmp / "persist/picture"));
  // A cache file that does not decode is removed and reported.
  fs::create_directories(tmp / "persist/picture");
  std::ofstream(Pic("bad.png")) << "garbage";
  EXPECT_FALSE(Load(server.url("/corrupt.png"), std::string("bad.png")));
  EXPECT_FALSE(fs::exists(Pic("bad.png")));
}

TEST_F(WebFixture, ALoaderDisposedBeforeTheAnswerIsLeftAlone) {
  // The function is called on the spot to build the answer; its delay of 100 ms leaves time to
  // dispose the loader first.
  server.Route("/slow.png", [] {
    auto r = brask_test::Answer(200, PngOf(2, 2));
    r.delayMs = 100;
    return r;
  }());
  UIRootPictures::LoadWebTexture(server.url("/slow.png"), loader.get(), Record(), std::nullopt);
  loader->Dispose();
  // Drops the fixture's own hold as well, so the pending load can no longer count on the loader
  // being there.
  loader.reset();
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return !results.empty(); }));
  // The caller still gets its answer, and it is false.
  EXPECT_FALSE(results[0]);
}

}  // namespace
