/*
 * Covers three ways of having a single instance: a plain object, a behaviour that makes its own
 * game object when none is found, and a behaviour that lives on an object named PersistRoot. The
 * behaviour tests create and destroy scene objects, step the engine where destruction or frame
 * hooks are due, and ask for the instance again. Awake, start and destroyed marks are kept per
 * type and outlive an engine, which is why the tests use separate template numbers.
 */
#include "brask/core/singleton.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"

using namespace engine;
using Wexa::Brask::MonoSingleton;
using Wexa::Brask::Singleton;
using Wexa::Brask::SingletonBehaviour;

namespace {

// Records constructions and Initialize arguments in statics, so the test can see what happened
// inside the first call to Instance. Nothing resets them, so the expected count of 1 holds for one
// run per process.
class Counted : public Singleton<Counted> {
 public:
  static inline int constructed = 0;
  static inline std::vector<bool> initArgs;
  Counted() { ++constructed; }
  void Initialize(bool again) override { initArgs.push_back(again); }
};

// One type per test (tagged by N), so running every test in one process starts each fresh.
template <int N>
class Service : public SingletonBehaviour<Service<N>> {
 public:
  // The type information supplies the name "AssetSystem" for an object made on demand, and the
  // full "Wexa.Brask.AssetSystem" in log messages. It is the same for every N, while the statics
  // below are separate for each N.
  static const TypeInfo& StaticType() {
    static const TypeInfo t{"Wexa.Brask", "AssetSystem", &MonoBehaviour::StaticType()};
    return t;
  }
  const TypeInfo& GetType() const override { return StaticType(); }
  static inline int awakeCalls = 0, startCalls = 0, updateCalls = 0, lateCalls = 0, destroyCalls = 0;

 protected:
  // The hooks only count, so a test can tell a hook that was skipped from one that ran twice.
  void AfterAwake() override { ++awakeCalls; }
  void AfterStart() override { ++startCalls; }
  void AfterUpdate() override { ++updateCalls; }
  void AfterLateUpdate() override { ++lateCalls; }
  void AfterDestroy() override { ++destroyCalls; }
};

template <int N>
class Net : public MonoSingleton<Net<N>> {
 public:
  static const TypeInfo& StaticType() {
    static const TypeInfo t{"Wexa.Brask", "NetworkManager", &MonoBehaviour::StaticType()};
    return t;
  }
  const TypeInfo& GetType() const override { return StaticType(); }
};
// A new engine for each test gives an empty scene, but it does not clear the static marks of the
// singleton types.
struct SingletonFixture : ::testing::Test {
  Engine engine;
  LogCapture log;
};

}  // namespace

TEST(SingletonPlain, MadeOnceAndInitialisedOnceWithFalse) {
  Counted* a = &Counted::Instance();
  Counted* b = &Counted::Instance();
  EXPECT_EQ(a, b);
  EXPECT_EQ(Counted::constructed, 1);
  EXPECT_EQ(Counted::initArgs, std::vector<bool>{false});
}

TEST_F(SingletonFixture, InstanceWithoutComponentMakesObjectNamedAfterType) {
  using AssetSystem = Service<1>;
  AssetSystem* s = AssetSystem::Instance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->gameObject()->name(), "AssetSystem");
  EXPECT_TRUE(s->gameObject()->dontDestroyOnLoad());
  EXPECT_EQ(AssetSystem::Instance(), s);
  // The second call to Instance above must not run the awake hook again.
  EXPECT_EQ(AssetSystem::awakeCalls, 1);
  EXPECT_TRUE(AssetSystem::IsAwake());
  engine.LoadScene("Next");
  EXPECT_EQ(AssetSystem::Instance(), s);  // kept across scene loads
}

TEST_F(SingletonFixture, InstanceFindsComponentAlreadyInScene) {
  using AssetSystem = Service<2>;
  auto go = GameObject::Create("Holder");
  auto* placed = go->AddComponent<AssetSystem>();
  // Looking in the scene comes before creating: the placed component is returned, and the count of
  // one object below shows that no extra one was made.
  EXPECT_EQ(AssetSystem::Instance(), placed);
  EXPECT_EQ(engine.sceneObjects().size(), 1u);
}

TEST_F(SingletonFixture, DuplicateLosesItsComponentButKeepsItsObject) {
  using AssetSystem = Service<3>;
  auto first = GameObject::Create("First");
  auto* keep = first->AddComponent<AssetSystem>();
  auto second = GameObject::Create("Second");
  // Its awake step finds the first component already registered, logs the error and gives up its
  // own place.
  second->AddComponent<AssetSystem>();
  EXPECT_TRUE(log.Contains(LogType::Error,
                           "Found a duplicated instance of a Singleton with type Wexa.Brask.AssetSystem in the GameObject Second"));
  // Removal of the duplicate is deferred, so a step is needed before the component is gone.
  engine.Step(0.016f);
  EXPECT_EQ(second->GetComponent<AssetSystem>(), nullptr);
  EXPECT_FALSE(second->destroyed());
  EXPECT_EQ(AssetSystem::Instance(), keep);
  // The hook ran for the kept component only, not for the duplicate.
  EXPECT_EQ(AssetSystem::awakeCalls, 1);
}

