/*
 * Records rendering commands into a list of slots that is reused from one recording to the next.
 * Each recording method takes a slot from Next and fills in the fields its operation uses.
 * CommandBufferPool hands out cleared buffers and takes them back, so their slots outlive a single
 * use.
 */
#include "engine/render/command_buffer.h"

namespace engine::render {

// Clear only resets the count, so a slot may hold an old command. Shader, values and text are
// reset here; id, targets, descriptor, filter and colour can be left over, so read only those the
// op sets. The reference lasts until the next call, which may grow the vector.
Command& CommandBuffer::Next(CommandOp op) {
  if (count_ == cmds_.size()) cmds_.emplace_back();
  Command& c = cmds_[count_++];
  c.op = op;
  c.shader.reset();
  c.values.Clear();
  c.text.clear();
  return c;
}

void CommandBuffer::GetTemporaryRT(int id, const RenderTextureDescriptor& d, FilterMode f) {
  Command& c = Next(CommandOp::GetTemporaryRT);
  c.id = id, c.descriptor = d, c.filter = f;
}

void CommandBuffer::ReleaseTemporaryRT(int id) { Next(CommandOp::ReleaseTemporaryRT).id = id; }

void CommandBuffer::Blit(const RenderTargetIdentifier& src, const RenderTargetIdentifier& dst, const Material* material) {
  Command& c = Next(CommandOp::Blit);
  c.source = src, c.destination = dst;
  if (material && material->shader()) {
    c.shader = material->shader();
    // A copy, so later changes to the material do not alter this blit.
    c.values = material->values;
  }
}

void CommandBuffer::SetGlobalTexture(int id, const RenderTargetIdentifier& t) {
  Command& c = Next(CommandOp::SetGlobalTexture);
  c.id = id, c.source = t;
}

void CommandBuffer::EnableShaderKeyword(const std::string& k) { Next(CommandOp::EnableKeyword).text = k; }
void CommandBuffer::DisableShaderKeyword(const std::string& k) { Next(CommandOp::DisableKeyword).text = k; }
void CommandBuffer::BeginSample(const std::string& n) { Next(CommandOp::BeginSample).text = n; }
void CommandBuffer::EndSample(const std::string& n) { Next(CommandOp::EndSample).text = n; }

void CommandBuffer::ClearRenderTarget(const RenderTargetIdentifier& t, Color col) {
  Command& c = Next(CommandOp::Clear);
  c.destination = t, c.color = col;
}

namespace {
std::vector<std::unique_ptr<CommandBuffer>>& freeBuffers() {
  static std::vector<std::unique_ptr<CommandBuffer>> f;
  return f;
}
}  // namespace

// Ownership passes to the caller until Release; the most recently returned buffer is reused first.
std::unique_ptr<CommandBuffer> CommandBufferPool::Get(const std::string& name) {
  auto& f = freeBuffers();
  std::unique_ptr<CommandBuffer> c;
  if (f.empty()) {
    c = std::make_unique<CommandBuffer>();
  } else {
    c = std::move(f.back());
    f.pop_back();
  }
  c->name = name;
  c->Clear();
  return c;
}

void CommandBufferPool::Release(std::unique_ptr<CommandBuffer> cmd) {
  if (!cmd) return;
  cmd->Clear();
  // With 32 buffers already waiting, this one is destroyed on return.
  if (freeBuffers().size() < 32) freeBuffers().push_back(std::move(cmd));
}

}  // namespace engine::render
