#pragma once
// The base of every engine object: a runtime type, a name, a destroyed state and weak handles.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object_pool.h"

namespace engine {

// Runtime type description. C++ has no type names to read at run time, so each class declares one.
struct TypeInfo {
  std::string_view ns;       // namespace, "" when none ("Wexa.Brask", "ZEffect", "Engine")
  std::string_view name;     // short name ("AssetSystem")
  const TypeInfo* base;      // parent class, nullptr at the root
  std::string fullName() const { return ns.empty() ? std::string(name) : std::string(ns) + "." + std::string(name); }
  bool IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base) if (t == &other) return true;
    return false;
  }
};

// Declares the runtime type of a class: BRASK_TYPE(Launcher, "", MonoBehaviour).
#define BRASK_TYPE(Class, Namespace, Base)                                      \
 public:                                                                        \
  static const ::engine::TypeInfo& StaticType() {                               \
    static const ::engine::TypeInfo t{Namespace, #Class, &Base::StaticType()};  \
    return t;                                                                   \
  }                                                                             \
  const ::engine::TypeInfo& GetType() const override { return StaticType(); }   \
                                                                                \
 private:

// Hide flags; the values are the engine's bit values.
enum HideFlags : uint32_t {
  HideNone = 0,
  HideInHierarchy = 1,
  HideInInspector = 2,
  DontSaveInEditor = 4,
  NotEditable = 8,
  DontSaveInBuild = 16,
  DontUnloadUnusedAsset = 32,
  DontSave = 52,
  HideAndDontSave = 61,
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  static const TypeInfo& StaticType() {
    static const TypeInfo t{"Engine", "Object", nullptr};
    return t;
  }
  virtual const TypeInfo& GetType() const { return StaticType(); }

  const std::string& name() const { return name_; }
  virtual void set_name(std::string n) { name_ = std::move(n); }
  uint32_t hideFlags() const { return hideFlags_; }
  void set_hideFlags(uint32_t f) { hideFlags_ = f; }
  int64_t GetInstanceID() const { return id_; }
  bool destroyed() const { return destroyed_; }

  // Deferred destruction: the object goes at the end of the current frame.
  static void Destroy(Object* obj);
  // Destroys the object now (its callbacks run inside this call). Whoever is inside a call on
  // the object keeps it alive (a shared pointer) until that call returns.
  static void DestroyImmediate(Object* obj);

  // True when `obj` is null or destroyed: the engine's "== null".
  static bool IsNull(const Object* obj) { return obj == nullptr || obj->destroyed_; }

  // Every live object in creation order (assets, objects, components).
  static std::vector<std::shared_ptr<Object>> AllObjects();

 protected:
  // Runs the object's own tear-down; sets the destroyed state first.
  virtual void OnDestroyImmediate() {}
  void MarkDestroyed() { destroyed_ = true; }
  // Claims `obj` for destruction: false when it is null, destroyed or already being destroyed.
  static bool BeginDestroy(Object* obj) {
    if (IsNull(obj) || obj->destroying_) return false;
    obj->destroying_ = true;
    return true;
  }

 private:
  friend class ObjectRegistry;
  // The flags every check reads first, beside the shared-ownership header.
  bool destroyed_ = false;
  bool destroying_ = false;  // inside DestroyImmediate: its callbacks may ask again
  uint32_t hideFlags_ = 0;
  int64_t id_ = 0;
  size_t registrySlot_ = 0;  // the object's place in the registry, kept by the registry
  std::string name_;
};

// Weak handle: reads as empty once the object is destroyed or freed. get() is the hot path of
// every per-frame lookup: it checks the weak count without taking a reference (engine objects live
// on the main thread, and the pointer it returns was never kept alive past the call anyway).
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const std::shared_ptr<T>& p) : p_(p), raw_(p.get()) {}
  // An object not (or not yet) owned by a shared pointer gives an empty handle.
  Handle(T* p) {
    if (!p) return;
    auto s = std::static_pointer_cast<T>(p->weak_from_this().lock());
    p_ = s;
    raw_ = s.get();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& o) : p_(o.weak()), raw_(o.raw_) {}

  // Always inline: out of line, the call costs as much as the check in the per-frame paths.
  [[gnu::always_inline]] T* get() const { return raw_ && !p_.expired() && !raw_->destroyed() ? raw_ : nullptr; }
  std::shared_ptr<T> lock() const {
    auto s = p_.lock();
    return s && !s->destroyed() ? s : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  void reset() {
    p_.reset();
    raw_ = nullptr;
  }
  const std::weak_ptr<T>& weak() const { return p_; }
  bool operator==(const Handle& o) const { return !p_.owner_before(o.p_) && !o.p_.owner_before(p_); }

 private:
  template <class U>
  friend class Handle;
  std::weak_ptr<T> p_;
  T* raw_ = nullptr;
};

// Makes an engine object owned by a shared pointer and registered in creation order.
template <class T, class... Args>
std::shared_ptr<T> MakeObject(Args&&... args) {
  return MakePooled<T>(std::forward<Args>(args)...);
}

}  // namespace engine