TEST_F(SingletonFixture, HooksRunOnceOrPerFrame) {
  using AssetSystem = Service<4>;
  AssetSystem::Instance();
  // Two steps separate the hooks: start runs once, on the first, while update and late update run
  // on both, giving 1, 2 and 2.
  engine.Step(0.016f);
  engine.Step(0.016f);
  EXPECT_EQ(AssetSystem::startCalls, 1);
  EXPECT_EQ(AssetSystem::updateCalls, 2);
  EXPECT_EQ(AssetSystem::lateCalls, 2);
  EXPECT_TRUE(AssetSystem::IsStart());
}

TEST_F(SingletonFixture, AfterAwakeRunsOnceAcrossReplacement) {
  using AssetSystem = Service<5>;
  AssetSystem* a = AssetSystem::Instance();
  // Immediate destruction, so no step is needed before the next call to Instance, which then
  // builds a replacement.
  Object::DestroyImmediate(a->gameObject());
  AssetSystem* b = AssetSystem::Instance();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The awake mark belongs to the type and survives the first object, so the replacement does not
  // run the hook a second time.
  EXPECT_EQ(AssetSystem::awakeCalls, 1);
  // Without the three keep flags the destroyed mark is never set.
  EXPECT_FALSE(AssetSystem::IsDestroy());
  EXPECT_EQ(AssetSystem::destroyCalls, 0);
}

TEST_F(SingletonFixture, DestroyedWithKeepFlagsAnswersNothingWithWarning) {
  using AssetSystem = Service<6>;
  AssetSystem* a = AssetSystem::Instance();
  a->gameObject()->set_hideFlags(DontSaveInEditor | DontSaveInBuild);  // 20: not all three
  auto other = GameObject::Create("Spare");
  Object::DestroyImmediate(other.get());
  EXPECT_FALSE(AssetSystem::IsDestroy());
  // DontSave carries all three keep flags. With them set, destroying the live instance marks the
  // type as destroyed for good, unlike in the replacement test above.
  a->gameObject()->set_hideFlags(DontSave);
  Object::DestroyImmediate(a->gameObject());
  EXPECT_TRUE(AssetSystem::IsDestroy());
  EXPECT_EQ(AssetSystem::destroyCalls, 1);
  // Once the mark is set, Instance returns null with a warning instead of building a new object,
  // so callers have to handle null.
  EXPECT_EQ(AssetSystem::Instance(), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Warning, "Wexa.Brask.AssetSystem instance already destroyed on application quit."));
  EXPECT_EQ(engine.FindObjectOfType<AssetSystem>(), nullptr);  // nothing was made
}

TEST_F(SingletonFixture, DuplicateDestroyedDoesNotSetTheDestroyedMark) {
  using AssetSystem = Service<7>;
  auto first = GameObject::Create("First");
  // Both objects carry the full flags, so the flags alone cannot explain an unset mark: the
  // destroyed component must also be the registered instance.
  first->set_hideFlags(DontSave);
  first->AddComponent<AssetSystem>();
  auto second = GameObject::Create("Second");
  second->set_hideFlags(DontSave);
  second->AddComponent<AssetSystem>();
  engine.Step(0.016f);
  EXPECT_FALSE(AssetSystem::IsDestroy());
  EXPECT_EQ(AssetSystem::destroyCalls, 0);
}

TEST_F(SingletonFixture, MonoSingletonWaitsForPersistRootWithoutRememberingFailure) {
  using Net = ::Net<8>;
  // With no PersistRoot in the scene the answer is null and nothing is logged. The failure is not
  // cached, so the call after the root appears succeeds.
  EXPECT_EQ(Net::instance(), nullptr);
  EXPECT_TRUE(log.lines().empty());
  auto root = GameObject::Create("PersistRoot");
  Net* n = Net::instance();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->gameObject(), root.get());
  EXPECT_EQ(Net::instance(), n);
  // Repeated calls must not add a second component to the root.
  EXPECT_EQ(root->GetComponents<Net>().size(), 1u);
}

TEST_F(SingletonFixture, MonoSingletonDestroyedIsReplacedOnSamePersistRoot) {
  using Net = ::Net<9>;
  auto root = GameObject::Create("PersistRoot");
  Net* first = Net::instance();
  // Destroys only the component and leaves the root in place. The step then carries out the
  // removal, so the next call adds a new component to the same root.
  Object::Destroy(first);
  engine.Step(0.016f);
  Net* second = Net::instance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->gameObject(), root.get());
  EXPECT_EQ(root->GetComponents<Net>().size(), 1u);
}

TEST_F(SingletonFixture, MonoSingletonFindsNewPersistRootAfterOldOneWent) {
  using Net = ::Net<10>;
  auto root = GameObject::Create("PersistRoot");
  ASSERT_NE(Net::instance(), nullptr);
  Object::DestroyImmediate(root.get());
  // Neither the old component nor the old root may be reused after destruction; the search by name
  // starts again and finds nothing yet.
  EXPECT_EQ(Net::instance(), nullptr);
  auto again = GameObject::Create("PersistRoot");
  ASSERT_NE(Net::instance(), nullptr);
  EXPECT_EQ(Net::instance()->gameObject(), again.get());
}
