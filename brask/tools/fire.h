#pragma once
// The editor tools' event bus: scripts register a callback for an event id under an owner, fire
// events with an array of values, and remove callbacks one by one or all of an owner's at once.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/script/lua_ref.h"

namespace ZEditor {

// A script callback taking the fired array of values.
using FireCallback = engine::Delegate<void(engine::script::LuaRef)>;
using FireEventDelegate = engine::MulticastDelegate<void(engine::script::LuaRef)>;
using FireTarget = engine::script::LuaRef;

class Fire {
 public:
  // The instance, made with empty maps on first use.
  static Fire& getInstace();
  // Forgets the instance, so every registration is dropped at once.
  static void clear();
  static void on(const std::string& eventName, const FireCallback& action, const FireTarget& target);
  static void un(const FireCallback& action);
  static void un(const FireTarget& target);
  static void fire(const std::string& eventName, const engine::script::LuaRef& eventParams);

  static std::unique_ptr<Fire> _instance;

  // Pairs in the order they were added (a callback or owner has no hash; the lists are short).
  std::vector<std::pair<std::string, FireEventDelegate>> _callbackDict;
  std::vector<std::pair<FireTarget, FireEventDelegate>> _targetCallbackDict;
  std::vector<std::pair<FireTarget, std::vector<FireCallback>>> _targetToFuncListDict;
  std::vector<std::pair<FireCallback, std::string>> _funcToEventDict;
  std::vector<std::pair<FireCallback, FireTarget>> _funcToTargetDict;
};

}  // namespace ZEditor
