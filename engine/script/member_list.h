#pragma once
// Member metadata of bound classes and the member-list rule that picks which members are bound.
// Header-only and free of the Lua headers: the framework's binding lists use it as plain data.
//
// Member list rule: an empty list binds every public member; a list whose first element is "@"
// is a black list (every member except the listed ones; "@" alone binds everything); any other
// list is a white list. Property accessors count under the property's name ("get_"/"set_" are
// dropped before comparing). Constructors and events are never filtered.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace engine::script {

enum class MemberKind { Method, Field, Property, Constructor, Event };

struct MemberInfo {
  std::string name;
  MemberKind kind = MemberKind::Method;
  bool isStatic = false;
  // Full type names of the parameters, one list per overload (methods and constructors).
  std::vector<std::vector<std::string>> overloads;
};

inline constexpr const char* kBlackListFlag = "@";

inline std::string_view PlainMemberName(std::string_view n) {
  if (n.size() > 4 && (n.substr(0, 4) == "get_" || n.substr(0, 4) == "set_")) return n.substr(4);
  return n;
}

inline bool IsBlackList(const std::vector<std::string>& list) { return !list.empty() && list.front() == kBlackListFlag; }

inline bool ListNames(const std::vector<std::string>& list, std::string_view member) {
  const std::string_view plain = PlainMemberName(member);
  const size_t start = IsBlackList(list) ? 1 : 0;
  return std::any_of(list.begin() + start, list.end(), [&](const std::string& e) { return PlainMemberName(e) == plain; });
}

// Whether the list lets the member through.
inline bool MemberAllowed(const std::vector<std::string>& list, std::string_view member, MemberKind kind) {
  if (kind == MemberKind::Constructor || kind == MemberKind::Event || list.empty()) return true;
  const bool listed = ListNames(list, member);
  return IsBlackList(list) ? !listed : listed;
}

// Whether an entry of the general black list (class full name, member name, parameter type
// names...) names this member or one of its overloads. A method entry with no parameters names
// the overload without parameters; a field or property entry has only the two names.
inline bool BlackListNames(const std::vector<std::string>& entry, std::string_view classFullName, const MemberInfo& m,
                           const std::vector<std::string>* overload) {
  if (entry.size() < 2 || entry[0] != classFullName || PlainMemberName(entry[1]) != PlainMemberName(m.name)) return false;
  if (m.kind != MemberKind::Method && m.kind != MemberKind::Constructor) return true;
  if (!overload) return false;
  return std::equal(entry.begin() + 2, entry.end(), overload->begin(), overload->end());
}

// The black-list entries a member list implies for the members a class declares: a member is
// left out when its name is in a black list or missing from a white list. Fields and properties
// give (class, member); methods give (class, method, parameter types...) per overload.
inline std::vector<std::vector<std::string>> BlackListEntriesFor(const std::string& classFullName,
                                                                 const std::vector<std::string>& list,
                                                                 const std::vector<MemberInfo>& declared) {
  std::vector<std::vector<std::string>> out;
  if (list.empty()) return out;
  for (const MemberInfo& m : declared) {
    if (m.kind == MemberKind::Constructor || m.kind == MemberKind::Event) continue;
    if (MemberAllowed(list, m.name, m.kind)) continue;
    if (m.kind == MemberKind::Method) {
      for (const auto& params : m.overloads) {
        std::vector<std::string> e{classFullName, m.name};
        e.insert(e.end(), params.begin(), params.end());
        out.push_back(std::move(e));
      }
    } else {
      out.push_back({classFullName, m.name});
    }
  }
  return out;
}

}  // namespace engine::script
