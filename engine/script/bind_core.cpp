/*
 * Registers the engine's core types with the script class registry, so that Lua code can reach
 * them. Members that map directly to C++ functions go through ClassBinder's typed calls, while
 * those whose arguments or results vary are hand-written functions that read the Lua stack
 * themselves. Component queries, AddComponent and the two multiplications put their work in a
 * thunk that may throw and enter it through GuardedCall. The by-type calls share two steps:
 * QueryTarget finds the game object, and ComponentClass turns a class table or name into a bound
 * class. BindEngineCoreOnce runs the whole registration once per process.
 */
#include "engine/script/bind_core.h"

#include <mutex>

#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/collider.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_internal.h"

namespace engine::script {

namespace {

// Logs any Lua value the way print shows it.
template <void (*Log)(const std::string&, const Object*)>
int LogAny(lua_State* L) {
  // luaL_tolstring may run a __tostring metamethod and raise a Lua error, so it is called before
  // any C++ object with a destructor exists in this frame. The explicit length keeps text with
  // embedded zero bytes whole. The characters belong to the string on the stack, so they are
  // copied before the pop.
  size_t n = 0;
  const char* s = luaL_tolstring(L, 1, &n);
  std::string text(s, n);
  lua_pop(L, 1);
  try {
    Log(text, nullptr);
  } catch (...) {
    // lua_error does not come back here, and a Lua built as C leaves by a long jump that runs no
    // destructors. The string therefore gives up its heap buffer by hand first. PushHostError has
    // to leave the error value on top of the stack, because that is what lua_error raises.
    text.clear();
    text.shrink_to_fit();
    PushHostError(L, std::current_exception());
    return lua_error(L);
  }
  return 0;
}

// True for nil, non-objects and destroyed engine objects: the engine's "== null".
int IsNullAny(lua_State* L) {
  // ToBox gives null for a value that is not a boxed engine value, and the short circuit keeps
  // BoxAlive from seeing that null. Both obj:IsNull() and Object.IsNull(obj) put the value at
  // index 1, so one function serves the two forms.
  BoxHeader* h = ToBox(L, 1);
  lua_pushboolean(L, !h || !BoxAlive(h));
  return 1;
}

// The bound class a GetComponent argument names: a class table or a full or short name.
const ClassDef* ComponentClass(lua_State* L, int idx) {
  // A class table carries no name that is read here: it is itself the key into a registry table
  // that maps class tables to names. The raw reads run no metamethods. idx must be a positive
  // index, since pushing the names table moves what a negative one refers to. The name is copied
  // before the pop of two, which removes the looked-up value and the names table.
  std::string name;
  if (lua_istable(L, idx)) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &internal::kClassNames);
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    if (lua_isstring(L, -1)) name = lua_tostring(L, -1);
    lua_pop(L, 2);
  } else {
    name = LuaConv<std::string>::Get(L, idx);
  }
  // A linear search in registry order, where the first match wins, so a short name shared by two
  // classes gives the earlier one and the full name tells them apart. Classes without an engine
  // type are skipped, which lets callers dereference engineType as soon as the result is not null.
  for (auto& c : ClassRegistry::Instance().classes())
    if (c->engineType && (c->fullName == name || c->name == name)) return c.get();
  return nullptr;
}

// How an AddComponent argument reads in an error: a name as given, a class table by its name.
std::string LuaTypeArgText(lua_State* L, int idx) {
  // lua_type is used rather than lua_isstring, which also accepts numbers. A string is shown in
  // quotes, and any other value is shown as its Lua type name.
  if (lua_type(L, idx) == LUA_TSTRING) return std::string("\"") + lua_tostring(L, idx) + "\"";
  return luaL_typename(L, idx);
}

}  // namespace

// Has external linkage, unlike the helpers around it, so other binding code can resolve a type
// argument by the same rules. The result is null when the argument names no bound engine class,
// and the caller must check for that.
const TypeInfo* EngineTypeArg(lua_State* L, int idx) {
  const ClassDef* cls = ComponentClass(L, idx);
  return cls ? cls->engineType : nullptr;
}

