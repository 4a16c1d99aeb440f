/*
 * Runs the UI once per frame from an engine hook: screen size, touches, timers, sorting, clipping,
 * then after-update callbacks. The stage is created on first use, bound to the current engine and
 * to its own game object, and replaced when either no longer matches. Root takes its size from the
 * stage's pixels divided by the content scale factor, so the scaler has to be updated before the
 * root. Touches find their object through a cached grid of boxes, which is rebuilt when the hit
 * version, the active panels or the life of a held tree changes.
 */
#include "engine/ui/ui_stage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/ui_panel.h"

namespace engine::ui {

// Timers

std::function<void(const std::string&, const std::string&, const std::string&)> UITimers::exceptionReporter;

// Without a reporter the error is dropped here.
void UITimers::ReportCallbackError(const std::exception& e, const std::string& text) {
  if (!exceptionReporter) return;
  // A script error's text carries its traceback after the message.
  const std::string what = e.what();
  // "bad value\nstack traceback:\n..." is split into the message "bad value" and a trace starting
  // at "stack traceback:"; the + 1 skips the line break between them.
  const size_t at = what.find("\nstack traceback:");
  if (at == std::string::npos) exceptionReporter(what, text, "");
  else exceptionReporter(what.substr(0, at), text, what.substr(at + 1));
}

void UITimers::ReportListCallbackError(const std::exception& e, const std::string& text) {
  Debug::LogException(text + ": " + e.what());
}

// Adding a callback that is already live restarts its timer with the new interval and repeat
// count. An entry marked deleted is not revived, since the sweep would still take it; a new one is
// appended. An empty callback is ignored.
void UITimers::Add(float interval, int32_t repeat, TimerCallback cb) {
  if (!cb) return;
  for (auto& t : timers_)
    if (!t.deleted && t.cb == cb) {
      t.interval = interval;
      t.repeat = repeat;
      t.elapsed = 0;
      t.done = 0;
      return;
    }
  timers_.push_back({interval, repeat, std::move(cb)});
}

bool UITimers::Exists(const TimerCallback& cb) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return !t.deleted && t.cb == cb; });
}

// Only marks the entries. This may be called from a callback inside Update, where erasing would
// shift the entries still to be visited.
void UITimers::Remove(const TimerCallback& cb) {
  for (auto& t : timers_)
    if (t.cb == cb) t.deleted = true;
}

void UITimers::RemoveScriptCallbacks() {
  // Callbacks whose script generation is 0 stay.
  for (auto& t : timers_)
    if (t.cb.scriptGeneration() != 0) t.deleted = true;
}

void UITimers::Update(float dt) {
  // New timers wait for the next frame; removed ones are skipped and swept afterwards.
  const size_t n = timers_.size();
  // Entries are reached by index each time, because a callback that adds a timer can make the
  // vector reallocate.
  for (size_t i = 0; i < n && i < timers_.size(); ++i) {
    if (timers_[i].deleted) continue;
    timers_[i].elapsed += dt;
    if (timers_[i].elapsed < timers_[i].interval) continue;
    // Time past the interval is dropped. With interval 1 and frames of 0.4 the timer fires at 1.2
    // and then counts from 0 again, and it fires at most once per Update.
    timers_[i].elapsed = 0;
    ++timers_[i].done;
    // Marked before the last call, so within that call Exists is already false and Add makes a new
    // entry. A repeat of 0 or less has no limit.
    if (timers_[i].repeat > 0 && timers_[i].done >= timers_[i].repeat) timers_[i].deleted = true;
    // Copies, since the entry may have moved in memory by the time the callback returns or throws.
    TimerCallback cb = timers_[i].cb;
    const float interval = timers_[i].interval;
    const int32_t repeat = timers_[i].repeat;
    if (!catchCallbackExceptions) {
      // An exception from here leaves Update before the sweep; marked entries are then skipped and
      // swept by a later Update.
      cb();
      continue;
    }
    try {
      cb();
    } catch (const std::exception& e) {
      // A timer that throws is stopped, so it does not report the same error again and again. This
      // also covers an entry the callback added for itself before throwing.
      Remove(cb);
      std::ostringstream text;
      text << "timer(interval=" << interval << ", repeat=" << repeat << ") callback error";
      ReportCallbackError(e, text.str());
    }
  }
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.deleted; }), timers_.end());
}

