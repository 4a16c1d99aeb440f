/*
 * Builds the CS table and the metatables of a Lua state from the bound ClassDefs, and holds the C
 * functions they call. Install first resolves bases and blocked overloads, then handles the
 * classes with bases first, giving each an instance metatable and a class table. At run time, a
 * method call reaches its thunk directly or through DispatchOverloads, while properties go through
 * the index functions to the getter or setter in the MemberDef. The closures hold raw addresses of
 * MemberDefs and stored data, so these must stay in place as long as the Lua state lives.
 */
#include "engine/script/class_registry.h"

#include <algorithm>

#include "engine/script/lua_internal.h"
#include "engine/script/lua_stack.h"

namespace engine::script {

using namespace internal;

namespace {

// Lua owns the userdata memory and frees it afterwards, so only the destructor is run here, which
// releases what the box holds.
int BoxGc(lua_State* L) {
  if (BoxHeader* h = ToBox(L, 1); h && h->kind != BoxKind::Value) static_cast<Box*>(h)->~Box();
  return 0;
}

int BoxToString(lua_State* L) {
  BoxHeader* h = ToBox(L, 1);
  if (!h) return 0;
  if (h->kind == BoxKind::Object) {
    // A destroyed engine object prints as "null", and its name is not read.
    if (!BoxAlive(h)) lua_pushliteral(L, "null");
    else lua_pushfstring(L, "%s (%s)", static_cast<Box*>(h)->obj->name().c_str(), h->cls->fullName.c_str());
  } else {
    lua_pushfstring(L, "%s: %p", h->cls->fullName.c_str(), h->ptr);
  }
  return 1;
}

// obj.key: methods first (a raw table hit), then property and field getters.
int InstanceIndex(lua_State* L) {
  // Upvalue 1 is the methods table, upvalue 2 the getters. A key found in neither returns nothing,
  // which a script sees as nil.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<const MemberDef*>(lua_touserdata(L, -1));
    // The pop restores the stack to (object, key), the layout the getter thunks expect.
    lua_pop(L, 1);
    return GuardedCall(L, m->get, m->getData);
  }
  return 0;
}

int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // Only members with a setter are put into this table, so m->set needs no test. After the pop the
  // value is at index 3 again, where the setter thunks read it.
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<const MemberDef*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return GuardedCall(L, m->set, m->setData);
  }
  // luaL_tolstring is used because the key can be of any type, not just a string.
  return luaL_error(L, "cannot set '%s' of %s", luaL_tolstring(L, 2, nullptr), lua_tostring(L, lua_upvalueindex(2)));
}

// Class.key: static getters, then the base class table.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<const MemberDef*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return GuardedCall(L, m->get, m->getData);
  }
  if (lua_istable(L, lua_upvalueindex(2))) {
    lua_pushvalue(L, 2);
    // A normal lookup, not a raw one, so the base table's own __index runs and the search climbs
    // the whole chain of bases.
    lua_gettable(L, lua_upvalueindex(2));
    return 1;
  }
  return 0;
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    auto* m = static_cast<const MemberDef*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // Read-only members are in this table too and fall through to the error. Unlike reads, writes
    // are not passed on to the base class.
    if (m->set) return GuardedCall(L, m->set, m->setData);
  }
  return luaL_error(L, "cannot set '%s' of %s", luaL_tolstring(L, 2, nullptr), lua_tostring(L, lua_upvalueindex(2)));
}

// Index of the first real argument. Instance calls have the object at 1 and constructors the class
// table, so both start at 2.
int ArgBase(const MemberDef& m) { return m.info.isStatic && m.info.kind != MemberKind::Constructor ? 1 : 2; }

// Picks the overload whose parameters fit the Lua arguments best (first among equals).
int DispatchOverloads(lua_State* L) {
  auto* m = static_cast<const MemberDef*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int base = ArgBase(*m);
  // For obj:Bar(5, "a") the stack holds three values and base is 2, so n is 3 - 2 + 1 = 2.
  const int n = lua_gettop(L) - base + 1;
  const Overload* best = nullptr;
  int bestScore = 0;
  for (const Overload& o : m->overloads) {
    if (o.blocked) continue;
    int s = o.score(L, base, n);
    // The strict comparison keeps the earlier overload on a tie, and starting from 0 means an
    // overload scoring 0 is never picked.
    if (s > bestScore) {
      bestScore = s;
      best = &o;
    }
  }
  if (!best) return luaL_error(L, "no overload of '%s' takes these arguments", m->info.name.c_str());
  // Runs invoke rather than entry, since entry would take upvalue 1 for the overload's data, but
  // here it is the MemberDef.
  return GuardedCall(L, best->invoke, best->data);
}

