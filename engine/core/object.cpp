#include "engine/core/object.h"

#include <atomic>
#include <map>
#include <mutex>

#include "engine/core/engine.h"

namespace engine {

// Creation-ordered registry of live objects. Objects are made and destroyed on the main thread,
// but handles may be dropped elsewhere, so the map is locked.
class ObjectRegistry {
 public:
  static ObjectRegistry& Get() {
    static ObjectRegistry r;
    return r;
  }
  int64_t Add(Object* o) {
    std::lock_guard lk(mu_);
    int64_t id = ++next_;
    all_.emplace_hint(all_.end(), id, o);  // ids only grow: always the last entry
    return id;
  }
  void Remove(int64_t id) {
    std::lock_guard lk(mu_);
    all_.erase(id);
  }
  std::vector<std::shared_ptr<Object>> Snapshot() {
    std::lock_guard lk(mu_);
    std::vector<std::shared_ptr<Object>> out;
    out.reserve(all_.size());
    for (auto& [id, o] : all_)
      if (auto s = o->weak_from_this().lock(); s && !s->destroyed()) out.push_back(std::move(s));
    return out;
  }

 private:
  std::mutex mu_;
  int64_t next_ = 0;
  std::map<int64_t, Object*> all_;
};

Object::Object() : id_(ObjectRegistry::Get().Add(this)) {}
Object::~Object() { ObjectRegistry::Get().Remove(id_); }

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