// Root

Root* Root::inst() { return UIStage::inst().root(); }

float Root::contentScaleFactor() const { return UIContentScaler::Factor(); }

void Root::set_leftOffset(float v) {
  if (v == leftOffset_) return;
  leftOffset_ = v;
  ApplyContentScaleFactor();
}

// Given in screen pixels, while the left offset is in root units. The scaler is updated first
// because sizing the root reads the factor.
void Root::set_physicalTopOffset(float v) {
  if (v == physicalTopOffset_) return;
  physicalTopOffset_ = v;
  if (UIContentScaler* s = UIStage::inst().contentScaler()) {
    s->physicalTopOffset = v;
    s->ApplyChange();
  }
  ApplyContentScaleFactor();
}

float Root::topOffset() const { return physicalTopOffset_ / contentScaleFactor(); }

void Root::ApplyContentScaleFactor() {
  UIStage& stage = UIStage::inst();
  const float f = contentScaleFactor();
  // Each offset is taken off both sides. With a stage of 1000 by 500, factor 2, left offset 10 and
  // physical top offset 20, the root becomes 480 by 230; the scale below brings it back to pixels.
  SetSize(std::ceil(static_cast<float>(stage.width()) / f - 2 * leftOffset_),
          std::ceil(static_cast<float>(stage.height()) / f - 2 * topOffset()));
  SetScale(f, f);
}

void Root::ShowPopup(std::shared_ptr<UIObject> popup) {
  if (!popup) return;
  AddChild(popup);
  // The handle only tracks the popup; being a child of the root is what keeps it alive here.
  popups_.emplace_back(static_cast<Object*>(popup.get()));
}

// Null hides all popups. Entries whose object is gone are dropped on the way, whichever popup was
// asked for.
void Root::HidePopup(UIObject* popup) {
  for (auto it = popups_.begin(); it != popups_.end();) {
    auto* p = static_cast<UIObject*>(it->get());
    if (!p) {
      it = popups_.erase(it);
    } else if (!popup || p == popup) {
      RemoveChild(p);
      it = popups_.erase(it);
    } else {
      ++it;
    }
  }
}

// Stage

namespace {
// A static inside a function is built on first use, so it does not depend on the initialization
// order of other source files.
std::shared_ptr<UIStage>& Slot() {
  static std::shared_ptr<UIStage> s;
  return s;
}
}  // namespace

// On the stage object: tells the stage when the object goes.
class StageObjectRecord : public Component {
  BRASK_TYPE(StageObjectRecord, "Engine.UI", Component)
 public:
  std::weak_ptr<UIStage> stage;

 protected:
  // Goes through a weak pointer, so an object that outlives its stage has nothing to call.
  void OnDestroyImmediate() override {
    Component::OnDestroyImmediate();
    if (auto s = stage.lock()) s->ObjectGone();
  }
};

// Returns the stage for the current engine, building a new one if there is none, if it belongs to
// another engine or if its object was destroyed. References should not be kept across such a
// change.
UIStage& UIStage::inst() {
  auto& s = Slot();
  if (!s || s->engine_ != Engine::Current() || !s->object_ || s->object_->destroyed()) {
    // Emptied first so that the old stage is torn down before the new one is constructed; the
    // second reset alone would do it in the opposite order.
    s.reset();
    s.reset(new UIStage());
    // Init also needs a shared_ptr to own the stage already, as weak_from_this() would otherwise
    // be empty.
    s->Init();  // after the slot is set: the root's first sizing asks for the stage
  }
  return *s;
}

