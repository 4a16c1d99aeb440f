// The missing-bundle download for scripts:
// CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetPacketManager).Instance with every field (maps as
// tables keyed by bundle key; `downloadCB` read-only, as counts of waiting completions), the
// operations, the constants, `AssetPacketManager.STATE` as an integer table and `ABInfo`
// records given to scripts as tables {md5, size, level}.
#include "brask/assets/asset_packet_manager.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

namespace engine::script {

// Converts the manager's bundle records and string-keyed maps between C++ and Lua, then registers
// the manager's class, its state constants and its singleton access with the script binder. Maps
// cross by value: a getter copies the C++ map into a MapView, which becomes a new Lua table, and a
// setter receives a fully converted MapView before it clears and refills the C++ map. Changing a
// table that a script has read therefore leaves the manager untouched until the whole table is
// assigned back. Plain fields bind straight to their members, with no code run on a write.
template <>
struct LuaConv<Wexa::Brask::ABInfo> {
  using ABInfo = Wexa::Brask::ABInfo;
  // A table ranks above nil or an absent argument, and anything else scores 0. These are the same
  // cases that Get below accepts or refuses.
  static int Score(lua_State* L, int i) { return lua_istable(L, i) ? 2 : lua_isnoneornil(L, i) ? 1 : 0; }
  static ABInfo Get(lua_State* L, int i) {
    ABInfo out;
    // Nil gives a default record: empty md5, size 0, level 0.
    if (lua_isnoneornil(L, i)) return out;
    if (!lua_istable(L, i)) ThrowArgError(L, i, TypeName());
    // The index must be made absolute because each lua_getfield pushes a value. The map converter
    // calls this with -1, which after the first push would mean the field and no longer the table.
    const int t = lua_absindex(L, i);
    lua_getfield(L, t, "md5");
    // The type is tested strictly, since lua_isstring would also accept a number. A field that is
    // missing or of another type keeps its default and raises no error.
    if (lua_type(L, -1) == LUA_TSTRING) out.md5 = LuaConv<std::string>::Get(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, t, "size");
    // Only values of Lua's integer subtype count: {size = 10} gives 10, while {size = 10.0} is a
    // float and leaves size at 0. The same test guards level.
    if (lua_isinteger(L, -1)) out.size = static_cast<int64_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    lua_getfield(L, t, "level");
    if (lua_isinteger(L, -1)) out.level = LuaConv<int32_t>::Get(L, -1);
    lua_pop(L, 1);
    return out;
  }
  // Leaves exactly one new table on the stack. Each lua_setfield pops the value it stores, so the
  // table is back on top before the next push.
  static void Push(lua_State* L, const ABInfo& v) {
    lua_createtable(L, 0, 3);
    LuaConv<std::string>::Push(L, v.md5);
    lua_setfield(L, -2, "md5");
    lua_pushinteger(L, static_cast<lua_Integer>(v.size));
    lua_setfield(L, -2, "size");
    lua_pushinteger(L, v.level);
    lua_setfield(L, -2, "level");
  }
  static std::string TypeName() { return "Wexa.Brask.AssetPacketManager+ABInfo"; }
};

}  // namespace engine::script

namespace {

using engine::script::LuaConv;
using Wexa::Brask::ABInfo;
using Wexa::Brask::AssetPacketManager;
using Wexa::Brask::OrderedMap;

// Maps cross as tables; a table from a script replaces the map (in the table's own order).
template <class V>
struct MapView {
  // Kept as a list so that the order of the source survives the copy. Nothing here removes
  // duplicate keys; the setters that fill the real maps let the later entry win.
  std::vector<std::pair<std::string, V>> entries;
};

}  // namespace

