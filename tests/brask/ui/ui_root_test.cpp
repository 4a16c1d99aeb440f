// The UI root: windows on layers from their custom data, sorting orders, late-update callbacks,
// and the package reference counts with the per-frame unloading.
#include <gtest/gtest.h>

#include "brask/core/common.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_widgets.h"
#include "ui_fixture.h"

using namespace ui_test;
using engine::ui::UIComponent;
using engine::ui::UIPackage;
using engine::ui::UIPanel;

namespace {

struct RootTest : UIFixture {
  // What the load callback delivered. The object pointer stays null if the callback never ran or
  // got nothing, so callers check it before using the rest.
  struct Shown {
    engine::GameObject* go = nullptr;
    std::shared_ptr<UIComponent> comp;
    std::string data;
  };
  // The callback writes into a local by reference, so this helper relies on ShowComponent calling
  // back before it returns.
  Shown Show(const std::string& pkg, const std::string& comp = "Window") {
    Shown s;
    root->ShowComponent(pkg, comp, nullptr, ComponentLoadedCallback([&](engine::GameObject* go, std::shared_ptr<UIComponent> c,
                                                                       const std::string& d, engine::GameObject*) {
      s.go = go;
      s.comp = c;
      s.data = d;
    }));
    return s;
  }
};

// The table covers valid orders (2 and 7), orders outside the layers (9 and -3, which fall back to
// the main layer) and the popup flag, where 1 turns the screen fit off and 0 leaves it on. The
// doubled backslash puts an escape into the JSON text, so the parsed custom data holds a real line
// break.
TEST_F(RootTest, CustomDataPicksTheLayerAndTheFit) {
  struct Case {
    const char* data;
    const char* layer;
    engine::ui::FitScreen fit;
  } cases[] = {
      {"", "Order_Main", engine::ui::FitScreen::FitSize},
      {"order=2", "Order_Normal", engine::ui::FitScreen::FitSize},
      {"order=9", "Order_Main", engine::ui::FitScreen::FitSize},
      {"order=-3", "Order_Main", engine::ui::FitScreen::FitSize},
      {"order=7\\npopup=1", "Order_System", engine::ui::FitScreen::None},
      {"popup=0", "Order_Main", engine::ui::FitScreen::FitSize},
      {"border=5\\norder=2", "Order_Guide", engine::ui::FitScreen::FitSize},  // "order" found inside "border"
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each case gets a package with its own name and id, because the custom data lives in the
    // package description and all packages are loaded side by side.
    const std::string name = "p" + std::to_string(i);
    AddPackageFiles(name, Description("id" + std::to_string(i + 1), name, c.data));
    ++i;
  }
  Start();
  i = 0;
  for (const Case& c : cases) {
    Shown s = Show("p" + std::to_string(i++));
    ASSERT_NE(s.go, nullptr) << c.data;
    EXPECT_EQ(s.go->name(), "Window");
    EXPECT_EQ(s.go->transform()->parent()->gameObject()->name(), c.layer) << c.data;
    EXPECT_EQ(s.go->transform()->parent()->parent()->gameObject(), persist.get());
    EXPECT_EQ(s.go->GetComponent<UIPanel>()->fitScreen, c.fit) << c.data;
    EXPECT_TRUE(s.comp->fairyBatching);
    EXPECT_EQ(s.comp->displayObject()->transform()->parent(), s.go->transform());
  }
  // The panel fits itself on its own update.
  Shown s = Show("p0");
  Step();
  EXPECT_EQ(s.comp->size(), engine::ui::Root::inst()->size());
}

TEST_F(RootTest, AnUnparsableOrderDisposesTheWindowAndGivesItsReferenceBack) {
  AddPackageFiles("bad", Description("b1", "bad", "order=x"));
  Start();
  bool called = false;
  // The text after "order=" is not a number, so the error reaches the caller before the callback
  // is run. The window already exists by then, which is why its package reference and its image
  // references are checked for leaks.
  EXPECT_THROW(root->ShowComponent("bad", "Window", nullptr, ComponentLoadedCallback([&](auto, auto, auto&, auto) { called = true; })),
               std::invalid_argument);
  EXPECT_FALSE(called);
  EXPECT_EQ(root->PackageRefCount("bad"), 0);
  EXPECT_EQ(UIPackage::GetByName("bad")->GetItem("i0")->refCount(), 0) << "the window's objects were disposed";
  // A non-component item is an error to the caller, a missing one gives nothing.
  EXPECT_THROW(root->LoadComponent("bad", "notes", nullptr), std::invalid_argument);
  bool gotNothing = false;
  root->LoadComponent("bad", "Nope", ComponentCallback([&](std::shared_ptr<UIComponent> c) { gotNothing = c == nullptr; }));
  EXPECT_TRUE(gotNothing);
}

// Layer 2 numbers its panels from 2000. A, C and w have offset 0 and take 2000, 2001 and 2002 in
// the order they were added, while B with offset 3 gets 2003.
TEST_F(RootTest, BringToTopNumbersTheLayer) {
  Start();
  engine::GameObject* layer = root->GetPanelByOrder(2);
  auto panel = [&](const char* name, int offset) {
    auto g = engine::GameObject::Create(name);
    g->transform()->SetParent(layer->transform(), false);
    g->AddComponent<UIPanel>()->set_offset(offset);
    return g;
  };
  auto a = panel("A", 0), b = panel("B", 3), c = panel("C", 0), w = panel("w", 0);
  // A child without a panel must be passed over and use up no number, or the sequence above would
  // have a gap.
  auto bare = engine::GameObject::Create("no panel");
  bare->transform()->SetParent(layer->transform(), false);
  // The second round must give the same numbers, which shows that they are worked out afresh and
  // do not add up from call to call.
  for (int round = 0; round < 2; ++round) {
    root->BringToTop(2, w.get());
    EXPECT_EQ(a->GetComponent<UIPanel>()->sortingOrder(), 2000);
    EXPECT_EQ(b->GetComponent<UIPanel>()->sortingOrder(), 2003);
    EXPECT_EQ(c->GetComponent<UIPanel>()->sortingOrder(), 2001);
    EXPECT_EQ(w->GetComponent<UIPanel>()->sortingOrder(), 2002);
  }
  // Layer numbers outside the range raise an error here; they do not fall back to the main layer
  // as an order in custom data does.
  EXPECT_THROW(root->GetPanelByOrder(8), std::out_of_range);
  EXPECT_THROW(root->BringToTop(-1, w.get()), std::out_of_range);
}

// The UI root hears screen-size changes beside the stage's own callback, not instead of it.
TEST_F(RootTest, TheRootAddsItsScreenSizeHookBesideTheStagesCallback) {
  int stageCalls = 0, rootCalls = 0;
  // Set before the UI root exists, so a root that overwrote this callback while being created
  // would leave the stage's count at 0.
  engine::ui::UIStage::inst().screenSizeChangedCB = engine::Delegate<void()>([&] { ++stageCalls; });
  Start();
  root->screenSizeChangedCB = engine::Delegate<void()>([&] { ++rootCalls; });
  // The change of size is noticed during the next frame, so the step is needed before either
  // counter moves.
  engine.screen.width += 100;
  Step();
  EXPECT_EQ(stageCalls, 1);
  EXPECT_EQ(rootCalls, 1);
}

TEST_F(RootTest, LateUpdateCallbacksAreListedOnceAndResetEnvClearsThem) {
  Start();
  int calls = 0;
  LateUpdateCallback cb([&] { ++calls; });
  root->setLateUpdateCB(true, cb);
  // Adding the same callback a second time changes nothing: one entry in the list and one call in
  // the frame.
  root->setLateUpdateCB(true, cb);
  EXPECT_EQ(root->lateUpdateCount(), 1u);
  Step();
  EXPECT_EQ(calls, 1);
  root->setLateUpdateCB(false, cb);
  Step();
  EXPECT_EQ(calls, 1);
  root->setLateUpdateCB(true, cb);
  // Held here so the destroyed layer can still be asked.
  std::shared_ptr<engine::Object> map = root->GetPanelByOrder(0)->shared_from_this();
  // Adding and then releasing puts "x" on the unused list without any package being loaded. No
  // frame runs before ResetEnv, so the per-frame unloading cannot empty the list first.
  root->AddPackageRef("x");
  root->SubPackageRef("x");
  root->ResetEnv();
  EXPECT_TRUE(map->destroyed());
  EXPECT_EQ(root->lateUpdateCount(), 0u);
  // Layers are built anew after the reset. The old one is still held, so its address cannot be
  // reused and differing pointers prove a new object.
  EXPECT_NE(root->GetPanelByOrder(0), map.get());
  EXPECT_EQ(root->uselessPackages().size(), 1u) << "the unused list survives";
}

// Releases A..G in order, each from a count of 1, then one frame.
struct LimitCase {
  int limit;
  std::vector<std::string> remaining;  // the unused list afterwards, most recent first
  std::vector<std::string> unloaded;
};

TEST_F(RootTest, UnusedPackagesUnloadOldestFirstBeyondTheLimit) {
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G"};
  for (auto& n : names) AddPackageFiles(n, Description("id" + n, n));
  Start();
  // Bundle names are lower case, so adding 32 turns 'A' into 'a' and package "A" is looked up as
  // bundle "a".
  auto refs = [&](const std::string& n) { return BundleRefs(std::string(1, static_cast<char>(n[0] + 32))); };
  auto atlasHeld = [&](const std::string& n) { return loaders.HasLoader("FGUI/" + n + "/" + n + "_atlas0.png"); };
  // Seven releases leave the list as G, F, E, D, C, B, A. With limit 5 the frame does not stop at
  // five names but keeps only G and F; limits 1 and 0 keep none. In these cases the number kept is
  // half the limit, rounded down.
  for (const LimitCase& c : {LimitCase{5, {"G", "F"}, {"E", "D", "C", "B", "A"}}, LimitCase{1, {}, {"G", "F", "E", "D", "C", "B", "A"}},
                             LimitCase{0, {}, {"G", "F", "E", "D", "C", "B", "A"}}}) {
    root->set_uselessPackageLimit(c.limit);
    for (auto& n : names) {
      UIPackageLoading::AddPackageEx(n, false, nullptr);
      // Add/Sub/Add within one frame leaves one reference and the name off the unused list.
      root->AddPackageRef(n);
      root->SubPackageRef(n);
      root->AddPackageRef(n);
      EXPECT_TRUE(root->uselessPackages().empty());
      // The atlas is loaded: the bundle holds a reference through the texture wrapper.
      UIPackage* p = UIPackage::GetByName(n);
      p->GetItemAsset(p->GetItem("i0"));
    }
    for (auto& n : names) EXPECT_EQ(refs(n), 1) << n << ": the atlas only, the description was given back";
    // All names are released before the single frame below, so the unloading sees the full list of
    // seven at once.
    for (auto& n : names) root->SubPackageRef(n);
    log.Clear();
    Step();
    std::vector<std::string> remaining(root->uselessPackages().begin(), root->uselessPackages().end());
    EXPECT_EQ(remaining, c.remaining) << "limit " << c.limit;
    // An unloaded package must lose both its atlas loader and its bundle reference, while a kept
    // one still has both.
    for (auto& n : c.unloaded) EXPECT_FALSE(atlasHeld(n)) << n;
    for (auto& n : c.remaining) EXPECT_TRUE(atlasHeld(n)) << n;
    for (auto& n : c.unloaded) EXPECT_EQ(refs(n), 0) << n;
    for (auto& n : c.remaining) EXPECT_EQ(refs(n), 1) << n;
    // Empty the list for the next limit.
    root->set_uselessPackageLimit(0);
    Step();
    for (auto& n : names) EXPECT_EQ(refs(n), 0) << n;
  }
  // A negative limit is stored as 0.
  root->set_uselessPackageLimit(-4);
  EXPECT_EQ(root->uselessPackageLimit(), 0);
}

// The walk goes down through "plain", which has no data, and reports "cell". It stops there, so
// "inCell" is not reported although it has data. The list is not entered, the window is passed
// over despite its data, and the graph is no component. "tagged" comes last, which shows that the
// skipped ones do not end the walk.
TEST_F(RootTest, BindChildrenCallsBackOnComponentsWithDataAndSkipsListsRootsAndWindows) {
  Start();
  auto top = engine::ui::UIObject::Make<UIComponent>();
  auto plain = engine::ui::UIObject::Make<UIComponent>();
  auto cell = engine::ui::UIObject::Make<UIComponent>();
  cell->set_data("cell=1");
  cell->set_name("cell");
  auto inCell = engine::ui::UIObject::Make<UIComponent>();
  inCell->set_data("x=1");
  cell->AddChild(inCell);
  plain->AddChild(cell);
  auto list = engine::ui::UIObject::Make<engine::ui::UIList>();
  auto inList = engine::ui::UIObject::Make<UIComponent>();
  inList->set_data("y=1");
  list->AddChild(inList);
  auto window = engine::ui::UIObject::Make<engine::ui::UIWindow>();
  window->set_data("w=1");
  auto tagged = engine::ui::UIObject::Make<UIComponent>();
  tagged->set_data("t=1");
  tagged->set_name("tagged");
  top->AddChild(plain);
  top->AddChild(list);
  top->AddChild(window);
  top->AddChild(engine::ui::UIObject::Make<engine::ui::UIGraph>());
  top->AddChild(tagged);
  std::vector<std::string> seen;
  // Names are collected in the order of the calls, so the comparison checks the order of the
  // children as well as the selection.
  Common::BindChildren(top.get(), Common::CellBindFunctaion([&](std::shared_ptr<UIComponent> c) { seen.push_back(c->name()); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"cell", "tagged"}));
}

}  // namespace
