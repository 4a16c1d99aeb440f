// Keys and curves for scripts: CS.Engine.Keyframe (a value) and CS.Engine.AnimationCurve.
#include <memory>
#include <utility>
#include <vector>

#include "engine/fx/animation_curve.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/class_binder.h"

namespace engine::script {
BRASK_LUA_VALUE_TYPE(engine::Keyframe);
}

namespace engine {

namespace {
// A table of the key's fields stands for a key; missing fields are 0, others must be numbers.
bool KeyframeFromTable(lua_State* L, int idx, void* out) {
  // Made absolute first, because each push below would shift what a negative index refers to.
  idx = lua_absindex(L, idx);
  Keyframe k;
  // The pointers go into the local key, so a refused table leaves `out` untouched: it is written
  // only after all four fields have passed.
  const std::pair<const char*, float*> fields[] = {
      {"time", &k.time}, {"value", &k.value}, {"inTangent", &k.inTangent}, {"outTangent", &k.outTangent}};
  for (auto& [name, field] : fields) {
    lua_pushstring(L, name);
    // A raw read runs no metamethods, so only the table's own fields count. The type is tested
    // before converting because lua_tonumber would also accept a numeric string: {time = 1, value
    // = "2"} is refused.
    const int t = lua_rawget(L, idx);
    if (t == LUA_TNUMBER) *field = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    // Tested after the pop, so the stack is balanced on the refusing path too.
    if (t != LUA_TNUMBER && t != LUA_TNIL) return false;
  }
  *static_cast<Keyframe*>(out) = k;
  return true;
}
}  // namespace

void BindAnimationCurve() {
  using script::ClassBinder;
  ClassBinder<Keyframe>("Engine", "Keyframe")
      .Factory([] { return Keyframe{}; })
      .Factory([](float time, float value) { return Keyframe{time, value, 0, 0}; })
      .Factory([](float time, float value, float in, float out) { return Keyframe{time, value, in, out}; })
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent)
      .Field("outTangent", &Keyframe::outTangent)
      .def().fromTable = &KeyframeFromTable;
  // Curves are held by shared_ptr, unlike keys, which are values. "keys" returns a copy of the
  // list, so changing that copy leaves the curve as it was.
  ClassBinder<AnimationCurve>("Engine", "AnimationCurve")
      .Factory([] { return std::make_shared<AnimationCurve>(); })
      .Factory([](std::vector<Keyframe> keys) { return std::make_shared<AnimationCurve>(std::move(keys)); })
      .StaticMethod("Linear", [](float t0, float v0, float t1, float v1) {
        return std::make_shared<AnimationCurve>(AnimationCurve::Linear(t0, v0, t1, v1));
      })
      .Property("keys", [](AnimationCurve& c) { return c.keys(); })
      .Property("length", &AnimationCurve::length)
      .Method("Evaluate", &AnimationCurve::Evaluate);
}

}  // namespace engine
