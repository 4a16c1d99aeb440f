#pragma once
// The process-wide registry of classes exposed to Lua. Binders (class_binder.h) fill it; every
// new LuaEnv installs it under the global table `CS`, honouring the binding lists. Free of the Lua
// headers, so the framework's lists can configure it as plain data.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/script/member_list.h"

struct lua_State;

namespace engine::script {

// A bound getter, setter or call: `fn` reads its arguments from the Lua stack and may throw.
using Thunk = int (*)(lua_State* L, void* data);
// How well the Lua arguments from `base` on (count `n`) fit an overload: 0 means not at all.
using ScoreFn = int (*)(lua_State* L, int base, int n);

struct HolderBase {
  virtual ~HolderBase() = default;
};
template <class T>
struct Holder : HolderBase {
  explicit Holder(T v) : value(std::move(v)) {}
  T value;
};

struct Overload {
  int (*entry)(lua_State*) = nullptr;  // lua_CFunction with `data` as its upvalue
  Thunk invoke = nullptr;
  ScoreFn score = nullptr;
  void* data = nullptr;
  std::vector<std::string> params;
  // The parameter and result type names, asked again when the reference is written (a class
  // bound after this member reads by its bound name then).
  std::vector<std::string> (*paramNames)() = nullptr;
  std::string (*resultName)() = nullptr;
  bool blocked = false;  // left out by the general black list
};

struct MemberDef {
  MemberInfo info;
  std::vector<Overload> overloads;  // methods, constructors, events
  Thunk get = nullptr, set = nullptr;
  void* getData = nullptr;
  void* setData = nullptr;
  int (*raw)(lua_State*) = nullptr;  // a hand-written lua_CFunction member
  std::string (*typeName)() = nullptr;  // fields and properties: the value's type
};

struct ClassDef {
  std::string ns, name, fullName;
  // Base class and the pointer adjustment from this class to it.
  const ClassDef* base = nullptr;
  void* (*toBase)(void*) = nullptr;
  // Engine objects: the runtime type and the cast from Object* to this class.
  const TypeInfo* engineType = nullptr;
  void* (*fromObject)(Object*) = nullptr;
  // Value types live inside their userdata; fromTable fills one from a table with its fields.
  bool isValue = false;
  size_t valueSize = 0;
  bool (*fromTable)(lua_State* L, int idx, void* out) = nullptr;
  int (*toString)(lua_State* L) = nullptr;
  int (*equals)(lua_State* L) = nullptr;
  // Closed generics: the generic's full name and the type arguments' full names.
  std::string genericName;
  std::vector<std::string> genericArgs;
  std::vector<MemberDef> members;  // declaration order
  // Metamethods of the instance metatable (operators of value types).
  std::vector<std::pair<std::string, Overload>> metas;
  std::vector<std::unique_ptr<HolderBase>> holders;
  // A class with few instances (services, singletons) whose methods are called in hot loops:
  // each of its userdata gets its own index tables, so `obj:Method()` resolves with no C call
  // even though the class has properties. Costs a few tables per userdata.
  bool ownIndex = false;

  template <class T>
  T* Keep(T v) {
    auto h = std::make_unique<Holder<T>>(std::move(v));
    T* p = &h->value;
    holders.push_back(std::move(h));
    return p;
  }
  MemberDef& Member(const std::string& n, MemberKind kind, bool isStatic) {
    for (auto& m : members)
      if (m.info.name == n && m.info.kind == kind && m.info.isStatic == isStatic) return m;
    members.push_back({});
    members.back().info.name = n;
    members.back().info.kind = kind;
    members.back().info.isStatic = isStatic;
    return members.back();
  }
  // The metadata of the members this class declares (not its bases').
  std::vector<MemberInfo> DeclaredMembers() const {
    std::vector<MemberInfo> out;
    for (auto& m : members) out.push_back(m.info);
    return out;
  }
};

// Per-type slot: the class a C++ type is bound as.
template <class T>
struct ClassOf {
  static inline ClassDef* def = nullptr;
};

// Delegate types into which script functions may be turned (the callback-type list).
// RegisterCallbackType (callback_types.h) fills both this slot and the registry's list.
template <class D>
struct CallbackType {
  static inline const char* name = nullptr;
};

// A callback type as scripts see it: its name, and its parameters' or its methods' signature.
struct CallbackDef {
  std::string name;
  std::vector<std::string> (*params)() = nullptr;  // delegates: parameter type names
  std::string (*result)() = nullptr;
  std::vector<std::string> methods;  // interfaces a table implements: "Name(params)"
};

class ClassRegistry {
 public:
  // The process registry; every LuaEnv binds it unless given another.
  static ClassRegistry& Instance() {
    static ClassRegistry r;
    return r;
  }

