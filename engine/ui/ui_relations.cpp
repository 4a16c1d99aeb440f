/*
 * Keeps owner objects tied to their targets by passing on differences between old and new target
 * boxes. When an object moves or resizes, its Relations walks the items in `followers_`; each item
 * compares its stored `box_` with a fresh one and calls position and size setters on its owner.
 * Changes can travel down a chain this way, so the code is re-entrant: `notifying_`,
 * `stretching_`, `pivotResize_` and the chain depth carry state across the nested calls. The
 * owner's `items_` hold the items strongly, the target's `followers_` weakly.
 */
#include "engine/ui/ui_relations.h"

#include <algorithm>
#include <utility>

#include "engine/core/scope_guard.h"

#include "engine/core/log.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {

namespace {

// Point moves the owner without resizing it. StartExt moves its left or top edge, EndExt its right
// or bottom edge.
enum class Mode { Point, StartExt, EndExt, Size };
struct KindInfo {
  const char* name;
  int axis;  // 0 x, 1 y, 2 both (Size)
  Mode mode;
  float ownerFrac, targetFrac;
};
// Indexed by the numeric value of RelationType, so rows must stay in the enum's order. Right_Left
// is 4 and finds "right-left": owner fraction 1 (right edge) tied to target fraction 0 (left
// edge).
constexpr KindInfo kKinds[kRelationTypeCount] = {
    {"left-left", 0, Mode::Point, 0, 0},          {"left-center", 0, Mode::Point, 0, 0.5f},
    {"left-right", 0, Mode::Point, 0, 1},         {"center-center", 0, Mode::Point, 0.5f, 0.5f},
    {"right-left", 0, Mode::Point, 1, 0},         {"right-center", 0, Mode::Point, 1, 0.5f},
    {"right-right", 0, Mode::Point, 1, 1},        {"top-top", 1, Mode::Point, 0, 0},
    {"top-middle", 1, Mode::Point, 0, 0.5f},      {"top-bottom", 1, Mode::Point, 0, 1},
    {"middle-middle", 1, Mode::Point, 0.5f, 0.5f}, {"bottom-top", 1, Mode::Point, 1, 0},
    {"bottom-middle", 1, Mode::Point, 1, 0.5f},   {"bottom-bottom", 1, Mode::Point, 1, 1},
    {"width", 0, Mode::Size, 0, 0},               {"height", 1, Mode::Size, 0, 0},
    {"leftext-left", 0, Mode::StartExt, 0, 0},    {"leftext-right", 0, Mode::StartExt, 0, 1},
    {"rightext-left", 0, Mode::EndExt, 0, 0},     {"rightext-right", 0, Mode::EndExt, 0, 1},
    {"topext-top", 1, Mode::StartExt, 0, 0},      {"topext-bottom", 1, Mode::StartExt, 0, 1},
    {"bottomext-top", 1, Mode::EndExt, 0, 0},     {"bottomext-bottom", 1, Mode::EndExt, 0, 1},
    {"size", 2, Mode::Size, 0, 0},
};

// Followers told within followers: a long chain stops here instead of growing the stack.
constexpr int kMaxChainDepth = 100;
// Shared by all Relations on the thread, because a chain passes through many objects and no single
// one could count its length.
thread_local int g_chainDepth = 0;

float Start(const Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
float Extent(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }
float Comp(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }

// The owner's box edge along an axis; an anchored pivot makes x/y the pivot's position.
float AnchorShift(const UIObject& o, int axis, float extent) {
  // With pivot 0.5, width 100 and x 200 the shift is 50, so the left edge is at 150. Without an
  // anchored pivot, x already is the edge.
  return o.pivotAsAnchor() ? Comp(o.pivot(), axis) * extent : 0;
}
float Pos(const UIObject& o, int axis) { return axis == 0 ? o.x() : o.y(); }
float Ext(const UIObject& o, int axis) { return axis == 0 ? o.width() : o.height(); }
void SetPos(UIObject& o, int axis, float v) {
  if (axis == 0) o.SetXYZ(v, o.y(), o.z());
  else o.SetXYZ(o.x(), v, o.z());
}
void SetExt(UIObject& o, int axis, float v) {
  if (axis == 0) o.SetSize(v, o.height());
  else o.SetSize(o.width(), v);
}

}  // namespace

// The match is exact and case-sensitive; on false `out` keeps its old value.
bool ParseRelationType(const std::string& name, RelationType& out) {
  for (int32_t i = 0; i < kRelationTypeCount; ++i)
    if (name == kKinds[i].name) {
      out = static_cast<RelationType>(i);
      return true;
    }
  return false;
}

const char* RelationTypeName(RelationType t) {
  const auto i = static_cast<int32_t>(t);
  return i >= 0 && i < kRelationTypeCount ? kKinds[i].name : "";
}

// Relation items

RelationItem::RelationItem(UIObject* owner, UIObject* target) : owner_(owner), ownerHandle_(owner), target_(target) {
  // Takes the target's box as the baseline, so the first change is measured from where the target
  // stands now.
  box_ = TargetBox();
}

UIObject* RelationItem::target() const { return static_cast<UIObject*>(target_.get()); }

void RelationItem::Add(RelationType t) {
  if (std::find(defs_.begin(), defs_.end(), t) == defs_.end()) defs_.push_back(t);
  // The baseline is taken again even when the kind was already listed. It is shared by all kinds
  // of this item, so a target change not yet applied is dropped for them too.
  box_ = TargetBox();
}

void RelationItem::Remove(RelationType t) { defs_.erase(std::remove(defs_.begin(), defs_.end(), t), defs_.end()); }

void RelationItem::InitOwnerRelationOffset(float dx, float dy) { owner_->InitOwnerRelationOffset(dx, dy); }

Rect RelationItem::TargetBox() const {
  UIObject* t = target();
  // With the target gone the last box is returned, so a comparison shows no change.
  if (!t) return box_;
  // Children see their parent from inside.
  if (t == owner_->parent()) return Rect(0, 0, t->width(), t->height());
  // Stores real edges, not the pivot's position: an anchored target that grows about its pivot
  // shows its left and top edges moving as well.
  return Rect(t->x() - AnchorShift(*t, 0, t->width()), t->y() - AnchorShift(*t, 1, t->height()), t->width(), t->height());
}

void RelationItem::OnTargetMoved() { TargetChanged(false); }
void RelationItem::OnTargetResized() { TargetChanged(true); }

// Works out the change of the target's box and applies each kind in turn. Position and size are
// read again for each kind, so a later kind builds on what an earlier one did.
void RelationItem::TargetChanged(bool resized) {
  if (!target() || owner_->isDisposed()) return;
  const Rect before = box_, after = TargetBox();
  // Stored before the owner is touched: the setters below can lead back here, and a nested call
  // must not apply the same difference twice.
  box_ = after;
  // Keeps the owner's memory valid through its handlers. They can still dispose it, hence the
  // isDisposed checks in the loop and before the offset is written.
  auto keep = owner_->shared_from_this();
  Relations& rel = owner_->relations();
  Vector2 counted;
  bool changed = false;
  const std::vector<RelationType> defs = defs_;  // a handler may change the list
  for (RelationType k : defs) {
    const KindInfo& info = kKinds[static_cast<int32_t>(k)];
    for (int axis = 0; axis < 2; ++axis) {
      if (owner_->isDisposed()) return;
      if (info.axis != 2 && info.axis != axis) continue;
      float& c = axis == 0 ? counted.x : counted.y;
      const float p0 = Pos(*owner_, axis), e0 = Ext(*owner_, axis);
      if (info.mode == Mode::Size) {
        // The owner keeps its size difference to the target, resized about its pivot; only this
        // move counts when the target was resized.
        const float d = Extent(after, axis) - Extent(before, axis);
        // Example: the target's width goes from 100 to 120 and the owner is at x 10, 50 wide, with
        // pivot 0.5 and not anchored. Then d is 20, the move is -10, and the owner ends at x 0, 70
        // wide, its centre still at 35.
        if (d == 0) continue;
        const float move = owner_->pivotAsAnchor() ? 0 : -Comp(owner_->pivot(), axis) * d;
        if (move != 0) SetPos(*owner_, axis, p0 + move);
        {
          // Tells OnResized that the pivot stayed put. Otherwise, for an owner that isn't
          // anchored, its point ties would be corrected as if the top left corner had.
          const ScopedValue<bool> aboutPivot(rel.pivotResize_, true);
          SetExt(*owner_, axis, e0 + d);
        }
        c += move;
        changed = true;
        continue;
      }
      // Change of the tied target point. With fraction 1, a target going from x 0, width 100 to x
      // 10, width 120 moves that point from 100 to 130, so d is 30.
      const float d = Start(after, axis) + info.targetFrac * Extent(after, axis) -
                      (Start(before, axis) + info.targetFrac * Extent(before, axis));
      if (d == 0) continue;
      changed = true;
      if (info.mode == Mode::Point) {
        SetPos(*owner_, axis, p0 + d);
      } else {
        // One edge follows the target point, the other stays: the owner stretches.
        const float start = p0 - AnchorShift(*owner_, axis, e0);
        const float newStart = info.mode == Mode::StartExt ? start + d : start;
        // Example with d 10 on an owner from 50 to 150: StartExt gives start 60 and extent 90,
        // EndExt gives start 50 and extent 110. The extent never goes below 0.
        const float newExt = std::max(0.f, info.mode == Mode::StartExt ? e0 - d : e0 + d);
        // The shift uses the new extent, since an anchored owner's x or y depends on the size it
        // is about to get.
        SetPos(*owner_, axis, newStart + AnchorShift(*owner_, axis, newExt));
        // Without this flag the resize would make the owner's point ties pull it back, undoing the
        // stretch.
        const ScopedValue<bool> stretching(rel.stretching_, true);
        SetExt(*owner_, axis, newExt);
      }
      // Point and edge moves count only when the target moved, and are measured from the position
      // the owner really has now.
      if (!resized) c += Pos(*owner_, axis) - p0;
    }
  }
  if (changed && !owner_->isDisposed())
    InitOwnerRelationOffset(owner_->relationOffset.x + counted.x, owner_->relationOffset.y + counted.y);
}

// Called when the owner itself was resized. `kept` is the fraction of the owner that stayed in
// place, and only Point kinds need a correction.
void RelationItem::OnOwnerSizeChanged(float dw, float dh, Vector2 kept) {
  if (!target() || owner_->isDisposed()) return;
  auto keep = owner_->shared_from_this();
  Vector2 counted;
  bool changed = false;
  const std::vector<RelationType> defs = defs_;
  for (RelationType k : defs) {
    const KindInfo& info = kKinds[static_cast<int32_t>(k)];
    if (info.mode != Mode::Point || owner_->isDisposed()) continue;
    const int axis = info.axis;
    // The tied point of the owner moved by the resize; move the owner back onto the target's.
    const float d = -(info.ownerFrac - Comp(kept, axis)) * (axis == 0 ? dw : dh);
    // Example: a right edge tie (fraction 1) with kept 0 and 20 more width gives d -20, which
    // brings the right edge back. A centre tie with kept 0.5 gives 0 and is left alone.
    if (d == 0) continue;
    const float p0 = Pos(*owner_, axis);
    SetPos(*owner_, axis, p0 + d);
    (axis == 0 ? counted.x : counted.y) += Pos(*owner_, axis) - p0;
    changed = true;
  }
  if (changed && !owner_->isDisposed())
    InitOwnerRelationOffset(owner_->relationOffset.x + counted.x, owner_->relationOffset.y + counted.y);
}

// Relations

Relations::~Relations() { Dispose(); }

void Relations::Add(UIObject* target, RelationType t) {
  // A null or disposed target, or the owner itself, is ignored without a message.
  if (!target || target == owner_ || target->isDisposed()) return;
  for (auto& item : items_)
    if (item->target() == target) {
      item->Add(t);
      return;
    }
  auto item = std::make_shared<RelationItem>(owner_, target);
  item->Add(t);
  // The target gets only a weak reference, so two objects tied to each other do not keep their
  // items alive.
  target->relations().followers_.push_back(item);
  items_.push_back(std::move(item));
}

void Relations::Remove(UIObject* target, RelationType t) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->target() != target) continue;
    items_[i]->Remove(t);
    if (items_[i]->isEmpty()) {
      // Holds the item past the erase, which may drop the last strong reference, because
      // Unregister still reads its target. ClearFor does the same.
      auto item = items_[i];
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      Unregister(item.get());
    }
    return;
  }
}