// Pushes the Lua function for a method, constructor or event; false when nothing is bound.
bool PushCallable(lua_State* L, MemberDef& m) {
  if (m.raw) {
    lua_pushcfunction(L, m.raw);
    return true;
  }
  int live = 0;
  const Overload* only = nullptr;
  for (auto& o : m.overloads)
    if (!o.blocked) {
      ++live;
      only = &o;
    }
  if (live == 0) return false;
  // A single usable overload is bound without scoring, so wrong arguments are reported by its own
  // conversion. The count is fixed now, so the blocked flags must be set before this runs.
  if (live == 1) {
    lua_pushlightuserdata(L, only->data);
    lua_pushcclosure(L, only->entry, 1);
  } else {
    lua_pushlightuserdata(L, &m);
    lua_pushcclosure(L, DispatchOverloads, 1);
  }
  return true;
}

// The table at `path` under the table on top, made when missing; replaces the top with it.
void WalkPath(lua_State* L, const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    // For "Wexa.Brask" the first pass takes "Wexa" and moves start to 5; the second takes "Brask",
    // finds no further dot and stops.
    size_t dot = path.find('.', start);
    std::string seg = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (lua_getfield(L, -1, seg.c_str()) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, seg.c_str());
    }
    // Drops the parent so that just the table reached so far stays on top.
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

void SetAtPath(lua_State* L, int cs, const std::string& fullName) {
  // value on top
  const size_t dot = fullName.rfind('.');
  // "Wexa.Brask.Foo" is split at its last dot into the path "Wexa.Brask" and the key "Foo"; a name
  // without a dot goes straight into CS. Both the container and the value are popped at the end.
  lua_pushvalue(L, cs);
  if (dot != std::string::npos) WalkPath(L, fullName.substr(0, dot));
  // Raw: a nested class lands in its outer class's table, whose metamethods refuse new members.
  lua_pushstring(L, fullName.substr(dot == std::string::npos ? 0 : dot + 1).c_str());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

// Generic(CS.A, CS.B): the closed class for those type arguments.
int GenericCall(lua_State* L) {
  const int n = lua_gettop(L);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassNames);
  // The generic's own table is at 1 and the type arguments follow it; everything pushed above this
  // index becomes part of the lookup key.
  const int names = lua_gettop(L);
  for (int i = 2; i <= n; ++i) {
    if (i > 2) lua_pushliteral(L, ",");
    lua_pushvalue(L, i);
    if (lua_rawget(L, names) != LUA_TSTRING) return luaL_error(L, "type argument #%d is not a bound class", i - 1);
  }
  // Two arguments leave three pieces, "A", "," and "B", which join to "A,B", the key Install
  // stored for the closed class.
  lua_concat(L, lua_gettop(L) - names);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TTABLE) return 1;
  return luaL_error(L, "%s has no binding for these type arguments", lua_tostring(L, lua_upvalueindex(2)));
}

// Every member a class shows on its instances: bases first, so a class's own members win.
void CollectInstanceMembers(const ClassRegistry& reg, ClassDef* c, std::vector<std::pair<ClassDef*, MemberDef*>>& out) {
  // Tables are filled in this order and later entries overwrite earlier ones. A derived method
  // thus replaces the base's function of that name with all its overloads.
  if (c->base) CollectInstanceMembers(reg, const_cast<ClassDef*>(c->base), out);
  for (auto& m : c->members)
    if (!m.info.isStatic) out.emplace_back(c, &m);
}

}  // namespace

