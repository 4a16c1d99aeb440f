// Wrappers over textures the framework draws into: the wrapper shares the texture's ownership until
// it is unloaded and reports the UV rect it was given; a loader handed such a wrapper drops only
// its own reference when it lets go, while an external picture the loader owns is disposed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_widgets.h"

namespace {

using engine::Rect;
using engine::Texture2D;
using engine::ui::UILoader;
using engine::ui::UIObject;
using engine::ui::UITexture;

TEST(SharedTextureWrapper, KeepsItsTextureUntilUnloadedAndReportsTheGivenUVRect) {
  engine::Engine engine;
  auto tex = std::make_shared<Texture2D>(8, 4);
  std::weak_ptr<Texture2D> weak = tex;
  auto w = std::make_shared<UITexture>(tex, Rect{0, 0, 8, 4}, Rect{0.25f, 0, 0.5f, 1});
  tex.reset();
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(w->nativeTexture(), weak.lock().get());
  EXPECT_EQ(w->uvRect(), (Rect{0.25f, 0, 0.5f, 1}));
  EXPECT_EQ(w->width(), 8);
  EXPECT_EQ(w->height(), 4);
  EXPECT_TRUE(w->holdsTexture());
  w->Dispose();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(w->nativeTexture(), nullptr);
  EXPECT_FALSE(w->holdsTexture());
  w->Dispose();
  EXPECT_EQ(w->nativeTexture(), nullptr);
}

TEST(LoaderTexture, AHandedTextureOutlivesTheLoaderWhileAnOwnedPictureIsDisposed) {
  engine::Engine engine;
  auto tex = std::make_shared<Texture2D>(4, 4);
  auto shared = std::make_shared<UITexture>(tex, Rect{0, 0, 4, 4}, Rect{0, 0, 1, 1});
  auto picture = std::make_shared<UITexture>(tex.get());
  UILoader::externalLoader = [picture](UILoader* l, const std::string&) { l->SetExternalTexture(picture); };
  auto a = UIObject::Make<UILoader>(), b = UIObject::Make<UILoader>();
  a->set_texture(shared);
  b->set_url("https://example.com/p.png");
  EXPECT_EQ(b->texture(), picture);
  b->set_texture(shared);
  EXPECT_EQ(b->url(), "");
  EXPECT_FALSE(picture->holdsTexture()) << "the picture was the loader's own";
  a->Dispose();
  EXPECT_TRUE(shared->holdsTexture()) << "the other loader still shows it";
  EXPECT_EQ(b->texture(), shared);
  b->autoSize = true;
  b->set_texture(nullptr);
  EXPECT_EQ(b->texture(), nullptr);
  EXPECT_TRUE(shared->holdsTexture());
  b->set_texture(shared);
  EXPECT_EQ(b->width(), 4);
  b->Dispose();
  EXPECT_TRUE(shared->holdsTexture());
  EXPECT_EQ(shared.use_count(), 1);
  UILoader::externalLoader = nullptr;
}

}  // namespace
