#pragma once
// A reference a clip asset keeps by name and resolves through the director that plays it (the
// director's reference table), falling back to a value set in code.
#include <string>

#include "engine/core/object.h"
#include "engine/timeline/playable_director.h"

namespace ZExtend::Timeline {

template <class T>
struct ExposedReference {
  std::string exposedName;
  engine::Handle<T> defaultValue;

  T* Resolve(engine::PlayableGraph& graph) const {
    if (!exposedName.empty())
      if (engine::PlayableDirector* d = graph.GetResolver())
        if (auto* v = dynamic_cast<T*>(d->GetReferenceValue(exposedName)); v && !v->destroyed()) return v;
    return defaultValue.get();
  }
};

}  // namespace ZExtend::Timeline