namespace engine::script {

template <class V>
struct LuaConv<MapView<V>> {
  static int Score(lua_State* L, int i) { return lua_istable(L, i) ? 2 : lua_isnoneornil(L, i) ? 1 : 0; }
  static MapView<V> Get(lua_State* L, int i) {
    MapView<V> out;
    // Nil reads as an empty map, so assigning nil to one of the writable map properties clears it.
    if (lua_isnoneornil(L, i)) return out;
    if (!lua_istable(L, i)) ThrowArgError(L, i, TypeName());
    const int t = lua_absindex(L, i);
    // A nil key starts the traversal. Lua does not define the order in which lua_next visits the
    // keys.
    lua_pushnil(L);
    while (lua_next(L, t)) {
      lua_pushvalue(L, -2);  // a copy of the key: converting the key itself would confuse lua_next
      std::string key = LuaConv<std::string>::Get(L, -1);
      lua_pop(L, 1);
      // With the key copy popped, the value is on top again at -1. For ABInfo a value that is not
      // a table is refused here, before a setter has touched the manager's map.
      out.entries.emplace_back(std::move(key), LuaConv<V>::Get(L, -1));
      // Drops the value but leaves the original key, which the next lua_next needs to find its
      // place.
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const MapView<V>& v) {
    lua_createtable(L, 0, static_cast<int>(v.entries.size()));
    for (const auto& [k, value] : v.entries) {
      LuaConv<std::string>::Push(L, k);
      LuaConv<V>::Push(L, value);
      // Pops key and value, leaving the table on top for the next pair.
      lua_rawset(L, -3);
    }
  }
  // Does not depend on V, so argument errors name the same type for every map.
  static std::string TypeName() { return "System.Collections.Generic.Dictionary`2"; }
};

}  // namespace engine::script

namespace {

// Copies any map with pair entries. Dereferencing begin() yields a const reference, so decay must
// strip it before second_type can be named. An OrderedMap is walked in insertion order.
template <class Map>
auto ViewOf(const Map& m) {
  MapView<typename std::decay_t<decltype(*m.begin())>::second_type> v;
  for (const auto& [k, value] : m) v.entries.emplace_back(k, value);
  return v;
}

// An empty tag that gives the binder a separate C++ type to attach the state constants to.
struct StateTable {};

}  // namespace

void BindAssetPacketManager() {
  using engine::script::ClassBinder;
  using M = AssetPacketManager;
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::PacketDownloadCallback>("Wexa.Brask.PacketDownloadCallback");
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::PacketStateChangeCallback>("Wexa.Brask.PacketStateChangeCallback");
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::ActionString>("Wexa.Brask.ActionString");
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::ActionInt>("Wexa.Brask.ActionInt");
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::ActionBool>("Wexa.Brask.ActionBool");

  ClassBinder<M>("Wexa.Brask", "AssetPacketManager")
      .Constant("packetFileName", std::string(M::packetFileName))
      .Constant("downloadFinishStroageKey", std::string(M::downloadFinishStroageKey))
      .Constant("integrityStroageKey", std::string(M::integrityStroageKey))
      .Field("UIABPrefix", &M::UIABPrefix)
      .Field("spPrefixList", &M::spPrefixList)
      .Field("isPacket", &M::isPacket)
      .Field("hasDownloadFinish", &M::hasDownloadFinish)
      .Field("updatePath", &M::updatePath)
      .Field("totalSize", &M::totalSize)
      .Property(
          "missABDict", [](M& m) { return ViewOf(m.missABDict); },
          [](M& m, MapView<ABInfo> v) {
            // The table's traversal order becomes the new insertion order, which decides the
            // fallback pick. Reading this property and assigning it back can therefore reorder the
            // bundles.
            m.missABDict.clear();
            for (auto& [k, info] : v.entries) m.missABDict.set(k, info);
            // Must follow the refill: the manager caches answers about downloaded resources for
            // one state of this map. Invalidate is not bound for scripts, so this setter makes the
            // call for them.
            m.Invalidate();
          })
      .Property("downloadCB",
                [](M& m) {
                  // Has no setter. A key with two completions waiting reads as 2.
                  MapView<int32_t> v;
                  for (const auto& [k, list] : m.downloadCB) v.entries.emplace_back(k, static_cast<int32_t>(list.size()));
                  return v;
                })
      .Property(
          "uiABPriorityDict", [](M& m) { return ViewOf(m.uiABPriorityDict); },
          [](M& m, MapView<int32_t> v) {
            m.uiABPriorityDict.clear();
            for (auto& [k, n] : v.entries) m.uiABPriorityDict[k] = n;
          })
      .Field("downloadCompleteCB", &M::downloadCompleteCB)
      .Field("autoDownloadEffect", &M::autoDownloadEffect)
      .Field("onlyDownloadWithWifi", &M::onlyDownloadWithWifi)
      .Field("checkIntegrity", &M::checkIntegrity)
      .Field("enableLimitDownload", &M::enableLimitDownload)
      .Field("enableMD5Check", &M::enableMD5Check)
      .Field("curSpeed", &M::curSpeed)
      .Property(
          "retryTimesDict", [](M& m) { return ViewOf(m.retryTimesDict); },
          [](M& m, MapView<int32_t> v) {
            m.retryTimesDict.clear();
            for (auto& [k, n] : v.entries) m.retryTimesDict[k] = n;
          })
      .Field("abLoadedBeforeInitList", &M::abLoadedBeforeInitList)
      .Field("abLoadCB", &M::abLoadCB)
      .Field("priorityLoadedCB", &M::priorityLoadedCB)
      .Field("stateChangeCB", &M::stateChangeCB)
      .Field("dynamicList", &M::dynamicList)
      .Field("dynamicDownloadingList", &M::dynamicDownloadingList)
      .Field("dynamicListLimit", &M::dynamicListLimit)
      .Field("dynamicRetryTimes", &M::dynamicRetryTimes)
      .Field("isDownloading", &M::isDownloading)
      .Field("priorityList", &M::priorityList)
      .Field("staticDownloadingList", &M::staticDownloadingList)
      .Field("staticListLimit", &M::staticListLimit)
      .Field("staticRetryTimes", &M::staticRetryTimes)
      .Field("mustDownloadAll", &M::mustDownloadAll)
      .Method("init", &M::init)
      .Method("checkVersion", &M::checkVersion)
      .StaticMethod("GetMissABList", &M::GetMissABList)
      .Method("checkResIntegrity", &M::checkResIntegrity)
      .Method("updateDownloadFinishRecord", &M::updateDownloadFinishRecord)
      .Method("ResetEnv", &M::ResetEnv)
      .Method("setDownloadCompleteCB", &M::setDownloadCompleteCB)
      .Method("setPriorityLoadedCB", &M::setPriorityLoadedCB)
      .Method("setABLoadCB", &M::setABLoadCB)
      .Method("setStateChangeCB", &M::setStateChangeCB)
      .Method("hasResDownloaded", &M::hasResDownloaded)
      .Method("hasUIResDownloaded", &M::hasUIResDownloaded)
      .Method("getUIABPriority", &M::getUIABPriority)
      .Method("getMissABCount", &M::getMissABCount)
      .StaticMethod("hasPacketDownloaded", &M::hasPacketDownloaded)
      .StaticMethod("isResExists", &M::isResExists)
      .Method("startDownload", &M::startDownload)
      .Method("stopDownload", &M::stopDownload)
      .Method("downloadRes", &M::downloadRes)
      .Method("downloadAB", &M::downloadAB)
      .Method("updatePrioritySetting", &M::updatePrioritySetting)
      .Method("setABLoadBeforeInit", &M::setABLoadBeforeInit)
      .Method("ABLoaded", &M::ABLoaded);
  // The casts hand the binder plain int32_t values in place of the enum type.
  ClassBinder<StateTable>("Wexa.Brask", "AssetPacketManager+STATE")
      .Constant("STATIC_DOWNLOAD_STOP", int32_t(M::STATIC_DOWNLOAD_STOP))
      .Constant("STATIC_DOWNLOAD_START", int32_t(M::STATIC_DOWNLOAD_START))
      .Constant("SINGLE_DOWNLOAD_START", int32_t(M::SINGLE_DOWNLOAD_START))
      .Constant("SINGLE_DOWNLOAD_FINISH", int32_t(M::SINGLE_DOWNLOAD_FINISH))
      .Constant("DYNAMIC_DOWNLOAD_START", int32_t(M::DYNAMIC_DOWNLOAD_START))
      .Constant("DOWNLOAD_CANCEL", int32_t(M::DOWNLOAD_CANCEL))
      .Constant("NETWORK_CHANGE_STOP", int32_t(M::NETWORK_CHANGE_STOP));
  // The type argument string has to match the namespace and name the manager was bound under
  // above. Instance returns a pointer, so scripts work on the one shared manager and not on a
  // copy.
  ClassBinder<Wexa::Brask::Singleton<M>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.AssetPacketManager"})
      .StaticProperty("Instance", []() -> M* { return &M::Instance(); });
}
