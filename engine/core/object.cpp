#include "engine/core/object.h"

#include <atomic>
#include <mutex>

#include "engine/core/engine.h"

namespace engine {

// Creation-ordered registry of live objects. Objects are made and destroyed on the main thread,
// but handles may be dropped elsewhere, so it is locked. Objects are appended in creation order
// and each knows its slot, so adding and removing cost the same at any count: a removed object
// leaves an empty slot, and the slots are closed up (in order) once half of them are empty.
class ObjectRegistry {
 public:
  static ObjectRegistry& Get() {
    static ObjectRegistry r;
    return r;
  }
  int64_t Add(Object* o) {
    std::lock_guard lk(mu_);
    o->registrySlot_ = slots_.size();
    slots_.push_back(o);
    return ++next_;
  }
  void Remove(Object* o) {
    std::lock_guard lk(mu_);
    slots_[o->registrySlot_] = nullptr;
    if (++empty_ > 64 && empty_ * 2 > slots_.size()) Compact();
  }
  std::vector<std::shared_ptr<Object>> Snapshot() {
    std::lock_guard lk(mu_);
    std::vector<std::shared_ptr<Object>> out;
    out.reserve(slots_.size() - empty_);
    for (Object* o : slots_)
      if (o)
        if (auto s = o->weak_from_this().lock(); s && !s->destroyed()) out.push_back(std::move(s));
    return out;
  }

 private:
  void Compact() {
    size_t at = 0;
    for (Object* o : slots_)
      if (o) {
        o->registrySlot_ = at;
        slots_[at++] = o;
      }
    slots_.resize(at);
    empty_ = 0;
  }
  std::mutex mu_;
  int64_t next_ = 0;
  std::vector<Object*> slots_;
  size_t empty_ = 0;
};

// In the body: the registry writes the slot, which must be initialised first.
Object::Object() { id_ = ObjectRegistry::Get().Add(this); }
Object::~Object() { ObjectRegistry::Get().Remove(this); }

std::vector<std::shared_ptr<Object>> Object::AllObjects() { return ObjectRegistry::Get().Snapshot(); }

void Object::Destroy(Object* obj) {
  if (IsNull(obj)) return;
  if (Engine* e = Engine::Current()) e->QueueDestroy(obj);
  else DestroyImmediate(obj);
}

void Object::DestroyImmediate(Object* obj) {
  if (IsNull(obj) || obj->destroying_) return;
  obj->destroying_ = true;
  // Keep the object alive while its tear-down runs, even if that drops the last owner.
  auto keep = obj->weak_from_this().lock();
  obj->OnDestroyImmediate();
  obj->destroyed_ = true;
}

}  // namespace engine
