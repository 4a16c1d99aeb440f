#include "engine/ui/ui_object.h"

#include <algorithm>

#include "engine/core/rect_transform.h"

#include "engine/ui/controller.h"
#include "engine/ui/display_object.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_relations.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

void DisplayObjectRecord::OnDestroyImmediate() {
  // The engine object went first (a destroyed layer, a scene load): the UI object goes with it.
  UIObject* o = owner_;
  // Cleared before Dispose, because the UI object's teardown destroys this same engine object and
  // must not be sent back here.
  owner_ = nullptr;
  Component::OnDestroyImmediate();
  if (o && !o->destroyed()) o->Dispose();
}

UIObject::UIObject() = default;
UIObject::~UIObject() {
  // Dropped without Dispose: a display object that lives on elsewhere (shown in a panel) must
  // not point back at freed memory.
  if (display_ && !display_->destroyed())
    if (auto* r = record_.get()) r->owner_ = nullptr;
}

void UIObject::Init() {
  // A scene object, so that the behaviours effects add to it run; kept across scene loads like
  // the stage, since an object not on the stage yet belongs to no scene.
  display_ = GameObject::Create(displayName(), TransformKind::Rect);
  display_->MarkDontDestroyOnLoad();
  // The origin is the top-left corner, placed in the parent's top-left corner (x right, y up).
  displayTransform_ = display_->transform();
  auto* rect = static_cast<RectTransform*>(displayTransform_);
  rect->set_pivot({0, 1});
  rect->set_anchorMin({0, 1});
  rect->set_anchorMax({0, 1});
  rect->set_sizeDelta({width_, height_});
  record_ = Handle<DisplayObjectRecord>(AddDisplayObject(*display_));
  if (const std::string* shader = meshShader()) mesh_ = std::make_unique<DisplayMesh>(*display_, *shader);
  OnInit();
}

DisplayObject* UIObject::AddDisplayObject(GameObject& go) { return go.AddComponent<DisplayObject>(this); }

DisplayObject* UIObject::displayObjectComponent() const {
  return display_ && !display_->destroyed() ? static_cast<DisplayObject*>(record_.get()) : nullptr;
}

EventListener* UIObject::listener(const std::string& type) {
  if (destroyed()) return nullptr;
  for (auto& l : listeners_)
    if (l->type() == type) return l.get();
  EventList* list = EventByName(type);
  if (!list) return nullptr;
  listeners_.push_back(std::make_shared<EventListener>(weak_from_this(), *list, Handle<UIObject>(this), type));
  return listeners_.back().get();
}

const std::string& UIObject::EmptyText() {
  static const std::string empty;
  return empty;
}

void UIObject::SetText(std::string Texts::*which, std::string v) {
  if (!texts_) {
    if (v.empty()) return;
    texts_ = std::make_unique<Texts>();
  }
  (*texts_).*which = std::move(v);
}

namespace {
void PrefetchBlock(const void* p, size_t size) {
  // From the shared-ownership header just before the object to its end.
  const char* at = static_cast<const char*>(p);
  for (const char* c = at - 16; c < at + size; c += 64) __builtin_prefetch(c, 1);
}
}  // namespace

void UIObject::Prefetch(int stage) const {
  if (stage == 0) {
    PrefetchBlock(this, sizeof(UIObject));
    return;
  }
  const GameObject* g = display_.get();
  if (!g) return;
  if (stage == 1) {
    PrefetchBlock(g, sizeof(GameObject));
    if (displayTransform_) PrefetchBlock(displayTransform_, sizeof(Transform));
    return;
  }
  const auto& cs = g->components();
  __builtin_prefetch(cs.data(), 1);
  for (const auto& c : cs)
    if (c.get() != displayTransform_) PrefetchBlock(c.get(), sizeof(Component));
}

uint32_t UIObject::ownMaterialFlags() const {
  return (grayed_ ? MaterialFlags::Grayed : 0u) | (blackMasked_ ? MaterialFlags::BlackMask : 0u);
}

void UIObject::SetInheritedMaterialFlags(uint32_t f) {
  if (f == inheritedFlags_) return;
  inheritedFlags_ = f;
  UpdateMaterialFlags();
}