  // A class by full name, made empty when new. Binding a class again replaces its members.
  ClassDef& Define(const std::string& ns, const std::string& name) {
    const std::string full = ns.empty() ? name : ns + "." + name;
    for (auto& c : classes_)
      if (c->fullName == full) return *c;
    auto c = std::make_unique<ClassDef>();
    c->ns = ns;
    c->name = name;
    c->fullName = full;
    classes_.push_back(std::move(c));
    return *classes_.back();
  }
  const ClassDef* Find(const std::string& fullName) const {
    for (auto& c : classes_)
      if (c->fullName == fullName) return c.get();
    return nullptr;
  }
  // The registered class of an engine object: its runtime type or the nearest bound base.
  const ClassDef* ForEngineType(const TypeInfo& t) const {
    for (const TypeInfo* p = &t; p; p = p->base)
      for (auto& c : classes_)
        if (c->engineType == p) return c.get();
    return nullptr;
  }
  const std::vector<std::unique_ptr<ClassDef>>& classes() const { return classes_; }

  // Callback types by name; one name registered again keeps its first signature.
  void AddCallbackType(CallbackDef def) {
    for (auto& c : callbackTypes_)
      if (c.name == def.name) return;
    callbackTypes_.push_back(std::move(def));
  }
  const std::vector<CallbackDef>& callbackTypes() const { return callbackTypes_; }

  // The binding lists: member list per class full name, and the general black list.
  void SetMemberList(const std::string& classFullName, std::vector<std::string> list) {
    memberLists_[classFullName] = std::move(list);
  }
  void SetMemberLists(const std::map<std::string, std::vector<std::string>>& lists) {
    for (auto& [k, v] : lists) memberLists_[k] = v;
  }
  void SetBlackList(std::vector<std::vector<std::string>> entries) { blackList_ = std::move(entries); }
  // Looked up by full name, then by the name without namespaces (the lists name framework
  // classes by their short names, as in "AssetManager" or "Wexa.Brask.Singleton<AssetManager>").
  const std::vector<std::string>* MemberList(const std::string& classFullName) const {
    auto it = memberLists_.find(classFullName);
    if (it == memberLists_.end()) it = memberLists_.find(ShortListName(classFullName));
    return it == memberLists_.end() ? nullptr : &it->second;
  }
  // "Wexa.Brask.AssetManager" -> "AssetManager"; a generic keeps its own namespace and loses its
  // arguments' ("Wexa.Brask.Singleton<Wexa.Brask.AssetManager>" -> "Wexa.Brask.Singleton<AssetManager>").
  static std::string ShortListName(const std::string& fullName) {
    auto strip = [](const std::string& n) {
      size_t dot = n.rfind('.');
      return dot == std::string::npos ? n : n.substr(dot + 1);
    };
    size_t lt = fullName.find('<');
    if (lt == std::string::npos || fullName.back() != '>') return strip(fullName);
    std::string out = fullName.substr(0, lt + 1);
    std::string args = fullName.substr(lt + 1, fullName.size() - lt - 2);
    size_t start = 0;
    for (;;) {
      size_t comma = args.find(',', start);
      out += strip(args.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      out += ",";
      start = comma + 1;
    }
    return out + ">";
  }
  // Whether the lists let this member (or this overload of it) be bound.
  bool Allowed(const ClassDef& c, const MemberInfo& m, const std::vector<std::string>* overload = nullptr) const {
    if (const auto* list = MemberList(c.fullName); list && !MemberAllowed(*list, m.name, m.kind)) return false;
    for (auto& e : blackList_)
      if (BlackListNames(e, c.fullName, m, overload)) return false;
    return true;
  }

  // Builds CS, the namespaces, the class tables and the instance metatables in `L`, then runs
  // the install steps.
  void Install(lua_State* L);
  // A step run in every state after its classes are installed (per-state tuning of a binding);
  // adding the same step again does nothing.
  void AddInstallStep(void (*step)(lua_State* L)) {
    for (auto* s : installSteps_)
      if (s == step) return;
    installSteps_.push_back(step);
  }

 private:
  std::vector<void (*)(lua_State*)> installSteps_;
  std::vector<std::unique_ptr<ClassDef>> classes_;
  std::vector<CallbackDef> callbackTypes_;
  std::map<std::string, std::vector<std::string>> memberLists_;
  std::vector<std::vector<std::string>> blackList_;
};

// Pushes the table of instance methods of `cls` in the state (nil when the class is not
// installed there). Entries changed by an install step reach every instance made afterwards.
void PushInstanceMethods(lua_State* L, const ClassDef* cls);

}  // namespace engine::script