bool Relations::Contains(UIObject* target) const {
  return std::any_of(items_.begin(), items_.end(), [&](auto& i) { return i->target() == target; });
}

bool Relations::MovesWith(UIObject* target, int axis) const {
  for (auto& item : items_)
    if (item->target() == target)
      for (RelationType k : item->defs()) {
        const KindInfo& info = kKinds[static_cast<int32_t>(k)];
        // Point and edge kinds count here; Width, Height and Size do not.
        if (info.mode != Mode::Size && info.axis == axis) return true;
      }
  return false;
}

void Relations::ClearFor(UIObject* target) {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->target() == target) {
      auto item = items_[i];
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      Unregister(item.get());
      return;
    }
}

void Relations::ClearAll() {
  auto items = std::move(items_);
  items_.clear();
  for (auto& item : items) Unregister(item.get());
}

void Relations::Unregister(RelationItem* item) {
  UIObject* t = item->target();
  if (!t || !t->hasRelations()) return;
  auto& f = t->relations().followers_;
  f.erase(std::remove_if(f.begin(), f.end(),
                         [&](const std::weak_ptr<RelationItem>& w) {
                           auto s = w.lock();
                           // Expired entries are swept out along with the item being removed.
                           return !s || s.get() == item;
                         }),
          f.end());
}

