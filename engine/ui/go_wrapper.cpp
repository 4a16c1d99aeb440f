/*
 * Hangs an engine object under a UI object and undoes its changes to that object when letting go.
 * SetWrapTarget records the target's renderers with their own sorting orders, and later sorting
 * and material changes work from that record. Unwrap puts materials and orders back from it, then
 * clears it, so it has to run before a new target is recorded. A skeleton also gets a stage
 * callback that refreshes its alpha.
 */
#include "engine/ui/go_wrapper.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/ui/ui_component.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

std::function<void(GameObject*)> GoWrapper::freeGameObject;

void GoWrapper::SetWrapTarget(GameObject* target, bool cloneMaterial) {
  // Runs before the null check, so a null target still releases the previous one.
  Unwrap(false);
  if (!target || target->destroyed()) return;
  target_ = Handle<GameObject>(target);
  if (GameObject* d = displayObject()) target->transform()->SetParent(d->transform(), false);
  for (Renderer* r : target->GetComponentsInChildren<Renderer>(true)) {
    renderers_.emplace_back(r);
    // Pushed together with the renderer: both vectors share one index, which ApplySortingOrder and
    // Unwrap rely on.
    authoredOrders_.push_back(r->sortingOrder);
  }
  AddSortingFollower(this);
  ApplySortingOrder();
  skeleton_ = Handle<SkeletonAnimation>(target->GetComponentInChildren<SkeletonAnimation>(true));
  // Needs `skeleton_` set already, since that decides between overriding materials and replacing
  // them.
  if (cloneMaterial) CloneMaterials();
  const float r = UIStage::inst().GetUIScaleRatio();
  target->transform()->set_localScale({r, r, r});
  target->transform()->set_localPosition({0, 0, 0});
  if (SkeletonAnimation* s = skeleton()) {
    s->set_alpha(alpha_);
    // A weak handle, so the callback does not keep the wrapper alive and does nothing once it is
    // gone.
    Handle<Object> self(this);
    update_ = Delegate<void()>([self] {
      if (auto* w = static_cast<GoWrapper*>(self.get())) w->UpdateAlpha(w->InheritedAlpha());
    });
    UIStage::inst().AddAfterUpdate(update_);
  }
}

void GoWrapper::CloneMaterials() {
  SkeletonAnimation* s = skeleton();
  for (auto& h : renderers_) {
    Renderer* r = h.get();
    if (!r) continue;
    for (auto& m : r->sharedMaterials) {
      if (!m) continue;
      // One clone per source: renderers that share a material go on sharing its clone.
      auto& clone = clones_[m];
      if (!clone) {
        clone = MakeObject<Material>();
        clone->set_name(m->name());
        clone->shader = m->shader;
        clone->floats = m->floats;
        clone->vectors = m->vectors;
        clone->keywords = m->keywords;
      }
      // The skeleton renderer swaps its materials itself; other renderers take the clone.
      if (s) s->customMaterialOverride[m] = clone;
      else m = clone;
    }
  }
}

void GoWrapper::DropClones() {
  if (clones_.empty()) return;
  if (SkeletonAnimation* s = skeleton())
    for (auto& [source, clone] : clones_) {
      auto it = s->customMaterialOverride.find(source);
      // An override someone else has since put in place of this clone is left alone.
      if (it != s->customMaterialOverride.end() && it->second == clone) s->customMaterialOverride.erase(it);
    }
  // Renderers that took clones get their own materials back before the clones go.
  std::map<Material*, std::shared_ptr<Material>> sourceOf;
  for (auto& [source, clone] : clones_) sourceOf[clone.get()] = source;
  for (auto& h : renderers_)
    if (Renderer* r = h.get())
      for (auto& m : r->sharedMaterials)
        if (auto it = sourceOf.find(m.get()); it != sourceOf.end()) m = it->second;
  for (auto& [source, clone] : clones_) Object::DestroyImmediate(clone.get());
  clones_.clear();
}

void GoWrapper::Unwrap(bool free) {
  if (update_ && UIStage::exists()) UIStage::inst().RemoveAfterUpdate(update_);
  update_.reset();
  // Has to come before the lists are cleared: it finds the clones through `renderers_` and
  // `skeleton_`.
  DropClones();
  if (GameObject* t = target_.get()) {
    if (free) {
      if (freeGameObject) freeGameObject(t);
      else Object::Destroy(t);
    } else {
      t->transform()->SetParent(nullptr, false);
    }
  }
  // A let-go object draws at its own orders again.
  for (size_t i = 0; i < renderers_.size(); ++i)
    if (Renderer* r = renderers_[i].get()) r->sortingOrder = authoredOrders_[i];
  target_.reset();
  skeleton_.reset();
  renderers_.clear();
  authoredOrders_.clear();
}

void GoWrapper::set_sortingOrder(int32_t v) {
  UIObject::set_sortingOrder(v);
  ApplySortingOrder();
}

UIObject* GoWrapper::sortingParent() const {
  if (UIObject* h = host()) return h;
  return parent();
}

// Starts from the authored order each time, so repeated calls do not add up: wrapper order 5 and
// authored order 2 give 7.
void GoWrapper::ApplySortingOrder() {
  for (size_t i = 0; i < renderers_.size(); ++i)
    if (Renderer* r = renderers_[i].get()) {
      // Saturated: script-set orders near the 32-bit ends must not overflow.
      const int64_t sum = int64_t{sortingOrder()} + authoredOrders_[i];
      r->sortingOrder = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
}

UIObject* GoWrapper::host() const {
  Object* h = host_.get();
  return h && !h->destroyed() ? static_cast<UIObject*>(h) : nullptr;
}

void GoWrapper::set_alpha(float a) {
  UIObject::set_alpha(a);
  if (SkeletonAnimation* s = skeleton()) s->set_alpha(a);
}

void GoWrapper::UpdateAlpha(float inheritedAlpha) {
  if (SkeletonAnimation* s = skeleton()) s->set_alpha(inheritedAlpha * alpha_);
}

float GoWrapper::InheritedAlpha() const {
  const UIObject* h = host();
  float a = h ? h->alpha() : 1;
  // The wrapper's own alpha is left out because UpdateAlpha multiplies it in. A host at 0.5 under
  // a parent at 0.8 gives 0.4.
  for (const UIComponent* p = (h ? h : this)->parent(); p; p = p->parent()) a *= p->alpha();
  return a;
}

void GoWrapper::OnDispose() { Unwrap(true); }

}  // namespace engine::ui
