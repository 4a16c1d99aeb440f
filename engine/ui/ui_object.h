#pragma once
// The base of every UI object: geometry, look, custom data, events, and the engine object that
// mirrors it in the scene (its display object). Nothing is drawn; the state is what tests read.
//
// Display objects: every UI object owns one engine object (a scene object kept across scene
// loads, so its behaviours run) named by displayName(), carrying a DisplayObjectRecord that
// points back to the UI object. A component's children hang directly
// under the component's engine object (there is no inner "Container" object). The engine
// transform follows UI geometry: local position (x, -y, z) in UI units, local scale
// (scaleX, scaleY, 1), local Euler angles (rotationX, rotationY, -rotation).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/display_mesh.h"
#include "engine/ui/event_listener.h"
#include "engine/ui/ui_animation.h"

namespace engine::ui {

class UIComponent;
class UIGroup;
class PackageItem;
class Controller;
class UIObject;
class Relations;
class DisplayObject;
struct ChildDesc;

// Gears and relations are kept as authored data; the controllers and relation items that act
// on them are built on top of these records.
struct GearData {
  std::string kind;        // "xy", "size", "look", "text", "color", "display", ...
  std::string controller;  // controller name in the owning component
  std::map<std::string, std::vector<float>> values;  // page name -> numbers
  std::map<std::string, std::string> texts;          // page name -> text (text gears)
};
struct RelationData {
  std::string target;  // child id in the same component, or "" for the parent
  std::vector<std::string> kinds;
};

// The record component on a display object's engine object: the display object itself
// (display_object.h) derives from it, so the record, the display object and its engine object
// are found from one another.
class DisplayObjectRecord : public Component {
  BRASK_TYPE(DisplayObjectRecord, "Engine.UI", Component)
 public:
  UIObject* owner() const { return owner_; }

 protected:
  void OnDestroyImmediate() override;
  UIObject* owner_ = nullptr;

 private:
  friend class UIObject;
};

class UIObject : public Object {
  BRASK_TYPE(UIObject, "Engine.UI", Object)
  // First and together: the state every move, resize and entrance step reads and writes, so that
  // stepping thousands of objects touches a few cache lines of each, not a line per field.
 protected:
  float x_ = 0, y_ = 0, z_ = 0, width_ = 0, height_ = 0, initWidth_ = 0, initHeight_ = 0;
  Vector2 pivot_, scale_{1, 1}, skew_;
  bool pivotAsAnchor_ = false;
  float rotation_ = 0, rotationX_ = 0, rotationY_ = 0, alpha_ = 1;
  bool visible_ = true, touchable_ = true, grayed_ = false, blackMasked_ = false;

 public:
  // Entrance animation of this object: its delay, time since set-up, target (x, y, alpha).
  float aniDelay = 0, curAniTime = 0;
  Vector3 originValue;
  bool isAniPlaying = false, enableAniAutoStop = true, isHide = false;

 private:
  UIComponent* parent_ = nullptr;
  std::shared_ptr<GameObject> display_;
  Transform* displayTransform_ = nullptr;  // display_'s transform, valid while display_ is held
  std::unique_ptr<Relations> relations_;
  // Who controls this object's entrance, and the last entrance list that took it.
  Handle<Object> aniController_;
  uint64_t entranceListMark_ = 0;
  size_t entranceSlot_ = 0;  // its place in the list of the entrance that took it last

 public:
  UIObject();
  ~UIObject() override;

  // Makes the display object; called once by the factory right after construction.
  void Init();
  template <class T>
  static std::shared_ptr<T> Make() {
    auto o = MakeObject<T>();
    o->Init();
    return o;
  }

  const std::string& id() const { return id_; }
  void set_id(std::string v);
  void set_name(std::string n) override;
  // The name its engine object takes: the object's name, else its id, else its kind ("UIImage"),
  // so that every object can be reached by an engine path.
  std::string displayName() const;

