/*
 * Carries the clipping and stencil state of a UI object over to the particles drawn with it, and
 * keeps its sorting order in step. The component signs up with the UI root in Awake and leaves in
 * OnDestroy; in between, InternalUpdate does the work. The source is the first renderer's shared
 * material, looked up afresh on each update. In play mode the values go into the collected
 * materials, otherwise into property blocks on the collected renderers.
 */
#include "brask/effects/particle_behaviour.h"

#include <algorithm>

#include "brask/ui/ui_root.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"

namespace ZEffect {

namespace {

// Takes out one match per call, so an item added twice has to be removed twice.
template <class T>
void RemoveFirst(std::vector<engine::Handle<T>>& list, T* item) {
  auto it = std::find_if(list.begin(), list.end(), [item](const auto& h) { return h.get() == item; });
  if (it != list.end()) list.erase(it);
}

// What the owner material says about clipping, read once per update.
struct OwnerClip {
  bool clipped = false, soft = false;
  engine::Vector4 box, softness;
  float stencil = 0, comp = 0, op = 0, readMask = 0;

  // The box and softness are read only under the keywords that use them, whereas the stencil
  // values are read regardless and copied even when nothing is clipped.
  explicit OwnerClip(const engine::Material& owner) {
    clipped = owner.IsKeywordEnabled("CLIPPED");
    soft = owner.IsKeywordEnabled("SOFT_CLIPPED");
    if (clipped || soft) box = owner.GetVector("_ClipBox");
    if (soft) softness = owner.GetVector("_ClipSoftness");
    stencil = owner.GetFloat("_Stencil");
    comp = owner.GetFloat("_StencilComp");
    op = owner.GetFloat("_StencilOp");
    readMask = owner.GetFloat("_StencilReadMask");
  }
  // Keywords go to `keys`, values to `values` (the same material in play mode, a property block
  // outside it). Keywords are only switched on here.
  void CopyTo(engine::Material* keys, engine::MaterialValues& values) const {
    if (clipped) {
      if (keys) keys->EnableKeyword("CLIPPED");
      values.SetVector("_ClipBox", box);
    }
    if (soft) {
      if (keys) keys->EnableKeyword("SOFT_CLIPPED");
      values.SetVector("_ClipBox", box);
      values.SetVector("_ClipSoftness", softness);
    }
    values.SetFloat("_Stencil", stencil);
    values.SetFloat("_StencilComp", comp);
    values.SetFloat("_StencilOp", op);
    values.SetFloat("_StencilReadMask", readMask);
  }
};

void SwitchOff(engine::Material& m) {
  m.DisableKeyword("CLIPPED");
  m.DisableKeyword("SOFT_CLIPPED");
}

}  // namespace

// Without a UI root at this moment the component isn't signed up, and nothing here tries again
// later.
void ParticleBehaviour::Awake() {
  if (auto* root = Wexa::Brask::UIRoot::instance()) Wexa::Brask::UIRootParticles::AddParticleBehaviour(*root, this);
}

void ParticleBehaviour::Start() {
  sortingGroup = gameObject()->GetComponent<engine::SortingGroup>();
  displayObjectInfo = gameObject()->GetComponent<engine::ui::DisplayObjectRecord>();
}

void ParticleBehaviour::OnDestroy() {
  if (auto* root = Wexa::Brask::UIRoot::instance()) Wexa::Brask::UIRootParticles::RemoveParticleBehaviour(*root, this);
}

void ParticleBehaviour::addMaterial(engine::Renderer* r) {
  if (engine::Object::IsNull(r)) return;
  engine::Material* m = shareMaterialBool ? r->sharedMaterial() : r->material();
  if (m) materials.emplace_back(m);
}

void ParticleBehaviour::addRenderer(engine::Renderer* r) {
  if (!engine::Object::IsNull(r)) renderers.emplace_back(r);
}

void ParticleBehaviour::removeMaterial(engine::Material* m) { RemoveFirst(materials, m); }
void ParticleBehaviour::removeRenderer(engine::Renderer* r) { RemoveFirst(renderers, r); }

void ParticleBehaviour::HandleSort() {
  engine::GameObject* go = gameObject();
  if (engine::Object::IsNull(go)) return;
  // Looked up again while missing, since either component may be added to the object after Start
  // has run.
  if (!displayObjectInfo) displayObjectInfo = go->GetComponent<engine::ui::DisplayObjectRecord>();
  if (!sortingGroup) sortingGroup = go->GetComponent<engine::SortingGroup>();
  if (!displayObjectInfo || !sortingGroup) return;
  if (auto* renderer = go->GetComponentInChildren<engine::MeshRenderer>(false))
    sortingGroup->sortingOrder = renderer->sortingOrder;
}

void ParticleBehaviour::InternalUpdate() {
  HandleSort();
  if (engine::Application::isPlaying()) HandleMaterial();
  else HandleRenderer();
}

engine::Material* ParticleBehaviour::FindOwner() {
  auto* first = gameObject()->GetComponentInChildren<engine::Renderer>(false);
  if (!first) return nullptr;
  ownerMaterial = first->sharedMaterial();
  return ownerMaterial.get();
}

void ParticleBehaviour::HandleMaterial() {
  engine::Material* owner = FindOwner();
  if (!owner) return;
  // The property decides whether the owner can clip at all. Without it the keywords are switched
  // off, so particles don't stay cut to a box from an earlier owner.
  if (owner->HasProperty("_ClipBox")) {
    const OwnerClip clip(*owner);
    for (const auto& h : materials)
      if (engine::Material* m = h.get(); m && !m->destroyed()) clip.CopyTo(m, *m);
  } else {
    for (const auto& h : materials)
      if (engine::Material* m = h.get(); m && !m->destroyed()) SwitchOff(*m);
  }
}

void ParticleBehaviour::HandleRenderer() {
  engine::Material* owner = FindOwner();
  if (!owner) return;
  const bool hasBox = owner->HasProperty("_ClipBox");
  const OwnerClip clip(*owner);
  for (const auto& h : renderers) {
    engine::Renderer* r = h.get();
    if (!r || r->destroyed()) continue;
    engine::Material* shared = r->sharedMaterial();
    // An owner without a clip box changes keywords only; no property block is written to the
    // renderer.
    if (!hasBox) {
      if (shared) SwitchOff(*shared);
      continue;
    }
    engine::MaterialPropertyBlock block;
    // A property block holds values but no keywords, so the keywords go onto the shared material
    // and reach the other renderers using it. The box, softness and stencil values stay with this
    // renderer.
    clip.CopyTo(shared, block);
    r->SetPropertyBlock(&block);
  }
}

}  // namespace ZEffect
