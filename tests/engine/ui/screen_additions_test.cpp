// Panels, the content scaler's reduced height, root margins, kind tags and the object flags
// the framework adds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

// Runs the framework's panels, content scaler and root on a simulated 1080 by 1920 screen. Panel
// tests register a small package, create a panel on a game object and follow a component from
// creation to replacement or disposal. Scaler and root tests set margins, camera size and factor,
// trigger a recalculation and compare the derived sizes; the last two cover kind tags and flags on
// plain objects. Scale factor, adapter scale and the main stage camera are static and outlive a
// test, so they have to be put back, while captured log output lets failures be checked by
// message.
struct ScreenTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  void SetUp() override {
    engine.screen.width = 1080;
    engine.screen.height = 1920;
    UIStage::Reset();
    UIPackage::RemoveAllPackages();
  }
  void TearDown() override {
    UIPackage::RemoveAllPackages();
    // The scaler's two values are static and some tests leave them changed; without this a later
    // test would start with their scale.
    UIContentScaler::set_adapterScale(1);
    UIContentScaler::scaleFactor = 1;
    UIStage::Reset();
  }
  // The panel comes back as a raw pointer; the shared pointer kept in objects holds its game
  // object for the rest of the test.
  UIPanel* MakePanel() {
    auto go = engine::GameObject::Create("Panel");
    objects.push_back(go);
    return go->AddComponent<UIPanel>();
  }
  std::vector<std::shared_ptr<engine::GameObject>> objects;
};

// The atlas is there as an item that exists but is no component, which is a different failure from
// a name that is missing.
const char* kPanels = R"({"id": "pp", "name": "Panels", "items": [
  {"id": "c0", "type": "component", "name": "Win", "width": 200, "height": 100},
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 8, "height": 8}]})";

TEST_F(ScreenTest, CreateComponentMakesShowsAndFitsOrLogsTheFailure) {
  ASSERT_NE(UIPackage::AddPackage(std::string_view(kPanels), "panels", nullptr), nullptr);
  UIPanel* panel = MakePanel();
  panel->fitScreen = FitScreen::FitSize;
  panel->position = {5, 6, 7};
  panel->scale = {2, 3, 1};
  panel->rotation = {10, 20, 30};
  auto other = UIObject::Make<UIGraph>();
  // Puts something in the container beforehand, so that finding the new component at child 0
  // proves it went beneath existing content.
  panel->addDisplayObj(other.get());

  // An empty component name gives null and leaves the panel not created.
  EXPECT_EQ(panel->createComponent("Panels", ""), nullptr);
  EXPECT_FALSE(panel->created());

  UIComponent* told = nullptr;
  bool shownWhenTold = true;
  UIComponent* comp = panel->createComponent("Panels", "Win", OnCreateComponent([&](UIComponent* c) {
    told = c;
    // Records whether the component was already under the container when the callback ran; the
    // flag starts as true, so a callback that is not called fails the check as well.
    shownWhenTold = c->displayObject()->transform()->parent() == panel->container()->transform();
  }));
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(told, comp);
  EXPECT_FALSE(shownWhenTold) << "the callback comes before the component is shown";
  EXPECT_EQ(panel->ui(), comp);
  EXPECT_TRUE(panel->created());
  EXPECT_EQ(panel->componentName, "Win");
  EXPECT_EQ(panel->container()->transform()->GetChild(0), comp->displayObject()->transform()) << "at the bottom";
  EXPECT_FLOAT_EQ(comp->scaleX(), 2);
  EXPECT_FLOAT_EQ(comp->scaleY(), 3);
  EXPECT_FLOAT_EQ(comp->rotationX(), 10);
  EXPECT_FLOAT_EQ(comp->rotationY(), 20);
  // The z part of the panel's rotation goes to rotation(), x and y to their own properties.
  EXPECT_FLOAT_EQ(comp->rotation(), 30);
  EXPECT_FLOAT_EQ(comp->width(), Root::inst()->width()) << "fitted";

  // A missing component and an item that is not one: the old component goes, the error is logged.
  for (const char* name : {"Nope", "atlas0"}) {
    // Holds a reference across the call so that isDisposed can still be read after the panel lets
    // go. On the second pass the panel is already empty and kept is null.
    auto kept = panel->ui() ? std::static_pointer_cast<UIObject>(panel->ui()->shared_from_this()) : nullptr;
    EXPECT_EQ(panel->createComponent("Panels", name), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, std::string("Create Panels/") + name + " failed!"));
    EXPECT_EQ(panel->ui(), nullptr);
    // The requested name is stored even though creation failed, so componentName does not prove
    // that a component exists; created() and ui() are the things to ask.
    EXPECT_EQ(panel->componentName, name);
    if (kept) {
      EXPECT_TRUE(kept->isDisposed());
    }
  }
}