  // Geometry (UI units)
  float x() const { return x_; }
  float y() const { return y_; }
  float z() const { return z_; }
  void set_x(float v) { SetXYZ(v, y_, z_); }
  void set_y(float v) { SetXYZ(x_, v, z_); }
  void set_z(float v) { SetXYZ(x_, y_, v); }
  void SetXY(float x, float y) { SetXYZ(x, y, z_); }
  virtual void SetXYZ(float x, float y, float z);
  Vector2 xy() const { return {x_, y_}; }
  float width() const { return width_; }
  float height() const { return height_; }
  void set_width(float w) { SetSize(w, height_); }
  void set_height(float h) { SetSize(width_, h); }
  virtual void SetSize(float w, float h);
  Vector2 size() const { return {width_, height_}; }
  float initWidth() const { return initWidth_; }
  float initHeight() const { return initHeight_; }
  Vector2 pivot() const { return pivot_; }
  bool pivotAsAnchor() const { return pivotAsAnchor_; }
  void SetPivot(float px, float py, bool asAnchor = false);
  float scaleX() const { return scale_.x; }
  float scaleY() const { return scale_.y; }
  void set_scaleX(float v) { SetScale(v, scale_.y); }
  void set_scaleY(float v) { SetScale(scale_.x, v); }
  // Transforms; `fromGroup` first switches the pivot to the group's centre (see ChangeProperty).
  void SetScale(float sx, float sy, bool fromGroup = false);
  Vector2 skew() const { return skew_; }
  void SetSkew(float sx, float sy, bool fromGroup = false);
  float rotation() const { return rotation_; }
  void set_rotation(float r) { SetRotationZ(r); }
  void SetRotationZ(float r, bool fromGroup = false);
  float rotationX() const { return rotationX_; }
  float rotationY() const { return rotationY_; }
  void SetRotationX(float r, bool fromGroup = false);
  void SetRotationY(float r, bool fromGroup = false);
  // SetRotationX, SetRotationY and SetRotationZ in that order, the transform synced once.
  void SetRotationXYZ(float rx, float ry, float rz, bool fromGroup = false);
  // Rotation changes to pass on; a group hands them to its members. Only groups (asGroup())
  // override it: SetRotationXYZ skips the call for any other object.
  virtual void HandleRotation(float /*rx*/, float /*ry*/, float /*rz*/) {}

  // Group transforms act about the group's centre: members switch between their own pivot
  // (normalPivot) and the group's centre in their box (groupPivot) without moving.
  Vector3 groupPosition, normalPosition;
  Vector2 groupPivot, normalPivot;
  bool isFromGroup = false;
  void ChangeProperty(bool fromGroup);
  // Records the built position and pivot and the group's centre; call once the object has its
  // parent and group.
  void InitGroupFields();
  // The top-left corner in stage UI units (positions of every ancestor added up).
  Vector2 LocalToGlobal(Vector2 p) const;

  // Look and state
  float alpha() const { return alpha_; }
  virtual void set_alpha(float a);
  bool visible() const { return visible_; }
  void set_visible(bool v);
  // Visible, and not hidden by its group.
  bool internalVisible() const;
  bool touchable() const { return touchable_; }
  void set_touchable(bool t) {
    if (t != touchable_) ++hitVersion;
    touchable_ = t;
  }
  bool grayed() const { return grayed_; }
  virtual void set_grayed(bool g);
  bool blackMasked() const { return blackMasked_; }
  virtual void set_blackMasked(bool b);
  // The mesh a drawing object shows through (null for containers, groups and wrappers), and its
  // material flags: its own (grayed, black-masked) with those its containers pass down.
  DisplayMesh* displayMesh() const { return mesh_.get(); }
  uint32_t materialFlags() const { return ownMaterialFlags() | inheritedFlags_; }
  // The panel's sorting order, which every object of its tree takes (no per-draw index): an
  // object reads the last order set, its own or one set on a tree above it, so objects added
  // after a panel was numbered take its order too, and numbering a panel costs nothing per object.
  int32_t sortingOrder() const;
  virtual void set_sortingOrder(int32_t v);
  // Sets the order of this object's whole tree at once; the objects below that draw through
  // renderers (RefreshSortingOrder) are told, and the mesh renderers of the tree take it at the
  // next stage update (so numbering a panel stays free of its size however often it happens).
  void SetTreeSortingOrder(int32_t v);
  // Once added below a numbered tree: its mesh renderers take their orders at the next stage update.
  void SyncMeshSortingInTree();
  // Gives the mesh renderers of the trees numbered or moved since the last call the orders their
  // objects read (the stage update calls it).
  static void UpdateMeshSorting();
  // The object above this one for sorting: its parent (a hosted wrapper: its host).
  virtual UIObject* sortingParent() const;

