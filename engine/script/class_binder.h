#pragma once
// Binding a C++ class for Lua:
//
//   ClassBinder<Foo>("Wexa.Brask", "Foo")
//       .Constructor<int>()
//       .Method("Bar", &Foo::Bar)                     // obj:Bar(...)
//       .Method("Bar", &Foo::BarWithName)             // overloads are picked by Lua argument types
//       .Property("x", &Foo::x, &Foo::set_x)          // obj.x, obj.x = 1
//       .Field("count", &Foo::count)
//       .StaticMethod("Make", &Foo::Make)             // CS.Wexa.Brask.Foo.Make(...)
//       .StaticProperty("current", &Foo::current)
//       .Event("onChanged", &Foo::onChanged);         // obj:onChanged("+", fn) / ("-", fn)
//
// Engine objects (classes derived from engine::Object) find their bound base through their
// runtime type; other classes name it with Base<B>(). Free functions and lambdas whose first
// parameter is the object (Foo& or Foo*) bind as instance methods and property accessors.
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/script/callback_types.h"
#include "engine/script/class_registry.h"
#include "engine/script/lua_stack.h"

namespace engine::script {

// The object at `idx` as C*: raises a script error for a wrong or destroyed object.
template <class C>
C* SelfOf(lua_State* L, int idx = 1) {
  // A value box must be of exactly this class, while other boxes may hold a derived class and go
  // through CastBox, which adjusts the pointer or gives null. Liveness is tested before the cast
  // so that a destroyed object gets its own error.
  const ClassDef* def = ClassOf<C>::def;
  BoxHeader* h = ToBox(L, idx);
  if (!h || (h->kind == BoxKind::Value && h->cls != def)) ThrowArgError(L, idx, def ? def->fullName : "object");
  if (!BoxAlive(h)) ThrowDestroyed(h);
  void* p = CastBox(h, def);
  if (!p) ThrowArgError(L, idx, def ? def->fullName : "object");
  return static_cast<C*>(p);
}

// The object a bound member runs on. An engine object is kept alive until the call returns:
// reading the arguments or calling back into Lua may run a script that destroys it.
template <class C>
class CallSelf {
 public:
  CallSelf(lua_State* L, int idx) : box_(ToBox(L, idx)), self_(SelfOf<C>(L, idx)) {
    if (box_->kind == BoxKind::Object) pin_ = static_cast<Box*>(box_)->weak.lock();
    else if (box_->kind == BoxKind::Tracked) pinPlain_ = static_cast<Box*>(box_)->life.lock();
  }
  // The object once the arguments are read; one they destroyed refuses the call.
  C* Live() const {
    if (pin_ && pin_->destroyed()) ThrowDestroyed(box_);
    return self_;
  }

