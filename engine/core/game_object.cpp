#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/engine.h"
#include "engine/core/rect_transform.h"
#include "engine/core/scene.h"

namespace engine {

GameObject::GameObject(std::string name) {
  Object::set_name(std::move(name));
  components_.reserve(2);  // its transform and usually one more, in one allocation
}
GameObject::~GameObject() {
  // A component kept alive past its object (a call still running on it) must not reach it.
  for (auto& c : components_) c->gameObject_ = nullptr;
}

static std::shared_ptr<GameObject> MakeWithTransform(const std::string& name, TransformKind kind = TransformKind::Plain) {
  auto g = MakePooled<GameObject>(name);
  if (kind == TransformKind::Rect) g->AddComponent<RectTransform>();
  else g->AddComponent<Transform>();
  return g;
}

std::shared_ptr<GameObject> GameObject::Create(const std::string& name) { return Create(name, TransformKind::Plain); }

std::shared_ptr<GameObject> GameObject::Create(const std::string& name, TransformKind kind) {
  auto g = MakeWithTransform(name, kind);
  g->inScene_ = true;
  if (Engine* e = Engine::Current()) e->RegisterSceneObject(g);
  return g;
}

static TransformKind KindOf(const GameObject& g) {
  return g.transform()->GetType().IsA(RectTransform::StaticType()) ? TransformKind::Rect : TransformKind::Plain;
}

Scene* GameObject::scene() const {
  Engine* e = Engine::Current();
  if (!e || !inScene_ || destroyed()) return nullptr;
  return transform_->root()->gameObject()->dontDestroyOnLoad_ ? &e->dontDestroyOnLoadScene() : &e->activeScene();
}

std::shared_ptr<GameObject> GameObject::CreateTemplate(const std::string& name) { return MakeWithTransform(name); }

static void CopyInto(const GameObject& src, GameObject& dst) {
  dst.set_layer(src.layer());
  dst.set_tag(src.tag());
  dst.set_hideFlags(src.hideFlags());
  Transform* st = src.transform();
  Transform* dt = dst.transform();
  dt->set_localPosition(st->localPosition());
  dt->set_localRotation(st->localRotation());
  dt->set_localEulerAngles(st->localEulerAnglesHint());
  dt->set_localScale(st->localScale());
  if (KindOf(src) == TransformKind::Rect && KindOf(dst) == TransformKind::Rect) {
    auto* sr = static_cast<const RectTransform*>(st);
    auto* dr = static_cast<RectTransform*>(dt);
    dr->set_anchorMin(sr->anchorMin());
    dr->set_anchorMax(sr->anchorMax());
    dr->set_pivot(sr->pivot());
    dr->set_sizeDelta(sr->sizeDelta());
  }
}

// A kind that does not copy itself but was registered by name is made again from its description.
static std::shared_ptr<Component> CopyOf(const Component& c) {
  if (auto copy = c.CloneComponent()) return copy;
  return ComponentTypes::Copy(c);
}

std::shared_ptr<GameObject> GameObject::Instantiate(const GameObject& original, Transform* parent) {
  // Copy the hierarchy inactive, so that wake and enable run once everything is in place.
  std::vector<std::pair<const GameObject*, GameObject*>> pairs;
  auto root = Create(original.name() + "(Clone)", KindOf(original));
  root->activeSelf_ = false;
  std::vector<std::pair<const GameObject*, std::shared_ptr<GameObject>>> stack{{&original, root}};
  while (!stack.empty()) {
    auto [src, dst] = stack.back();
    stack.pop_back();
    CopyInto(*src, *dst);
    pairs.push_back({src, dst.get()});
    for (Transform* c : src->transform()->children()) {
      auto child = Create(c->gameObject()->name(), KindOf(*c->gameObject()));
      child->activeSelf_ = c->gameObject()->activeSelf();
      // Linked directly: the copy is new and under an inactive root, so nothing is told, and
      // copying a deep chain costs no walk up it per object.
      child->transform()->LinkTo(dst->transform());
      stack.push_back({c->gameObject(), child});
    }
  }
  for (auto [src, dst] : pairs)
    for (auto& c : src->components_)
      if (!c->destroyed() && c.get() != src->transform_)
        if (auto copy = CopyOf(*c)) dst->Attach(std::move(copy));
  if (parent) root->transform()->SetParent(parent, false);
  root->SetActive(original.activeSelf());
  return root;
}

GameObject* GameObject::Find(const std::string& name) {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  size_t slash = name.find('/');
  std::string head = slash == std::string::npos ? name : name.substr(0, slash);
  for (auto& g : e->sceneObjects()) {
    if (g->destroyed() || g->name() != head || !g->activeInHierarchy()) continue;
    if (slash == std::string::npos) return g.get();
    Transform* t = g->transform()->Find(name.substr(slash + 1));
    if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
  }
  return nullptr;
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (!t->gameObject()->activeSelf_) return false;
  return transform_ != nullptr;
}

static std::shared_ptr<GameObject> SharedOf(const GameObject& g) {
  return std::const_pointer_cast<GameObject>(std::static_pointer_cast<const GameObject>(g.shared_from_this()));
}

std::vector<std::pair<std::shared_ptr<GameObject>, bool>> GameObject::SnapshotActive() const {
  // Each state comes from its parent's, so a deep tree costs one step per object.
  std::vector<std::pair<std::shared_ptr<GameObject>, bool>> out;
  std::vector<std::pair<const GameObject*, bool>> pending{{this, activeInHierarchy()}};
  while (!pending.empty()) {
    auto [g, active] = pending.back();
    pending.pop_back();
    out.push_back({SharedOf(*g), active});
    const auto& kids = g->transform_->children();
    for (size_t i = kids.size(); i-- > 0;) {
      const GameObject* c = kids[i]->gameObject();
      pending.push_back({c, active && c->activeSelf_});
    }
  }
  return out;
}

void GameObject::NotifyActiveChanges(const std::vector<std::pair<std::shared_ptr<GameObject>, bool>>& before) {
  for (auto& [g, was] : before) {
    if (g->destroyed()) continue;
    // Only objects with behaviours read their state (a walk up the hierarchy).
    auto isBehaviour = [](const std::shared_ptr<Component>& c) { return dynamic_cast<Behaviour*>(c.get()) != nullptr; };
    if (std::none_of(g->components_.begin(), g->components_.end(), isBehaviour)) continue;
    bool now = g->activeInHierarchy();
    if (now == was) continue;
    for (auto& c : ComponentList(g->components_))
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !c->destroyed() && b->enabled()) b->OnActiveChanged(now);
  }
}