namespace {

// The object a by-type query runs on: a game object, or a component's object.
GameObject* QueryTarget(lua_State* L) {
  // The kind has to be checked before the cast, because only an Object box may be read as a Box
  // holding an object pointer. A value that is no box, an object that is neither a game object nor
  // a component, and a component without a game object all reach the argument error. The thunks
  // use the result without a null check, so a null must not get past that line.
  BoxHeader* h = ToBox(L, 1);
  GameObject* go = nullptr;
  if (h && BoxAlive(h) && h->kind == BoxKind::Object) {
    Object* o = static_cast<Box*>(h)->obj;
    if (o->GetType().IsA(GameObject::StaticType())) go = static_cast<GameObject*>(o);
    else if (o->GetType().IsA(Component::StaticType())) go = static_cast<Component*>(o)->gameObject();
  } else if (h) {
    ThrowDestroyed(h);
  }
  if (!go) ThrowArgError(L, 1, "Engine.GameObject");
  return go;
}

// The argument count is tested first, so the two-argument call means false without converting a
// value that is not there. A nil passed explicitly as third argument does count as present and
// goes to the bool conversion.
bool IncludeInactiveArg(lua_State* L) { return lua_gettop(L) >= 3 && LuaConv<bool>::Get(L, 3); }

// Builds a Lua array numbered from 1 and leaves it on top of the stack. After PushObject the table
// lies at -2, which is where lua_rawseti stores the value it pops. No matches give an empty table
// rather than nil, so scripts can loop over the result directly. cls may be null only when found
// is empty, as it is for an unknown type.
void PushComponents(lua_State* L, const std::vector<Component*>& found, const ClassDef* cls) {
  lua_createtable(L, static_cast<int>(found.size()), 0);
  lua_Integer i = 0;
  for (Component* c : found) {
    PushObject(L, c, cls);
    lua_rawseti(L, -2, ++i);
  }
}

// All and AllInChildren answer with a table, the other three with a single object. Only InChildren
// and AllInChildren read the optional third argument. A new value needs its own line in
// QueryThunk, or it finds nothing.
enum class Query { One, All, InChildren, AllInChildren, InParent };

// An unknown type finds nothing, as a type no object carries.
template <Query Q>
int QueryThunk(lua_State* L, void*) {
  // The target is resolved before the type, so a bad object is reported even when the type is
  // unknown too. Both steps can throw, which is why this runs under GuardedCall.
  GameObject* go = QueryTarget(L);
  const ClassDef* cls = ComponentClass(L, 2);
  if constexpr (Q == Query::All || Q == Query::AllInChildren) {
    std::vector<Component*> found;
    if (cls && Q == Query::All) found = go->GetComponents(*cls->engineType);
    if (cls && Q == Query::AllInChildren) found = go->GetComponentsInChildren(*cls->engineType, IncludeInactiveArg(L));
    PushComponents(L, found, cls);
  } else {
    // c stays null both when the type is unknown and when nothing matches, so a script cannot tell
    // the two apart from the result.
    Component* c = nullptr;
    if (cls && Q == Query::One) c = go->GetComponent(*cls->engineType);
    if (cls && Q == Query::InChildren) c = go->GetComponentInChildren(*cls->engineType, IncludeInactiveArg(L));
    if (cls && Q == Query::InParent) c = go->GetComponentInParent(*cls->engineType);
    PushObject(L, c, cls);
  }
  return 1;
}
// Gives each query kind a plain lua_CFunction with its own address, which is what the raw bindings
// take. The kind is fixed at compile time, so no user data has to be passed along.
template <Query Q>
int QueryComponents(lua_State* L) { return GuardedCall(L, &QueryThunk<Q>, nullptr); }
int GetComponent(lua_State* L) { return QueryComponents<Query::One>(L); }

// Stricter than the queries: an unknown type raises an error here instead of finding nothing,
// since there is no component to hand back. The two checks fail with different messages, one for a
// type that is not bound to scripts at all, the other for a bound class that ComponentTypes has no
// entry for.
int AddComponentThunk(lua_State* L, void*) {
  GameObject* go = QueryTarget(L);
  const ClassDef* cls = ComponentClass(L, 2);
  if (!cls) throw ScriptError("AddComponent: " + LuaTypeArgText(L, 2) + " is not a bound engine class");
  if (!ComponentTypes::Find(*cls->engineType))
    throw ScriptError("AddComponent: " + cls->fullName + " is not a component that can be added");
  PushObject(L, ComponentTypes::Add(*go, *cls->engineType), cls);
  return 1;
}
int AddComponent(lua_State* L) { return GuardedCall(L, &AddComponentThunk, nullptr); }

// The type of the result depends on the right operand, which a typed binding with one fixed return
// type could not express. Only a score of exactly 2 selects the quaternion product. Any other
// operand is read as a Vector3 to rotate, and one that does not convert fails there.
int QuaternionMulThunk(lua_State* L, void*) {
  Quaternion a = LuaConv<Quaternion>::Get(L, 1);
  if (LuaConv<Quaternion>::Score(L, 2) == 2) LuaConv<Quaternion>::Push(L, a * LuaConv<Quaternion>::Get(L, 2));
  else LuaConv<Vector3>::Push(L, a * LuaConv<Vector3>::Get(L, 2));
  return 1;
}
int QuaternionMul(lua_State* L) { return GuardedCall(L, &QuaternionMulThunk, nullptr); }

// Lua passes operands in source order, so 2 * v arrives with the number at index 1 and v * 2 with
// it at index 2. Both forms reach this one metamethod and give the same product. lua_type accepts
// real numbers only, so a numeric string on the left is not taken as the scalar.
int Vector3MulThunk(lua_State* L, void*) {
  if (lua_type(L, 1) == LUA_TNUMBER) LuaConv<Vector3>::Push(L, LuaConv<Vector3>::Get(L, 2) * LuaConv<float>::Get(L, 1));
  else LuaConv<Vector3>::Push(L, LuaConv<Vector3>::Get(L, 1) * LuaConv<float>::Get(L, 2));
  return 1;
}
int Vector3Mul(lua_State* L) { return GuardedCall(L, &Vector3MulThunk, nullptr); }

// Value types accept tables with the same fields: {x = 1, y = 2, z = 3}.
template <class C, class M, size_t N>
bool FromTable(lua_State* L, int idx, void* out, M C::*const (&fields)[N], const char* const (&names)[N]) {
  // Starts from a default value, so fields the table lacks keep their defaults and an empty table
  // gives a default C. The result is built in v and copied to out only after every field was read,
  // so a refused field leaves out untouched. Both arrays share the size N, and a missing name
  // therefore fails to compile.
  C v{};
  // The loop pushes onto the stack, which would shift a relative index: after one push, -1 would
  // mean the field name instead of the table.
  const int abs = lua_absindex(L, idx);
  for (size_t i = 0; i < N; ++i) {
    // Raw: a raising __index would unwind through this C++ frame.
    lua_pushstring(L, names[i]);
    lua_rawget(L, abs);
    // Tests the actual type, so values that are not numbers are skipped without an error. For a
    // Vector3, {x = 1, y = "2"} sets x to 1 and leaves y at its default, because a numeric string
    // does not count.
    if (lua_type(L, -1) == LUA_TNUMBER) {
      if constexpr (std::is_integral_v<M>) {
        // Integer fields follow the integer argument rule: 1e300 or NaN is refused, not cast.
        try {
          // Casting a double outside the integer's range is undefined behaviour in C++, so LuaConv
          // does the checking. Its message knows nothing about the table, so the error is thrown
          // again with the argument and field named.
          v.*fields[i] = LuaConv<M>::Get(L, -1);
        } catch (const ScriptError& e) {
          // Removes the field's value before leaving, so that the stack is as deep as it was on
          // entry.
          lua_pop(L, 1);
          throw ScriptError(FieldArgError(abs, names[i], e.what()));
        }
      } else {
        v.*fields[i] = static_cast<M>(lua_tonumber(L, -1));
      }
    }
    lua_pop(L, 1);
  }
  *static_cast<C*>(out) = v;
  return true;
}

// Makes the converter that a class definition stores in fromTable. C must be a single identifier
// with a matching BRASK_NAMES_ macro, because the names are found by token pasting. M is the one
// numeric type that all listed fields share, so a class with vector fields does not fit this
// macro.
#define BRASK_FIELDS(C, M, ...)                                                          \
  [](lua_State* L, int idx, void* out) -> bool {                                         \
    static M C::*const f[] = {__VA_ARGS__};                                              \
    static const char* const n[] = {BRASK_NAMES_##C};                                    \
    return FromTable<C, M>(L, idx, out, f, n);                                           \
  }
// The names are paired with the member pointers by position. The compiler catches a different
// count but not a different order: swapping "x" and "y" here would silently swap the two values
// read from tables.
#define BRASK_NAMES_Vector2 "x", "y"
#define BRASK_NAMES_Vector3 "x", "y", "z"
#define BRASK_NAMES_Vector4 "x", "y", "z", "w"
#define BRASK_NAMES_Vector2Int "x", "y"
#define BRASK_NAMES_Vector3Int "x", "y", "z"
#define BRASK_NAMES_Quaternion "x", "y", "z", "w"
#define BRASK_NAMES_Color "r", "g", "b", "a"
#define BRASK_NAMES_Rect "x", "y", "width", "height"

// An empty type to instantiate ClassBinder with. Mathf offers scripts only static methods and
// constants, so no object of this type is ever needed.
struct MathfTag {};

// In these chains def() has to come last, because it returns the class definition and no longer
// the binder. Color32, Bounds, Ray and Ray2D set no fromTable. A property bound with a getter
// alone is read-only to scripts.
void BindValues() {
  ClassBinder<Vector2>("Engine", "Vector2")
      .Field("x", &Vector2::x).Field("y", &Vector2::y)
      .Constructor<>().Constructor<float, float>()
      .Property("magnitude", &Vector2::magnitude)
      .Property("normalized", &Vector2::normalized)
      .StaticProperty("zero", &Vector2::zero).StaticProperty("one", &Vector2::one)
      .Meta("__add", [](Vector2 a, Vector2 b) { return a + b; })
      .Meta("__sub", [](Vector2 a, Vector2 b) { return a - b; })
      .def().fromTable = BRASK_FIELDS(Vector2, float, &Vector2::x, &Vector2::y);

  // The typed operators have fixed operand types, so division takes the vector on the left and the
  // number on the right. Multiplication is bound raw because the number may stand on either side.
  ClassBinder<Vector3>("Engine", "Vector3")
      .Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z)
      .Constructor<>().Constructor<float, float>().Constructor<float, float, float>()
      .Property("magnitude", &Vector3::magnitude)
      .Property("sqrMagnitude", &Vector3::sqrMagnitude)
      .Property("normalized", &Vector3::normalized)
      .StaticProperty("zero", &Vector3::zero).StaticProperty("one", &Vector3::one)
      .StaticProperty("up", &Vector3::up).StaticProperty("right", &Vector3::right)
      .StaticProperty("forward", &Vector3::forward)
      .StaticMethod("Dot", &Vector3::Dot).StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Distance", &Vector3::Distance).StaticMethod("Lerp", &Vector3::Lerp)
      .StaticMethod("Scale", &Vector3::Scale)
      .Meta("__add", [](Vector3 a, Vector3 b) { return a + b; })
      .Meta("__sub", [](Vector3 a, Vector3 b) { return a - b; })
      .Meta("__unm", [](Vector3 a) { return -a; })
      .Meta("__div", [](Vector3 a, float s) { return a / s; })
      .RawMeta("__mul", &Vector3Mul)
      .def().fromTable = BRASK_FIELDS(Vector3, float, &Vector3::x, &Vector3::y, &Vector3::z);

  ClassBinder<Vector4>("Engine", "Vector4")
      .Field("x", &Vector4::x).Field("y", &Vector4::y).Field("z", &Vector4::z).Field("w", &Vector4::w)
      .Constructor<>().Constructor<float, float, float, float>()
      .def().fromTable = BRASK_FIELDS(Vector4, float, &Vector4::x, &Vector4::y, &Vector4::z, &Vector4::w);

  ClassBinder<Vector2Int>("Engine", "Vector2Int")
      .Field("x", &Vector2Int::x).Field("y", &Vector2Int::y)
      .Factory([](int x, int y) { return Vector2Int{x, y}; })
      .def().fromTable = BRASK_FIELDS(Vector2Int, int, &Vector2Int::x, &Vector2Int::y);

  ClassBinder<Vector3Int>("Engine", "Vector3Int")
      .Field("x", &Vector3Int::x).Field("y", &Vector3Int::y).Field("z", &Vector3Int::z)
      .Factory([](int x, int y, int z) { return Vector3Int{x, y, z}; })
      .def().fromTable = BRASK_FIELDS(Vector3Int, int, &Vector3Int::x, &Vector3Int::y, &Vector3Int::z);

  // Euler is overloaded, so its plain address would be ambiguous, and the casts pick one function
  // for each binding. Registering both under one name gives scripts an overload set: Euler(0, 90,
  // 0) and Euler(v) both work.
  ClassBinder<Quaternion>("Engine", "Quaternion")
      .Field("x", &Quaternion::x).Field("y", &Quaternion::y).Field("z", &Quaternion::z).Field("w", &Quaternion::w)
      .Constructor<>().Constructor<float, float, float, float>()
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .Property("normalized", &Quaternion::normalized)
      .StaticProperty("identity", &Quaternion::identity)
      .StaticMethod("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler))
      .StaticMethod("Euler", static_cast<Quaternion (*)(Vector3)>(&Quaternion::Euler))
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis).StaticMethod("Inverse", &Quaternion::Inverse)
      .StaticMethod("Slerp", &Quaternion::Slerp).StaticMethod("Angle", &Quaternion::Angle)
      .StaticMethod("Dot", &Quaternion::Dot)
      .RawMeta("__mul", &QuaternionMul)
      .def().fromTable = BRASK_FIELDS(Quaternion, float, &Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w);

  ClassBinder<Color>("Engine", "Color")
      .Field("r", &Color::r).Field("g", &Color::g).Field("b", &Color::b).Field("a", &Color::a)
      .Constructor<>().Constructor<float, float, float>().Constructor<float, float, float, float>()
      .StaticProperty("white", &Color::white).StaticProperty("black", &Color::black)
      .StaticProperty("clear", &Color::clear).StaticMethod("Lerp", &Color::Lerp)
      .Meta("__add", [](Color a, Color b) { return a + b; })
      .def().fromTable = BRASK_FIELDS(Color, float, &Color::r, &Color::g, &Color::b, &Color::a);

  ClassBinder<Color32>("Engine", "Color32")
      .Field("r", &Color32::r).Field("g", &Color32::g).Field("b", &Color32::b).Field("a", &Color32::a)
      .Factory([](int r, int g, int b, int a) {
        // The channels arrive as int and are narrowed modulo 256, not clamped: 255 stays 255, 256
        // becomes 0 and -1 becomes 255.
        return Color32{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
      });

  ClassBinder<Rect>("Engine", "Rect")
      .Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height)
      .Constructor<>().Constructor<float, float, float, float>()
      .Property("xMin", &Rect::xMin).Property("yMin", &Rect::yMin)
      .Property("xMax", &Rect::xMax).Property("yMax", &Rect::yMax)
      .Method("Contains", &Rect::Contains)
      .def().fromTable = BRASK_FIELDS(Rect, float, &Rect::x, &Rect::y, &Rect::width, &Rect::height);

  ClassBinder<Bounds>("Engine", "Bounds")
      .Field("center", &Bounds::center).Field("extents", &Bounds::extents)
      .Constructor<Vector3, Vector3>()
      .Property("size", &Bounds::size).Property("min", &Bounds::min).Property("max", &Bounds::max)
      .Method("Contains", &Bounds::Contains);

  // Made from scripts, a ray's direction is normalised, so GetPoint measures along it.
  ClassBinder<Ray>("Engine", "Ray")
      .Field("origin", &Ray::origin).Field("direction", &Ray::direction)
      .Factory([](Vector3 o, Vector3 d) { return Ray{o, d.normalized()}; })
      .Method("GetPoint", &Ray::GetPoint);

  // Origin and direction are bound as properties over the class's own accessors, so a write from a
  // script goes through set_origin or set_direction instead of straight into a member.
  ClassBinder<Ray2D>("Engine", "Ray2D")
      .Factory([](Vector2 o, Vector2 d) { return Ray2D(o, d); })
      .Property("origin", &Ray2D::origin, &Ray2D::set_origin)
      .Property("direction", &Ray2D::direction, &Ray2D::set_direction)
      .Method("GetPoint", &Ray2D::GetPoint);

  ClassBinder<MathfTag>("Engine", "Mathf")
      .StaticMethod("Clamp", &Mathf::Clamp).StaticMethod("Clamp01", &Mathf::Clamp01)
      .StaticMethod("Lerp", &Mathf::Lerp).StaticMethod("Approximately", &Mathf::Approximately)
      .StaticMethod("Repeat", &Mathf::Repeat)
      .Constant("Deg2Rad", kDeg2Rad).Constant("Rad2Deg", kRad2Deg);
}

// Time setters refuse values that would stall or poison the frame loop with a script error.
constexpr char kTimeScale[] = "Time.timeScale must be a finite number of 0 or more";
// These messages are named arrays because a string literal cannot be a template argument, while an
// array with static storage can. Zero is allowed for timeScale only.
constexpr char kFixedDeltaTime[] = "Time.fixedDeltaTime must be a finite number greater than 0";
constexpr char kMaximumDeltaTime[] = "Time.maximumDeltaTime must be a finite number greater than 0";
// Turns a setter that reports refusal by returning false into one that raises a script error.
// Setter and message are template arguments, so each pair becomes a plain function that
// StaticProperty can take without any captured state.
template <bool (*Set)(double), const char* Refusal>
void SetTime(double v) {
  if (!Set(v)) throw ScriptError(Refusal);
}

// Empty types as for Mathf: the classes bound on them have only static members, and the tags
// merely give ClassBinder a type for each.
struct DebugTag {};
struct ApplicationTag {};
struct TimeTag {};
struct ScreenTag {};
struct PlatformTag {};

void BindServices() {
  // The braces list the parameter types a raw function documents. They do not convert anything, as
  // LogAny reads index 1 itself and accepts any Lua value. A raw member without such a list
  // appears in the API reference with "..." as its parameters.
  ClassBinder<DebugTag>("Engine", "Debug")
      .RawStaticMethod("Log", &LogAny<&Debug::Log>, {"System.Object"})
      .RawStaticMethod("LogWarning", &LogAny<&Debug::LogWarning>, {"System.Object"})
      .RawStaticMethod("LogError", &LogAny<&Debug::LogError>, {"System.Object"});

  // Enumerations reach scripts as plain integers. Application.platform is cast to int in the same
  // way, so comparing it with RuntimePlatform.Android in Lua compares two numbers. The binder is
  // kept in a variable so that the loop can add to the same class.
  ClassBinder<PlatformTag> platform("Engine", "RuntimePlatform");
  const std::pair<const char*, RuntimePlatform> platforms[] = {
      {"Android", RuntimePlatform::Android},       {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
      {"WindowsEditor", RuntimePlatform::WindowsEditor}, {"OSXEditor", RuntimePlatform::OSXEditor},
      {"LinuxEditor", RuntimePlatform::LinuxEditor}, {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
      {"OSXPlayer", RuntimePlatform::OSXPlayer},   {"LinuxPlayer", RuntimePlatform::LinuxPlayer}};
  for (auto& [n, v] : platforms) platform.Constant(n, static_cast<int>(v));

  ClassBinder<ApplicationTag>("Engine", "Application")
      .StaticProperty("platform", [] { return static_cast<int>(Application::platform()); })
      .StaticProperty("isEditor", &Application::isEditor)
      .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
      .StaticProperty("isPlaying", &Application::isPlaying)
      .StaticProperty("persistentDataPath", &Application::persistentDataPath)
      .StaticProperty("streamingAssetsPath", &Application::streamingAssetsPath)
      .StaticProperty("dataPath", &Application::dataPath)
      .StaticProperty("systemLanguage", &Application::systemLanguage)
      .StaticProperty("version", &Application::version)
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::set_targetFrameRate)
      .StaticMethod("Quit", &Application::Quit)
      .StaticMethod("OpenURL", &Application::OpenURL);

  ClassBinder<TimeTag>("Engine", "Time")
      .StaticProperty("time", &Time::time)
      .StaticProperty("timeAsDouble", &Time::timeAsDouble)
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticProperty("timeScale", &Time::timeScale, &SetTime<&Time::set_timeScale, kTimeScale>)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &SetTime<&Time::set_fixedDeltaTime, kFixedDeltaTime>)
      .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &SetTime<&Time::set_maximumDeltaTime, kMaximumDeltaTime>)
      .StaticProperty("fixedTime", &Time::fixedTime)
      .StaticProperty("frameCount", &Time::frameCount);