// Unlike inst(), this never creates a stage, so it suits code that runs during shutdown.
bool UIStage::exists() {
  auto& s = Slot();
  return s && s->engine_ == Engine::Current() && s->object_ && !s->object_->destroyed();
}

void UIStage::Reset() { Slot().reset(); }

UIStage::UIStage() : engine_(Engine::Current()) {}

void UIStage::Init() {
  object_ = GameObject::Create("Stage");
  object_->MarkDontDestroyOnLoad();
  object_->AddComponent<UIContentScaler>();
  object_->AddComponent<StageObjectRecord>()->stage = weak_from_this();
  root_ = UIObject::Make<Root>();
  root_->set_name("GRoot");
  if (GameObject* d = root_->displayObject()) d->transform()->SetParent(object_->transform(), false);
  // Size first, then the scaler, then the root: each step reads what the one before it set.
  width_ = Screen::width();
  height_ = Screen::height();
  contentScaler()->ApplyChange();
  root_->ApplyContentScaleFactor();
  ApplyStageSpace();
  // Held while it runs: a callback may drop or replace the stage.
  if (engine_) hook_ = engine_->AddStageHook(engine::Stage::UI, [w = weak_from_this()] {
    if (auto s = w.lock()) s->Update();
  });
}

void UIStage::ObjectGone() {
  if (engine_) engine_->RemoveStageHook(hook_);
  // With no engine the destructor skips its teardown, whose object is already going.
  engine_ = nullptr;
  hook_ = -1;
}

UIStage::~UIStage() {
  // A stage whose object went let go of its hook then (ObjectGone); a hook left in an engine
  // that is not the current one holds the stage weakly and does nothing.
  if (engine_ && engine_ == Engine::Current() && object_ && !object_->destroyed()) {
    engine_->RemoveStageHook(hook_);
    if (root_) root_->Dispose();
    // The stage's weak pointers have expired by now, so StageObjectRecord does not call back into
    // ObjectGone. The root is disposed before the object it hangs under.
    Object::DestroyImmediate(object_.get());
  }
}

UIContentScaler* UIStage::contentScaler() const {
  // Null once the stage object is destroyed, so callers that can run after that must check it.
  return object_ && !object_->destroyed() ? object_->GetComponent<UIContentScaler>() : nullptr;
}

void UIStage::ApplyStageSpace() {
  // The stage object is in pixels; the root under it adds the content scale factor.
  const float u = unitsPerPixel();
  Transform* t = object_->transform();
  if (t->localScale() != Vector3{u, u, u}) t->set_localScale({u, u, u});
}

void UIStage::CheckScreenSize() {
  const int32_t w = Screen::width(), h = Screen::height();
  if (w == width_ && h == height_) return;
  // Stored before the event, so handlers see the new size and one change is announced once.
  width_ = w;
  height_ = h;
  auto ctx = std::make_shared<EventContext>();
  ctx->type = "onStageResized";
  onStageResized(ctx);
  // A handler that prevents the default takes over completely: scaler and root are left as they
  // are and the size-changed callbacks are not called.
  if (ctx->isDefaultPrevented) return;
  if (UIContentScaler* s = contentScaler()) {
    s->physicalTopOffset = 0;
    s->ApplyChange();
  }
  root_->ApplyContentScaleFactor();
  if (screenSizeChangedCB) screenSizeChangedCB();
  screenSizeChangedHooks();
}

void UIStage::AddPanel(UIPanel* p) {
  if (p) panels_.emplace_back(static_cast<Object*>(p));
}

void UIStage::RemovePanel(UIPanel* p) {
  // Panels that no longer exist are swept out as well.
  panels_.erase(std::remove_if(panels_.begin(), panels_.end(), [p](auto& h) { return !h.get() || h.get() == p; }),
                panels_.end());
}

