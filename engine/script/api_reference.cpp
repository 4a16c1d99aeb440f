#include "engine/script/api_reference.h"

#include <algorithm>
#include <tuple>

namespace engine::script {

namespace {

// A code span that survives backticks (List`1[...]) and table pipes in type names.
std::string Code(const std::string& s) {
  std::string esc;
  for (char ch : s) {
    if (ch == '|') esc += '\\';
    esc += ch;
  }
  return s.find('`') == std::string::npos ? "`" + esc + "`" : "`` " + esc + " ``";
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// How scripts reach a class: a closed generic is called with its type arguments.
std::string LuaPath(const ClassDef& c) {
  if (c.genericName.empty()) return "CS." + c.fullName;
  std::vector<std::string> args;
  for (auto& a : c.genericArgs) args.push_back("CS." + a);
  return "CS." + c.genericName + "(" + Join(args) + ")";
}

const ClassDef* BaseOf(const ClassRegistry& reg, const ClassDef& c) {
  if (c.base) return c.base;
  if (c.engineType && c.engineType->base) return reg.ForEngineType(*c.engineType->base);
  return nullptr;
}

// Kinds in the order a class's table lists them.
int Rank(const MemberDef& m) {
  switch (m.info.kind) {
    case MemberKind::Constructor: return 0;
    case MemberKind::Field:
    case MemberKind::Property: return m.info.isStatic ? 1 : 3;
    case MemberKind::Method: return m.info.isStatic ? 2 : 4;
    case MemberKind::Event: return 5;
  }
  return 6;
}

std::string Access(const MemberDef& m) { return m.set ? "read/write" : "read-only"; }

// One table row per bound overload of a call, one per field or property.
void Rows(const ClassRegistry& reg, const ClassDef& c, const MemberDef& m, std::vector<std::string>& out) {
  const std::string& n = m.info.name;
  auto row = [&](const std::string& kind, const std::string& sig) { out.push_back("| " + kind + " | " + Code(sig) + " |"); };
  switch (m.info.kind) {
    case MemberKind::Field:
    case MemberKind::Property: {
      const std::string kind = std::string(m.info.isStatic ? "static " : "") +
                               (m.info.kind == MemberKind::Field ? "field" : "property") + ", " + Access(m);
      row(kind, n + ": " + (m.typeName ? m.typeName() : std::string("?")));
      return;
    }
    case MemberKind::Event:
      row("event", "obj:" + n + "(\"+\" or \"-\", " + (m.typeName ? m.typeName() : std::string("function")) + ")");
      return;
    case MemberKind::Constructor:
    case MemberKind::Method:
      break;
  }
  const bool ctor = m.info.kind == MemberKind::Constructor;
  const std::string callee = ctor ? LuaPath(c) : (m.info.isStatic ? c.name + "." : "obj:") + n;
  const std::string kind = ctor ? "constructor" : m.info.isStatic ? "static method" : "method";
  if (m.raw) {  // hand-written: the parameters it documents, if any
    for (auto& params : m.info.overloads) row(kind, callee + "(" + Join(params) + ")");
    if (m.info.overloads.empty()) row(kind, callee + "(...)");
    return;
  }
  for (auto& o : m.overloads) {
    const std::vector<std::string> params = o.paramNames ? o.paramNames() : o.params;
    if (!reg.Allowed(c, m.info, &o.params)) continue;
    const std::string result = o.resultName && !ctor ? o.resultName() : "void";
    row(kind, callee + "(" + Join(params) + ")" + (result == "void" ? "" : " -> " + result));
  }
}

void WriteClass(const ClassRegistry& reg, const ClassDef& c, std::string& out) {
  out += "### " + Code(LuaPath(c)) + "\n\n";
  std::vector<std::string> notes;
  if (LuaPath(c) != "CS." + c.fullName) notes.push_back("Full name " + Code(c.fullName) + ".");
  if (const ClassDef* b = BaseOf(reg, c)) notes.push_back("Base " + Code(LuaPath(*b)) + ".");
  if (c.isValue) notes.push_back(std::string("Value type (copied)") + (c.fromTable ? ", also given as a table of its fields." : "."));
  if (const auto* list = reg.MemberList(c.fullName); list && !list->empty()) {
    std::vector<std::string> quoted;
    for (auto& e : *list) quoted.push_back("\"" + e + "\"");
    notes.push_back(std::string(IsBlackList(*list) ? "Black list " : "White list ") + Code(Join(quoted)) + ".");
  }
  if (!notes.empty()) {
    for (size_t i = 0; i < notes.size(); ++i) out += (i ? " " : "") + notes[i];
    out += "\n\n";
  }
  std::vector<const MemberDef*> members;
  for (auto& m : c.members)
    if (reg.Allowed(c, m.info)) members.push_back(&m);
  std::stable_sort(members.begin(), members.end(), [](const MemberDef* a, const MemberDef* b) {
    return std::make_tuple(Rank(*a), a->info.name) < std::make_tuple(Rank(*b), b->info.name);
  });
  std::vector<std::string> rows;
  for (auto* m : members) Rows(reg, c, *m, rows);
  std::vector<std::string> metas;
  for (auto& [name, o] : c.metas) metas.push_back(name);
  std::sort(metas.begin(), metas.end());
  metas.erase(std::unique(metas.begin(), metas.end()), metas.end());
  for (auto& name : metas) rows.push_back("| operator | " + Code(name) + " |");
  if (rows.empty()) {
    out += "No members of its own.\n\n";
    return;
  }
  out += "| Kind | Member |\n|---|---|\n";
  for (auto& r : rows) out += r + "\n";
  out += "\n";
}

}  // namespace

std::string ApiReferenceMarkdown(const ClassRegistry& reg) {
  std::string out =
      "# Script API reference\n\n"
      "Everything scripts reach under `CS`: every bound class with the members its binding lists let through, and "
      "every callback type scripts may implement. Written from the running class registry by the `brask-api-reference` "
      "program; do not edit it by hand. Regenerate it with `cmake --build build/debug --target api-reference`.\n\n"
      "Static members are fields of the class table (`Class.member`), instance members are reached with `:` and "
      "properties read and write as fields (`obj.member`). Types are named as the binding layer names them: "
      "`System.Int32` and the other integer kinds take a Lua integer (or a float holding one) that fits the width, "
      "`System.Single` and `System.Double` a number, `System.String` a string, `System.Boolean` a boolean; a callback "
      "type takes a Lua function, a `List`1` a sequence table. A method with several rows picks the overload that "
      "fits the arguments best.\n\n"
      "## Classes\n\n";
  std::vector<const ClassDef*> classes;
  for (auto& c : reg.classes()) classes.push_back(c.get());
  std::sort(classes.begin(), classes.end(), [](const ClassDef* a, const ClassDef* b) { return a->fullName < b->fullName; });
  for (auto* c : classes) WriteClass(reg, *c, out);

  out += "## Callback types\n\nA Lua function given where one of these is expected becomes the callback; an interface "
         "is implemented by a table holding its methods as functions. A function given for any other delegate type is "
         "refused.\n\n| Type | Parameters | Returns |\n|---|---|---|\n";
  std::vector<const CallbackDef*> callbacks;
  for (auto& cb : reg.callbackTypes()) callbacks.push_back(&cb);
  std::sort(callbacks.begin(), callbacks.end(), [](const CallbackDef* a, const CallbackDef* b) { return a->name < b->name; });
  for (auto* cb : callbacks) {
    if (!cb->methods.empty()) {
      std::vector<std::string> ms;
      for (auto& m : cb->methods) ms.push_back(Code(m));
      out += "| " + Code(cb->name) + " | a table with " + Join(ms) + " | |\n";
      continue;
    }
    const std::vector<std::string> params = cb->params ? cb->params() : std::vector<std::string>{};
    const std::string result = cb->result ? cb->result() : "void";
    out += "| " + Code(cb->name) + " | " + (params.empty() ? "none" : Code(Join(params))) + " | " +
           (result == "void" ? "" : Code(result)) + " |\n";
  }
  return out;
}

}  // namespace engine::script
