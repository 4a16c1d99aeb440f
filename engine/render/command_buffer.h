#pragma once
// Command buffers: recorded temporary targets, blits (each with its material's values as they
// were when recorded), global textures, keywords and profiler samples; executed by the render
// context on CPU textures. Pooled, and reused without reallocating their commands.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/render_texture.h"

namespace engine::render {

struct RenderTargetIdentifier {
  enum class Kind { None, CameraTarget, Temporary, Texture };
  Kind kind = Kind::None;
  int id = 0;                      // Temporary: the property id of its name
  Handle<RenderTexture> texture;   // Texture

  static RenderTargetIdentifier CameraTarget() { return {Kind::CameraTarget, 0, {}}; }
  static RenderTargetIdentifier Temporary(int id) { return {Kind::Temporary, id, {}}; }
  static RenderTargetIdentifier Of(RenderTexture* t) { return {Kind::Texture, 0, Handle<RenderTexture>(t)}; }
  bool operator==(const RenderTargetIdentifier& o) const {
    return kind == o.kind && id == o.id && texture.get() == o.texture.get();
  }
};

// A named target: a temporary with the id of its name, or the camera target.
struct RenderTargetHandle {
  int id = -1;  // -1: the camera target
  void Init(const std::string& name) { id = PropertyToID(name); }
  RenderTargetIdentifier Identifier() const {
    return id == -1 ? RenderTargetIdentifier::CameraTarget() : RenderTargetIdentifier::Temporary(id);
  }
  static RenderTargetHandle CameraTarget() { return {}; }
  bool operator==(const RenderTargetHandle&) const = default;
};

enum class CommandOp { GetTemporaryRT, ReleaseTemporaryRT, Blit, SetGlobalTexture, EnableKeyword, DisableKeyword, BeginSample, EndSample, Clear };

struct Command {
  CommandOp op = CommandOp::Blit;
  int id = 0;
  RenderTargetIdentifier source, destination;
  RenderTextureDescriptor descriptor;
  FilterMode filter = FilterMode::Point;
  std::shared_ptr<Shader> shader;  // Blit: empty for a plain copy
  PropertySet values;              // Blit: the material's values when recorded
  std::string text;                // sample name, keyword
  Color color;
};

class CommandBuffer {
 public:
  std::string name;

  void GetTemporaryRT(int id, const RenderTextureDescriptor& d, FilterMode f);
  void ReleaseTemporaryRT(int id);
  // With no material, or one without a shader, a plain copy.
  void Blit(const RenderTargetIdentifier& src, const RenderTargetIdentifier& dst, const Material* material = nullptr);
  void SetGlobalTexture(int id, const RenderTargetIdentifier& t);
  void EnableShaderKeyword(const std::string& k);
  void DisableShaderKeyword(const std::string& k);
  void BeginSample(const std::string& n);
  void EndSample(const std::string& n);
  void ClearRenderTarget(const RenderTargetIdentifier& t, Color c);

  void Clear() { count_ = 0; }
  size_t size() const { return count_; }
  const Command& operator[](size_t i) const { return cmds_[i]; }

 private:
  Command& Next(CommandOp op);
  std::vector<Command> cmds_;
  size_t count_ = 0;
};

class CommandBufferPool {
 public:
  static std::unique_ptr<CommandBuffer> Get(const std::string& name);
  static void Release(std::unique_ptr<CommandBuffer> cmd);
};

}  // namespace engine::render
