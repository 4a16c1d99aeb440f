/*
 * Registers the test classes with the script registry, one binder chain per class, so that scripts
 * can reach them by namespace and name. BindAll starts with the callback type, goes on to the
 * plain and the list-filtered classes, and ends with those whose definition is changed before
 * members go in. The work runs once per process, so a test may call BindAll freely; later calls
 * return without binding again.
 */
#include "test_classes.h"

#include <mutex>

#include "engine/script/class_binder.h"

namespace bindtest {

using engine::script::ClassBinder;
using engine::script::ClassRegistry;

void BindAll() {
  static std::once_flag once;
  // Guards against adding the overloads and lists a second time; a concurrent caller also waits
  // here until the first run is done.
  std::call_once(once, [] {
    auto& reg = ClassRegistry::Instance();
    // Holder and Relay take this void(int) delegate. Unlisted takes void(double, double), which
    // BindAll does not register.
    engine::script::RegisterCallbackType<engine::Delegate<void(int)>>("Wexa.Brask.ActionInt");
    // The casts are needed because &Counter::Add alone is ambiguous. All four overloads share one
    // script name, so the arguments decide which one runs.
    ClassBinder<Counter>("Wexa.Brask", "Counter")
        .Constructor<>()
        .Method("Add", static_cast<int (Counter::*)(int)>(&Counter::Add))
        .Method("Add", static_cast<double (Counter::*)(double)>(&Counter::Add))
        .Method("Add", static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Add))
        .Method("Add", static_cast<int (Counter::*)(int, int)>(&Counter::Add))
        .Method("Echo64", &Counter::Echo64)
        .Method("EchoI64", &Counter::EchoI64)
        .Method("EchoU32", &Counter::EchoU32)
        .Method("EchoI32", &Counter::EchoI32)
        .Method("EchoU8", &Counter::EchoU8)
        .Method("Fail", &Counter::Fail)
        .Method("Doubled", &Counter::Doubled)
        .Method("Bytes", &Counter::Bytes)
        .Method("Fire", &Counter::Fire)
        .Property("count", &Counter::get, &Counter::set)
        .Field("value", &Counter::value)
        .Field("last", &Counter::last)
        .StaticMethod("Twice", &Counter::Twice)
        .StaticField("created", &Counter::created)
        .Event("changed", &Counter::changed);

    // Secret and resets are bound below but absent from this list, and the property level is
    // listed through its getter name, get_level.
    reg.SetMemberList("Wexa.Brask.Launcherish", {"ResetToLaunch", "hasSDKInit", "InitBugly", "get_level"});
    ClassBinder<Launcherish>("Wexa.Brask", "Launcherish")
        .Constructor<>()
        .Field("hasSDKInit", &Launcherish::hasSDKInit)
        .Field("resets", &Launcherish::resets)
        .Method("ResetToLaunch", &Launcherish::ResetToLaunch)
        .Method("InitBugly", &Launcherish::InitBugly)
        .Method("Secret", &Launcherish::Secret)
        .Property("level", &Launcherish::get_level);

    // This list opens with "@"; Load, count and inits are bound but not named in it.
    reg.SetMemberList("Wexa.Brask.Managerish", {"@", "Initialize", "Reset"});
    ClassBinder<Managerish>("Wexa.Brask", "Managerish")
        .Constructor<>()
        .Method("Initialize", &Managerish::Initialize)
        .Method("Reset", &Managerish::Reset)
        .Method("Load", &Managerish::Load)
        .Property("count", &Managerish::count)
        .Field("inits", &Managerish::inits);

    ClassBinder<Holder>("Wexa.Brask", "Holder")
        .Constructor<>()
        .Method("SetCallback", &Holder::SetCallback)
        .Method("Add", &Holder::Add)
        .Method("Remove", &Holder::Remove)
        .Method("Call", &Holder::Call)
        .Method("Same", &Holder::Same)
        .Property("count", &Holder::count);

    ClassBinder<Unlisted>("", "Unlisted").Constructor<>().Method("Take", &Unlisted::Take);

    // The getter lambda exposes the field hits as a property with no setter.
    ClassBinder<Spawner>("Wexa.Brask", "Spawner").Method("Hit", &Spawner::Hit).Property("hits", [](Spawner& s) { return s.hits; });

    ClassBinder<Relay>("Wexa.Brask", "Relay").Method("Call", &Relay::Call).Method("Aim", &Relay::Aim).Method("Follow", &Relay::Follow).Field("aim", &Relay::aim);

    ClassBinder<Single>("", "Single").Method("Ping", &Single::Ping);

    // A named binder lets ownIndex be set through def() before the first member is added.
    ClassBinder<Service> service("Wexa.Brask", "Service");
    service.def().ownIndex = true;
    service.Constructor<>().Method("Bump", &Service::Bump).Property("level", &Service::get_level, &Service::set_level);
    ClassBinder<Tower> tower("Wexa.Brask", "Tower");
    tower.def().ownIndex = true;
    tower.Method("Shoot", &Tower::Shoot).Property("shots", [](Tower& t) { return t.shots; });
    // An empty local type gives the generic entry a C++ type of its own, while Instance hands out
    // the object from Single::Instance.
    struct SingletonOfSingle {};
    ClassBinder<SingletonOfSingle>::Generic("Wexa.Brask", "Singleton", {"Single"}).StaticProperty("Instance", &Single::Instance);
  });
}

}  // namespace bindtest