 private:
  BoxHeader* box_;
  C* self_;
  std::shared_ptr<Object> pin_;
  std::shared_ptr<void> pinPlain_;  // a tracked plain object stays alive until the call returns
};

namespace detail {

// Splits a callable type into return type, argument tuple and a flag for member functions. The
// flag decides whether the object is called through ->* or passed as the first argument.
template <class F, class = void>
struct FnTraits;
#define BRASK_FN_TRAITS(QUAL)                                           \
  template <class R, class K, class... A>                               \
  struct FnTraits<R (K::*)(A...) QUAL> {                                \
    using Ret = R;                                                      \
    using Args = std::tuple<A...>;                                      \
    using Cls = K;                                                      \
    static constexpr bool member = true;                                \
  };
// Since C++17 noexcept is part of a function's type, so each combination with const needs its own
// specialization.
BRASK_FN_TRAITS()
BRASK_FN_TRAITS(const)
BRASK_FN_TRAITS(noexcept)
BRASK_FN_TRAITS(const noexcept)
#undef BRASK_FN_TRAITS
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
  static constexpr bool member = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
// Lambdas and other callables: their call operator's signature, called as free functions.
template <class F>
struct FnTraits<F, std::void_t<decltype(&F::operator())>> {
  using Op = FnTraits<decltype(&F::operator())>;
  using Ret = typename Op::Ret;
  using Args = typename Op::Args;
  // The closure is itself the callable, so its operator() must not be mistaken for a member
  // function of the bound class.
  static constexpr bool member = false;
};

// Drops the leading object parameter of a free function bound as an instance member: the tuple
// (Foo&, int, string) becomes (int, string), matched from Lua index 2.
template <class Tuple>
struct TupleTail;
template <class H, class... T>
struct TupleTail<std::tuple<H, T...>> {
  using type = std::tuple<T...>;
};

// Unpacks an argument tuple back into a parameter pack, so that calling, scoring and parameter
// naming all work from the same list.
template <class R, class Tuple>
struct Caller;
template <class R, class... A>
struct Caller<R, std::tuple<A...>> {
  template <class F>
  static int Run(lua_State* L, int base, F&& f) {
    return Call<R, A...>(L, base, std::forward<F>(f));
  }
  static int ScoreAt(lua_State* L, int base, int n) { return Score<A...>(L, base, n); }
  static std::vector<std::string> Params() { return ParamNames<A...>(); }
};

// Self parameter of a free function bound as an instance member.
template <class C, class P>
decltype(auto) SelfArg(C* self) {
  // The parentheses in the other branch matter: with decltype(auto), return (*self) gives a
  // reference, so the callee works on the bound object itself.
  if constexpr (std::is_pointer_v<P>) return self;
  else return (*self);
}

// The lua_CFunction for a single overload. The thunk is fixed at compile time, and only its data
// pointer travels as upvalue 1, which must be set when the closure is pushed.
template <Thunk F>
int Entry(lua_State* L) {
  return GuardedCall(L, F, lua_touserdata(L, lua_upvalueindex(1)));
}

template <class C, class M>
int InvokeMember(lua_State* L, void* data) {
  using T = FnTraits<M>;
  M m = *static_cast<M*>(data);
  const CallSelf<C> self(L, 1);
  // Live() is called inside the lambda, so it runs after the arguments are converted and sees an
  // object destroyed by that conversion.
  return Caller<typename T::Ret, typename T::Args>::Run(L, 2, [&](auto&&... a) -> decltype(auto) {
    return (self.Live()->*m)(std::forward<decltype(a)>(a)...);
  });
}
template <class C, class F>
int InvokeFreeAsMember(lua_State* L, void* data) {
  using T = FnTraits<F>;
  using P = std::tuple_element_t<0, typename T::Args>;
  F& f = *static_cast<F*>(data);
  const CallSelf<C> self(L, 1);
  return Caller<typename T::Ret, typename TupleTail<typename T::Args>::type>::Run(L, 2, [&](auto&&... a) -> decltype(auto) {
    return f(SelfArg<C, P>(self.Live()), std::forward<decltype(a)>(a)...);
  });
}
// Base is the index of the first real argument: 1 for static methods and metamethods, 2 for
// factories, because __call puts the class table at index 1.
template <class F, int Base>
int InvokeStatic(lua_State* L, void* data) {
  using T = FnTraits<F>;
  F& f = *static_cast<F*>(data);
  return Caller<typename T::Ret, typename T::Args>::Run(L, Base, f);
}
template <class C, class... A>
int InvokeCtor(lua_State* L, void*) {
  // Arguments start at 2, after the class table passed by __call. Call<void> does not count the
  // object that the lambda pushes, hence the + 1 on the result.
  return Call<void, A...>(L, 2, [L](auto&&... a) {
    if constexpr (IsLuaValue<C>::value) {
      LuaConv<C>::Push(L, C(std::forward<decltype(a)>(a)...));
    } else if constexpr (std::is_base_of_v<Object, C>) {
      auto sp = MakeObject<C>(std::forward<decltype(a)>(a)...);
      LuaConv<std::shared_ptr<C>>::Push(L, sp);
    } else {
      LuaConv<std::shared_ptr<C>>::Push(L, std::make_shared<C>(std::forward<decltype(a)>(a)...));
    }
  }) + 1;
}

// Property accessors: getters see the object at 1, setters the value at 3 (__newindex order).
template <class C, class G>
int InvokeGetter(lua_State* L, void* data) {
  using T = FnTraits<G>;
  G& g = *static_cast<G*>(data);
  const CallSelf<C> self(L, 1);
  if constexpr (T::member) return PushResult<typename T::Ret>(L, (self.Live()->*g)());
  else return PushResult<typename T::Ret>(L, g(SelfArg<C, std::tuple_element_t<0, typename T::Args>>(self.Live())));
}
template <class C, class S>
int InvokeSetter(lua_State* L, void* data) {
  using T = FnTraits<S>;
  S& s = *static_cast<S*>(data);
  const CallSelf<C> self(L, 1);
  if constexpr (T::member) {
    using V = std::tuple_element_t<0, typename T::Args>;
    // The value is converted before Live() is asked for the object. Doing both in one call
    // expression would leave their order open, and a conversion could destroy the object after its
    // test.
    auto v = Arg<V>::Get(L, 3);
    (self.Live()->*s)(Arg<V>::Pass(v));
  } else {
    using V = std::tuple_element_t<1, typename T::Args>;
    auto v = Arg<V>::Get(L, 3);
    s(SelfArg<C, std::tuple_element_t<0, typename T::Args>>(self.Live()), Arg<V>::Pass(v));
  }
  return 0;
}
template <class G>
int InvokeStaticGetter(lua_State* L, void* data) {
  G& g = *static_cast<G*>(data);
  return PushResult<typename FnTraits<G>::Ret>(L, g());
}
// Static assignments also arrive through __newindex as (class, key, value), so the value is at 3
// here too.
template <class S>
int InvokeStaticSetter(lua_State* L, void* data) {
  using V = std::tuple_element_t<0, typename FnTraits<S>::Args>;
  S& s = *static_cast<S*>(data);
  auto v = Arg<V>::Get(L, 3);
  s(Arg<V>::Pass(v));
  return 0;
}
// Plain SelfOf is enough here, since no argument is converted between finding the object and
// reading the field.
template <class C, class V>
int InvokeFieldGet(lua_State* L, void* data) {
  auto f = *static_cast<V C::**>(data);
  return PushResult<V&>(L, SelfOf<C>(L, 1)->*f);
}
template <class C, class V>
int InvokeFieldSet(lua_State* L, void* data) {
  auto f = *static_cast<V C::**>(data);
  const CallSelf<C> self(L, 1);
  // The full conversion happens first, so a value of the wrong type raises an error and leaves the
  // field as it was.
  V v = LuaConv<V>::Get(L, 3);
  self.Live()->*f = std::move(v);
  return 0;
}
// The data is the address of a stored pointer, hence the double dereference: the first step gives
// the variable, the second its current value.
template <class V>
int InvokeVarGet(lua_State* L, void* data) {
  return PushResult<V&>(L, **static_cast<V**>(data));
}
template <class V>
int InvokeVarSet(lua_State* L, void* data) {
  **static_cast<V**>(data) = LuaConv<V>::Get(L, 3);
  return 0;
}
template <class C, class E>
int InvokeEvent(lua_State* L, void* data) {
  auto e = *static_cast<E C::**>(data);
  const CallSelf<C> self(L, 1);
  // Operation and delegate are both converted before the event is touched, so a bad argument or an
  // unknown operation changes nothing.
  const std::string op = LuaConv<std::string>::Get(L, 2);
  auto d = LuaConv<typename E::D>::Get(L, 3);
  if (op == "+") (self.Live()->*e).Add(std::move(d));
  else if (op == "-") (self.Live()->*e).Remove(d);
  else throw ScriptError("event operation must be \"+\" or \"-\"");
  return 0;
}

int ValueToString(lua_State* L);
template <class C>
int ValueEquals(lua_State* L) {
  // Lua takes __eq from either operand, so one side may be no box or belong to another class; the
  // result is then false, not an error. Equal cls pointers mean that both hold the class whose
  // metatable supplied this function, which makes the casts valid.
  BoxHeader* a = ToBox(L, 1);
  BoxHeader* b = ToBox(L, 2);
  lua_pushboolean(L, a && b && a->cls == b->cls && *static_cast<C*>(a->ptr) == *static_cast<C*>(b->ptr));
  return 1;
}

}  // namespace detail

template <class C>
class ClassBinder {
 public:
  // Init clears the members and metamethods of the definition, so one class has to be bound
  // through one chain of calls; a second binder on the same definition starts over.
  ClassBinder(ClassRegistry& reg, const std::string& ns, const std::string& name) : def_(&reg.Define(ns, name)) { Init(); }
  ClassBinder(const std::string& ns, const std::string& name) : ClassBinder(ClassRegistry::Instance(), ns, name) {}