void ClassRegistry::Install(lua_State* L) {
  ClearTypeCache();
  // Engine classes find their bound base through their runtime type.
  for (auto& c : classes_)
    if (c->engineType && !c->base && c->engineType->base) c->base = ForEngineType(*c->engineType->base);
  // The general black list can block single overloads.
  for (auto& c : classes_)
    for (auto& m : c->members)
      for (size_t i = 0; i < m.overloads.size(); ++i) m.overloads[i].blocked = !Allowed(*c, m.info, &m.overloads[i].params);

  // These registry tables are keyed by ClassDef address and hold class tables, method tables and
  // own getters; kClassNames instead maps a class table to its full name.
  lua_newtable(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kClassTables);
  lua_newtable(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kClassNames);
  lua_newtable(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kMethodTables);
  lua_newtable(L);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kOwnGetters);
  lua_newtable(L);  // CS
  const int cs = lua_gettop(L);

  std::vector<ClassDef*> order;
  for (auto& c : classes_) order.push_back(c.get());
  // Outer names first, so nested classes land inside their outer class table.
  std::stable_sort(order.begin(), order.end(), [](ClassDef* a, ClassDef* b) { return a->fullName.size() < b->fullName.size(); });
  // Bases before derived classes, so the static lookup can fall back to the base table.
  std::vector<ClassDef*> sorted;
  std::function<void(ClassDef*)> visit = [&](ClassDef* c) {
    if (std::find(sorted.begin(), sorted.end(), c) != sorted.end()) return;
    // A class is recorded only after its base, so a base chain must not contain a loop or this
    // would recurse without end.
    if (c->base) visit(const_cast<ClassDef*>(c->base));
    sorted.push_back(c);
  };
  for (ClassDef* c : order) visit(c);

  for (ClassDef* c : sorted) {
    // Instance metatable.
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_newtable(L);
    const int methods = lua_gettop(L);
    lua_newtable(L);
    const int getters = lua_gettop(L);
    lua_newtable(L);
    const int setters = lua_gettop(L);
    std::vector<std::pair<ClassDef*, MemberDef*>> members;
    CollectInstanceMembers(*this, c, members);
    for (auto& [owner, m] : members) {
      // Checked against the class that declares the member, so a rule on a base class also holds
      // for the classes derived from it.
      if (!Allowed(*owner, m->info)) continue;
      const char* name = m->info.name.c_str();
      switch (m->info.kind) {
        case MemberKind::Method:
        case MemberKind::Event:
          if (PushCallable(L, *m)) lua_setfield(L, methods, name);
          break;
        case MemberKind::Field:
        case MemberKind::Property:
          lua_pushnil(L);
          lua_setfield(L, methods, name);  // a property hides a base method of that name
          if (m->get) {
            lua_pushlightuserdata(L, m);
            lua_setfield(L, getters, name);
          }
          lua_pushlightuserdata(L, m);
          if (m->set) lua_setfield(L, setters, name);
          else lua_pop(L, 1);
          break;
        case MemberKind::Constructor:
          break;
      }
    }
    // Without properties the methods table itself is the index: a method call needs no C
    // call to be found. With properties a C function has to see the object.
    lua_pushnil(L);
    // With a nil key lua_next returns the first entry, or 0 when the table is empty, in which case
    // it leaves nothing to pop.
    const bool hasGetters = lua_next(L, getters) != 0;
    if (hasGetters) lua_pop(L, 2);
    if (hasGetters) {
      lua_pushvalue(L, methods);
      lua_pushvalue(L, getters);
      lua_pushcclosure(L, InstanceIndex, 2);
    } else {
      lua_pushvalue(L, methods);
    }
    lua_setfield(L, mt, "__index");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kMethodTables);
    lua_pushvalue(L, methods);
    lua_rawsetp(L, -2, c);
    lua_pop(L, 1);
    // Keeps the getters reachable by class for definitions that set ownIndex; value classes are
    // left out.
    if (c->ownIndex && hasGetters && !c->isValue) {
      lua_rawgetp(L, LUA_REGISTRYINDEX, &kOwnGetters);
      lua_pushvalue(L, getters);
      lua_rawsetp(L, -2, c);
      lua_pop(L, 1);
    }
    lua_pushvalue(L, setters);
    lua_pushstring(L, c->fullName.c_str());
    lua_pushcclosure(L, InstanceNewIndex, 2);
    lua_setfield(L, mt, "__newindex");
    if (!c->isValue) {
      lua_pushcfunction(L, BoxGc);
      lua_setfield(L, mt, "__gc");
    }
    lua_pushcfunction(L, c->toString ? c->toString : BoxToString);
    lua_setfield(L, mt, "__tostring");
    if (c->equals) {
      lua_pushcfunction(L, c->equals);
      lua_setfield(L, mt, "__eq");
    }
    // Set after the built-in entries, so a bound metamethod such as "__tostring" or "__eq"
    // replaces the default one.
    for (auto& [name, o] : c->metas) {
      lua_pushlightuserdata(L, o.data);
      lua_pushcclosure(L, o.entry, 1);
      lua_setfield(L, mt, name.c_str());
    }
    lua_pushstring(L, c->fullName.c_str());
    lua_setfield(L, mt, "__name");
    lua_pushvalue(L, mt);
    // The metatable is stored directly in the registry under the ClassDef's address.
    lua_rawsetp(L, LUA_REGISTRYINDEX, c);
    lua_settop(L, cs);

    // Class table: static methods as fields, static properties through the metatable.
    lua_newtable(L);
    const int ct = lua_gettop(L);
    lua_newtable(L);
    const int cmt = lua_gettop(L);
    lua_newtable(L);
    const int sget = lua_gettop(L);
    lua_newtable(L);
    const int sset = lua_gettop(L);
    // Just the class's own statics are entered; inherited ones are found through the base table
    // given to StaticIndex.
    for (auto& m : c->members) {
      if (!m.info.isStatic || !Allowed(*c, m.info)) continue;
      const char* name = m.info.name.c_str();
      if (m.info.kind == MemberKind::Method) {
        if (PushCallable(L, m)) lua_setfield(L, ct, name);
      } else if (m.info.kind == MemberKind::Constructor) {
        if (PushCallable(L, m)) lua_setfield(L, cmt, "__call");
      } else if (m.info.kind == MemberKind::Field || m.info.kind == MemberKind::Property) {
        lua_pushlightuserdata(L, &m);
        lua_setfield(L, sget, name);
        lua_pushlightuserdata(L, &m);
        lua_setfield(L, sset, name);
      }
    }
    lua_pushvalue(L, sget);
    if (c->base) {
      lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassTables);
      // The base's class table already exists because of the order above; if the base came later,
      // this would be nil and inherited statics would not be found.
      lua_rawgetp(L, -1, c->base);
      lua_remove(L, -2);
    } else {
      lua_pushnil(L);
    }
    lua_pushcclosure(L, StaticIndex, 2);
    lua_setfield(L, cmt, "__index");
    lua_pushvalue(L, sset);
    lua_pushstring(L, c->fullName.c_str());
    lua_pushcclosure(L, StaticNewIndex, 2);
    lua_setfield(L, cmt, "__newindex");
    lua_pushfstring(L, "class %s", c->fullName.c_str());
    lua_setfield(L, cmt, "__name");
    // The closures hold sget and sset by now; cutting the stack here leaves cmt on top, where
    // lua_setmetatable expects it.
    lua_settop(L, cmt);
    lua_setmetatable(L, ct);

    lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassTables);
    lua_pushvalue(L, ct);
    lua_rawsetp(L, -2, c);
    lua_pop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassNames);
    // The class table itself is the key, so GenericCall can turn the tables a script passes as
    // type arguments into names.
    lua_pushvalue(L, ct);
    lua_pushstring(L, c->fullName.c_str());
    lua_rawset(L, -3);
    lua_pop(L, 1);

    if (c->genericName.empty()) {
      SetAtPath(L, cs, c->fullName);  // pops ct
    } else {
      // The generic's table: calling it with the type arguments gives this closed class.
      lua_pushvalue(L, cs);
      WalkPath(L, c->genericName);
      const int gt = lua_gettop(L);
      // The first closed class of a generic creates the metatable and later ones reuse it. Either
      // way the metatable is on top afterwards.
      if (!lua_getmetatable(L, gt)) {
        lua_newtable(L);  // metatable
        lua_newtable(L);  // closed classes by type arguments
        lua_pushstring(L, c->genericName.c_str());
        lua_pushcclosure(L, GenericCall, 2);
        lua_setfield(L, -2, "__call");
        lua_pushvalue(L, -1);
        lua_setmetatable(L, gt);
      }
      lua_getfield(L, -1, "__call");
      // Upvalue 1 of the __call closure is the table of closed classes, so a new one can be added
      // to an existing generic.
      lua_getupvalue(L, -1, 1);
      std::string key;
      for (size_t i = 0; i < c->genericArgs.size(); ++i) key += (i ? "," : "") + c->genericArgs[i];
      lua_pushvalue(L, ct);
      lua_setfield(L, -2, key.c_str());
      lua_settop(L, cs);
    }
  }
  lua_pushvalue(L, cs);
  lua_setglobal(L, "CS");
  lua_settop(L, cs - 1);
  // These run once CS is global, so they can use the bound classes; the stack is reset after each,
  // whatever a step leaves on it.
  for (auto* step : installSteps_) {
    const int top = lua_gettop(L);
    step(L);
    lua_settop(L, top);
  }
}

// Leaves exactly one value on the stack: the methods table, or nil when Install has not run in
// this state or does not know the class.
void PushInstanceMethods(lua_State* L, const ClassDef* cls) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kMethodTables) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  lua_rawgetp(L, -1, cls);
  lua_remove(L, -2);
}

}  // namespace engine::script
