#pragma once
// The screen side of the toolkit: timers, the root component with its margins and popups, and
// the stage (size, touches, pointer over UI, resize, after-update callbacks).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_component.h"

namespace engine {
class Engine;
}

namespace engine::ui {

class UIPanel;
class UIContentScaler;

using TimerCallback = Delegate<void()>;

// Timers tick on the stage update with unscaled frame time, each at most once per frame.
// Adding a callback that is already there updates it instead of adding it twice.
class UITimers {
 public:
  // repeat 0: until removed.
  void Add(float interval, int32_t repeat, TimerCallback cb);
  void CallLater(TimerCallback cb) { Add(0.001f, 1, std::move(cb)); }
  bool Exists(const TimerCallback& cb) const;
  void Remove(const TimerCallback& cb);
  // Removes every timer whose callback is a script function (the toolkit's own timers stay).
  void RemoveScriptCallbacks();
  size_t count() const { return timers_.size(); }
  void Clear() { timers_.clear(); }
  void Update(float dt);
  // When on, a throwing callback loses its timer and goes to the reporter.
  bool catchCallbackExceptions = true;
  // (error message, timer text naming interval and repeat count, stack)
  static std::function<void(const std::string&, const std::string&, const std::string&)> exceptionReporter;
  // Hands a callback's error to the reporter: its message as the name, `text` as the message
  // and a script error's traceback as the stack.
  static void ReportCallbackError(const std::exception& e, const std::string& text);
  // A raising callback of a frame list (after-update, late-update), logged as an exception named
  // by `text`; the list goes on with the next callback.
  static void ReportListCallbackError(const std::exception& e, const std::string& text);

 private:
  struct Timer {
    float interval;
    int32_t repeat;
    TimerCallback cb;
    float elapsed = 0;
    int32_t done = 0;
    bool deleted = false;
  };
  std::vector<Timer> timers_;
};

// The root component: the stage's UI size after the content scale, with margins.
class Root : public UIComponent {
  BRASK_TYPE(Root, "Engine.UI", UIComponent)
 public:
  Root() { compType = CompType::Root; }
  static Root* inst();

  // UI units, on both sides.
  float leftOffset() const { return leftOffset_; }
  void set_leftOffset(float v);
  // Screen pixels, on both sides; also copied into the content scaler.
  float physicalTopOffset() const { return physicalTopOffset_; }
  void set_physicalTopOffset(float v);
  float topOffset() const;
  float contentScaleFactor() const;
  // size = ceil(stage / factor - 2 * margin) per axis; scale = (factor, factor).
  void ApplyContentScaleFactor();

  // Popups sit on the root above its other children.
  void ShowPopup(std::shared_ptr<UIObject> popup);
  void HidePopup(UIObject* popup = nullptr);
  bool hasAnyPopup() const { return !popups_.empty(); }

 private:
  float leftOffset_ = 0, physicalTopOffset_ = 0;
  std::vector<Handle<Object>> popups_;
};

// Shared, so that scripts holding a stage that was replaced read it as destroyed.
class UIStage : public std::enable_shared_from_this<UIStage> {
 public:
  // The stage of the running engine, made on first use (with its stage object, content scaler
  // and root) and again for a new engine or once its stage object was destroyed; the engine's
  // teardown destroys that object, so a stage never reaches back into a freed engine.
  static UIStage& inst();
  static bool exists();
  // Drops the stage; the next inst() makes a new one.
  static void Reset();
  ~UIStage();

  GameObject* gameObject() const { return object_.get(); }
  UIContentScaler* contentScaler() const;
  Root* root() const { return root_.get(); }
  UITimers& timers() { return timers_; }

  // Screen size in pixels, as of the last update.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Runs the resize handling now when the screen size differs from the last seen.
  void CheckScreenSize();
  // The scale wrapped engine objects take: design height / (stage height x the stage camera's
  // units per pixel); 1 without a stage camera or with nothing to divide by.
  float GetUIScaleRatio() const;
  // Stage-camera space, where effects place particles and flying copies: the stage's top-left
  // corner is the world origin, y points up, and one pixel is unitsPerPixel() world units (the
  // stage camera's, 1 without one), so one UI unit is uiUnitScale() = that x the content scale
  // factor. The stage object and every screen-space panel carry it; the root adds the factor.
  static float unitsPerPixel();
  static float uiUnitScale();
  // Puts `go` in stage-camera space: world origin, no rotation, world scale uiUnitScale() in x
  // and y and unitsPerPixel() in depth (the root's own scale is (factor, factor, 1)).
  static void PlaceInStageSpace(GameObject& go);

  // The first touch (or the mouse) in screen pixels, top-left origin.
  Vector2 touchPosition() const { return touchPosition_; }
  int32_t touchCount() const { return touchCount_; }
  // Whether a visible, touchable UI object lies under the pointer (asked now, not cached).
  bool isTouchOnUI() const;
  // The topmost object under a screen point (pixels, top-left origin), or null.
  UIObject* HitTest(Vector2 screenPos) const;

  // Panels register themselves so hit tests can reach their components.
  void AddPanel(UIPanel* p);
  void RemovePanel(UIPanel* p);

  // Called after the resize handling re-sized the root: the scripts' callback, then the host's
  // hooks (each party adds its own; none replaces another's).
  Delegate<void()> screenSizeChangedCB;
  MulticastDelegate<void()> screenSizeChangedHooks;
  // Raised first on a size change; a listener that prevents the default takes the handling over.
  EventList onStageResized;
  // Called after every stage update.
  MulticastDelegate<void()> afterUpdate;
  void AddAfterUpdate(Delegate<void()> cb) { afterUpdate.Add(std::move(cb)); }
  void RemoveAfterUpdate(const Delegate<void()>& cb) { afterUpdate.Remove(cb); }

  // The stage update: screen size, touches and their events, timers, then after-update callbacks.
  void Update();

 private:
  friend class StageObjectRecord;
  UIStage();
  void Init();
  // The stage object went (the engine's teardown, or destroyed by a script): the engine no
  // longer updates this stage.
  void ObjectGone();
  void HandleTouches();
  void ApplyStageSpace();
  Engine* engine_ = nullptr;
  int hook_ = -1;
  std::shared_ptr<GameObject> object_;
  std::shared_ptr<Root> root_;
  UITimers timers_;
  std::vector<Handle<Object>> panels_;
  int32_t width_ = 0, height_ = 0, touchCount_ = 0;
  Vector2 touchPosition_;
  bool touchDown_ = false, touchIsFinger_ = false;
  Handle<Object> touchTarget_;
  // The hit index: every object a touch can hit, in the order the tree walk tries them, with its
  // stage box, and a grid of cells listing the entries that overlap each (in that order). Built
  // when a touch asks after anything changed, so a press costs a few entries, not the tree.
  struct HitEntry {
    Rect box;
    UIObject* object;
  };
  struct HitIndex {
    uint64_t version = ~uint64_t{0};
    std::vector<std::pair<const Object*, int64_t>> panels;  // the panels tried, with their order
    std::vector<Handle<Object>> held;                       // the trees indexed, to tell they live
    std::vector<HitEntry> entries;
    Rect area;
    int32_t cols = 0, rows = 0;
    std::vector<uint32_t> cellStart, cellEntries;
  };
  const HitIndex& CurrentHitIndex() const;
  mutable HitIndex hits_;
};

}  // namespace engine::ui
