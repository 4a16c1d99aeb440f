/*
 * Runs recorded commands in order against CPU textures. A target identifier becomes a texture only
 * when its command runs, so a Temporary has to be obtained by an earlier command, in this buffer
 * or one executed before it, and CameraTarget means whatever SetCameraTarget stored last.
 * Temporaries, open samples and the blit log outlive a single buffer; ReleaseAllTemporaries ends
 * the first two and ClearLog the third.
 */
#include "engine/render/render_context.h"

#include "engine/core/log.h"
#include "engine/render/blit.h"

namespace engine::render {

RenderTexture* ScriptableRenderContext::Resolve(const RenderTargetIdentifier& id) const {
  switch (id.kind) {
    case RenderTargetIdentifier::Kind::CameraTarget: return cameraTarget_;
    case RenderTargetIdentifier::Kind::Temporary: {
      auto it = temps_.find(id.id);
      return it == temps_.end() ? nullptr : it->second.get();
    }
    case RenderTargetIdentifier::Kind::Texture: return id.texture.get();
    case RenderTargetIdentifier::Kind::None: break;
  }
  return nullptr;
}

std::string ScriptableRenderContext::NameOf(const RenderTargetIdentifier& id) const {
  switch (id.kind) {
    case RenderTargetIdentifier::Kind::CameraTarget: return "CameraTarget";
    case RenderTargetIdentifier::Kind::Temporary: return PropertyName(id.id);
    case RenderTargetIdentifier::Kind::Texture: {
      RenderTexture* t = id.texture.get();
      return t ? t->name() : std::string();
    }
    case RenderTargetIdentifier::Kind::None: break;
  }
  return {};
}

void ScriptableRenderContext::ExecuteCommandBuffer(const CommandBuffer& cmd) {
  for (size_t i = 0; i < cmd.size(); ++i) {
    const Command& c = cmd[i];
    switch (c.op) {
      case CommandOp::GetTemporaryRT: {
        auto& slot = temps_[c.id];
        if (slot) pool_.Release(slot);  // obtaining a held name again replaces it
        slot = pool_.Get(c.descriptor, c.filter);
        // The texture itself carries the name too, so NameOf gives the same answer for a Texture
        // identifier that points at it.
        slot->set_name(PropertyName(c.id));
        break;
      }
      case CommandOp::ReleaseTemporaryRT: {
        auto it = temps_.find(c.id);
        if (it != temps_.end()) {
          pool_.Release(it->second);
          temps_.erase(it);
        }
        break;
      }
      case CommandOp::Blit: RunBlit(c); break;
      // The texture is looked up now, so obtaining the same temporary name again later does not
      // redirect the global.
      case CommandOp::SetGlobalTexture: globals_.SetTexture(c.id, Resolve(c.source)); break;
      case CommandOp::EnableKeyword: globals_.EnableKeyword(c.text); break;
      case CommandOp::DisableKeyword: globals_.DisableKeyword(c.text); break;
      case CommandOp::BeginSample: samples_.push_back(c.text); break;
      case CommandOp::EndSample:
        // The sample's name is not compared: the innermost one is popped, and an EndSample with
        // nothing open is ignored.
        if (!samples_.empty()) samples_.pop_back();
        break;
      case CommandOp::Clear:
        if (RenderTexture* t = Resolve(c.destination)) t->Fill(c.color);
        break;
    }
  }
}

void ScriptableRenderContext::RunBlit(const Command& c) {
  RenderTexture* src = Resolve(c.source);
  RenderTexture* dst = Resolve(c.destination);
  if (!src || !dst) {
    Debug::LogError("render: blit from \"" + NameOf(c.source) + "\" to \"" + NameOf(c.destination) + "\": target not available");
    return;
  }
  // A full log keeps its earliest records; the blit itself still runs.
  if (blits_.size() < maxLoggedBlits) {
    blits_.emplace_back();
    BlitRecord& r = blits_.back();
    r.source = NameOf(c.source);
    r.destination = NameOf(c.destination);
    r.shader = c.shader ? c.shader->name() : std::string();
    r.sample = samples_.empty() ? std::string() : samples_.back();
    r.values = c.values;
    r.width = dst->width(), r.height = dst->height();
  }
  if (!c.shader || !c.shader->function()) {
    CopyTexture(*src, *dst);
    return;
  }
  const RenderTexture* in = src;
  if (src == dst) {  // a shader never reads what it is writing
    // The scratch copy is kept between blits and remade only when the descriptor differs, so a run
    // of in-place blits on equal targets shares one texture.
    if (!scratch_ || !(scratch_->descriptor() == src->descriptor())) scratch_ = MakeObject<RenderTexture>(src->descriptor());
    // The filter mode is not part of the descriptor, so it is carried over separately for the
    // shader to sample the copy as it would the source.
    scratch_->filterMode = src->filterMode;
    CopyTexture(*src, *scratch_);
    in = scratch_.get();
  }
  dst->Create();
  c.shader->function()(ShaderInput{*in, *dst, c.values, globals_, *c.shader});
}

void ScriptableRenderContext::ReleaseAllTemporaries() {
  for (auto& [id, t] : temps_) pool_.Release(t);
  temps_.clear();
  // A sample left open must not label the next frame's blits.
  samples_.clear();
}

}  // namespace engine::render
