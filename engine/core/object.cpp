#include "engine/core/object.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/core/engine.h"

namespace engine {

// Registry of live objects, listed in creation order. Objects are made and destroyed on the main
// thread, but handles may be dropped elsewhere, so it is locked. Each object knows its slot and a
// freed slot is reused, so adding and removing touch only the registry, never another object,
// at any count; the rare listing sorts by instance id (ids grow with creation).
class ObjectRegistry {
 public:
  static ObjectRegistry& Get() {
    // Never destroyed: objects held by other statics may go after it at exit.
    static ObjectRegistry* r = new ObjectRegistry;
    return *r;
  }
  int64_t Add(Object* o) {
    std::lock_guard lk(mu_);
    if (free_.empty()) {
      o->registrySlot_ = slots_.size();
      slots_.push_back(o);
    } else {
      o->registrySlot_ = free_.back();
      free_.pop_back();
      slots_[o->registrySlot_] = o;
    }
    return ++next_;
  }
  void Remove(Object* o) {
    std::lock_guard lk(mu_);
    slots_[o->registrySlot_] = nullptr;
    free_.push_back(o->registrySlot_);
  }
  std::vector<std::shared_ptr<Object>> Snapshot() {
    std::lock_guard lk(mu_);
    std::vector<std::shared_ptr<Object>> out;
    out.reserve(slots_.size() - free_.size());
    for (Object* o : slots_)
      if (o)
        if (auto s = o->weak_from_this().lock(); s && !s->destroyed()) out.push_back(std::move(s));
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->id_ < b->id_; });
    return out;
  }

 private:
  std::mutex mu_;
  int64_t next_ = 0;
  std::vector<Object*> slots_;
  std::vector<size_t> free_;  // empty slots, the latest freed reused first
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
  if (!BeginDestroy(obj)) return;
  // Keep the object alive while its tear-down runs, even if that drops the last owner.
  auto keep = obj->weak_from_this().lock();
  obj->OnDestroyImmediate();
  obj->destroyed_ = true;
}

}  // namespace engine
