// The engine objects behind UI objects, as effects use them: behaviours added there run and go
// with the object, and every object can be reached by an engine path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/rect_transform.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;
using engine::GameObject;

namespace {

std::vector<std::string> g_calls;

struct Probe : engine::MonoBehaviour {
  BRASK_TYPE(Probe, "Test", MonoBehaviour)
 public:
  void Awake() override { g_calls.push_back("Awake"); }
  void Start() override { g_calls.push_back("Start"); }
  void Update() override { g_calls.push_back("Update"); }
  void LateUpdate() override { g_calls.push_back("LateUpdate"); }
  void OnDestroy() override { g_calls.push_back("OnDestroy"); }
};

// Runs `fn` when its object goes.
struct OnDestroyHook : engine::MonoBehaviour {
  BRASK_TYPE(OnDestroyHook, "Test", MonoBehaviour)
 public:
  std::function<void()> fn;
  void OnDestroy() override {
    if (fn) fn();
  }
};

const char* kPackage = R"({"id": "p7", "name": "Host", "items": [
  {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20,
   "children": [{"type": "text", "id": "t0", "text": "cell"}]},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300,
   "children": [
     {"type": "image", "id": "n0", "name": "bg"},
     {"type": "graph", "id": "n1"},
     {"type": "component", "id": "n2", "name": "cell", "src": "c1"},
     {"type": "component", "id": "n3", "src": "c1"}]}]})";

struct EngineObjectsTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  void SetUp() override {
    g_calls.clear();
    UIStage::Reset();
    UIPackage::RemoveAllPackages();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "host", nullptr, &err), nullptr) << err;
  }
  void TearDown() override {
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
  }
  std::shared_ptr<UIComponent> Window() {
    return std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Host", "Window"));
  }
};

