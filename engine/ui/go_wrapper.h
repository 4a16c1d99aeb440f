#pragma once
// The object wrapper: shows an engine object (a particle, a skeletal animation) inside UI. The
// wrapped object hangs under the wrapper's display object at its origin, scaled to match the UI.
// A skeleton animation found on it or below takes the wrapper's alpha times the alpha the UI
// above passes down, and takes the wrapper's material clones as overrides instead of having its
// renderers' materials replaced. Its renderers draw at the wrapper's sorting order plus the order
// each was made with, so the object's own layering stays inside the UI's order.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/delegate.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {

class GoWrapper : public UIObject {
  BRASK_TYPE(GoWrapper, "Engine.UI", UIObject)
 public:
  GameObject* wrapTarget() const { return target_.get(); }
  // Wraps `target` (null unwraps); the previous target is let go, not destroyed. With
  // `cloneMaterial` the wrapper works on clones of the target's materials (for clipping).
  void SetWrapTarget(GameObject* target, bool cloneMaterial);
  SkeletonAnimation* skeleton() const { return skeleton_.get(); }
  const std::vector<Handle<Renderer>>& renderers() const { return renderers_; }
  // Source material -> the clone this wrapper made of it.
  const std::map<std::shared_ptr<Material>, std::shared_ptr<Material>>& materialClones() const { return clones_; }

  void set_alpha(float a) override;
  void set_sortingOrder(int32_t v) override;
  UIObject* sortingParent() const override;
  // The UI object that shows this wrapper when it is no child of a component (a graph): the
  // alpha passed down starts there.
  UIObject* host() const;
  void set_host(UIObject* h) { host_ = Handle<Object>(h); }
  // The display update: `inheritedAlpha` is what the UI above passes down.
  void UpdateAlpha(float inheritedAlpha);
  // The product of the ancestors' alphas (the host and its ancestors for a hosted wrapper).
  float InheritedAlpha() const;

  // Takes a wrapped object this wrapper lets go of when disposed; the framework gives it to its
  // asset manager. Unset: the object is destroyed.
  static std::function<void(GameObject*)> freeGameObject;

 protected:
  void OnDispose() override;

 private:
  void CloneMaterials();
  void DropClones();
  void Unwrap(bool free);
  void ApplySortingOrder();
  void RefreshSortingOrder() override { ApplySortingOrder(); }
  Handle<GameObject> target_;
  Handle<Object> host_;
  std::vector<int32_t> authoredOrders_;  // per renderer, in renderers_ order
  Handle<SkeletonAnimation> skeleton_;
  std::vector<Handle<Renderer>> renderers_;
  std::map<std::shared_ptr<Material>, std::shared_ptr<Material>> clones_;
  Delegate<void()> update_;
};

}  // namespace engine::ui