void UIObject::UpdateMaterialFlags() {
  if (mesh_) mesh_->SetFlags(materialFlags());
}

void UIObject::set_grayed(bool g) {
  grayed_ = g;
  UpdateMaterialFlags();
}

std::string UIObject::displayName() const {
  if (!name().empty()) return name();
  if (!id_.empty()) return id_;
  return std::string(GetType().name);
}

void UIObject::set_name(std::string n) {
  Object::set_name(std::move(n));
  if (display_ && !display_->destroyed()) display_->set_name(displayName());
}

void UIObject::set_id(std::string v) {
  id_ = std::move(v);
  if (display_ && !display_->destroyed()) display_->set_name(displayName());
}

void UIObject::SetXYZ(float x, float y, float z) {
  if (isAniPlaying && enableAniAutoStop && UIPanel::screenSizeChanging) {
    // A re-fit moves the entrance's target: end the entrance, then apply the x change to it.
    const float dx = x - x_;
    StopObjAnimation(this);
    x = x_ + dx;
    y = y_;
    z = z_;
  }
  if (x == x_ && y == y_ && z == z_) return;
  ++hitVersion;
  x_ = x;
  y_ = y;
  z_ = z;
  SyncTransform();
  if (relations_) relations_->OnMoved();
  if (onPositionChanged.empty()) return;  // nobody to tell: no context to make
  auto ctx = std::make_shared<EventContext>();
  ctx->type = "onPositionChanged";
  ctx->sender = ctx->initiator = this;
  onPositionChanged(ctx);
}

void UIObject::SetSize(float w, float h) {
  if (w == width_ && h == height_) return;
  ++hitVersion;
  const float dw = w - width_, dh = h - height_;
  width_ = w;
  height_ = h;
  if (Transform* t = displayTransform_; t && !t->destroyed()) static_cast<RectTransform*>(t)->set_sizeDelta({w, h});
  if (pivot_.x != 0 || pivot_.y != 0) SyncTransform();
  HandleSizeChanged();
  if (parent_) parent_->boundsChanged = true;
  if (relations_) relations_->OnResized(dw, dh);
  if (onSizeChanged.empty()) return;
  auto ctx = std::make_shared<EventContext>();
  ctx->type = "onSizeChanged";
  ctx->sender = ctx->initiator = this;
  onSizeChanged(ctx);
}

Relations& UIObject::relations() {
  if (!relations_) relations_ = std::make_unique<Relations>(this);
  return *relations_;
}

void UIObject::SetPivot(float px, float py, bool asAnchor) {
  pivot_ = {px, py};
  pivotAsAnchor_ = asAnchor;
  SyncTransform();
}

void UIObject::SyncTransform() {
  Transform* t = displayTransform_;
  if (!t || t->destroyed()) return;  // marked together with its object
  const Vector3 euler{rotationX_, rotationY_, -displayRotation()};
  const Vector3 scale{scale_.x, scale_.y, 1};
  // The origin is the top-left corner; scale and rotation turn the box about its pivot, which
  // stays where the UI geometry puts it (at x, y itself when the pivot is the anchor).
  const Vector3 pivot{pivot_.x * width_, -pivot_.y * height_, 0};
  Vector3 at = pivotAsAnchor_ ? Vector3{x_, -y_, z_} : Vector3{x_, -y_, z_} + pivot;
  if (parent_ && parent_->hasScrollPane) {
    const Vector2 offset = parent_->contentOffset();
    at = at + Vector3{offset.x, -offset.y, 0};
  }
  t->set_localScale(scale);
  t->set_localEulerAngles(euler);
  // No pivot offset (the usual case) needs no turn.
  const Vector3 offset = Vector3::Scale(scale, pivot);
  t->set_localPosition(offset == Vector3() ? at : at - t->localRotation() * offset);
}

Vector2 UIObject::LocalToGlobal(Vector2 p) const {
  Vector2 out = p + Vector2{x_, y_};
  for (const UIComponent* c = parent_; c; c = c->parent_) {
    if (c->hasScrollPane) out = out + c->contentOffset();
    out = out + Vector2{c->x_, c->y_};
  }
  return out;
}

