#pragma once
// The callback types that scripts implement. A script function given where one of these is
// expected becomes a delegate whose identity is the function's. Types that carry a later
// subsystem's records are declared beside those records.
#include <cstdint>
#include <string>

#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/script/lua_ref.h"

namespace engine {
class GameObject;
}

namespace Wexa::Brask {

using Action = engine::Delegate<void()>;
using ActionBool = engine::Delegate<void(bool)>;
using ActionInt = engine::Delegate<void(int32_t)>;
using ActionUint = engine::Delegate<void(uint32_t)>;
using ActionFloat = engine::Delegate<void(float)>;
using ActionDouble = engine::Delegate<void(double)>;
using ActionString = engine::Delegate<void(const std::string&)>;
using ActionObject = engine::Delegate<void(engine::Object*)>;
using ActionGameObject = engine::Delegate<void(engine::GameObject*)>;
using ActionTable = engine::Delegate<void(engine::script::LuaTable)>;
using ActionVector2 = engine::Delegate<void(engine::Vector2)>;
using ActionVector2Int = engine::Delegate<void(engine::Vector2Int)>;
using ActionVector3 = engine::Delegate<void(engine::Vector3)>;
using ActionVector3Int = engine::Delegate<void(engine::Vector3Int)>;
using ActionVector4 = engine::Delegate<void(engine::Vector4)>;
using ActionVector3Bool = engine::Delegate<void(engine::Vector3, bool)>;
using ActionVector3BoolInt = engine::Delegate<void(engine::Vector3, bool, int32_t)>;

// Error reporter: (title, message, is-script-error) and the crash-report gate.
using LuaExceptionCallback = engine::Delegate<void(const std::string&, const std::string&, bool)>;
using BuglyBeforeCallback = engine::Delegate<void(bool)>;

}  // namespace Wexa::Brask
