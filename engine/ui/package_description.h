#pragma once
// The package description: our own JSON format, parsed and checked before anything is registered.
//
// {"id": "m1x0", "name": "Main",
//  "items": [
//    {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 512, "height": 512},
//    {"id": "i0", "type": "image", "name": "bg", "atlas": "a0", "rect": [0, 0, 64, 64]},
//    {"id": "s0", "type": "sound", "name": "click", "file": "click.mp3"},
//    {"id": "f0", "type": "font", "name": "digits", "atlas": "a0", "fontSize": 20, "lineHeight": 24,
//     "glyphs": [{"char": "1", "rect": [64, 0, 10, 20], "advance": 11}]},
//    {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300,
//     "extension": "label", "customData": "order=2\npopup=1",
//     "overflow": "hidden", "clipSoftness": [4, 4], "mask": "n2",
//     "controllers": [{"name": "tab", "pages": ["a", "b"], "selected": 0}],
//     "transitions": [{"name": "pop", "items": [{"time": 0, "target": "n1", "type": "Alpha", "value": [0],
//                      "duration": 0.3, "end": [1], "ease": "QuadOut", "label": "fade"}]}],
//     "children": [{"type": "text", "id": "n1", "name": "title", "text": "Hello", ...}]}]}
//
// Child types: image, movieclip, graph, loader, loader3d, group, text, richtext, inputtext,
// component, list. Component extensions: button, combobox, label, progressbar, scrollbar,
// slider, window (anything else is a plain component).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

enum class PackageItemType : int32_t { Image = 0, MovieClip = 1, Sound = 2, Component = 3, Atlas = 4, Font = 5, Misc = 7 };
enum class ObjectType : int32_t {
  Image = 0, MovieClip = 1, Graph = 3, Loader = 4, Group = 5, Text = 6, RichText = 7, InputText = 8,
  Component = 9, List = 10, Loader3D = 17,
};
enum class ListLayoutType : int32_t { SingleColumn = 0, SingleRow = 1, FlowHorizontal = 2, FlowVertical = 3, Pagination = 4 };

struct ControllerDesc {
  std::string name;
  std::vector<std::string> pages;
  int32_t selected = 0;
};

struct ChildDesc {
  ObjectType type = ObjectType::Image;
  std::string id, name, src, pkg, group, customData;
  float x = 0, y = 0, z = 0, width = 0, height = 0;
  bool hasSize = false, pivotAsAnchor = false, visible = true, touchable = true, grayed = false;
  Vector2 pivot, scale{1, 1}, skew;
  float rotation = 0, rotationX = 0, rotationY = 0, alpha = 1;
  std::vector<RelationData> relations;
  std::vector<GearData> gears;
  // text kinds
  std::string text, prompt, restrict;
  TextFormat format;
  AutoSizeType autoSize = AutoSizeType::Both;
  bool singleLine = false;
  // button and label
  std::string title, selectedTitle, relatedController;
  bool selected = false;
  // progress bar
  double value = 0, max = 100;
  // loader
  std::string url;
  // list
  ListLayoutType layout = ListLayoutType::SingleColumn;
  int32_t lineGap = 0, columnGap = 0, lineCount = 0, columnCount = 0, numItems = 0;
  bool virtualList = false, foldInvisibleItems = false;
  std::string defaultItem;
};

// A transition: timed items that set or tween one property of the component or of a child.
// Properties: "XY", "Size", "Scale", "Alpha", "Rotation", "Visible" (1 or 0).
enum class TransitionProperty : int32_t { XY = 0, Size = 1, Scale = 2, Alpha = 3, Rotation = 4, Visible = 5 };
struct TransitionItemDesc {
  float time = 0;      // seconds from the start
  float duration = 0;  // 0: the value is set at `time`; else tweened from `value` to `end`
  std::string target;  // child id; "" for the component itself
  std::string label;
  TransitionProperty property = TransitionProperty::XY;
  std::vector<float> value, end;  // as many numbers as the property takes
  int32_t ease = 2;               // EaseType, quad out by default
};
struct TransitionDesc {
  std::string name;
  std::vector<TransitionItemDesc> items;
};

struct ComponentDesc {
  float width = 0, height = 0;
  CompType compType = CompType::Component;
  std::string customData;
  // Clipping: "overflow" ("visible", "hidden", "scroll"), "clipSoftness" [x, y], "mask" (a child id).
  OverflowType overflow = OverflowType::Visible;
  Vector2 clipSoftness;
  std::string mask;
  std::vector<ControllerDesc> controllers;
  std::vector<TransitionDesc> transitions;
  std::vector<ChildDesc> children;
  // Objects one instance makes, nested components and list items included; each transition
  // item counts as one, since every instance keeps its own copy.
  int64_t objectCount = 1;
};

// A bitmap font: glyph rectangles in its atlas, authored at `size`.
struct BitmapGlyph {
  Rect rect;
  float advance = 0;
};
struct BitmapFontDesc {
  int32_t size = 12;
  float lineHeight = 12;
  std::map<uint32_t, BitmapGlyph> glyphs;
};

struct ItemDesc {
  PackageItemType type = PackageItemType::Misc;
  std::string id, name, file, atlas;
  int32_t width = 0, height = 0;
  Rect rect;
  std::shared_ptr<ComponentDesc> component;
  std::shared_ptr<const BitmapFontDesc> font;
};

struct PackageDesc {
  std::string id, name;
  std::vector<ItemDesc> items;
};

// Limits that keep a description from growing memory without bound.
struct DescriptionLimits {
  static constexpr size_t kMaxItems = 100000;
  static constexpr size_t kMaxChildren = 10000;
  static constexpr int32_t kMaxListItems = 10000;
  static constexpr int64_t kMaxObjectsPerComponent = 200000;
  // The largest size or position a description may give (and a script may set where it
  // sizes what a component lays out).
  static constexpr float kMaxCoordinate = 1e7f;
};

// Parses and checks a description. On failure answers false with `error` naming the package
// (`packageName`) and the JSON offset of the fault.
bool ParsePackageDescription(std::string_view json, const std::string& packageName, PackageDesc& out, std::string& error);

}  // namespace engine::ui
