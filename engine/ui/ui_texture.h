#pragma once
// Texture and sound wrappers: what UI items show and play, and the hooks that give the assets
// behind them back when a wrapper lets go of its native texture or clip.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/texture.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::ui {

// How a wrapper's native asset goes when it is unloaded.
enum class DestroyMethod : int32_t { Destroy = 0, Unload = 1, None = 2, ReleaseTemp = 3 };

// Set by the framework: gives `count` references of an asset address back.
struct AssetHooks {
  static std::function<void(const std::string& address, uint32_t count)> releaseAsset;
};

class UITexture {
 public:
  // A root wrapper over a native texture; scale = texture size / item size.
  UITexture(Texture2D* texture, Vector2 scale = {1, 1});
  // A region of a root wrapper (an image inside an atlas); follows the root's reloads.
  UITexture(std::shared_ptr<UITexture> root, Rect region);
  // A region of a texture this wrapper keeps alive until it is unloaded (a render texture the
  // framework draws into), shown through the given UV rect.
  UITexture(std::shared_ptr<Texture> texture, Rect region, Rect uvRect);
  ~UITexture();
  UITexture(const UITexture&) = delete;
  UITexture& operator=(const UITexture&) = delete;

  // The native texture (a region reads its root's); null when unloaded.
  Texture* nativeTexture() const;
  Texture2D* alphaTexture() const { return root_ ? root_->alphaTexture() : alpha_.get(); }
  const std::shared_ptr<UITexture>& root() const { return root_; }
  Rect region() const { return region_; }
  Rect uvRect() const;
  Vector2 scale() const { return scale_; }
  int width() const;
  int height() const;

  DestroyMethod destroyMethod = DestroyMethod::Destroy;
  // The asset address whose reference this wrapper holds ("" when none).
  std::string texPath;

  // Takes a new native texture (a language switch, an atlas loaded again).
  void Reload(Texture2D* texture, Texture2D* alpha = nullptr, Vector2 size = {0, 0});
  // Lets go of the native texture; the wrapper stays and can be reloaded.
  void Unload();
  void UnloadWithMaterials() { Unload(); }
  void Dispose() { Unload(); }
  bool holdsTexture() const { return root_ ? root_->holdsTexture() : holds_; }

  // The toolkit's shared empty texture (one clear pixel): what an image without an atlas shows.
  // Made on first use; DisposeEmpty lets it go and the next use makes a new one.
  static const std::shared_ptr<UITexture>& Empty();
  static void DisposeEmpty();
  // Whether `t` is that texture (without making it); items that show it never dispose it.
  static bool IsEmpty(const UITexture* t);

 private:
  void ReleaseNative();
  std::shared_ptr<UITexture> root_;
  Handle<Texture> native_;
  Handle<Texture2D> alpha_;
  std::shared_ptr<Texture> shared_;  // the texture whose ownership this wrapper shares
  Rect region_;
  std::optional<Rect> uvRect_;
  Vector2 scale_{1, 1};
  Vector2 size_;
  bool holds_ = false;  // holds a native texture whose address reference is not given back yet
};

class UISound {
 public:
  explicit UISound(Object* clip) : clip_(clip) {}
  Object* nativeClip() const { return clip_.get(); }
  DestroyMethod destroyMethod = DestroyMethod::Destroy;
  std::string clipPath;
  // Takes a new clip: a different one replaces the current, and the old address is given back.
  void Reload(Object* clip);
  // Lets go of the clip by the destroy method; `releasePath` also gives clipPath back.
  void Unload(bool releasePath);

 private:
  Handle<Object> clip_;
};

}  // namespace engine::ui
