/*
 * Blends volume settings for one viewer position into a stack that holds one live component per
 * type. Update resets the stack, then walks the sorted volumes and pulls overridden parameters
 * towards each profile's values, so later volumes build on what earlier ones left.
 */
#include "engine/render/volume.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"

namespace engine::render {

VolumeProfile* Volume::profile() {
  // ActiveVolumes skips a volume without a profile, so this first call also lets the volume take
  // part.
  if (!sharedProfile) sharedProfile = MakeObject<VolumeProfile>();
  return sharedProfile.get();
}

std::shared_ptr<Component> Volume::CloneComponent() const {
  auto v = std::make_shared<Volume>();
  v->enabled_ = enabled_;
  v->isGlobal = isGlobal, v->weight = weight, v->priority = priority, v->blendDistance = blendDistance, v->size = size;
  // The clone shares the profile, so an edit through either volume shows in both.
  v->sharedProfile = sharedProfile;
  return v;
}

VolumeComponent* VolumeStack::Add(std::shared_ptr<VolumeComponent> fresh) {
  Entry e{fresh, fresh->CreateDefault()};
  entries_.push_back(std::move(e));
  return entries_.back().value.get();
}

VolumeComponent* VolumeStack::Ensure(const VolumeComponent& like) {
  for (auto& e : entries_)
    if (&e.value->GetType() == &like.GetType()) return e.value.get();
  return Add(like.CreateDefault());
}

void VolumeStack::ResetToDefaults() {
  for (auto& e : entries_) {
    auto& dst = e.value->parameters();
    auto& src = e.defaults->parameters();
    // Copies values only; override flags stay as they are.
    for (size_t i = 0; i < dst.size() && i < src.size(); ++i) dst[i]->CopyValueFrom(*src[i]);
    e.value->active = true;
  }
}

std::vector<Volume*> VolumeManager::ActiveVolumes() const {
  std::vector<Volume*> out;
  if (Engine* e = Engine::Current())
    for (Volume* v : e->FindObjectsOfType<Volume>())
      if (v->isActiveAndEnabled() && v->sharedProfile) out.push_back(v);
  std::stable_sort(out.begin(), out.end(), [](Volume* a, Volume* b) { return a->priority < b->priority; });
  return out;
}

namespace {
// 1 inside a local volume's box, falling to 0 over its blend distance outside it.
float DistanceFactor(Volume& v, Vector3 p) {
  if (v.isGlobal) return 1;
  Vector3 c = v.transform() ? v.transform()->position() : Vector3{};
  Vector3 s = v.transform() ? Vector3{v.size.x * v.transform()->lossyScale().x, v.size.y * v.transform()->lossyScale().y,
                                      v.size.z * v.transform()->lossyScale().z}
                            : v.size;
  auto outside = [](float d, float half) { return std::max(0.0f, std::fabs(d) - half); };
  float dx = outside(p.x - c.x, s.x * 0.5f), dy = outside(p.y - c.y, s.y * 0.5f), dz = outside(p.z - c.z, s.z * 0.5f);
  // Offsets of 3 and 4 outside the box give 5; with a blend distance of 10 the factor is 0.5.
  float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (dist <= 0) return 1;
  if (v.blendDistance <= 0 || dist >= v.blendDistance) return 0;
  return 1 - dist / v.blendDistance;
}
}  // namespace

void VolumeManager::Update(Vector3 position) {
  stack_.ResetToDefaults();
  for (Volume* v : ActiveVolumes()) {
    float w = std::clamp(v->weight, 0.0f, 1.0f) * DistanceFactor(*v, position);
    // Written this way round so that a NaN weight is skipped too.
    if (!(w > 0)) continue;
    for (auto& comp : v->sharedProfile->components()) {
      if (!comp->active) continue;
      VolumeComponent* target = stack_.Ensure(*comp);
      auto& to = comp->parameters();
      auto& dst = target->parameters();
      // From 0, a full-weight 2 gives 2, then 4 at weight 0.5 gives 3.
      for (size_t i = 0; i < dst.size() && i < to.size(); ++i)
        if (to[i]->overrideState) dst[i]->Interp(*to[i], w);
    }
  }
}

}  // namespace engine::render