// Also run by the destructor; a second run finds both lists empty. An item left without a target
// returns early from its change handlers.
void Relations::Dispose() {
  ClearAll();
  // Items that follow this object stay with their owners, without a target.
  for (auto& w : followers_)
    if (auto item = w.lock()) item->target_.reset();
  followers_.clear();
}

void Relations::OnMoved() { NotifyFollowers(false); }

void Relations::OnResized(float dw, float dh) {
  if (!stretching_) {
    // The point of the owner that stayed put: its pivot when resized about it (or anchored).
    const Vector2 kept = pivotResize_ || owner_->pivotAsAnchor() ? owner_->pivot() : Vector2{};
    // A copy, because moving the owner can run handlers that add or remove relations during the
    // walk.
    auto items = items_;
    for (auto& item : items) item->OnOwnerSizeChanged(dw, dh, kept);
  }
  // Followers get this resize notice after the owner's own ties have corrected its position, so
  // they measure from the settled box.
  NotifyFollowers(true);
}

void Relations::NotifyFollowers(bool resized) {
  if (followers_.empty() || notifying_) return;
  // Strong references taken up front: handlers may change `followers_` or drop items while the
  // loop runs.
  std::vector<std::shared_ptr<RelationItem>> snap;
  snap.reserve(followers_.size());
  for (auto& w : followers_)
    if (auto s = w.lock()) snap.push_back(std::move(s));
  auto keep = owner_->shared_from_this();
  // Both guards come back on every path: a raising handler must not stop relations for good.
  const ScopedValue<bool> notifying(notifying_, true);
  // Counts nested walks. The 101st logs the warning and moves no one; its items only record the
  // new box.
  const ScopedValue<int> depth(g_chainDepth, g_chainDepth + 1);
  if (g_chainDepth > kMaxChainDepth) Debug::LogWarning("UI relations: a chain longer than 100 objects stops at \"" + owner_->name() + "\"");
  for (auto& item : snap) {
    // A handler earlier in the walk may have disposed (and freed) this item's owner.
    auto owner = item->ownerHandle_.lock();
    if (!owner) continue;
    // An owner already telling its own followers is upstream of us: a cycle, which stops here
    // (its record of this target is brought up to date so no move is made later either).
    if (item->owner_->relations().notifying_ || g_chainDepth > kMaxChainDepth) {
      item->box_ = item->TargetBox();
      continue;
    }
    if (resized) item->OnTargetResized();
    else item->OnTargetMoved();
  }
}

}  // namespace engine::ui