void GameObject::SetActive(bool a) {
  if (activeSelf_ == a) return;
  // Taken before the flag changes, as the old states cannot be worked out afterwards.
  auto before = SnapshotActive();
  activeSelf_ = a;
  NotifyActiveChanges(before);
}

void GameObject::MarkDontDestroyOnLoad() {
  // Only roots can be kept; like the engine, a child keeps its root.
  Transform* r = transform_->root();
  r->gameObject()->dontDestroyOnLoad_ = true;
}

Component* GameObject::Attach(std::shared_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject_ = this;
  components_.push_back(c);
  if (auto* t = dynamic_cast<Transform*>(raw); t && !transform_) transform_ = t;
  if (auto* b = dynamic_cast<MonoBehaviour*>(raw)) {
    // Registered even while inactive, so that the engine can start it once it becomes active.
    if (Engine* e = Engine::Current(); e && inScene_) e->RegisterBehaviour(b);
    // Its wake may destroy it, or this object; `c` keeps it until the wake returns.
    if (inScene_ && activeInHierarchy()) b->RunAwakeAndEnable();
  }
  return raw->destroyed() ? nullptr : raw;
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& c : components_)
    if (!c->destroyed() && c->GetType().IsA(type)) return c.get();
  return nullptr;
}

std::vector<Component*> GameObject::GetComponents(const TypeInfo& type) const {
  std::vector<Component*> out;
  for (auto& c : components_)
    if (!c->destroyed() && c->GetType().IsA(type)) out.push_back(c.get());
  return out;
}