  // A generic closed over type arguments, reached as CS.<ns>.<generic>(CS.<arg>...).
  static ClassBinder Generic(ClassRegistry& reg, const std::string& ns, const std::string& generic,
                             const std::vector<std::string>& typeArgs) {
    // With generic "Map" and arguments "A" and "B" the class is named "Map<A,B>". The arguments
    // must be the full names of bound classes, since GenericCall joins those names with the same
    // comma to find it.
    std::string name = generic + "<";
    for (size_t i = 0; i < typeArgs.size(); ++i) name += (i ? "," : "") + typeArgs[i];
    name += ">";
    ClassBinder b(reg, ns, name);
    b.def_->genericName = ns.empty() ? generic : ns + "." + generic;
    b.def_->genericArgs = typeArgs;
    return b;
  }
  static ClassBinder Generic(const std::string& ns, const std::string& generic, const std::vector<std::string>& typeArgs) {
    return Generic(ClassRegistry::Instance(), ns, generic, typeArgs);
  }

  ClassDef& def() const { return *def_; }

  // More members for a class that another module has bound already; its members stay. Throws
  // std::logic_error when the class is not bound yet.
  static ClassBinder Extend() {
    if (!ClassOf<C>::def) throw std::logic_error("ClassBinder::Extend: the class is not bound yet");
    return ClassBinder(ClassOf<C>::def);
  }

