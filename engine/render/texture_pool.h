#pragma once
// The temporary render target pool: textures handed out by descriptor and filter mode and taken
// back for reuse; counts hits and misses, and trims textures left unused for a while.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/render_texture.h"

namespace engine::render {

class TemporaryPool {
 public:
  std::shared_ptr<RenderTexture> Get(const RenderTextureDescriptor& d, FilterMode f);
  void Release(const std::shared_ptr<RenderTexture>& t);
  // Called once a frame: frees textures unused for more than `maxIdleFrames` frames.
  void EndFrame();
  void Clear();

  int64_t hits() const { return hits_; }
  int64_t misses() const { return misses_; }
  size_t freeCount() const { return free_.size(); }
  size_t inUseCount() const { return inUse_; }
  int maxIdleFrames = 15;

 private:
  struct Entry {
    std::shared_ptr<RenderTexture> tex;
    int64_t lastUsed;
  };
  std::vector<Entry> free_;
  size_t inUse_ = 0;
  int64_t frame_ = 0, hits_ = 0, misses_ = 0;
};

}  // namespace engine::render