TEST_F(ScreenTest, AnObjectDroppedWithoutDisposalLeavesNoDanglingRecordInThePanel) {
  UIPanel* panel = MakePanel();
  {
    // The last reference ends with this block and Dispose is not called, so the object goes away
    // while its display object is still in the container.
    auto o = UIObject::Make<UIGraph>();
    panel->addDisplayObj(o.get());
  }
  engine::GameObject* shown = panel->container()->transform()->GetChild(0)->gameObject();
  ASSERT_NE(shown->GetComponent<DisplayObjectRecord>(), nullptr);
  // The record stays on the display object but must have forgotten its owner, or the destruction
  // below would follow a pointer to freed memory.
  EXPECT_EQ(shown->GetComponent<DisplayObjectRecord>()->owner(), nullptr);
  // Destroying the panel's object takes the display object along without reaching the freed one.
  engine::Object::DestroyImmediate(panel->gameObject());
}

TEST_F(ScreenTest, UpdateComponentTakesTheObjectWithoutShowingOrFittingIt) {
  UIPanel* panel = MakePanel();
  panel->fitScreen = FitScreen::FitSize;
  panel->position = {1, 2, 0};
  // One zero among the components blocks the whole copy: y stays 1 although the panel says 2.
  panel->scale = {0, 2, 1};  // a zero component: the scale is not copied
  auto first = UIObject::Make<UIComponent>();
  first->SetSize(10, 10);
  panel->updateComponent("p", "first", first);
  EXPECT_TRUE(panel->created());
  EXPECT_FLOAT_EQ(first->x(), 1);
  EXPECT_FLOAT_EQ(first->scaleY(), 1);
  EXPECT_FLOAT_EQ(first->width(), 10) << "not fitted here";
  EXPECT_NE(first->displayObject()->transform()->parent(), panel->container()->transform());
  auto second = UIObject::Make<UIComponent>();
  // Replacing a component disposes the one before it, and passing null disposes the current one
  // and leaves the panel empty.
  panel->updateComponent("p", "second", second);
  EXPECT_TRUE(first->isDisposed());
  panel->updateComponent("p", "none", nullptr);
  EXPECT_TRUE(second->isDisposed());
  EXPECT_EQ(panel->ui(), nullptr);
}