namespace {

// Adds the objects of `o`'s tree a touch can hit, in the order the walk tries them: a
// component's children topmost first, then the component itself. A component that clips its
// children (overflow hidden or scroll) cuts their boxes to its own, or to its view: what it hides
// is not hit.
Rect Cut(const Rect& a, const Rect& b) {
  // Intersection of two boxes. For x ranges 0 to 10 and 20 to 30 it gives x0 20 and x1 10, and the
  // width is held at 0 instead of -10.
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return Rect(x0, y0, std::max(x1 - x0, 0.f), std::max(y1 - y0, 0.f));
}

void CollectHits(UIObject* o, Vector2 origin, const Rect& clip, std::vector<std::pair<Rect, UIObject*>>& out) {
  // An object that is hidden or not touchable takes its whole subtree out of hit testing.
  if (!o || o->destroyed() || !o->visible() || !o->touchable()) return;
  const Vector2 at{origin.x + o->x(), origin.y + o->y()};
  if (auto* c = dynamic_cast<UIComponent*>(o)) {
    // Scrolling shifts the children only; the component's own box stays at `at`.
    const Vector2 inner = c->hasScrollPane ? at + c->contentOffset() : at;
    Rect kidsClip = clip;
    if (c->overflow() != OverflowType::Visible) {
      const Vector2 size = c->clipSize();
      kidsClip = Cut(clip, Rect(at.x, at.y, size.x, size.y));
    }
    const auto& kids = c->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) CollectHits(it->get(), inner, kidsClip, out);
  }
  // The component's own box is cut by its ancestors' clip, not by the one it puts on its children.
  // Boxes cut down to nothing are left out.
  const Rect box = Cut(clip, Rect(at.x, at.y, o->width(), o->height()));
  if (box.width > 0 && box.height > 0) out.push_back({box, o});
}

// No clipping: a box larger than any description allows.
constexpr Rect kEverywhere(-1e9f, -1e9f, 2e9f, 2e9f);

}  // namespace

