#pragma once
// UI components: children in index order, controllers, the kind tag, bounds and scroll state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/controller.h"
#include "engine/ui/ui_clipping.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {

class Container;
class ScrollPane;
class Transition;

// The component kind tag; each kind sets its own when made.
enum class CompType : int32_t {
  Component = 0, Button = 1, ComboBox = 2, Label = 3, List = 4, ProgressBar = 5, Root = 6,
  ScrollBar = 7, Slider = 8, Window = 9,
};

// What a component does with children outside its rectangle: shows them, clips them to it, or
// clips them to its scroll pane's view.
enum class OverflowType : int32_t { Visible = 0, Hidden = 1, Scroll = 2 };

struct ScrollPaneState {
  Vector2 viewSize, contentSize, scrollPos;
  bool horizontal = false, vertical = true;
};

class UIComponent : public UIObject {
  BRASK_TYPE(UIComponent, "Engine.UI", UIObject)
 public:
  CompType compType = CompType::Component;
  // The pending-bounds flag and the visible-only bounds switch.
  bool boundsChanged = false;
  bool onlyVisibleBounds = false;
  bool fairyBatching = false;  // draw-call batching

  // How deep a UI tree may be (levels from its top object); adding a child that would make it
  // deeper is refused with an error.
  static constexpr int32_t kMaxTreeDepth = 1000;
  int32_t numChildren() const { return static_cast<int32_t>(children_.size()); }
  const std::vector<std::shared_ptr<UIObject>>& children() const { return children_; }
  UIObject* AddChild(std::shared_ptr<UIObject> child);
  // Adds (or moves) `child` at `index`, clamped to the child count.
  UIObject* AddChildAt(std::shared_ptr<UIObject> child, int32_t index);
  void RemoveChild(UIObject* child, bool dispose = false);
  void RemoveChildAt(int32_t index, bool dispose = false);
  void RemoveChildren(bool dispose = false);
  UIObject* GetChildAt(int32_t index) const;
  // The first child with that name; a "." path walks into child components.
  UIObject* GetChild(const std::string& name) const;
  UIObject* GetChildByPath(const std::string& path) const;
  UIObject* GetChildById(const std::string& id) const;
  int32_t GetChildIndex(const UIObject* child) const;
  void SetChildIndex(UIObject* child, int32_t index);
  // Orders the children by their `sort` key, ascending.
  void SortChildren();
  // Re-reads each direct child's texts from this component's description (children by id).
  using UIObject::refreshText;
  void refreshText();

  // The display container scripts receive: this component's own engine object.
  GameObject* container() const { return displayObject(); }
  // The toolkit's container on it (null once disposed).
  Container* containerComponent() const;

  // Controllers
  const std::vector<std::shared_ptr<Controller>>& controllers() const { return controllers_; }
  Controller* AddController(const std::string& name);
  Controller* GetController(const std::string& name) const;
  Controller* GetControllerAt(int32_t i) const;

  // Transitions, by name and in authored order (null when there is none).
  Transition* GetTransition(const std::string& name) const;
  Transition* GetTransitionAt(int32_t index) const;
  int32_t numTransitions() const { return static_cast<int32_t>(transitions_.size()); }
  void AddTransition(std::shared_ptr<Transition> t);

  // Bounds of the children (visible ones only when onlyVisibleBounds): x, y, width, height.
  Rect GetBounds() const;

  // Lists and scroll panes; a component without one answers false.
  bool hasScrollPane = false;
  ScrollPaneState scrollPane;
  // The scrolling over that state (made on first use; null without a scroll pane or once
  // disposed).
  ScrollPane* scrollPaneObject();
  // Sets the scroll position (ScrollPane clamps it first): the content moves by it.
  void SetScrollPos(Vector2 pos);
  // How far the children are drawn (and hit) from their positions: minus the scroll position of
  // a scroll pane; a virtual list shows other items instead of moving its children.
  virtual Vector2 contentOffset() const;

  // Clipping. Overflow hidden clips the children to the component's rectangle, scroll to its
  // scroll pane's view (the rectangle while the view size is 0); clipSoftness (x for the left and
  // right edges, y for top and bottom, UI units) makes the edges soft. A mask (one of the
  // children) writes the stencil and the other children are drawn one stencil level deeper.
  // Nested clipping containers intersect. The state is computed in world units from the
  // component's engine transform at every stage update, before the after-update callbacks, and
  // written into the own material of every drawing object inside (ClipState, ui_clipping.h).
  OverflowType overflow() const { return overflow_; }
  void set_overflow(OverflowType v);
  Vector2 clipSoftness() const { return clipSoftness_; }
  void set_clipSoftness(Vector2 v);
  UIObject* mask() const;
  // Takes a child as the mask (null: none); an object that is not a child is refused.
  void set_mask(UIObject* child);
  bool clipsChildren() const { return overflow_ != OverflowType::Visible || mask_.get() != nullptr; }
  // The size of the area that clips the children from the top-left corner: the component's own,
  // or a scroll pane's view once that has a size.
  Vector2 clipSize() const;
  // The state the children (the mask aside) were given at the last stage update.
  const ClipState& childClip() const { return childClip_; }
  // Brings every clipping container's state up to date (the stage update calls it).
  static void UpdateClipping();

  void set_grayed(bool g) override;
  void set_blackMasked(bool b) override;

 protected:
  void OnDispose() override;
  DisplayObject* AddDisplayObject(GameObject& go) override;
  // The container passes its flags on to everything inside it, children added later too.
  void UpdateMaterialFlags() override;

 private:
  friend class UIObject;
  void Detach(UIObject* child);
  // Clipping bookkeeping: the nearest clipping container at or above this one; the states given
  // to the children and to the mask; whether the children must be given them again.
  UIComponent* ClipOwner();
  void ClippingChanged();
  void ApplyClipRegion();
  static void ApplyClip(UIObject* o, const ClipState& s);
  // Computes the state inside this container from the one above it, written when it changed.
  void UpdateClipState(const ClipState& outer);
  OverflowType overflow_ = OverflowType::Visible;
  Vector2 clipSoftness_;
  Handle<Object> mask_;
  ClipState childClip_, maskClip_;
  bool clipDirty_ = false, clipRegistered_ = false, clipUpdated_ = false;
  std::vector<std::shared_ptr<UIObject>> children_;
  std::vector<std::shared_ptr<Controller>> controllers_;
  std::shared_ptr<ScrollPane> scrollPaneObject_;
  std::vector<std::shared_ptr<Transition>> transitions_;
};

}  // namespace engine::ui
