/*
 * Gives a UI object its own material and keeps that material's keywords and clipping values in
 * step with two inputs: the flags set by the object and the clip state handed down by its
 * containers. Both meet in flags_, where the clip bits always come from clip_, so the two setters
 * can be called in either order.
 */
#include "engine/ui/display_mesh.h"

#include <utility>

#include "engine/core/game_object.h"

namespace engine::ui {

namespace {
constexpr std::pair<uint32_t, const char*> kKeywords[] = {
    {Clipped, "CLIPPED"},    {SoftClipped, "SOFT_CLIPPED"}, {AlphaMask, "ALPHA_MASK"},
    {Grayed, "GRAYED"},      {ColorFilter, "COLOR_FILTER"}, {BlackMask, "BLACK_MASK"},
};
}  // namespace

// StencilTest has no entry in kKeywords, so it adds no name: flags 21 (1 + 4 + 16) give "CLIPPED"
// and "GRAYED".
std::vector<std::string> MaterialKeywords(uint32_t flags) {
  std::vector<std::string> out;
  for (const auto& [bit, keyword] : kKeywords)
    if (flags & bit) out.emplace_back(keyword);
  return out;
}

DisplayMesh::DisplayMesh(GameObject& display, const std::string& shaderName) {
  auto* r = display.AddComponent<MeshRenderer>();
  auto m = MakeObject<Material>();
  m->set_name(shaderName);
  // Only a shader already known: a lookup that loads assets would run for every object made.
  if (Shader* s = Shader::Find(shaderName)) m->shader = std::static_pointer_cast<Shader>(s->shared_from_this());
  r->sharedMaterials.push_back(std::move(m));
  renderer_ = Handle<MeshRenderer>(r);
}

Material* DisplayMesh::material() const {
  MeshRenderer* r = renderer_.get();
  return r ? r->sharedMaterial() : nullptr;
}

namespace {
constexpr uint32_t kClipBits = Clipped | SoftClipped | StencilTest;
uint32_t ClipBits(const ClipState& c) {
  return (c.clipped ? Clipped : 0u) | (c.softClipped ? SoftClipped : 0u) | (c.maskDepth > 0 ? StencilTest : 0u);
}
}  // namespace

void DisplayMesh::SetClip(const ClipState& clip) {
  if (clip == clip_) return;
  clip_ = clip;
  // Only the three clip bits are replaced: flags 17 (Grayed and Clipped) with a clip that is only
  // masked become 16 + 4 = 20.
  flags_ = (flags_ & ~kClipBits) | ClipBits(clip_);
  Material* m = material();
  if (!m) return;
  if (clip_.none()) ClipState::RemoveFrom(*m);
  else clip_.ApplyTo(*m);
}

void DisplayMesh::SetFlags(uint32_t flags) {
  flags_ = (flags & ~kClipBits) | ClipBits(clip_);
  flags = flags_;
  Material* m = material();
  if (!m) return;
  for (const auto& [bit, keyword] : kKeywords) {
    if (flags & bit) m->EnableKeyword(keyword);
    else m->DisableKeyword(keyword);
  }
}

}  // namespace engine::ui