  // The custom data text authored with the object; userData is the scripts' own text.
  const std::string& data() const { return texts_ ? texts_->data : EmptyText(); }
  void set_data(std::string d) { SetText(&Texts::data, std::move(d)); }
  const std::string& userData() const { return texts_ ? texts_->userData : EmptyText(); }
  void set_userData(std::string d) { SetText(&Texts::userData, std::move(d)); }
  int32_t sort = 0;  // key for UIComponent::SortChildren
  // Reads the translatable texts from the object's description `desc` inside the component
  // item `owner`, translated where the translation source has them; a plain object reads none.
  void refreshText(const PackageItem& owner, const ChildDesc& desc);
  // Kills every toolkit tween whose target is this object (completing them when `complete`).
  void Kill(bool complete = false);

  // Effect fields: the alpha treated as full, and the running sum of relation moves.
  float originAlpha = 1;
  Vector2 relationOffset;
  // Sets relationOffset; a group passes it on to its members.
  void InitOwnerRelationOffset(float dx, float dy);
  bool isEffectPosInit = false;

  // Entrance of the objects of `list` (copied, each object once), staggered by their index, or
  // of this object alone after `delay` seconds; this object controls it. A ratio of 0 or less
  // ends it at once. The list form does not use `unitType`.
  void PlayUIAnimation(const std::vector<UIObject*>& list, AnimOrientation orien, bool isFlip, float moveDistance,
                       float delay, float ratio, float overshot, AnimUnitType unitType = AnimUnitType::None);
  virtual void PlayUIAnimation(AnimOrientation orien, bool isFlip, float moveDistance, float delay, float ratio,
                               float overshot, AnimUnitType unitType = AnimUnitType::None);
  void InitUIAnimation(UIObject* obj, float delay);
  void StopAllUIAnimation();
  void StopObjAnimation(UIObject* obj);
  // The per-tick step of the entrance this object controls; removes itself when all ended.
  void AniUpdate();
  void SingleAnimationUpdate(UIObject* obj);

  // Hierarchy
  UIComponent* parent() const { return parent_; }
  UIGroup* group() const;
  void set_group(UIGroup* g);
  const std::string& groupId() const { return texts_ ? texts_->groupId : EmptyText(); }
  void set_groupId(std::string id) { SetText(&Texts::groupId, std::move(id)); }
  void RemoveFromParent();
  // The package item this object was made from (none for objects made in code).
  const std::shared_ptr<PackageItem>& packageItem() const { return packageItem_; }
  void set_packageItem(std::shared_ptr<PackageItem> item) { packageItem_ = std::move(item); }

  std::vector<GearData> gears;
  // A registered controller changed page: the gears bound to it apply their page's values.
  virtual void HandleControllerChanged(Controller* c);
  std::vector<RelationData> relationData;  // as authored; the package build ties them up
  // The relations this object follows (and is followed by); made on first use.
  Relations& relations();
  bool hasRelations() const { return relations_ != nullptr; }

  // The engine object that shows this object: null once disposed.
  GameObject* displayObject() const { return display_.get(); }
  // The toolkit's display object on it (a container for components, a shape for graphs).
  DisplayObject* displayObjectComponent() const;

  // Events (the toolkit's touch and click events; handlers get an EventContext).
  EventList onClick, onTouchBegin, onTouchMove, onTouchEnd, onRollOver, onRollOut, onSizeChanged,
      onPositionChanged, onAddedToStage, onRemovedFromStage;
  // Calls the listeners of `type` on this object, then on each ancestor until stopped.
  void BubbleEvent(const std::string& type, std::shared_ptr<EventContext> ctx);
  virtual EventList* EventByName(const std::string& type);
  // The listener scripts reach the event `type` through (null for an unknown type or once
  // disposed); made on first use, and read as destroyed once the object is disposed.
  EventListener* listener(const std::string& type);