  ClassBinder<ScreenTag>("Engine", "Screen")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", &Screen::dpi)
      .StaticProperty("sleepTimeout", &Screen::sleepTimeout, &Screen::set_sleepTimeout)
      .StaticMethod("SetResolution", &Screen::SetResolution)
      .Constant("NeverSleep", Screen::NeverSleep)
      .Constant("SystemSetting", Screen::SystemSetting);
}

// The by-type component queries objects and components share.
template <class C>
ClassBinder<C>& BindQueries(ClassBinder<C>&& b) {
  // Returns a reference to the temporary passed in, which lives until the end of the caller's full
  // statement. Chaining further calls is therefore fine, but storing the reference would leave it
  // dangling. The InChildren queries are listed twice with the same function: the second entry
  // only documents the optional boolean that IncludeInactiveArg reads.
  return b
      .RawMethod("GetComponent", &GetComponent, {"System.Type"})
      .RawMethod("GetComponents", &QueryComponents<Query::All>, {"System.Type"})
      .RawMethod("GetComponentInChildren", &QueryComponents<Query::InChildren>, {"System.Type"})
      .RawMethod("GetComponentInChildren", &QueryComponents<Query::InChildren>, {"System.Type", "System.Boolean"})
      .RawMethod("GetComponentsInChildren", &QueryComponents<Query::AllInChildren>, {"System.Type"})
      .RawMethod("GetComponentsInChildren", &QueryComponents<Query::AllInChildren>, {"System.Type", "System.Boolean"})
      .RawMethod("GetComponentInParent", &QueryComponents<Query::InParent>, {"System.Type"});
}

