/*
 * Holds the native assets behind UI images and sounds and gives their address references back
 * through one hook. A root wrapper holds the texture, while a region stores a rectangle and asks
 * its root for the texture. The destructor, Unload, Dispose and a Reload that swaps textures all
 * go through ReleaseNative, where holds_ tells whether a reference is still owed.
 */
#include "engine/ui/ui_texture.h"

namespace engine::ui {

std::function<void(const std::string&, uint32_t)> AssetHooks::releaseAsset;

namespace {
void Release(const std::string& address) {
  if (!address.empty() && AssetHooks::releaseAsset) AssetHooks::releaseAsset(address, 1);
}
}  // namespace

UITexture::UITexture(Texture2D* texture, Vector2 scale) : native_(texture), scale_(scale), holds_(texture != nullptr) {
  if (texture) region_ = Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
}

// A region never sets holds_ and gives no address back itself; its shared pointer keeps the root
// wrapper alive.
UITexture::UITexture(std::shared_ptr<UITexture> root, Rect region) : root_(std::move(root)), region_(region) {
  destroyMethod = DestroyMethod::None;
}

UITexture::UITexture(std::shared_ptr<Texture> texture, Rect region, Rect uvRect)
    : native_(texture), shared_(std::move(texture)), region_(region), uvRect_(uvRect), holds_(shared_ != nullptr) {}

UITexture::~UITexture() { ReleaseNative(); }

Texture* UITexture::nativeTexture() const { return root_ ? root_->nativeTexture() : native_.get(); }

int UITexture::width() const { return static_cast<int>(region_.width); }
int UITexture::height() const { return static_cast<int>(region_.height); }

// Region y runs down from the top and UV y up from the bottom, hence the flip: region (64, 32, 64,
// 32) of a 256x128 texture gives (0.25, 0.5, 0.25, 0.25).
Rect UITexture::uvRect() const {
  if (uvRect_) return *uvRect_;
  Texture* t = nativeTexture();
  if (!t || t->width() == 0 || t->height() == 0) return Rect(0, 0, 1, 1);
  const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
  return Rect(region_.x / w, 1 - (region_.y + region_.height) / h, region_.width / w, region_.height / h);
}

// A swap gives back the address in texPath, so store the new address only afterwards. Without a
// positive size the last one is kept: a texture 512 wide with a kept width of 256 gives scale 2.
void UITexture::Reload(Texture2D* texture, Texture2D* alpha, Vector2 size) {
  if (root_) return;  // regions follow their root
  if (native_.get() != texture || shared_) ReleaseNative();
  native_ = Handle<Texture>(texture);
  uvRect_.reset();
  alpha_ = Handle<Texture2D>(alpha);
  holds_ = texture || alpha;
  if (size.x > 0 && size.y > 0) size_ = size;
  if (texture) {
    region_ = Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    if (size_.x > 0 && size_.y > 0) scale_ = {region_.width / size_.x, region_.height / size_.y};
  }
}

void UITexture::ReleaseNative() {
  if (root_) return;
  // Only a wrapper that still holds its native texture gives the address back, so unloading
  // twice gives it back once.
  if (!holds_) return;
  // Cleared before the hook runs, so a nested call returns early.
  holds_ = false;
  native_.reset();
  alpha_.reset();
  shared_.reset();
  Release(texPath);
}

void UITexture::Unload() { ReleaseNative(); }

namespace {
// Never destroyed: a texture let go at exit would outlive the object registry.
std::shared_ptr<UITexture>& EmptySlot() {
  static auto* empty = new std::shared_ptr<UITexture>();
  return *empty;
}
}  // namespace

const std::shared_ptr<UITexture>& UITexture::Empty() {
  auto& empty = EmptySlot();
  if (!empty || !empty->holdsTexture())
    empty = std::make_shared<UITexture>(MakeObject<Texture2D>(1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1));
  return empty;
}

// Without the null test, null would match a slot that is still empty.
bool UITexture::IsEmpty(const UITexture* t) { return t && t == EmptySlot().get(); }

void UITexture::DisposeEmpty() {
  auto& empty = EmptySlot();
  if (!empty) return;
  empty->Dispose();
  empty.reset();
}

// Set the new clip's address after this call, since it clears clipPath.
void UISound::Reload(Object* clip) {
  // Every load took a reference, so the previous address is given back even for the same clip.
  Release(clipPath);
  clipPath.clear();
  clip_ = Handle<Object>(clip);
}

void UISound::Unload(bool releasePath) {
  if (!clip_.get()) return;
  clip_.reset();
  if (releasePath) Release(clipPath);
}

}  // namespace engine::ui