  bool isDisposed() const { return destroyed(); }
  // Bumped by every change that can move what a touch hits (positions, sizes, visibility,
  // touchability, the child lists), so the stage knows when its hit index is stale.
  static inline uint64_t hitVersion = 0;
  // Disposes the object (and for components, its children); its display object goes with it.
  void Dispose() { Object::DestroyImmediate(this); }

 protected:
  void OnDestroyImmediate() override;
  // Kinds that add to their display object (a mesh, a group's container) do it here, once the
  // display object exists.
  virtual void OnInit() {}
  // The UI shader a drawing kind's mesh uses; none for objects that draw nothing themselves.
  virtual const std::string* meshShader() const { return nullptr; }
  // Adds this kind's display object to its engine object.
  virtual DisplayObject* AddDisplayObject(GameObject& go);
  uint32_t ownMaterialFlags() const;
  // Takes the flags passed down from the containers above and updates the mesh (a component
  // passes the result on to its children).
  void SetInheritedMaterialFlags(uint32_t f);
  virtual void UpdateMaterialFlags();
  uint32_t inheritedFlags_ = 0;
  virtual void OnDispose() {}
  virtual void HandleSizeChanged() {}
  void SyncTransform();
  // Rotation shown by the display object (a group's container never turns).
  virtual float displayRotation() const { return rotation_; }
  // This object as a group, else nullptr (the scale and skew setters ask on every call).
  virtual UIGroup* asGroup() { return nullptr; }

  std::string id_;
  int32_t sortingOrder_ = 0;
  // Objects whose renderers follow the sorting order: told when a tree order above them changes.
  virtual void RefreshSortingOrder() {}
  static void AddSortingFollower(UIObject* o);
  // Texts most objects never get, made on the first one set.
  struct Texts {
    std::string data, userData, groupId;
  };
  std::unique_ptr<Texts> texts_;
  static const std::string& EmptyText();
  void SetText(std::string Texts::*which, std::string v);

 private:
  friend class UIComponent;
  friend class UIPackage;
  Handle<Object> group_;
  std::shared_ptr<PackageItem> packageItem_;
  std::unique_ptr<DisplayMesh> mesh_;
  // The display object's record, kept so disposal need not search the components for it.
  Handle<DisplayObjectRecord> record_;
  // Passes over many objects ask for the memory of those a few steps ahead, so that the cache
  // misses overlap instead of coming one after another. Stage 0 fetches the object itself,
  // stage 1 (once that arrived) its engine object and transform, stage 2 their components.
  void Prefetch(int stage) const;
  // Entrance animation: what this object controls.
  friend class UIList;
  EntranceControl& entrance();
  bool StartEntrance(AnimOrientation orien, bool isFlip, float moveDistance, float ratio, float overshot);
  // Adds `o` to the objects of the entrance this object runs.
  void AddEntranceObject(UIObject* o);
  // A disposed object leaves the list of the entrance that took it at once, so that its memory
  // goes with it rather than when the entrance ends.
  void LeaveEntranceList();
  std::unique_ptr<EntranceControl> entrance_;
  std::vector<std::shared_ptr<EventListener>> listeners_;
  // Which write of the sorting order is the latest: own writes and tree writes share a clock.
  uint64_t sortingStamp_ = 0, treeSortingStamp_ = 0;
  int32_t treeSortingOrder_ = 0;
  bool meshSortingPending_ = false;
  void QueueMeshSorting();
  // Gives the mesh renderers of this object's tree the sorting order each object reads, the tree
  // order above it being (stamp, order).
  void SyncMeshSorting(uint64_t stamp, int32_t order);
  // The clipping state of the containers this object is drawn in, written into its material.
  void ApplyClipState(const ClipState& s);
};

}  // namespace engine::ui
