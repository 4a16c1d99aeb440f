#include "engine/ui/ui_stage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/ui/ui_panel.h"

namespace engine::ui {

// Timers

std::function<void(const std::string&, const std::string&, const std::string&)> UITimers::exceptionReporter;

void UITimers::ReportCallbackError(const std::exception& e, const std::string& text) {
  if (!exceptionReporter) return;
  // A script error's text carries its traceback after the message.
  const std::string what = e.what();
  const size_t at = what.find("\nstack traceback:");
  if (at == std::string::npos) exceptionReporter(what, text, "");
  else exceptionReporter(what.substr(0, at), text, what.substr(at + 1));
}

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

void UITimers::Remove(const TimerCallback& cb) {
  for (auto& t : timers_)
    if (t.cb == cb) t.deleted = true;
}

void UITimers::RemoveScriptCallbacks() {
  for (auto& t : timers_)
    if (t.cb.scriptGeneration() != 0) t.deleted = true;
}

void UITimers::Update(float dt) {
  // New timers wait for the next frame; removed ones are skipped and swept afterwards.
  const size_t n = timers_.size();
  for (size_t i = 0; i < n && i < timers_.size(); ++i) {
    if (timers_[i].deleted) continue;
    timers_[i].elapsed += dt;
    if (timers_[i].elapsed < timers_[i].interval) continue;
    timers_[i].elapsed = 0;
    ++timers_[i].done;
    if (timers_[i].repeat > 0 && timers_[i].done >= timers_[i].repeat) timers_[i].deleted = true;
    TimerCallback cb = timers_[i].cb;
    const float interval = timers_[i].interval;
    const int32_t repeat = timers_[i].repeat;
    if (!catchCallbackExceptions) {
      cb();
      continue;
    }
    try {
      cb();
    } catch (const std::exception& e) {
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
  SetSize(std::ceil(static_cast<float>(stage.width()) / f - 2 * leftOffset_),
          std::ceil(static_cast<float>(stage.height()) / f - 2 * topOffset()));
  SetScale(f, f);
}

void Root::ShowPopup(std::shared_ptr<UIObject> popup) {
  if (!popup) return;
  AddChild(popup);
  popups_.emplace_back(static_cast<Object*>(popup.get()));
}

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
std::unique_ptr<UIStage>& Slot() {
  static std::unique_ptr<UIStage> s;
  return s;
}
}  // namespace

UIStage& UIStage::inst() {
  auto& s = Slot();
  if (!s || s->engine_ != Engine::Current() || !s->object_ || s->object_->destroyed()) {
    s.reset();
    s.reset(new UIStage());
    s->Init();  // after the slot is set: the root's first sizing asks for the stage
  }
  return *s;
}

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
  root_ = UIObject::Make<Root>();
  root_->set_name("GRoot");
  if (GameObject* d = root_->displayObject()) d->transform()->SetParent(object_->transform(), false);
  width_ = Screen::width();
  height_ = Screen::height();
  contentScaler()->ApplyChange();
  root_->ApplyContentScaleFactor();
  ApplyStageSpace();
  if (engine_) hook_ = engine_->AddStageHook(engine::Stage::UI, [this] { Update(); });
}

UIStage::~UIStage() {
  if (engine_ && engine_ == Engine::Current() && object_ && !object_->destroyed()) {
    engine_->RemoveStageHook(hook_);
    if (root_) root_->Dispose();
    Object::DestroyImmediate(object_.get());
  }
}

UIContentScaler* UIStage::contentScaler() const {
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
  width_ = w;
  height_ = h;
  auto ctx = std::make_shared<EventContext>();
  ctx->type = "onStageResized";
  onStageResized(ctx);
  if (ctx->isDefaultPrevented) return;
  if (UIContentScaler* s = contentScaler()) {
    s->physicalTopOffset = 0;
    s->ApplyChange();
  }
  root_->ApplyContentScaleFactor();
  if (screenSizeChangedCB) screenSizeChangedCB();
}

void UIStage::AddPanel(UIPanel* p) {
  if (p) panels_.emplace_back(static_cast<Object*>(p));
}

void UIStage::RemovePanel(UIPanel* p) {
  panels_.erase(std::remove_if(panels_.begin(), panels_.end(), [p](auto& h) { return !h.get() || h.get() == p; }),
                panels_.end());
}

namespace {

UIObject* HitIn(UIObject* o, Vector2 p) {
  if (!o || o->destroyed() || !o->visible() || !o->touchable()) return nullptr;
  if (auto* c = dynamic_cast<UIComponent*>(o)) {
    const auto& kids = c->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (UIObject* hit = HitIn(it->get(), p)) return hit;
  }
  const Vector2 at = o->LocalToGlobal({0, 0});
  if (o->width() > 0 && o->height() > 0 && Rect(at.x, at.y, o->width(), o->height()).Contains(p)) return o;
  return nullptr;
}

}  // namespace

UIObject* UIStage::HitTest(Vector2 screenPos) const {
  const float f = UIContentScaler::Factor();
  const Vector2 p{screenPos.x / f, screenPos.y / f};
  // Popups and windows on the root lie above every panel.
  const auto& kids = root_->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (UIObject* hit = HitIn(it->get(), p)) return hit;
  std::vector<UIPanel*> panels;
  for (auto& h : panels_)
    if (auto* panel = static_cast<UIPanel*>(h.get()); panel && panel->gameObject()->activeInHierarchy()) panels.push_back(panel);
  std::stable_sort(panels.begin(), panels.end(), [](UIPanel* a, UIPanel* b) { return a->sortingOrder() > b->sortingOrder(); });
  for (UIPanel* panel : panels)
    if (UIObject* hit = HitIn(panel->ui(), p)) return hit;
  return nullptr;
}

bool UIStage::isTouchOnUI() const { return touchCount_ > 0 && HitTest(touchPosition_) != nullptr; }

void UIStage::HandleTouches() {
  Engine* e = Engine::Current();
  if (!e) return;
  bool down = false;
  Vector2 pos;
  if (!e->input.touches.empty()) {
    down = e->input.touches[0].phase != TouchPhase::Ended && e->input.touches[0].phase != TouchPhase::Canceled;
    pos = e->input.touches[0].position;
    touchCount_ = static_cast<int32_t>(e->input.touches.size());
    touchIsFinger_ = true;
  } else if (touchDown_ && touchIsFinger_) {
    // The finger left without an Ended phase: it ends where it was last seen.
    touchCount_ = 0;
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
    touchTarget_ = Handle<Object>(static_cast<Object*>(target));
    if (target) {
      auto ctx = std::make_shared<EventContext>();
      ctx->position = touchPosition_;
      target->BubbleEvent("onTouchBegin", ctx);
    }
  } else if (!down && touchDown_) {
    touchDown_ = false;
    auto* target = static_cast<UIObject*>(touchTarget_.get());
    touchTarget_.reset();
    if (!target) return;
    auto ctx = std::make_shared<EventContext>();
    ctx->position = touchPosition_;
    target->BubbleEvent("onTouchEnd", ctx);
    UIObject* now = HitTest(touchPosition_);
    if (!target->destroyed() && now == target) {
      auto click = std::make_shared<EventContext>();
      click->position = touchPosition_;
      target->BubbleEvent("onClick", click);
    }
  }
}

void UIStage::Update() {
  CheckScreenSize();
  ApplyStageSpace();
  HandleTouches();
  timers_.Update(Time::unscaledDeltaTime());
  afterUpdate();
}

}  // namespace engine::ui
