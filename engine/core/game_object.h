#pragma once
// Game objects: a name, a layer, an active state, a transform and components.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;

// What transform an object carries: the plain one, or the rectangle kind of UI objects.
enum class TransformKind { Plain, Rect };

class GameObject : public Object {
  BRASK_TYPE(GameObject, "Engine", Object)
 public:
  // Use Create/CreateTemplate; the constructor is public only for make_shared.
  explicit GameObject(std::string name);
  ~GameObject() override;

  // A new object in the running scene (owned by the scene).
  static std::shared_ptr<GameObject> Create(const std::string& name = "New Game Object");
  static std::shared_ptr<GameObject> Create(const std::string& name, TransformKind kind);
  // An object outside every scene (an asset template); the caller owns it.
  static std::shared_ptr<GameObject> CreateTemplate(const std::string& name);
  // Deep copy of `original` (components that know how to copy themselves) into the scene.
  static std::shared_ptr<GameObject> Instantiate(const GameObject& original, Transform* parent = nullptr);

  // The first active object with that name in the loaded scenes; a "/" path walks children.
  static GameObject* Find(const std::string& name);

  Transform* transform() const { return transform_; }
  int layer() const { return layer_; }
  void set_layer(int l) { layer_ = l; }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool a);
  bool inScene() const { return inScene_; }
  // The loaded scene the object is in (the keep-across-loads scene once it is marked so);
  // nullptr for templates and destroyed objects.
  Scene* scene() const;
  bool dontDestroyOnLoad() const { return dontDestroyOnLoad_; }
  void MarkDontDestroyOnLoad();

  // nullptr when the component's wake destroyed it (or this object).
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = MakePooled<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    return Attach(std::move(c)) ? raw : nullptr;
  }
  Component* AddComponentShared(std::shared_ptr<Component> c) { return Attach(std::move(c)); }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
  }
  // The same queries by runtime type (scripts name the type).
  Component* GetComponent(const TypeInfo& type) const;
  std::vector<Component*> GetComponents(const TypeInfo& type) const;
  Component* GetComponentInChildren(const TypeInfo& type, bool includeInactive = false) const;
  std::vector<Component*> GetComponentsInChildren(const TypeInfo& type, bool includeInactive = false) const;
  Component* GetComponentInParent(const TypeInfo& type) const;
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
    return out;
  }
  // Self first, then children depth-first; only active objects unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    WalkSelfAndChildren(includeInactive, [&](const GameObject& g) {
      if (!found) found = g.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    WalkSelfAndChildren(includeInactive, [&](const GameObject& g) {
      for (T* t : g.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (Transform* t = transform_; t; t = t->parent())
      if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  // Its components, in the pool like the objects themselves (engine/core/object_pool.h).
  using ComponentList = std::vector<std::shared_ptr<Component>, PoolAllocator<std::shared_ptr<Component>>>;
  const ComponentList& components() const { return components_; }

  // Sends `method` to every behaviour of this object that registered it.
  void SendMessage(const std::string& method, const std::string& text);

 protected:
  void OnDestroyImmediate() override;

 private:
  friend class Transform;
  friend class Component;
  friend class Engine;
  friend class Scene;
  Component* Attach(std::shared_ptr<Component> c);
  void RemoveComponent(Component* c);
  // Active states of this object and its descendants, to notify behaviours after a change.
  // Shared pointers: a behaviour told of the change may destroy the objects after it.
  std::vector<std::pair<std::shared_ptr<GameObject>, bool>> SnapshotActive() const;
  static void NotifyActiveChanges(const std::vector<std::pair<std::shared_ptr<GameObject>, bool>>& before);
  template <class F>
  void WalkSelfAndChildren(bool includeInactive, F&& f) const {
    if (!includeInactive && !activeInHierarchy()) return;
    WalkImpl(includeInactive, f);
  }
  // Self first, then children depth-first in order, without recursion (hierarchies can be deep).
  template <class F>
  bool WalkImpl(bool includeInactive, F& f) const {
    std::vector<const GameObject*> pending{this};
    while (!pending.empty()) {
      const GameObject* g = pending.back();
      pending.pop_back();
      if (!f(*g)) return false;
      const auto& kids = g->transform_->children();
      for (size_t i = kids.size(); i-- > 0;)
        if (const GameObject* c = kids[i]->gameObject(); includeInactive || c->activeSelf()) pending.push_back(c);
    }
    return true;
  }
  // Its own tear-down once its children are gone: components, then its place in the hierarchy.
  void DestroyOwnParts();

  Transform* transform_ = nullptr;
  ComponentList components_;
  std::vector<std::shared_ptr<GameObject>> heldChildren_;  // children stay alive with their parent
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool inScene_ = false;
  bool dontDestroyOnLoad_ = false;
  size_t sceneSlot_ = 0;  // its place in the engine's scene list
};

}  // namespace engine