struct CameraTypeTag {};
struct CameraRenderTypeTag {};
struct CompareFunctionTag {};
// Serves both as the list of constants scripts see and as the list of values SetCameraType
// accepts, so the two cannot drift apart. The error text in SetCameraType spells out the numbers
// and has to follow any change made here.
constexpr std::pair<const char*, CameraType> kCameraTypes[] = {{"Game", CameraType::Game},
                                                                {"SceneView", CameraType::SceneView},
                                                                {"Preview", CameraType::Preview},
                                                                {"VR", CameraType::VR},
                                                                {"Reflection", CameraType::Reflection}};
// Compares with the listed values instead of casting the number, so an integer outside the table
// never becomes a CameraType. With the values 1, 2, 4, 8 and 16 a combination such as 3 matches no
// entry and is refused, and the camera keeps its type.
void SetCameraType(Camera& c, int type) {
  for (auto [n, v] : kCameraTypes)
    if (static_cast<int>(v) == type) return c.set_cameraType(v);
  throw ScriptError("Camera.cameraType must be a CameraType (1, 2, 4, 8 or 16), not " + std::to_string(type));
}

// The scene owns a new copy; one its own wake destroyed (a script loading a scene from Awake) is
// freed as the call returns, so it comes back as null.
GameObject* KeptCopy(const std::shared_ptr<GameObject>& copy) { return copy->destroyed() ? nullptr : copy.get(); }