  // The bound base of a class that is not an engine object.
  template <class B>
  ClassBinder& Base() {
    // Read once, at this moment, so the base has to be bound before the derived class. The cast
    // function is needed because a base part may sit at another address than the whole object.
    def_->base = ClassOf<B>::def;
    def_->toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<C*>(p)); };
    return *this;
  }

  template <class F>
  ClassBinder& Method(const std::string& name, F f) {
    using T = detail::FnTraits<F>;
    MemberDef& m = def_->Member(name, MemberKind::Method, false);
    if constexpr (T::member)
      AddCall<&detail::InvokeMember<C, F>, typename T::Args, typename T::Ret>(m, def_->Keep(f));
    else
      AddCall<&detail::InvokeFreeAsMember<C, F>, typename detail::TupleTail<typename T::Args>::type, typename T::Ret>(
          m, def_->Keep(f));
    return *this;
  }
  template <class F>
  ClassBinder& StaticMethod(const std::string& name, F f) {
    using T = detail::FnTraits<F>;
    MemberDef& m = def_->Member(name, MemberKind::Method, true);
    AddCall<&detail::InvokeStatic<F, 1>, typename T::Args, typename T::Ret>(m, def_->Keep(f));
    return *this;
  }
  // A hand-written lua_CFunction member (arguments exactly as Lua passes them).
  ClassBinder& RawMethod(const std::string& name, int (*fn)(lua_State*), std::vector<std::string> params = {}) {
    MemberDef& m = def_->Member(name, MemberKind::Method, false);
    m.raw = fn;
    m.info.overloads.push_back(std::move(params));
    return *this;
  }
  ClassBinder& RawStaticMethod(const std::string& name, int (*fn)(lua_State*), std::vector<std::string> params = {}) {
    MemberDef& m = def_->Member(name, MemberKind::Method, true);
    m.raw = fn;
    m.info.overloads.push_back(std::move(params));
    return *this;
  }

  template <class... A>
  ClassBinder& Constructor() {
    MemberDef& m = def_->Member(".ctor", MemberKind::Constructor, true);
    AddCall<&detail::InvokeCtor<C, A...>, std::tuple<A...>, std::conditional_t<IsLuaValue<C>::value, C, C*>>(m, nullptr);
    return *this;
  }

  // A constructor made from a factory function: CS.X(args) returns what it returns.
  template <class F>
  ClassBinder& Factory(F f) {
    using T = detail::FnTraits<F>;
    MemberDef& m = def_->Member(".ctor", MemberKind::Constructor, true);
    AddCall<&detail::InvokeStatic<F, 2>, typename T::Args, typename T::Ret>(m, def_->Keep(f));
    return *this;
  }
  // A metamethod of the instance metatable ("__add", "__mul", ...), arguments from 1.
  template <class F>
  ClassBinder& Meta(const std::string& name, F f) {
    Overload o;
    o.data = def_->Keep(f);
    o.invoke = &detail::InvokeStatic<F, 1>;
    o.entry = &detail::Entry<&detail::InvokeStatic<F, 1>>;
    def_->metas.emplace_back(name, std::move(o));
    return *this;
  }
  ClassBinder& RawMeta(const std::string& name, int (*fn)(lua_State*)) {
    Overload o;
    o.entry = fn;
    def_->metas.emplace_back(name, std::move(o));
    return *this;
  }

  template <class G, class S = std::nullptr_t>
  ClassBinder& Property(const std::string& name, G getter, S setter = nullptr) {
    MemberDef& m = def_->Member(name, MemberKind::Property, false);
    m.typeName = &detail::ResultName<typename detail::FnTraits<G>::Ret>;
    m.get = &detail::InvokeGetter<C, G>;
    m.getData = def_->Keep(getter);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      m.set = &detail::InvokeSetter<C, S>;
      m.setData = def_->Keep(setter);
    }
    return *this;
  }
  // A read-only property telling whether the object is gone; unlike every other member it can
  // be read on a destroyed object (obj.isDisposed).
  ClassBinder& DestroyedProperty(const std::string& name) {
    MemberDef& m = def_->Member(name, MemberKind::Property, false);
    m.typeName = &LuaConv<bool>::TypeName;
    m.get = [](lua_State* L, void*) -> int {
      BoxHeader* h = ToBox(L, 1);
      lua_pushboolean(L, !h || !BoxAlive(h));
      return 1;
    };
    return *this;
  }
  template <class G, class S = std::nullptr_t>
  ClassBinder& StaticProperty(const std::string& name, G getter, S setter = nullptr) {
    MemberDef& m = def_->Member(name, MemberKind::Property, true);
    m.typeName = &detail::ResultName<typename detail::FnTraits<G>::Ret>;
    m.get = &detail::InvokeStaticGetter<G>;
    m.getData = def_->Keep(getter);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      m.set = &detail::InvokeStaticSetter<S>;
      m.setData = def_->Keep(setter);
    }
    return *this;
  }
  template <class V>
  ClassBinder& Field(const std::string& name, V C::*field) {
    MemberDef& m = def_->Member(name, MemberKind::Field, false);
    m.typeName = &detail::ResultName<V&>;
    m.get = &detail::InvokeFieldGet<C, V>;
    m.set = &detail::InvokeFieldSet<C, V>;
    m.getData = m.setData = def_->Keep(field);
    return *this;
  }
  template <class V>
  ClassBinder& StaticField(const std::string& name, V* var) {
    MemberDef& m = def_->Member(name, MemberKind::Field, true);
    m.typeName = &detail::ResultName<V&>;
    m.get = &detail::InvokeVarGet<V>;
    m.set = &detail::InvokeVarSet<V>;
    m.getData = m.setData = def_->Keep(var);
    return *this;
  }
  // A read-only static value (enumeration members, constants).
  template <class V>
  ClassBinder& Constant(const std::string& name, V value) {
    MemberDef& m = def_->Member(name, MemberKind::Field, true);
    m.typeName = &detail::ResultName<V&>;
    V* stored = def_->Keep(value);
    m.get = &detail::InvokeVarGet<V>;
    m.getData = def_->Keep(stored);
    return *this;
  }
  template <class E>
  ClassBinder& Event(const std::string& name, E C::*member) {
    MemberDef& m = def_->Member(name, MemberKind::Event, false);
    AddCall<&detail::InvokeEvent<C, E>, std::tuple<std::string, typename E::D>>(m, def_->Keep(member));
    m.typeName = &LuaConv<typename E::D>::TypeName;
    return *this;
  }

 private:
  explicit ClassBinder(ClassDef* def) : def_(def) {}
  void Init() {
    ClassOf<C>::def = def_;
    def_->members.clear();
    def_->metas.clear();
    if constexpr (std::is_base_of_v<Object, C>) {
      def_->engineType = &C::StaticType();
      def_->fromObject = [](Object* o) -> void* { return static_cast<C*>(o); };
    }
    // Every bound component kind that stands on its own can be added by scripts.
    if constexpr (std::is_base_of_v<Component, C> && std::is_default_constructible_v<C> && !std::is_abstract_v<C> &&
                  !std::is_same_v<C, Component> && !std::is_same_v<C, Behaviour> && !std::is_same_v<C, MonoBehaviour> &&
                  !std::is_base_of_v<Transform, C>)
      ComponentTypes::Register<C>();
    if constexpr (IsLuaValue<C>::value) {
      def_->isValue = true;
      def_->valueSize = sizeof(C);
      def_->toString = &detail::ValueToString;
      if constexpr (requires(const C& a) { a == a; }) def_->equals = &detail::ValueEquals<C>;
    }
  }
  // One overload of a call taking the Lua arguments `Args`, run by `Invoke` with `data`.
  template <Thunk Invoke, class Args, class R = void>
  void AddCall(MemberDef& m, void* data) {
    Overload o;
    o.paramNames = &detail::Caller<void, Args>::Params;
    o.resultName = &detail::ResultName<R>;
    o.data = data;
    o.invoke = Invoke;
    o.score = &detail::Caller<void, Args>::ScoreAt;
    o.params = detail::Caller<void, Args>::Params();
    o.entry = &detail::Entry<Invoke>;
    m.info.overloads.push_back(o.params);
    m.overloads.push_back(std::move(o));
  }
  ClassDef* def_;
};

}  // namespace engine::script
