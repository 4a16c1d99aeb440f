#pragma once
// The render context: runs command buffers on CPU textures, holds the frame's temporary targets
// and global shader state, and keeps a log of the frame's blits for tests and tools.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/command_buffer.h"
#include "engine/render/material.h"
#include "engine/render/texture_pool.h"

namespace engine::render {

struct BlitRecord {
  std::string source, destination;  // target names ("CameraTarget" for the camera's target)
  std::string shader;               // empty for a plain copy
  std::string sample;               // the innermost open profiler sample
  PropertySet values;
  int width = 0, height = 0;        // of the destination
};

class ScriptableRenderContext {
 public:
  ScriptableRenderContext(TemporaryPool& pool, GlobalShaderState& globals) : pool_(pool), globals_(globals) {}

  void ExecuteCommandBuffer(const CommandBuffer& cmd);

  // What CameraTarget resolves to while a camera renders.
  void SetCameraTarget(RenderTexture* t) { cameraTarget_ = t; }
  RenderTexture* Resolve(const RenderTargetIdentifier& id) const;
  std::string NameOf(const RenderTargetIdentifier& id) const;

  // Gives every temporary target still held back to the pool (end of frame).
  void ReleaseAllTemporaries();
  size_t temporaryCount() const { return temps_.size(); }

  // The frame's blits, in execution order; at most maxLoggedBlits are kept.
  const std::vector<BlitRecord>& blits() const { return blits_; }
  void ClearLog() { blits_.clear(); }
  size_t maxLoggedBlits = 4096;
  const std::vector<std::string>& openSamples() const { return samples_; }

  TemporaryPool& pool() { return pool_; }
  GlobalShaderState& globals() { return globals_; }

 private:
  void RunBlit(const Command& c);
  TemporaryPool& pool_;
  GlobalShaderState& globals_;
  RenderTexture* cameraTarget_ = nullptr;
  std::map<int, std::shared_ptr<RenderTexture>> temps_;
  std::vector<BlitRecord> blits_;
  std::vector<std::string> samples_;
  std::shared_ptr<RenderTexture> scratch_;
};

}  // namespace engine::render