void BindObjects() {
  ClassBinder<Object>("Engine", "Object")
      .Property("name", [](Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.set_name(n); })
      .Property("hideFlags", &Object::hideFlags, &Object::set_hideFlags)
      .Method("GetInstanceID", &Object::GetInstanceID)
      .RawMethod("IsNull", &IsNullAny)
      .RawStaticMethod("IsNull", &IsNullAny, {"Engine.Object"})
      .StaticMethod("Destroy", [](Object* o) { Object::Destroy(o); })
      .StaticMethod("DestroyImmediate", [](Object* o) { Object::DestroyImmediate(o); })
      .StaticMethod("DontDestroyOnLoad", [](GameObject* g) {
        // A nil or destroyed object makes this call do nothing, as the check runs before the
        // dereference.
        if (!Object::IsNull(g)) g->MarkDontDestroyOnLoad();
      })
      .StaticMethod("Instantiate", [](GameObject* original) -> GameObject* {
        // The check guards the dereference of original, so instantiating nil or a destroyed object
        // returns null instead of raising an error. The overload that takes a parent does the
        // same, and passes the parent on as it was given.
        return Object::IsNull(original) ? nullptr : KeptCopy(GameObject::Instantiate(*original));
      })
      .StaticMethod("Instantiate", [](GameObject* original, Transform* parent) -> GameObject* {
        return Object::IsNull(original) ? nullptr : KeptCopy(GameObject::Instantiate(*original, parent));
      });

  // A component may have no game object. Its tag then reads as an empty string, and SendMessage
  // does nothing.
  BindQueries(ClassBinder<Component>("Engine", "Component"))
      .Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform)
      .Property("tag", [](Component& c) { return c.gameObject() ? c.gameObject()->tag() : std::string(); })
      .Method("SendMessage", [](Component& c, const std::string& m, const std::string& t) {
        if (c.gameObject()) c.gameObject()->SendMessage(m, t);
      });

  ClassBinder<Behaviour>("Engine", "Behaviour")
      .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled)
      .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

  // Binds no members of its own. The entry gives the type a class definition, so scripts can refer
  // to it by name.
  ClassBinder<MonoBehaviour>("Engine", "MonoBehaviour");

  // AddComponent is offered on game objects alone, although its thunk would accept a component as
  // target as well. The shared queries are bound for both classes.
  BindQueries(ClassBinder<GameObject>("Engine", "GameObject"))
      .Factory([] { return GameObject::Create(); })
      .Factory([](const std::string& name) { return GameObject::Create(name); })
      .Property("transform", &GameObject::transform)
      .Property("layer", &GameObject::layer, &GameObject::set_layer)
      .Property("tag", [](GameObject& g) { return g.tag(); }, [](GameObject& g, const std::string& t) { g.set_tag(t); })
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Method("SetActive", &GameObject::SetActive)
      .Method("CompareTag", [](GameObject& g, const std::string& t) { return g.tag() == t; })
      .Method("SendMessage", &GameObject::SendMessage)
      .Property("scene", &GameObject::scene)
      .RawMethod("AddComponent", &AddComponent, {"System.Type"})
      .StaticMethod("Find", &GameObject::Find);

  ClassBinder<Camera>("Engine", "Camera")
      .Property("depth", &Camera::depth, &Camera::set_depth)
      .Property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView)
      .Property("aspect", &Camera::aspect, &Camera::set_aspect)
      .Property("orthographic", &Camera::orthographic, &Camera::set_orthographic)
      .Property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize)
      .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane)
      .Property("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane)
      .Property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask)
      .Property("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor)
      .Property("cameraType", [](Camera& c) { return static_cast<int>(c.cameraType()); }, &SetCameraType)
      .Property("rect", &Camera::rect, &Camera::set_rect)
      .Property("targetTexture", &Camera::targetTexture, &Camera::set_targetTexture)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Method("GetAdditionalCameraData", &Camera::GetAdditionalCameraData)
      .StaticProperty("main", &Camera::main)
      .StaticProperty("allCameras", &Camera::allCameras);

  ClassBinder<AdditionalCameraData>("Engine", "AdditionalCameraData")
      .Property("renderType", &AdditionalCameraData::renderType, &AdditionalCameraData::set_renderType)
      .Property("renderPostProcessing", &AdditionalCameraData::renderPostProcessing,
                &AdditionalCameraData::set_renderPostProcessing)
      .Property("cameraStack", &AdditionalCameraData::cameraStack)
      .Method("StackContains", &AdditionalCameraData::StackContains)
      .Method("AddToStack", &AdditionalCameraData::AddToStack)
      .Method("RemoveFromStack", &AdditionalCameraData::RemoveFromStack);

  // The camera enumerations, and the comparison values stencil tests take.
  ClassBinder<CameraTypeTag> cameraType("Engine", "CameraType");
  for (auto [n, v] : kCameraTypes) cameraType.Constant(n, static_cast<int>(v));
  ClassBinder<CameraRenderTypeTag>("Engine", "CameraRenderType")
      .Constant("Base", static_cast<int>(CameraRenderType::Base))
      .Constant("Overlay", static_cast<int>(CameraRenderType::Overlay));
  ClassBinder<CompareFunctionTag> compare("Engine", "CompareFunction");
  const char* const compares[] = {"Disabled", "Never", "Less", "Equal", "LessEqual", "Greater", "NotEqual", "GreaterEqual", "Always"};
  // The position in the list is the value: "Disabled" is 0, "Less" is 2 and "Always" is 8.
  // Reordering the names changes the numbers scripts pass, and the loop bound has to match the
  // number of names.
  for (int i = 0; i < 9; ++i) compare.Constant(compares[i], i);

  // Assigning parent and calling SetParent with one argument both pass true as the second argument
  // of Transform::SetParent. The two-argument overload leaves that choice to the script.
  ClassBinder<Transform>("Engine", "Transform")
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p, true); })
      .Property("childCount", &Transform::childCount)
      .Property("root", [](Transform& t) { return t.root(); })
      .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p, true); })
      .Method("SetParent", &Transform::SetParent)
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", [](Transform& t, const std::string& path) { return t.Find(path); })
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("Translate", &Transform::Translate)
      .Method("Rotate", &Transform::Rotate);
}

}  // namespace