TEST_F(EngineObjectsTest, BehavioursOnAUIObjectsEngineObjectRunAndGoWithTheObject) {
  // Wherever the object is: not on the stage yet, a child in a window, or shown by a panel.
  auto loose = UIObject::Make<UIImage>();
  auto window = Window();
  auto shown = Window();
  auto panelObject = GameObject::Create("Panel");
  panelObject->MarkDontDestroyOnLoad();
  auto* panel = panelObject->AddComponent<UIPanel>();
  panel->updateComponent("Host", "Window", shown);
  panel->addDisplayObj(shown.get());
  UIObject* hosts[] = {loose.get(), window->GetChild("bg"), shown->GetChild("cell")};
  for (UIObject* host : hosts) {
    g_calls.clear();
    ASSERT_NE(host->displayObject()->AddComponent<Probe>(), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Awake"})) << host->displayName();
  }
  g_calls.clear();
  engine.Step(0.016f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Start", "Start", "Start", "Update", "Update", "Update", "LateUpdate",
                                               "LateUpdate", "LateUpdate"}));
  // A scene load keeps them: a UI object belongs to no scene.
  engine.LoadScene("Next");
  EXPECT_FALSE(loose->isDisposed());
  EXPECT_FALSE(window->isDisposed());
  g_calls.clear();
  engine.Step(0.016f);
  EXPECT_EQ(g_calls.size(), 6u);

  for (UIObject* host : hosts) {
    g_calls.clear();
    engine::Handle<Probe> probe(host->displayObject()->GetComponent<Probe>());
    host->Dispose();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"OnDestroy"}));
    EXPECT_FALSE(probe.alive());
  }
  g_calls.clear();
  engine.Step(0.016f);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EngineObjectsTest, AHiddenObjectsBehavioursWaitUntilItIsShown) {
  auto window = Window();
  UIObject* bg = window->GetChild("bg");
  bg->set_visible(false);
  bg->displayObject()->AddComponent<Probe>();
  engine.Step(0.016f);
  EXPECT_TRUE(g_calls.empty());
  bg->set_visible(true);
  engine.Step(0.016f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Awake", "Start", "Update", "LateUpdate"}));
}

TEST_F(EngineObjectsTest, EveryEngineObjectHasANameAPathReaches) {
  auto window = Window();
  window->set_name("Window");
  engine::Transform* root = window->displayObject()->transform();
  struct Case {
    const char* path;
    const char* uiName;  // the UI object found there, by its own name
  } cases[] = {
      {"bg", "bg"},       // named: its name
      {"n1", ""},         // unnamed: its id
      {"cell/t0", ""},    // through a named component to an unnamed text
      {"n3/t0", ""},
  };
  for (const Case& c : cases) {
    engine::Transform* t = root->Find(c.path);
    ASSERT_NE(t, nullptr) << c.path;
    auto* rec = t->gameObject()->GetComponent<DisplayObjectRecord>();
    ASSERT_NE(rec, nullptr) << c.path;
    EXPECT_EQ(rec->owner()->name(), c.uiName) << c.path;
  }
  // Objects made in code with neither name nor id take their kind's name; a name set later wins,
  // and clearing it falls back again.
  auto made = UIObject::Make<UITextField>();
  EXPECT_EQ(made->displayObject()->name(), "UITextField");
  window->AddChild(made);
  EXPECT_EQ(root->Find("UITextField"), made->displayObject()->transform());
  made->set_name("label");
  EXPECT_EQ(root->Find("label"), made->displayObject()->transform());
  made->set_id("n9");
  made->set_name("");
  EXPECT_EQ(made->displayObject()->name(), "n9");
}

void ExpectNear(engine::Vector3 a, engine::Vector3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(EngineObjectsTest, ScaleAndRotationTurnTheBoxAboutItsPivot) {
  auto o = UIObject::Make<UIImage>();
  o->SetSize(100, 50);
  o->SetXY(10, 20);
  engine::Transform* t = o->displayObject()->transform();
  ExpectNear(t->localPosition(), {10, -20, 0}, "no pivot: the top-left corner");
  o->SetPivot(0.5f, 0.5f);
  o->SetScale(2, 2);
  o->SetRotationZ(90);
  // The box's centre stays at (60, 45) in the parent (y down in UI, up in the engine)...
  ExpectNear(t->TransformPoint({50, -25, 0}), {60, -45, 0}, "pivot fixed");
  // ...and its top-left corner turned and scaled about it: (0, 0) - (50, 25) scaled 2x, turned 90 degrees clockwise.
  ExpectNear(t->TransformPoint({0, 0, 0}), {60 + 50, -45 + 100, 0}, "corner");
  o->SetSize(200, 50);  // the pivot is a fraction: it moves with the size
  ExpectNear(t->TransformPoint({100, -25, 0}), {110, -45, 0}, "resized");
  o->SetPivot(0.5f, 0.5f, true);  // as anchor: x, y is where the pivot sits
  ExpectNear(t->TransformPoint({100, -25, 0}), {10, -20, 0}, "anchor");
}

TEST_F(EngineObjectsTest, EngineObjectsCarryARectangleTransformOfTheObjectsBox) {
  // The origin is the box's top-left corner (pivot (0, 1)), anchored in the parent's top-left
  // corner; the size follows the object's.
  auto window = Window();
  UIObject* bg = window->GetChild("bg");
  bg->SetSize(120, 40);
  bg->SetXY(15, 25);
  for (UIObject* o : {static_cast<UIObject*>(window.get()), bg}) {
    auto* rt = dynamic_cast<engine::RectTransform*>(o->displayObject()->transform());
    ASSERT_NE(rt, nullptr) << o->displayName();
    EXPECT_EQ(rt->pivot(), (engine::Vector2{0, 1}));
    EXPECT_EQ(rt->anchorMin(), (engine::Vector2{0, 1}));
    EXPECT_EQ(rt->anchorMax(), (engine::Vector2{0, 1}));
    EXPECT_EQ(rt->sizeDelta(), (engine::Vector2{o->width(), o->height()})) << o->displayName();
    EXPECT_EQ(rt->rect(), (engine::Rect{0, -o->height(), o->width(), o->height()})) << o->displayName();
  }
  auto* rt = static_cast<engine::RectTransform*>(bg->displayObject()->transform());
  EXPECT_EQ(rt->anchoredPosition(), (engine::Vector2{15, -25})) << "in the parent's top-left corner";
  // The rectangle's corners are the box's corners in the parent's engine space.
  const engine::Rect r = rt->rect();
  ExpectNear(window->displayObject()->transform()->InverseTransformPoint(rt->TransformPoint({r.xMax(), r.yMin(), 0})),
             {15 + 120, -(25 + 40), 0}, "bottom-right corner");
}

TEST_F(EngineObjectsTest, UIObjectsSitInStageCameraSpaceOnTheRootAndInPanels) {
  // A 540 x 960 screen for a 1080 x 1920 design: content scale 0.5. The stage camera shows the
  // stage: 0.01 world units a pixel, orthographic size = half the screen height in world units.
  engine.screen.width = 540;
  engine.screen.height = 960;
  auto camObject = GameObject::Create("StageCamera");
  auto* cam = camObject->AddComponent<engine::Camera>();
  cam->set_orthographic(true);
  cam->set_orthographicSize(960 * 0.01f / 2);
  camObject->AddComponent<StageCamera>()->unitsPerPixel = 0.01f;
  StageCamera::set_main(cam);
  UIStage& stage = UIStage::inst();
  stage.contentScaler()->SetDesignResolution(1080, 1920);
  stage.root()->ApplyContentScaleFactor();
  engine.Step(0.016f);
  ASSERT_FLOAT_EQ(UIContentScaler::Factor(), 0.5f);
  EXPECT_FLOAT_EQ(UIStage::uiUnitScale(), 0.005f);

  auto onRoot = Window();
  stage.root()->AddChild(onRoot);
  auto shown = Window();
  auto panelObject = GameObject::Create("Panel");
  panelObject->transform()->set_localScale({3, 3, 3});  // whatever the panel hangs from
  auto* panel = panelObject->AddComponent<UIPanel>();
  panel->updateComponent("Host", "Window", shown);
  panel->addDisplayObj(shown.get());
  for (auto& w : {onRoot, shown}) {
    w->SetXY(100, 200);
    UIObject* cell = w->GetChild("cell");
    cell->SetXY(20, 40);
    engine::Transform* t = cell->displayObject()->transform();
    // UI (120, 240) -> world (120, -240) x 0.005
    ExpectNear(t->position(), {0.6f, -1.2f, 0}, "world position");
    ExpectNear(t->lossyScale(), {0.005f, 0.005f, 0.01f}, "world scale (depth: the pixel only)");
    // The particle placement's scale then lands on the same 108 as its default scale:
    // world scale L / adapterScale x 108 / (root height / (2 x camera size)), attached below.
    const float h = stage.root()->height() / (2 * cam->orthographicSize());
    const float world = t->lossyScale().x / UIContentScaler::adapterScale() * 108 / h;
    EXPECT_NEAR(world / t->lossyScale().x, 108, 1e-3f);
  }
  StageCamera::set_main(nullptr);
}

// A child whose disposal adds another child to the component being disposed: that one goes too,
// and none is left pointing at the disposed component.
TEST_F(EngineObjectsTest, ChildrenAddedWhileTheirComponentIsDisposedGoWithIt) {
  auto parent = UIObject::Make<UIComponent>();
  auto first = UIObject::Make<UIGraph>();
  auto late = UIObject::Make<UIGraph>();
  parent->AddChild(first);
  first->displayObject()->AddComponent<OnDestroyHook>()->fn = [&] { parent->AddChild(late); };
  parent->Dispose();
  EXPECT_TRUE(first->isDisposed());
  EXPECT_TRUE(late->isDisposed());
  EXPECT_EQ(late->parent(), nullptr);
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_EQ(parent->numChildren(), 0);
}

}  // namespace