// Returns the cached index if it still holds, otherwise builds a new one. The result refers to
// `hits_`, so it is good only until the next rebuild.
const UIStage::HitIndex& UIStage::CurrentHitIndex() const {
  // Popups and windows on the root lie above every panel; panels by sorting order, topmost first.
  std::vector<UIPanel*> panels;
  for (auto& h : panels_)
    if (auto* panel = static_cast<UIPanel*>(h.get()); panel && panel->gameObject()->activeInHierarchy()) panels.push_back(panel);
  // Stable, so panels with equal order keep the order in which they were added.
  std::stable_sort(panels.begin(), panels.end(), [](UIPanel* a, UIPanel* b) { return a->sortingOrder() > b->sortingOrder(); });
  std::vector<std::pair<const Object*, int64_t>> signature;
  signature.reserve(panels.size());
  for (UIPanel* p : panels) signature.emplace_back(p->ui(), p->sortingOrder());
  bool fresh = hits_.version == UIObject::hitVersion && hits_.panels == signature;
  // Entries hold raw object pointers, so the index is also given up when one of the trees it was
  // built from has died.
  for (const auto& h : hits_.held) fresh = fresh && h.get();
  if (fresh) return hits_;

  HitIndex idx;
  idx.version = UIObject::hitVersion;
  idx.panels = std::move(signature);
  std::vector<std::pair<Rect, UIObject*>> found;
  const auto& kids = root_->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    idx.held.emplace_back(static_cast<Object*>(it->get()));
    CollectHits(it->get(), root_->LocalToGlobal({0, 0}), kEverywhere, found);
  }
  for (UIPanel* panel : panels) {
    UIObject* ui = panel->ui();
    if (!ui) continue;
    idx.held.emplace_back(static_cast<Object*>(ui));
    // CollectHits adds the object's own x and y, so they are subtracted here to avoid counting
    // them twice. The root's children need no such step, as they start from the root's origin.
    CollectHits(ui, ui->LocalToGlobal({0, 0}) - ui->xy(), kEverywhere, found);
  }
  idx.entries.reserve(found.size());
  for (auto& [box, o] : found) idx.entries.push_back({box, o});
  if (!idx.entries.empty()) {
    float x0 = idx.entries[0].box.x, y0 = idx.entries[0].box.y, x1 = x0, y1 = y0;
    for (const HitEntry& e : idx.entries) {
      x0 = std::min(x0, e.box.x), y0 = std::min(y0, e.box.y);
      x1 = std::max(x1, e.box.x + e.box.width), y1 = std::max(y1, e.box.y + e.box.height);
    }
    // At least 1 in each direction, because cellOf divides by it.
    idx.area = Rect(x0, y0, std::max(x1 - x0, 1.f), std::max(y1 - y0, 1.f));
    // About one cell per entry, at most 256 a side.
    const auto side = static_cast<int32_t>(std::clamp(std::sqrt(static_cast<double>(idx.entries.size())), 1.0, 256.0));
    // The square root is cut to a whole number: 100 entries give a 10 by 10 grid, 10 entries 3 by
    // 3.
    idx.cols = idx.rows = side;
    // HitTest must use the same arithmetic, or it would look in the wrong cell. On an area from 0
    // to 100 with 10 columns, 35 falls in column 3, and 100 is clamped from 10 to 9.
    auto cellOf = [&](float v, float start, float extent, int32_t n) {
      const double f = (static_cast<double>(v) - start) / extent * n;
      return static_cast<int32_t>(std::clamp(f, 0.0, static_cast<double>(n - 1)));
    };
    // One slot more than there are cells: counts go in one place to the right, so the running sum
    // gives each cell's start and the last slot the total.
    std::vector<uint32_t> counts(static_cast<size_t>(side) * side + 1, 0);
    auto forCells = [&](const Rect& b, auto&& f) {
      const int32_t cx0 = cellOf(b.x, idx.area.x, idx.area.width, side), cx1 = cellOf(b.x + b.width, idx.area.x, idx.area.width, side);
      const int32_t cy0 = cellOf(b.y, idx.area.y, idx.area.height, side), cy1 = cellOf(b.y + b.height, idx.area.y, idx.area.height, side);
      for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) f(static_cast<size_t>(cy) * side + cx);
    };
    for (const HitEntry& e : idx.entries) forCells(e.box, [&](size_t c) { ++counts[c + 1]; });
    // Cells with 2, 0 and 1 entries are stored as 0, 2, 0, 1 and become 0, 2, 2, 3: the middle
    // cell is the empty range 2 to 2 and the last one owns slot 2.
    for (size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    // Copied before the fill, which uses `counts` as write positions and moves them on. Entries
    // are filled in ascending order, so walk order holds within every cell.
    idx.cellStart = counts;
    idx.cellEntries.resize(counts.back());
    for (uint32_t i = 0; i < idx.entries.size(); ++i) forCells(idx.entries[i].box, [&](size_t c) { idx.cellEntries[counts[c]++] = i; });
  }
  hits_ = std::move(idx);
  return hits_;
}

// Takes pixels with the origin at the top left and divides by the scale factor to get root units.
// Returns null when nothing is hit.
UIObject* UIStage::HitTest(Vector2 screenPos) const {
  const float f = UIContentScaler::Factor();
  const Vector2 p{screenPos.x / f, screenPos.y / f};
  const HitIndex& idx = CurrentHitIndex();
  if (idx.entries.empty() || !idx.area.Contains(p)) return nullptr;
  auto cell = [&](float v, float start, float extent, int32_t n) {
    const double c = (static_cast<double>(v) - start) / extent * n;
    return static_cast<size_t>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
  };
  // Cells are numbered row by row. One cell is enough, because an entry is listed in each cell its
  // box reaches.
  const size_t c = cell(p.y, idx.area.y, idx.area.height, idx.rows) * idx.cols + cell(p.x, idx.area.x, idx.area.width, idx.cols);
  // Entries are listed in walk order: the first whose box holds the point is the one hit.
  for (uint32_t k = idx.cellStart[c]; k < idx.cellStart[c + 1]; ++k) {
    const HitEntry& e = idx.entries[idx.cellEntries[k]];
    // The index can be older than an object's destruction, so destroyed objects are passed over
    // and the next box below may win.
    if (e.box.Contains(p) && !e.object->destroyed()) return e.object;
  }
  return nullptr;
}