// Input: the touches and mouse of the current frame (the list is the flag alone: everything).
struct TouchPhaseTag {};
void BindInput() {
  ClassBinder<TouchPhaseTag> phase("Engine", "TouchPhase");
  const std::pair<const char*, TouchPhase> phases[] = {{"Began", TouchPhase::Began}, {"Moved", TouchPhase::Moved},
                                                       {"Stationary", TouchPhase::Stationary}, {"Ended", TouchPhase::Ended},
                                                       {"Canceled", TouchPhase::Canceled}};
  for (auto& [n, v] : phases) phase.Constant(n, static_cast<int>(v));
  // The phase is handed out as an integer, so scripts compare it with the TouchPhase constants
  // bound above. It has no setter, while the other members are bound as fields.
  ClassBinder<Touch>("Engine", "Touch")
      .Field("fingerId", &Touch::fingerId)
      .Field("position", &Touch::position)
      .Field("deltaPosition", &Touch::deltaPosition)
      .Property("phase", [](Touch& t) { return static_cast<int>(t.phase); })
      .Field("tapCount", &Touch::tapCount);
  ClassBinder<Input>("Engine", "Input")
      .StaticProperty("touchSupported", &Input::touchSupported)
      .StaticProperty("multiTouchEnabled", &Input::multiTouchEnabled, &Input::set_multiTouchEnabled)
      .StaticProperty("touchCount", &Input::touchCount)
      .StaticProperty("mousePosition", &Input::mousePosition)
      .StaticMethod("GetTouch", &Input::GetTouch)
      .StaticMethod("GetMouseButton", &Input::GetMouseButton)
      .StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp);
}