TEST_F(ScreenTest, TheScalerTakesTheMarginsOffTheHeightAndDerivesTheAdapterScale) {
  struct Case {
    int w, h;
    float top, camera;
    // The factor is the smaller of the two screen-to-design ratios, with the top margin taken off
    // the height twice. For a margin of 60 the height is 1920 - 120 = 1800, giving 0.9375 against
    // 1 for the width. The adapter scale is camera size * factor * 2 / usable height, here 5 *
    // 0.9375 * 2 / 1800, about 0.0052.
    float factor, adapter;
  } cases[] = {
      {1080, 1920, 0, 5, 1, 5 * 1 * 2 / 1920.0f},
      {1080, 1920, 60, 5, 1800 / 1920.0f, 5 * (1800 / 1920.0f) * 2 / 1800.0f},  // height 1800 decides
      {2160, 3840, 0, 7, 2, 7 * 2 * 2 / 3840.0f},
      {1920, 1080, 0, 5, 1, 5 * 1 * 2 / 1080.0f},  // landscape: the design turns too
  };
  for (const Case& c : cases) {
    engine.screen.width = c.w;
    engine.screen.height = c.h;
    // The same scaler serves every pass, so margin and camera size are written each time instead
    // of relying on defaults.
    UIContentScaler* s = UIStage::inst().contentScaler();
    s->physicalTopOffset = c.top;
    s->cameraSize = c.camera;
    s->SetDesignResolution(1080, 1920);
    EXPECT_NEAR(UIContentScaler::scaleFactor, c.factor, 1e-5) << c.w << "x" << c.h << " top " << c.top;
    EXPECT_NEAR(UIContentScaler::adapterScale(), c.adapter, 1e-6) << c.w << "x" << c.h << " top " << c.top;
  }
}

TEST_F(ScreenTest, TheAdapterScaleTakesTheStageCameraSizeElseTheDefault) {
  // The camera's own size counts when it is the main one, carries the StageCamera component and
  // has a positive size; otherwise the scaler's cameraSize is used.
  struct Case {
    const char* what;
    bool main, component;
    float ortho, fallback, size;
  } cases[] = {
      {"stage camera", true, true, 8, 5, 8},
      {"no stage camera", false, true, 8, 5, 5},
      {"no stage camera, another default", false, true, 8, 6, 6},
      {"main camera without the component", true, false, 8, 5, 5},
      {"zero size", true, true, 0, 5, 5},
      {"negative size", true, true, -3, 5, 5},
  };
  for (const Case& c : cases) {
    auto go = engine::GameObject::Create("cam");
    objects.push_back(go);
    auto* cam = go->AddComponent<engine::Camera>();
    cam->set_orthographicSize(c.ortho);
    if (c.component) go->AddComponent<StageCamera>();
    StageCamera::set_main(c.main ? cam : nullptr);
    UIContentScaler* s = UIStage::inst().contentScaler();
    s->cameraSize = c.fallback;
    EXPECT_FLOAT_EQ(s->CameraSize(), c.size) << c.what;
    s->scaleMode = ScaleMode::ConstantPixelSize;
    // Several rows in a row expect the same result, so an impossible value is written first; a
    // recalculation that did nothing would otherwise pass on the leftover of the previous row.
    UIContentScaler::set_adapterScale(-1);
    s->SetDesignResolution(1080, 1920);  // factor 1 on 1080 x 1920
    EXPECT_FLOAT_EQ(UIContentScaler::adapterScale(), c.size * 2 / 1920.0f) << c.what;
  }
  // TearDown does not clear this static pointer, and the cameras go away with the fixture, so it
  // must not be left set.
  StageCamera::set_main(nullptr);
}

TEST_F(ScreenTest, AContentScaleFactorOfZeroOrLessCountsAsOne) {
  // Zero, negative, NaN and infinite factors are read as 1, which keeps the divisions below
  // finite; 0.5 shows that a small positive factor is still taken as it is.
  struct Case {
    float factor, used;
  } cases[] = {{0, 1}, {-2, 1}, {NAN, 1}, {INFINITY, 1}, {2, 2}, {0.5f, 0.5f}};
  Root* root = UIStage::inst().root();
  root->set_physicalTopOffset(40);
  for (const Case& c : cases) {
    UIContentScaler::scaleFactor = c.factor;
    EXPECT_FLOAT_EQ(UIContentScaler::Factor(), c.used) << c.factor;
    EXPECT_FLOAT_EQ(root->contentScaleFactor(), c.used) << c.factor;
    EXPECT_FLOAT_EQ(root->topOffset(), 40 / c.used) << c.factor;
    root->ApplyContentScaleFactor();
    EXPECT_FLOAT_EQ(root->width(), std::ceil(1080 / c.used)) << c.factor;
    // The margin of 40 comes off both top and bottom, hence 80. With a factor of 2 the root is 540
    // wide and 960 - 40 = 920 high.
    EXPECT_FLOAT_EQ(root->height(), std::ceil(1920 / c.used - 80 / c.used)) << c.factor;
    EXPECT_FLOAT_EQ(root->scaleX(), c.used) << c.factor;
  }
  // A constant factor of 0 computes as 1 as well.
  UIContentScaler* s = UIStage::inst().contentScaler();
  s->scaleMode = ScaleMode::ConstantPixelSize;
  s->constantScaleFactor = 0;
  s->ApplyChange();
  EXPECT_FLOAT_EQ(UIContentScaler::scaleFactor, 1);
}

