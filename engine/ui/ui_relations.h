#pragma once
// Relations: an object keeps an edge, its centre or its size tied to a target (a sibling, or its
// parent) and follows when the target moves or resizes. Every move a relation makes is added to
// the owner's relationOffset, which the effect tracks add to the positions they set.
//
// Kinds tie a point of the owner (left, centre, right / top, middle, bottom) to a point of the
// target and move the owner by the target point's change; the "Ext" kinds move one edge of the
// owner and stretch it; Width, Height and Size keep the size difference. A parent target is seen
// from inside: its box is (0, 0, width, height), so moving the parent moves nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::ui {

class UIObject;

enum class RelationType : int32_t {
  Left_Left = 0, Left_Center, Left_Right, Center_Center, Right_Left, Right_Center, Right_Right,
  Top_Top, Top_Middle, Top_Bottom, Middle_Middle, Bottom_Top, Bottom_Middle, Bottom_Bottom,
  Width, Height,
  LeftExt_Left, LeftExt_Right, RightExt_Left, RightExt_Right,
  TopExt_Top, TopExt_Bottom, BottomExt_Top, BottomExt_Bottom,
  Size,
};
inline constexpr int32_t kRelationTypeCount = static_cast<int32_t>(RelationType::Size) + 1;

// The description names: "left-left", "center-center", "rightext-right", "width", "size", ...
bool ParseRelationType(const std::string& name, RelationType& out);
const char* RelationTypeName(RelationType t);

// The relations of one owner towards one target.
class RelationItem : public std::enable_shared_from_this<RelationItem> {
 public:
  RelationItem(UIObject* owner, UIObject* target);
  UIObject* owner() const { return owner_; }
  UIObject* target() const;
  const std::vector<RelationType>& defs() const { return defs_; }
  bool isEmpty() const { return defs_.empty(); }
  // A kind is kept once.
  void Add(RelationType t);
  void Remove(RelationType t);
  // Sets the owner's relationOffset (a group passes it on to its members).
  void InitOwnerRelationOffset(float dx, float dy);

  // The target changed position or size, or the owner's own size changed; each is one step
  // whose counted moves are added to relationOffset.
  void OnTargetMoved();
  void OnTargetResized();
  void OnOwnerSizeChanged(float dw, float dh, Vector2 keptFraction);

 private:
  friend class Relations;
  Rect TargetBox() const;
  void TargetChanged(bool resized);
  UIObject* owner_;
  Handle<Object> ownerHandle_, target_;
  std::vector<RelationType> defs_;
  Rect box_;  // the target's box when last seen
};

// Owner side: the items; target side: the items of other objects that follow this one.
class Relations {
 public:
  explicit Relations(UIObject* owner) : owner_(owner) {}
  ~Relations();
  Relations(const Relations&) = delete;
  Relations& operator=(const Relations&) = delete;

  void Add(UIObject* target, RelationType t);
  void Remove(UIObject* target, RelationType t);
  bool Contains(UIObject* target) const;
  // Whether a relation to `target` moves this object along x (axis 0) or y (axis 1).
  bool MovesWith(UIObject* target, int axis) const;
  void ClearFor(UIObject* target);
  void ClearAll();
  const std::vector<std::shared_ptr<RelationItem>>& items() const { return items_; }
  bool isEmpty() const { return items_.empty(); }

  // Called by the owner's setters.
  void OnMoved();
  void OnResized(float dw, float dh);
  // Drops every tie both ways (the object is going).
  void Dispose();

 private:
  friend class RelationItem;
  void Unregister(RelationItem* item);
  void NotifyFollowers(bool resized);
  UIObject* owner_;
  std::vector<std::shared_ptr<RelationItem>> items_;
  std::vector<std::weak_ptr<RelationItem>> followers_;
  // Set while this object's followers are being told, so a cycle coming back stops here.
  bool notifying_ = false;
  // Set while a Width/Height relation resizes the owner about its pivot.
  bool pivotResize_ = false;
  // Set while an edge relation stretches the owner: its other ties do not compensate.
  bool stretching_ = false;
};

}  // namespace engine::ui