void UIObject::set_alpha(float a) {
  alpha_ = a;
  if (DisplayObject* d = displayObjectComponent()) d->alpha = a;
}

void UIObject::set_visible(bool v) {
  if (visible_ == v) return;
  ++hitVersion;
  visible_ = v;
  if (display_ && !display_->destroyed()) display_->SetActive(v);
  if (parent_) parent_->boundsChanged = true;
}

bool UIObject::internalVisible() const {
  // Groups sit in groups as deep as a description nests them (never in a ring: refused when
  // read), so the chain is walked without recursion.
  for (const UIObject* o = this; o; o = o->group())
    if (!o->visible_) return false;
  return true;
}

void UIObject::HandleControllerChanged(Controller* c) {
  const std::string page = c->selectedPage();
  for (auto& g : gears) {
    if (g.controller != c->name) continue;
    auto v = g.values.find(page);
    // For a display gear the page's mere presence is the answer and its numbers are not read: with
    // only "a" listed, page "b" hides the object. It is tested before the missing-page skip, which
    // leaves the other kinds as they were.
    if (g.kind == "display") set_visible(v != g.values.end());
    else if (v == g.values.end()) continue;
    else if (g.kind == "xy" && v->second.size() >= 2) SetXY(v->second[0], v->second[1]);
    else if (g.kind == "size" && v->second.size() >= 2) SetSize(v->second[0], v->second[1]);
    else if (g.kind == "look" && !v->second.empty()) set_alpha(v->second[0]);
  }
}

void UIObject::set_blackMasked(bool b) {
  // Handed to the display object: its mesh draws with "BLACK_MASK".
  blackMasked_ = b;
  UpdateMaterialFlags();
}

UIGroup* UIObject::group() const { return static_cast<UIGroup*>(group_.get()); }
void UIObject::set_group(UIGroup* g) { group_ = Handle<Object>(g); }

void UIObject::RemoveFromParent() {
  if (parent_) parent_->RemoveChild(this);
}

EventList* UIObject::EventByName(const std::string& type) {
  if (type == "onClick") return &onClick;
  if (type == "onTouchBegin") return &onTouchBegin;
  if (type == "onTouchMove") return &onTouchMove;
  if (type == "onTouchEnd") return &onTouchEnd;
  if (type == "onRollOver") return &onRollOver;
  if (type == "onRollOut") return &onRollOut;
  if (type == "onSizeChanged") return &onSizeChanged;
  if (type == "onPositionChanged") return &onPositionChanged;
  if (type == "onAddedToStage") return &onAddedToStage;
  if (type == "onRemovedFromStage") return &onRemovedFromStage;
  return nullptr;
}

void UIObject::BubbleEvent(const std::string& type, std::shared_ptr<EventContext> ctx) {
  ctx->type = type;
  if (!ctx->initiator) ctx->initiator = this;
  // Ancestors are held for the walk: a handler may dispose the window it runs in.
  std::vector<std::shared_ptr<Object>> chain;
  for (UIObject* o = this; o; o = o->parent_) chain.push_back(o->shared_from_this());
  for (auto& held : chain) {
    auto* o = static_cast<UIObject*>(held.get());
    // If a handler disposed this object, the walk ends here and the ancestors above it hear
    // nothing.
    if (o->destroyed()) break;
    ctx->sender = o;
    if (EventList* list = o->EventByName(type)) (*list)(ctx);
    if (ctx->isPropagationStopped) break;
  }
}

namespace {
uint64_t g_sortingClock = 0;
std::vector<Handle<Object>>& SortingFollowers() {
  static std::vector<Handle<Object>> list;
  return list;
}
}  // namespace

UIObject* UIObject::sortingParent() const { return parent_; }

int32_t UIObject::sortingOrder() const {
  int32_t order = sortingOrder_;
  uint64_t stamp = sortingStamp_;
  for (const UIObject* o = this; o; o = o->sortingParent())
    if (o->treeSortingStamp_ > stamp) {
      stamp = o->treeSortingStamp_;
      order = o->treeSortingOrder_;
    }
  return order;
}

