#pragma once
// The script binding lists: which classes are exposed (each with its member list), which callback
// types scripts may implement, and which members must never be bound. Plain data; the class
// registry of engine/script honours it (Apply).
#include <map>
#include <string>
#include <vector>

#include "engine/script/member_list.h"

class XLuaGenConfig {
 public:
  // First element of a member list that makes it a black list.
  static constexpr const char* BlackListFlag = engine::script::kBlackListFlag;

  // The exposed-class table: class full name → member list. Entering a class again keeps the
  // later list.
  static const std::map<std::string, std::vector<std::string>>& LuaCallCSharpTable();
  static void Expose(const std::string& classFullName, std::vector<std::string> memberList = {});
  // The exposed-class list (the table's classes).
  static std::vector<std::string> LuaCallCSharp();
  // The callback-type list: delegate and interface types that scripts implement.
  static const std::vector<std::string>& CSharpCallLua();
  // The general black list: (class full name, member name[, parameter type full names...]).
  static const std::vector<std::vector<std::string>>& BlackList();
  // The black-list entries derived from the member lists, for the members each class declares
  // (`declared` answers them per class full name; classes it does not know give none).
  using DeclaredMembers = std::vector<engine::script::MemberInfo> (*)(const std::string& classFullName);
  static std::vector<std::vector<std::string>> BlackListGen(DeclaredMembers declared);
  // The same for the classes as the process class registry binds them (every public member),
  // each entry under the class's full name.
  static std::vector<std::vector<std::string>> BlackListGen();

  // Hands the member lists and the black list to the process class registry and registers the
  // callback types declared in brask/core/delegates.h. Call before the first LuaEnv is made.
  static void Apply();
};