TEST_F(ScreenTest, RootMarginsReApplyOnlyWhenChanged) {
  UIStage& stage = UIStage::inst();
  stage.contentScaler()->SetDesignResolution(1080, 1920);
  Root* root = stage.root();
  root->set_physicalTopOffset(60);
  EXPECT_FLOAT_EQ(stage.contentScaler()->physicalTopOffset, 60);
  // Read after the margin is set, because the margin can change the factor.
  const float f = UIContentScaler::scaleFactor;
  EXPECT_FLOAT_EQ(root->topOffset(), 60 / f);
  EXPECT_FLOAT_EQ(root->height(), std::ceil(1920 / f - 2 * 60 / f));
  // The same value again changes nothing: a size set in between stays.
  root->SetSize(1, 1);
  root->set_physicalTopOffset(60);
  // 0 is already the left margin, so this must not trigger a new layout either; the width of 1
  // would be overwritten if it did.
  root->set_leftOffset(0);
  EXPECT_FLOAT_EQ(root->width(), 1);
  root->set_leftOffset(10);
  // A left margin is taken off both sides, so 10 costs 20 of width: at a factor of 1 that leaves
  // 1060.
  EXPECT_FLOAT_EQ(root->width(), std::ceil(1080 / f - 20));
}

// The kinds are held as UIComponent pointers, so a kind that forgot to set its own tag would show
// the one it inherits.
TEST_F(ScreenTest, EachKindCarriesItsTag) {
  struct Case {
    std::shared_ptr<UIComponent> c;
    CompType want;
  } cases[] = {
      {UIObject::Make<UIComponent>(), CompType::Component}, {UIObject::Make<UIButton>(), CompType::Button},
      {UIObject::Make<UIComboBox>(), CompType::ComboBox},   {UIObject::Make<UILabel>(), CompType::Label},
      {UIObject::Make<UIList>(), CompType::List},           {UIObject::Make<UIProgressBar>(), CompType::ProgressBar},
      {UIObject::Make<Root>(), CompType::Root},             {UIObject::Make<UIScrollBar>(), CompType::ScrollBar},
      {UIObject::Make<UISlider>(), CompType::Slider},       {UIObject::Make<UIWindow>(), CompType::Window},
  };
  for (const Case& c : cases) EXPECT_EQ(c.c->compType, c.want) << c.c->GetType().name;
}

TEST_F(ScreenTest, BlackMaskPassesDownLikeGreyAndUserDataReadsBack) {
  auto outer = UIObject::Make<UIComponent>();
  auto inner = UIObject::Make<UIComponent>();
  auto leaf = UIObject::Make<UIGraph>();
  inner->AddChild(leaf);
  outer->AddChild(inner);
  // Set on the outermost object after the tree is built, so the flag has to travel two levels down
  // to reach the leaf.
  outer->set_blackMasked(true);
  EXPECT_TRUE(inner->blackMasked());
  EXPECT_TRUE(leaf->blackMasked());
  leaf->set_blackMasked(false);
  EXPECT_TRUE(outer->blackMasked()) << "a child's flag stays its own";
  for (const char* text : {"", "a", "free text"}) {
    leaf->set_userData(text);
    EXPECT_EQ(leaf->userData(), text);
  }
  EXPECT_TRUE(leaf->data().empty()) << "the custom data is another field";
}

}  // namespace