Component* GameObject::GetComponentInChildren(const TypeInfo& type, bool includeInactive) const {
  Component* found = nullptr;
  WalkSelfAndChildren(includeInactive, [&](const GameObject& g) {
    found = g.GetComponent(type);
    return found == nullptr;
  });
  return found;
}

std::vector<Component*> GameObject::GetComponentsInChildren(const TypeInfo& type, bool includeInactive) const {
  std::vector<Component*> out;
  WalkSelfAndChildren(includeInactive, [&](const GameObject& g) {
    for (Component* c : g.GetComponents(type)) out.push_back(c);
    return true;
  });
  return out;
}

Component* GameObject::GetComponentInParent(const TypeInfo& type) const {
  for (Transform* t = transform_; t; t = t->parent())
    if (Component* c = t->gameObject()->GetComponent(type)) return c;
  return nullptr;
}

void GameObject::RemoveComponent(Component* c) {
  if (c == transform_) return;  // the transform goes with its object
  auto it = std::find_if(components_.begin(), components_.end(), [c](auto& p) { return p.get() == c; });
  if (it == components_.end()) return;
  auto keep = *it;  // the caller is still inside the component
  components_.erase(it);
  // Runs while gameObject_ is still set, so the component can reach its object one last time.
  c->DetachFromObject();
  // A call still running on the component may outlive this object.
  c->gameObject_ = nullptr;
}

void GameObject::SendMessage(const std::string& method, const std::string& text) {
  for (auto& c : ComponentList(components_))
    if (auto* b = dynamic_cast<MonoBehaviour*>(c.get()); b && !c->destroyed() && b->HasMessage(method))
      b->InvokeMessage(method, text);
}

void GameObject::OnDestroyImmediate() {
  // Children before their parent, in order, as a recursion would, but with a work list: a script
  // can build hierarchies deeper than the stack. A child's callbacks may destroy its siblings;
  // the copies keep them until their turn.
  struct Pending {
    std::shared_ptr<GameObject> g;
    std::vector<std::shared_ptr<GameObject>> children;
    size_t next = 0;
  };
  auto childrenOf = [](const GameObject& g) {
    std::vector<std::shared_ptr<GameObject>> out;
    out.reserve(g.transform_->children().size());
    for (Transform* c : g.transform_->children()) out.push_back(SharedOf(*c->gameObject()));
    return out;
  };
  std::vector<Pending> work;
  work.push_back({SharedOf(*this), childrenOf(*this)});
  while (!work.empty()) {
    Pending& top = work.back();
    if (top.next < top.children.size()) {
      std::shared_ptr<GameObject> child = top.children[top.next++];
      if (!BeginDestroy(child.get())) continue;
      auto grandchildren = childrenOf(*child);
      work.push_back({std::move(child), std::move(grandchildren)});
      continue;
    }
    auto g = std::move(top.g);
    work.pop_back();
    g->DestroyOwnParts();
  }
}

void GameObject::DestroyOwnParts() {
  // A component's callbacks may change the list: a copy is walked (in place for the few most
  // objects carry, which spares an allocation per object).
  {
    constexpr size_t kFew = 4;
    std::shared_ptr<Component> few[kFew];
    ComponentList many;
    const size_t n = components_.size();
    if (n <= kFew) std::copy(components_.begin(), components_.end(), few);
    else many = components_;
    for (size_t i = 0; i < n; ++i)
      if (Component* c = (n <= kFew ? few[i] : many[i]).get(); c != transform_) Object::DestroyImmediate(c);
  }
  transform_->UnlinkFromParent();
  MarkDestroyed();
  transform_->MarkDestroyed();
  if (inScene_)
    if (Engine* e = Engine::Current()) e->UnregisterSceneObject(this);
}

}  // namespace engine
