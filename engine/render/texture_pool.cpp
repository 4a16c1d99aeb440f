/*
 * Get hands out a free texture whose descriptor matches exactly or makes a new one, and Release
 * puts it back stamped with the current frame, which EndFrame compares with its own count.
 */
#include "engine/render/texture_pool.h"

#include <algorithm>

namespace engine::render {

std::shared_ptr<RenderTexture> TemporaryPool::Get(const RenderTextureDescriptor& d, FilterMode f) {
  RenderTextureDescriptor want = d;
  // Clamped before the search, so a 0 by 0 request can match a pooled 1 by 1 texture.
  want.width = std::max(1, d.width);
  want.height = std::max(1, d.height);
  want.msaaSamples = std::max(1, d.msaaSamples);
  for (size_t i = 0; i < free_.size(); ++i)
    if (free_[i].tex->descriptor() == want) {
      auto t = std::move(free_[i].tex);
      free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
      t->filterMode = f;
      ++hits_;
      ++inUse_;
      return t;
    }
  ++misses_;
  ++inUse_;
  auto t = MakeObject<RenderTexture>(want);
  t->filterMode = f;
  t->Create();
  return t;
}

void TemporaryPool::Release(const std::shared_ptr<RenderTexture>& t) {
  if (!t) return;
  if (inUse_ > 0) --inUse_;
  free_.push_back({t, frame_});
}

void TemporaryPool::EndFrame() {
  ++frame_;
  // At the default 15, a texture released in frame 10 stays at frame 25 and goes at 26.
  free_.erase(std::remove_if(free_.begin(), free_.end(), [&](const Entry& e) { return frame_ - e.lastUsed > maxIdleFrames; }),
              free_.end());
}

void TemporaryPool::Clear() { free_.clear(); }

}  // namespace engine::render