// Box colliders; Intersect answers whether the ray enters the box and where along it.
template <class C>
std::tuple<bool, float> IntersectRay(C& c, Ray r) {
  // Lua has no out-parameters, so the distance is returned next to the flag. It starts at 0, which
  // is what a miss reports when Intersect leaves it unwritten. Scripts should test the flag first,
  // since 0 alone does not tell a miss from a hit.
  float t = 0;
  const bool hit = c.Intersect(r, &t);
  return {hit, t};
}
void BindColliders() {
  ClassBinder<BoxCollider>("Engine", "BoxCollider")
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size)
      .Method("Intersect", &IntersectRay<BoxCollider>);
  ClassBinder<BoxCollider2D>("Engine", "BoxCollider2D")
      .Field("offset", &BoxCollider2D::offset)
      .Field("size", &BoxCollider2D::size)
      .Method("Intersect", &IntersectRay<BoxCollider2D>);
}

void BindEngineCoreOnce() {
  // The class registry is shared by the whole process, so a second run would register every class
  // again. Concurrent callers wait until the first one has finished, so none goes on with a
  // half-filled registry. Should a binder throw, call_once leaves the flag unset and the next call
  // starts over from BindValues.
  static std::once_flag once;
  std::call_once(once, [] {
    BindValues();
    BindServices();
    BindObjects();
    BindInput();
    BindColliders();
    BindRectTransform();
    BindLayerMask();
    BindScenes();
  });
}

}  // namespace engine::script
