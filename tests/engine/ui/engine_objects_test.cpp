// The engine objects behind UI objects, as effects use them: behaviours added there run and go
// with the object, and every object can be reached by an engine path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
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

}  // namespace