void UIObject::set_sortingOrder(int32_t v) {
  sortingOrder_ = v;
  sortingStamp_ = ++g_sortingClock;
  if (mesh_)
    if (MeshRenderer* r = mesh_->renderer()) r->sortingOrder = v;
}

void UIObject::SyncMeshSorting(uint64_t stamp, int32_t order) {
  if (treeSortingStamp_ > stamp) {
    stamp = treeSortingStamp_;
    order = treeSortingOrder_;
  }
  if (mesh_)
    if (MeshRenderer* r = mesh_->renderer()) r->sortingOrder = sortingStamp_ > stamp ? sortingOrder_ : order;
  if (auto* c = dynamic_cast<UIComponent*>(this))
    for (auto& child : c->children()) child->SyncMeshSorting(stamp, order);
}

namespace {
std::vector<Handle<Object>>& MeshSortingQueue() {
  static std::vector<Handle<Object>> list;
  return list;
}
}  // namespace

void UIObject::QueueMeshSorting() {
  if (meshSortingPending_) return;
  meshSortingPending_ = true;
  MeshSortingQueue().emplace_back(static_cast<Object*>(this));
}

void UIObject::SyncMeshSortingInTree() {
  // Only under a numbered tree: elsewhere every renderer keeps its own order.
  for (const UIObject* o = sortingParent(); o; o = o->sortingParent())
    if (o->treeSortingStamp_ > 0) {
      QueueMeshSorting();
      return;
    }
}

void UIObject::UpdateMeshSorting() {
  auto queue = std::move(MeshSortingQueue());
  MeshSortingQueue().clear();
  for (const Handle<Object>& h : queue) {
    auto* o = static_cast<UIObject*>(h.get());
    if (!o || o->destroyed()) continue;
    o->meshSortingPending_ = false;
    // The tree order in force above the queued object.
    uint64_t stamp = 0;
    int32_t order = 0;
    for (const UIObject* a = o->sortingParent(); a; a = a->sortingParent())
      if (a->treeSortingStamp_ > stamp) {
        stamp = a->treeSortingStamp_;
        order = a->treeSortingOrder_;
      }
    o->SyncMeshSorting(stamp, order);
  }
}

void UIObject::SetTreeSortingOrder(int32_t v) {
  treeSortingOrder_ = v;
  treeSortingStamp_ = ++g_sortingClock;
  sortingOrder_ = v;
  QueueMeshSorting();
  auto& list = SortingFollowers();
  std::erase_if(list, [](const Handle<Object>& h) { return !h.get(); });
  for (const Handle<Object>& h : std::vector<Handle<Object>>(list)) {
    auto* f = static_cast<UIObject*>(h.get());
    if (!f) continue;
    for (const UIObject* o = f; o; o = o->sortingParent())
      if (o == this) {
        f->RefreshSortingOrder();
        break;
      }
  }
}

void UIObject::AddSortingFollower(UIObject* o) {
  auto& list = SortingFollowers();
  Handle<Object> h(static_cast<Object*>(o));
  if (std::find(list.begin(), list.end(), h) == list.end()) list.push_back(std::move(h));
}

void UIObject::OnDestroyImmediate() {
  auto keep = shared_from_this();
  // The objects whose entrance this one runs end at their origin values, not part-way. Its own
  // children go first: they are gone by then and need no stop.
  OnDispose();
  if (entrance_) StopAllUIAnimation();
  if (relations_) relations_->Dispose();
  if (parent_) parent_->Detach(this);
  packageItem_.reset();
  if (display_) {
    if (auto* rec = record_.get()) rec->owner_ = nullptr;
    auto d = std::move(display_);
    displayTransform_ = nullptr;
    Object::DestroyImmediate(d.get());
  }
  onClick.Clear();
  onTouchBegin.Clear();
  onTouchMove.Clear();
  onTouchEnd.Clear();
  onRollOver.Clear();
  onRollOut.Clear();
  onSizeChanged.Clear();
  onPositionChanged.Clear();
  onAddedToStage.Clear();
  onRemovedFromStage.Clear();
  // Scripts holding a listener now read it as destroyed.
  listeners_.clear();
  LeaveEntranceList();
}

}  // namespace engine::ui