bool UIStage::isTouchOnUI() const { return touchCount_ > 0 && HitTest(touchPosition_) != nullptr; }

void UIStage::HandleTouches() {
  Engine* e = Engine::Current();
  if (!e) return;
  bool down = false;
  Vector2 pos;
  if (!e->input.touches.empty()) {
    // Only the first touch drives the events; the others just add to the count.
    down = e->input.touches[0].phase != TouchPhase::Ended && e->input.touches[0].phase != TouchPhase::Canceled;
    pos = e->input.touches[0].position;
    touchCount_ = static_cast<int32_t>(e->input.touches.size());
    touchIsFinger_ = true;
  } else if (touchDown_ && touchIsFinger_) {
    // The finger left without an Ended phase: it ends where it was last seen.
    touchCount_ = 0;
    // Undoes the flip below, so the stored position comes out unchanged: with height 600, a stored
    // y of 100 becomes 500 and then 100 again.
    pos = {touchPosition_.x, static_cast<float>(height_) - touchPosition_.y};
  } else {
    down = e->input.mouseButtons[0];
    pos = {e->input.mousePosition.x, e->input.mousePosition.y};
    touchCount_ = down ? 1 : 0;
    touchIsFinger_ = false;
  }
  // Engine input has its origin at the bottom left; the UI at the top left.
  touchPosition_ = {pos.x, static_cast<float>(height_) - pos.y};
  if (down && !touchDown_) {
    touchDown_ = true;
    UIObject* target = HitTest(touchPosition_);
    // Remembered without keeping the object alive. Pressing on empty space stores null, and the
    // release then sends nothing.
    touchTarget_ = Handle<Object>(static_cast<Object*>(target));
    if (target) {
      auto ctx = std::make_shared<EventContext>();
      ctx->position = touchPosition_;
      target->BubbleEvent("onTouchBegin", ctx);
    }
  } else if (!down && touchDown_) {
    touchDown_ = false;
    // Held for the handlers: a touch-end handler may dispose its own window.
    auto target = std::static_pointer_cast<UIObject>(touchTarget_.lock());
    touchTarget_.reset();
    if (!target) return;
    auto ctx = std::make_shared<EventContext>();
    ctx->position = touchPosition_;
    target->BubbleEvent("onTouchEnd", ctx);
    // The end handler may have destroyed the target; no click follows then.
    if (target->destroyed()) return;
    // A click needs the release to land on the object that was pressed. The test is run afresh, so
    // a window opened by the end handler over that point prevents the click.
    if (HitTest(touchPosition_) == target.get()) {
      auto click = std::make_shared<EventContext>();
      click->position = touchPosition_;
      target->BubbleEvent("onClick", click);
    }
  }
}

// The size check comes first because touches use the new height and layout. Sorting and clipping
// come after touches and timers, so they take in what those callbacks changed this frame.
void UIStage::Update() {
  CheckScreenSize();
  ApplyStageSpace();
  HandleTouches();
  timers_.Update(Time::unscaledDeltaTime());
  UIObject::UpdateMeshSorting();
  UIComponent::UpdateClipping();
  afterUpdate.InvokeEach([](size_t i, size_t n, const std::exception& e) {
    // The index starts at 0, so the first of three callbacks is reported as "1 of 3".
    UITimers::ReportListCallbackError(e, "UI stage after-update callback " + std::to_string(i + 1) + " of " + std::to_string(n));
  });
}

}  // namespace engine::ui
