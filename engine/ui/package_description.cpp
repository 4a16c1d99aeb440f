/*
 * Turns a package's JSON text into a PackageDesc, or into an error message with an offset in the
 * text. ReadPackage walks the document through small typed readers that apply defaults and limits,
 * then CheckReferences tests the links between items once they have all been read. A failing step
 * throws a DescError pointing at the offending JSON value, and ParsePackageDescription catches it
 * while the document is still alive. The result is built in a local object, so the caller's output
 * changes only on success. Member lookups share a per-thread digest that is reset around each
 * parse.
 */
#include "engine/ui/package_description.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/json_reader.h"
#include "engine/ui/ui_relations.h"

namespace engine::ui {

namespace {

using Value = rapidjson::Value;

// Points into the parsed document and does not own the value, so it has to be handled before the
// document is destroyed.
struct DescError {
  const Value* at;
  std::string what;
};

[[noreturn]] void Fail(const Value& at, std::string what) { throw DescError{&at, std::move(what)}; }

// Pre-order index of `target` among the document's values (object keys not counted).
int64_t PreorderIndex(const Value& root, const Value* target) {
  // An explicit stack instead of recursion, so deep nesting cannot exhaust the call stack.
  std::vector<const Value*> stack{&root};
  int64_t index = 0;
  while (!stack.empty()) {
    const Value* v = stack.back();
    stack.pop_back();
    if (v == target) return index;
    ++index;
    if (v->IsObject()) {
      // Pushed last to first, so the first member is popped first, as in the text. For
      // {"a":[1,2],"b":3} the root is 0, the array 1, its numbers 2 and 3, and the value of b is
      // 4.
      for (auto m = v->MemberEnd(); m != v->MemberBegin();) stack.push_back(&(--m)->value);
    } else if (v->IsArray()) {
      for (auto e = v->End(); e != v->Begin();) stack.push_back(--e);
    }
  }
  return -1;
}

// Counts value events while reading, and stops at the wanted one: its end offset in the text.
struct OffsetFinder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, OffsetFinder> {
  const rapidjson::StringStream* stream = nullptr;
  int64_t wanted = 0, seen = 0;
  size_t offset = 0;
  // Counts in the order PreorderIndex uses, so the same number means the same value in both.
  // Returning false makes the reader stop.
  bool Hit() {
    if (seen++ == wanted) {
      offset = stream->Tell();
      return false;
    }
    return true;
  }
  // The base handler sends nulls, booleans, numbers and strings here, so one method counts all
  // plain values.
  bool Default() { return Hit(); }
  // Containers count when they open, before their contents, which is what makes the order
  // pre-order.
  bool StartObject() { return Hit(); }
  bool StartArray() { return Hit(); }
  // Overridden because the base handler treats a key as a string value, which would shift the
  // count.
  bool Key(const char*, rapidjson::SizeType, bool) { return true; }
  bool EndObject(rapidjson::SizeType) { return true; }
  bool EndArray(rapidjson::SizeType) { return true; }
};

// Parsed values do not carry their place in the text, so the text is read a second time up to the
// value with the same index. This costs nothing unless a description fails. A value that is not in
// the document gives 0.
size_t OffsetOf(std::string_view json, const Value& root, const Value* at) {
  const int64_t index = PreorderIndex(root, at);
  if (index < 0) return 0;
  // The stream reads up to a terminating zero, which a string_view does not promise.
  std::string text(json);
  rapidjson::StringStream ss(text.c_str());
  OffsetFinder f;
  f.stream = &ss;
  f.wanted = index;
  rapidjson::Reader reader;
  // The result is not looked at, since stopping at the wanted value counts as a parse error for
  // the reader. The iterative flag keeps deep nesting off the call stack.
  reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(ss, f);
  return f.offset;
}

// Maps a name to one of 64 bits by its length and first byte, so `len` must be above 0. For "id"
// that is 2 * 31 + 105 = 167, and 167 & 63 = 39. Names may share a bit.
uint64_t KeyBit(const char* key, size_t len) { return uint64_t{1} << ((len * 31 + static_cast<unsigned char>(key[0])) & 63); }

// Most keys asked for are absent; a one-word digest of the object's member names, made once per
// object, answers those without scanning the members.
// Reset by every parse: a new document may reuse the addresses of the last one.
thread_local const Value* digested = nullptr;
// Means something only for the object `digested` points at, so the two are set together.
thread_local uint64_t digest = 0;

// Gives null for an absent key and also when `obj` is no object. The digest covers one object at a
// time, so reading all of one object's keys in a row is cheap, while switching between objects
// rebuilds it.
const Value* Member(const Value& obj, const char* key) {
  if (!obj.IsObject()) return nullptr;
  if (digested != &obj) {
    digest = 0;
    for (auto& m : obj.GetObject())
      if (m.name.GetStringLength() > 0) digest |= KeyBit(m.name.GetString(), m.name.GetStringLength());
    digested = &obj;
  }
  const size_t len = std::strlen(key);
  // A clear bit proves the key absent. A set bit may come from another name, so the real search
  // still follows.
  if (len == 0 || !(digest & KeyBit(key, len))) return nullptr;
  auto it = obj.FindMember(rapidjson::StringRef(key, len));
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

// Only an absent key takes the default: a JSON null is present and is refused as not being a
// string. The readers below treat null the same way.
std::string Str(const Value& obj, const char* key, const std::string& def = "") {
  const Value* v = Member(obj, key);
  if (!v) return def;
  if (!v->IsString()) Fail(*v, std::string("\"") + key + "\" must be a string");
  return std::string(v->GetString(), v->GetStringLength());
}

std::string RequiredStr(const Value& obj, const char* key) {
  const Value* v = Member(obj, key);
  // The error points at the bad value when there is one, else at the object that lacks the key.
  if (!v || !v->IsString() || v->GetStringLength() == 0)
    Fail(v ? *v : obj, std::string("\"") + key + "\" must be a non-empty string");
  return std::string(v->GetString(), v->GetStringLength());
}

// The magnitude limit of 1e7 applies to values from the text; `def` is returned without a check.
double Num(const Value& obj, const char* key, double def) {
  const Value* v = Member(obj, key);
  if (!v) return def;
  if (!v->IsNumber() || !std::isfinite(v->GetDouble()) || std::fabs(v->GetDouble()) > 1e7)
    Fail(*v, std::string("\"") + key + "\" must be a finite number");
  return v->GetDouble();
}

// Both bounds are inclusive and have to fit in 32 bits, because the cast at the end relies on
// them. A number written as 3.0 is read as a double and refused.
int32_t Int(const Value& obj, const char* key, int32_t def, int64_t lo, int64_t hi) {
  const Value* v = Member(obj, key);
  if (!v) return def;
  if (!v->IsInt64() || v->GetInt64() < lo || v->GetInt64() > hi)
    Fail(*v, std::string("\"") + key + "\" must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int32_t>(v->GetInt64());
}

bool Bool(const Value& obj, const char* key, bool def) {
  const Value* v = Member(obj, key);
  if (!v) return def;
  if (!v->IsBool()) Fail(*v, std::string("\"") + key + "\" must be true or false");
  return v->GetBool();
}

Vector2 Pair(const Value& obj, const char* key, Vector2 def) {
  const Value* v = Member(obj, key);
  if (!v) return def;
  auto ok = [](const Value& n) { return n.IsNumber() && std::isfinite(n.GetDouble()) && std::fabs(n.GetDouble()) <= 1e7; };
  if (!v->IsArray() || v->Size() != 2 || !ok((*v)[0]) || !ok((*v)[1]))
    Fail(*v, std::string("\"") + key + "\" must be a pair of finite numbers");
  return {static_cast<float>((*v)[0].GetDouble()), static_cast<float>((*v)[1].GetDouble())};
}

const Value& Array(const Value& obj, const char* key, size_t max, const char* what) {
  // Shared by all calls, so a reference to it stays valid. It is not part of the document, so an
  // error must not be located at it: no offset would be found.
  static const Value empty(rapidjson::kArrayType);
  const Value* v = Member(obj, key);
  if (!v) return empty;
  if (!v->IsArray()) Fail(*v, std::string("\"") + key + "\" must be an array");
  if (v->Size() > max) Fail(*v, std::string("too many ") + what + " (" + std::to_string(v->Size()) + ", at most " + std::to_string(max) + ")");
  return *v;
}

// Callers mostly use it as a check. It matters before Member, which treats a value that is no
// object as having no keys.
const Value& Object(const Value& v, const char* what) {
  if (!v.IsObject()) Fail(v, std::string(what) + " must be an object");
  return v;
}

PackageItemType ItemType(const Value& item) {
  static const std::map<std::string, PackageItemType> kinds = {
      {"image", PackageItemType::Image}, {"movieclip", PackageItemType::MovieClip}, {"sound", PackageItemType::Sound},
      {"component", PackageItemType::Component}, {"atlas", PackageItemType::Atlas}, {"font", PackageItemType::Font},
      {"misc", PackageItemType::Misc}};
  const std::string t = RequiredStr(item, "type");
  auto it = kinds.find(t);
  // Member cannot give null here, because RequiredStr has just found the key.
  if (it == kinds.end()) Fail(*Member(item, "type"), "unknown item type \"" + t + "\"");
  return it->second;
}

ObjectType ChildType(const Value& child) {
  static const std::map<std::string, ObjectType> kinds = {
      {"image", ObjectType::Image}, {"movieclip", ObjectType::MovieClip}, {"graph", ObjectType::Graph},
      {"loader", ObjectType::Loader}, {"loader3d", ObjectType::Loader3D}, {"group", ObjectType::Group},
      {"text", ObjectType::Text}, {"richtext", ObjectType::RichText}, {"inputtext", ObjectType::InputText},
      {"component", ObjectType::Component}, {"list", ObjectType::List}};
  const std::string t = RequiredStr(child, "type");
  auto it = kinds.find(t);
  if (it == kinds.end()) Fail(*Member(child, "type"), "unknown child type \"" + t + "\"");
  return it->second;
}

// Unlike an unknown item type, a missing or unknown extension is no error and gives a plain
// component.
CompType Extension(const Value& item) {
  static const std::map<std::string, CompType> kinds = {
      {"button", CompType::Button}, {"combobox", CompType::ComboBox}, {"label", CompType::Label},
      {"progressbar", CompType::ProgressBar}, {"scrollbar", CompType::ScrollBar}, {"slider", CompType::Slider},
      {"window", CompType::Window}};
  const std::string e = Str(item, "extension");
  auto it = kinds.find(e);
  return it == kinds.end() ? CompType::Component : it->second;
}

AlignType Align(const Value& v) {
  const std::string a = Str(v, "align", "left");
  return a == "center" ? AlignType::Center : a == "right" ? AlignType::Right : AlignType::Left;
}

// "#RRGGBB" or "#RRGGBBAA".
Color ColorOf(const Value& v, const char* key, Color def) {
  const std::string c = Str(v, key);
  // An empty string counts as no colour, so it takes the default instead of failing.
  if (c.empty()) return def;
  if ((c.size() != 7 && c.size() != 9) || c[0] != '#') Fail(*Member(v, key), "colour must be #RRGGBB or #RRGGBBAA");
  uint32_t out = 0;
  for (size_t i = 1; i < c.size(); ++i) {
    const char h = c[i];
    int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    if (d < 0) Fail(*Member(v, key), "colour must be #RRGGBB or #RRGGBBAA");
    // Each digit shifts the earlier ones up by four bits, so eight digits fill the 32 bits
    // exactly.
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  // Without an alpha part the colour is opaque: "#FF8000" becomes 0xFF8000FF, that is 255, 128, 0
  // and alpha 255.
  if (c.size() == 7) out = (out << 8) | 0xFF;
  auto byte = [out](int shift) { return static_cast<uint8_t>(out >> shift); };
  return Color32{byte(24), byte(16), byte(8), byte(0)}.ToColor();
}

// Fills the two lists that any type of child may have. Names are kept as text: whether a target or
// a controller exists is not checked here.
void ReadGearsAndRelations(const Value& v, ChildDesc& c) {
  for (auto& r : Array(v, "relations", 64, "relations").GetArray()) {
    Object(r, "a relation");
    RelationData rd;
    rd.target = Str(r, "target");
    for (auto& k : Array(r, "kinds", 64, "relation kinds").GetArray()) {
      if (!k.IsString()) Fail(k, "relation kinds must be strings");
      rd.kinds.emplace_back(k.GetString(), k.GetStringLength());
      // The parsed type is thrown away. The call only makes sure the name is known, so a bad one
      // fails here with its offset.
      if (RelationType t; !ParseRelationType(rd.kinds.back(), t)) Fail(k, "unknown relation kind \"" + rd.kinds.back() + "\"");
    }
    c.relations.push_back(std::move(rd));
  }
  for (auto& g : Array(v, "gears", 16, "gears").GetArray()) {
    Object(g, "a gear");
    GearData gd;
    gd.kind = RequiredStr(g, "kind");
    gd.controller = RequiredStr(g, "controller");
    if (const Value* pages = Member(g, "pages")) {
      if (!pages->IsObject()) Fail(*pages, "\"pages\" must be an object");
      for (auto& p : pages->GetObject()) {
        std::string page(p.name.GetString(), p.name.GetStringLength());
        if (p.value.IsString()) {
          gd.texts[page] = std::string(p.value.GetString(), p.value.GetStringLength());
          // Makes an empty number list for the page, so `values` has an entry for each page, those
          // with a text included.
          gd.values[page];
          continue;
        }
        if (!p.value.IsArray() || p.value.Size() > 8) Fail(p.value, "gear values must be a text or up to 8 numbers");
        auto& nums = gd.values[page];
        for (auto& n : p.value.GetArray()) {
          if (!n.IsNumber()) Fail(n, "gear values must be numbers");
          nums.push_back(static_cast<float>(n.GetDouble()));
        }
      }
    }
    c.gears.push_back(std::move(gd));
  }
}

// Reads what all children share first, then what the type adds. Keys that belong to another type
// are not looked at, so a "url" on an image is neither used nor refused.
ChildDesc ReadChild(const Value& v) {
  Object(v, "a child");
  ChildDesc c;
  c.type = ChildType(v);
  c.id = Str(v, "id");
  c.name = Str(v, "name");
  c.src = Str(v, "src");
  c.pkg = Str(v, "pkg");
  c.group = Str(v, "group");
  c.customData = Str(v, "customData");
  c.x = static_cast<float>(Num(v, "x", 0));
  c.y = static_cast<float>(Num(v, "y", 0));
  c.z = static_cast<float>(Num(v, "z", 0));
  // Tells a given size from a missing one, which the numbers cannot: both may be 0. One of the two
  // keys is enough, and the other then reads as 0.
  c.hasSize = Member(v, "width") || Member(v, "height");
  c.width = static_cast<float>(Num(v, "width", 0));
  c.height = static_cast<float>(Num(v, "height", 0));
  c.pivot = Pair(v, "pivot", {0, 0});
  c.pivotAsAnchor = Bool(v, "anchor", false);
  c.scale = Pair(v, "scale", {1, 1});
  c.skew = Pair(v, "skew", {0, 0});
  c.rotation = static_cast<float>(Num(v, "rotation", 0));
  c.rotationX = static_cast<float>(Num(v, "rotationX", 0));
  c.rotationY = static_cast<float>(Num(v, "rotationY", 0));
  c.alpha = static_cast<float>(Num(v, "alpha", 1));
  c.visible = Bool(v, "visible", true);
  c.touchable = Bool(v, "touchable", true);
  c.grayed = Bool(v, "grayed", false);
  ReadGearsAndRelations(v, c);
  switch (c.type) {
    case ObjectType::Text:
    case ObjectType::RichText:
    case ObjectType::InputText: {
      c.text = Str(v, "text");
      c.prompt = Str(v, "prompt");
      c.restrict = Str(v, "restrict");
      c.format.font = Str(v, "font");
      c.format.size = Int(v, "fontSize", 12, 1, 1000);
      c.format.color = ColorOf(v, "color", Color::black());
      c.format.align = Align(v);
      c.format.lineSpacing = Int(v, "lineSpacing", 3, -1000, 1000);
      c.format.letterSpacing = Int(v, "letterSpacing", 0, -1000, 1000);
      const std::string a = Str(v, "autoSize", "both");
      // Unknown words fall back to Both without an error, and so do unknown layouts of a list,
      // which become SingleColumn.
      c.autoSize = a == "none" ? AutoSizeType::None : a == "height" ? AutoSizeType::Height
                 : a == "shrink" ? AutoSizeType::Shrink : AutoSizeType::Both;
      c.singleLine = Bool(v, "singleLine", false);
      break;
    }
    case ObjectType::Component:
      // Checked here because CheckReferences looks up the "src" of every local component child,
      // even an empty one.
      if (c.src.empty()) Fail(v, "a component child needs \"src\"");
      c.title = Str(v, "title");
      c.selectedTitle = Str(v, "selectedTitle");
      c.prompt = Str(v, "prompt");  // a label whose title is an input field
      c.restrict = Str(v, "restrict");
      c.relatedController = Str(v, "controller");
      c.selected = Bool(v, "selected", false);
      c.value = Num(v, "value", 0);
      c.max = Num(v, "max", 100);
      break;
    case ObjectType::Loader:
    case ObjectType::Loader3D:
      c.url = Str(v, "url");
      break;
    case ObjectType::List: {
      const std::string l = Str(v, "layout", "column");
      c.layout = l == "row" ? ListLayoutType::SingleRow : l == "flow_h" ? ListLayoutType::FlowHorizontal
               : l == "flow_v" ? ListLayoutType::FlowVertical : l == "pagination" ? ListLayoutType::Pagination
               : ListLayoutType::SingleColumn;
      c.lineGap = Int(v, "lineGap", 0, -100000, 100000);
      c.columnGap = Int(v, "columnGap", 0, -100000, 100000);
      c.lineCount = Int(v, "lineCount", 0, 0, DescriptionLimits::kMaxListItems);
      c.columnCount = Int(v, "columnCount", 0, 0, DescriptionLimits::kMaxListItems);
      c.virtualList = Bool(v, "virtual", false);
      c.foldInvisibleItems = Bool(v, "foldInvisibleItems", false);
      c.defaultItem = Str(v, "defaultItem");
      c.numItems = Int(v, "numItems", 0, 0, DescriptionLimits::kMaxListItems);
      // The items are made from "defaultItem", so a count without it cannot be met. A count of 0
      // may leave it out.
      if (c.numItems > 0 && c.defaultItem.empty()) Fail(v, "a list with items needs \"defaultItem\"");
      break;
    }
    default:
      break;
  }
  return c;
}

// Takes x, y, width and height in that order. Wrong length is reported at the array, a bad number
// at that number.
Rect ReadRect(const Value& r) {
  if (!r.IsArray() || r.Size() != 4) Fail(r, "\"rect\" must be four numbers");
  float n[4];
  for (rapidjson::SizeType k = 0; k < 4; ++k) {
    // Sizes become integers: a rectangle beyond the range the other numbers have is refused.
    if (!r[k].IsNumber() || !std::isfinite(r[k].GetDouble()) || std::fabs(r[k].GetDouble()) > 1e7)
      Fail(r[k], "\"rect\" must be four finite numbers");
    n[k] = static_cast<float>(r[k].GetDouble());
  }
  return Rect(n[0], n[1], n[2], n[3]);
}

std::shared_ptr<BitmapFontDesc> ReadFont(const Value& v) {
  auto f = std::make_shared<BitmapFontDesc>();
  f->size = Int(v, "fontSize", 12, 1, 1000);
  // Without its own value a line is as high as the font size, which is at least 1.
  f->lineHeight = static_cast<float>(Num(v, "lineHeight", f->size));
  // The default is above 0, so a failure means the key is present and Member does not give null.
  if (!(f->lineHeight > 0)) Fail(*Member(v, "lineHeight"), "\"lineHeight\" must be above 0");
  for (auto& g : Array(v, "glyphs", 65536, "glyphs").GetArray()) {
    Object(g, "a glyph");
    const std::vector<uint32_t> cps = DecodeUtf8(RequiredStr(g, "char"));
    // Counts code points, not bytes: an accented letter of two bytes passes if it is one code
    // point, but a letter followed by a separate combining accent does not.
    if (cps.size() != 1) Fail(g, "\"char\" must be one character");
    BitmapGlyph glyph;
    if (const Value* r = Member(g, "rect")) glyph.rect = ReadRect(*r);
    glyph.advance = static_cast<float>(Num(g, "advance", glyph.rect.width));
    // A character listed twice keeps its last glyph.
    f->glyphs[cps[0]] = glyph;
  }
  return f;
}

TransitionDesc ReadTransition(const Value& v) {
  Object(v, "a transition");
  // Each property comes with how many numbers its values hold, which `numbers` below enforces.
  static const std::map<std::string, std::pair<TransitionProperty, size_t>> kProps = {
      {"XY", {TransitionProperty::XY, 2}},         {"Size", {TransitionProperty::Size, 2}},
      {"Scale", {TransitionProperty::Scale, 2}},   {"Alpha", {TransitionProperty::Alpha, 1}},
      {"Rotation", {TransitionProperty::Rotation, 1}}, {"Visible", {TransitionProperty::Visible, 1}}};
  static const std::map<std::string, int32_t> kEases = {{"Linear", 0}, {"QuadIn", 1}, {"QuadOut", 2}, {"CubicOut", 3}, {"BackOut", 4}};
  TransitionDesc t;
  t.name = RequiredStr(v, "name");
  for (auto& iv : Array(v, "items", 4096, "transition items").GetArray()) {
    Object(iv, "a transition item");
    TransitionItemDesc item;
    item.time = static_cast<float>(Num(iv, "time", 0));
    item.duration = static_cast<float>(Num(iv, "duration", 0));
    if (item.time < 0 || item.duration < 0) Fail(iv, "\"time\" and \"duration\" must not be negative");
    item.target = Str(iv, "target");
    item.label = Str(iv, "label");
    const std::string type = RequiredStr(iv, "type");
    auto p = kProps.find(type);
    if (p == kProps.end()) Fail(iv, "unknown transition item type \"" + type + "\"");
    item.property = p->second.first;
    auto numbers = [&](const char* key) {
      std::vector<float> out;
      // The expected count is also the maximum, so a longer array fails in Array and a shorter one
      // at the size check below.
      const Value& a = Array(iv, key, p->second.second, key);
      for (auto& n : a.GetArray()) {
        if (!n.IsNumber() || !std::isfinite(n.GetDouble()) || std::fabs(n.GetDouble()) > 1e7)
          Fail(n, std::string("\"") + key + "\" must hold finite numbers");
        out.push_back(static_cast<float>(n.GetDouble()));
      }
      // A missing array comes back as the shared empty one, which has no place in the text, so the
      // error points at the item instead.
      if (out.size() != p->second.second)
        Fail(a.Size() ? a : iv, std::string("\"") + key + "\" of a " + type + " item holds " + std::to_string(p->second.second) +
                                     " number" + (p->second.second == 1 ? "" : "s"));
      return out;
    };
    item.value = numbers("value");
    // An item without a duration has only its value; "end" is then neither read nor required.
    if (item.duration > 0) item.end = numbers("end");
    const std::string ease = Str(iv, "ease", "QuadOut");
    auto e = kEases.find(ease);
    if (e == kEases.end()) Fail(iv, "unknown ease \"" + ease + "\"");
    item.ease = e->second;
    t.items.push_back(std::move(item));
  }
  return t;
}

// The order matters: transitions and the mask name children by id, so those checks wait until the
// children are read. What a child refers to outside the component is left to CheckReferences.
std::shared_ptr<ComponentDesc> ReadComponent(const Value& v) {
  auto c = std::make_shared<ComponentDesc>();
  c->width = static_cast<float>(Num(v, "width", 0));
  c->height = static_cast<float>(Num(v, "height", 0));
  c->compType = Extension(v);
  c->customData = Str(v, "customData");
  for (auto& cv : Array(v, "controllers", 256, "controllers").GetArray()) {
    Object(cv, "a controller");
    ControllerDesc cd;
    cd.name = RequiredStr(cv, "name");
    for (auto& p : Array(cv, "pages", 1024, "pages").GetArray()) {
      if (!p.IsString()) Fail(p, "page names must be strings");
      cd.pages.emplace_back(p.GetString(), p.GetStringLength());
    }
    // The upper bound is the last page: three pages allow 0 to 2, and no pages allow only 0.
    cd.selected = Int(cv, "selected", 0, 0, cd.pages.empty() ? 0 : static_cast<int64_t>(cd.pages.size()) - 1);
    c->controllers.push_back(std::move(cd));
  }
  for (auto& tv : Array(v, "transitions", 256, "transitions").GetArray()) c->transitions.push_back(ReadTransition(tv));
  const Value& kids = Array(v, "children", DescriptionLimits::kMaxChildren, "children");
  c->children.reserve(kids.Size());
  for (auto& k : kids.GetArray()) c->children.push_back(ReadChild(k));
  // A transition item's target is one of these children.
  const Value& transitions = Array(v, "transitions", 256, "transitions");
  // Transitions and items were appended in document order, so the same indexes find the JSON value
  // to report.
  for (size_t t = 0; t < c->transitions.size(); ++t)
    for (size_t i = 0; i < c->transitions[t].items.size(); ++i) {
      const std::string& target = c->transitions[t].items[i].target;
      // An empty target names no child and is allowed.
      if (target.empty() || std::any_of(c->children.begin(), c->children.end(), [&](const ChildDesc& d) { return d.id == target; }))
        continue;
      Fail(transitions[static_cast<rapidjson::SizeType>(t)]["items"][static_cast<rapidjson::SizeType>(i)],
           "transition item target \"" + target + "\" is not a child of this component");
    }
  if (const Value* o = Member(v, "overflow")) {
    static const std::map<std::string, OverflowType> kinds = {
        {"visible", OverflowType::Visible}, {"hidden", OverflowType::Hidden}, {"scroll", OverflowType::Scroll}};
    auto it = o->IsString() ? kinds.find(o->GetString()) : kinds.end();
    if (it == kinds.end()) Fail(*o, "\"overflow\" must be \"visible\", \"hidden\" or \"scroll\"");
    c->overflow = it->second;
  }
  c->clipSoftness = Pair(v, "clipSoftness", {});
  // The default is not negative, so the key is present whenever this fails.
  if (c->clipSoftness.x < 0 || c->clipSoftness.y < 0) Fail(*Member(v, "clipSoftness"), "\"clipSoftness\" must not be negative");
  if (const Value* m = Member(v, "mask")) {
    c->mask = Str(v, "mask");
    if (std::none_of(c->children.begin(), c->children.end(), [&](const ChildDesc& k) { return k.id == c->mask; }))
      Fail(*m, "\"mask\" must name a child of the component");
  }
  return c;
}

// A child's "group" names a group among its siblings, and groups of groups form no cycle (a
// visibility query walks the chain).
void CheckGroups(const ComponentDesc& comp, const Value& kids) {
  // The keys are views into the children's ids, so `comp.children` must not change while the map
  // is in use.
  std::unordered_map<std::string_view, size_t> byId;
  // emplace keeps the first entry, so of several children with the same id the first is the one a
  // group name finds.
  for (size_t k = 0; k < comp.children.size(); ++k) byId.emplace(comp.children[k].id, k);
  // SIZE_MAX stands for no group and ends a chain.
  std::vector<size_t> groupOf(comp.children.size(), SIZE_MAX);
  for (size_t k = 0; k < comp.children.size(); ++k) {
    const ChildDesc& c = comp.children[k];
    if (c.group.empty()) continue;
    auto it = byId.find(c.group);
    const Value& at = kids[static_cast<rapidjson::SizeType>(k)];
    if (it == byId.end() || comp.children[it->second].type != ObjectType::Group)
      Fail(at, "\"group\" \"" + c.group + "\" is not a group of this component");
    groupOf[k] = it->second;
  }
  // Following the chain from each child: 0 not seen, 1 on the current chain, 2 known to end.
  std::vector<uint8_t> mark(comp.children.size(), 0);
  // Marks are kept between starts, so each child is walked once and the check stays linear however
  // the groups are nested.
  for (size_t start = 0; start < comp.children.size(); ++start) {
    std::vector<size_t> chain;
    size_t k = start;
    while (k != SIZE_MAX && mark[k] == 0) {
      mark[k] = 1;
      chain.push_back(k);
      k = groupOf[k];
    }
    // Earlier chains have been set to 2 by now, so a 1 can only belong to this chain, which has
    // come back to itself. A group that names itself is caught too.
    if (k != SIZE_MAX && mark[k] == 1)
      Fail(kids[static_cast<rapidjson::SizeType>(k)], "groups form a cycle at \"" + comp.children[k].id + "\"");
    for (size_t c : chain) mark[c] = 2;
  }
}

// Every reference names an item of the right kind; components form no cycle; no component makes
// more objects than the limit.
void CheckReferences(const Value& itemsValue, PackageDesc& p) {
  std::unordered_map<std::string, size_t> byId;
  // Items are in the same order as in the JSON array, so one index serves both.
  for (size_t i = 0; i < p.items.size(); ++i)
    if (!byId.emplace(p.items[i].id, i).second) Fail(itemsValue[static_cast<rapidjson::SizeType>(i)], "duplicate item id \"" + p.items[i].id + "\"");
  // Returns the item's index, or throws when the id is unknown or the item has another type;
  // `what` goes into both messages.
  auto find = [&](const std::string& id, const Value& at, PackageItemType want, const char* what) -> size_t {
    auto it = byId.find(id);
    if (it == byId.end()) Fail(at, std::string("missing item \"") + id + "\" (" + what + ")");
    if (p.items[it->second].type != want) Fail(at, "item \"" + id + "\" is not " + what);
    return it->second;
  };
  // Components reached from each component, for the cycle and size checks.
  std::vector<std::vector<std::pair<size_t, int64_t>>> edges(p.items.size());
  for (size_t i = 0; i < p.items.size(); ++i) {
    ItemDesc& item = p.items[i];
    const Value& iv = itemsValue[static_cast<rapidjson::SizeType>(i)];
    if (item.type == PackageItemType::Image || item.type == PackageItemType::Font || item.type == PackageItemType::MovieClip) {
      // The atlas is optional, but one that is named has to exist.
      if (!item.atlas.empty()) find(item.atlas, iv, PackageItemType::Atlas, "an atlas");
      continue;
    }
    if (item.type != PackageItemType::Component) continue;
    const Value* kidsValue = Member(iv, "children");
    if (!kidsValue) continue;
    const Value& kids = *kidsValue;
    CheckGroups(*item.component, kids);
    for (size_t k = 0; k < item.component->children.size(); ++k) {
      const ChildDesc& c = item.component->children[k];
      const Value& cv = kids[static_cast<rapidjson::SizeType>(k)];
      // A package may be named by its id or its name, and an empty name means this one.
      const bool local = c.pkg.empty() || c.pkg == p.id || c.pkg == p.name;
      if (!local) continue;  // other packages are resolved when objects are made
      if (c.type == ObjectType::Image && !c.src.empty()) find(c.src, cv, PackageItemType::Image, "an image");
      if (c.type == ObjectType::MovieClip && !c.src.empty()) find(c.src, cv, PackageItemType::MovieClip, "a movie clip");
      // The second number is how often the component is made: once for a child, `numItems` times
      // for a list. A list with 0 items still gets an edge, so it adds nothing to the size but can
      // still close a cycle.
      if (c.type == ObjectType::Component) edges[i].push_back({find(c.src, cv, PackageItemType::Component, "a component"), 1});
      if (c.type == ObjectType::List && !c.defaultItem.empty())
        edges[i].push_back({find(c.defaultItem, cv, PackageItemType::Component, "a component"), c.numItems});
    }
  }
  // Depth-first over the component graph, iteratively: 0 unvisited, 1 on the path, 2 done.
  std::vector<int> state(p.items.size(), 0);
  for (size_t start = 0; start < p.items.size(); ++start) {
    if (p.items[start].type != PackageItemType::Component || state[start]) continue;
    // Each entry is a component and the next of its edges to follow, which is what a recursive
    // call would have kept.
    std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
    state[start] = 1;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < edges[node].size()) {
        // Moves on before going down, so the walk continues with the following edge when it comes
        // back.
        size_t to = edges[node][next++].first;
        // Reaching a component that is still on the path means it contains itself, directly or
        // through others.
        if (state[to] == 1)
          Fail(itemsValue[static_cast<rapidjson::SizeType>(node)],
               "dependency cycle: component \"" + p.items[node].id + "\" contains \"" + p.items[to].id + "\"");
        if (state[to] == 0) {
          state[to] = 1;
          // This may move the stack's storage and leave `node` and `next` dangling, so the loop
          // starts over without touching them.
          stack.push_back({to, 0});
        }
        continue;
      }
      const ComponentDesc& comp = *p.items[node].component;
      // Reached after all of its edges are done, so the counts of the contained components are
      // final. With 3 children, one a list of 10 items whose component counts 5, and no
      // transitions, this gives 1 + 3 + 10 * 5 = 54.
      int64_t count = 1 + static_cast<int64_t>(comp.children.size());
      for (const TransitionDesc& t : comp.transitions) count += static_cast<int64_t>(t.items.size());
      for (auto& [to, times] : edges[node]) {
        count += times * p.items[to].component->objectCount;
        // Stopping at once keeps the sum small: each finished component is within the limit, so no
        // total is carried far beyond it.
        if (count > DescriptionLimits::kMaxObjectsPerComponent) break;
      }
      if (count > DescriptionLimits::kMaxObjectsPerComponent)
        Fail(itemsValue[static_cast<rapidjson::SizeType>(node)],
             "component \"" + p.items[node].id + "\" makes too many objects (more than " +
                 std::to_string(DescriptionLimits::kMaxObjectsPerComponent) + ")");
      p.items[node].component->objectCount = count;
      // Set before the pop, since `node` refers to the entry being removed.
      state[node] = 2;
      stack.pop_back();
    }
  }
}

void ReadPackage(const Value& root, PackageDesc& p) {
  Object(root, "the description");
  // The id and name are needed later too: CheckReferences uses them to tell which children belong
  // to this package.
  p.id = RequiredStr(root, "id");
  p.name = RequiredStr(root, "name");
  const Value& items = Array(root, "items", DescriptionLimits::kMaxItems, "items");
  p.items.reserve(items.Size());
  for (auto& iv : items.GetArray()) {
    Object(iv, "an item");
    ItemDesc item;
    item.type = ItemType(iv);
    item.id = RequiredStr(iv, "id");
    item.name = Str(iv, "name");
    item.file = Str(iv, "file");
    item.atlas = Str(iv, "atlas");
    item.width = Int(iv, "width", 0, 0, 1 << 16);
    item.height = Int(iv, "height", 0, 0, 1 << 16);
    if (const Value* r = Member(iv, "rect")) {
      item.rect = ReadRect(*r);
      // A width of 0 counts as not given and is taken from the rectangle; a component's own size
      // fills in further down. Fractions are cut off.
      if (item.width == 0) item.width = static_cast<int32_t>(item.rect.width);
      if (item.height == 0) item.height = static_cast<int32_t>(item.rect.height);
    }
    if (item.type == PackageItemType::Font) item.font = ReadFont(iv);
    if ((item.type == PackageItemType::Atlas || item.type == PackageItemType::Sound) && item.file.empty())
      Fail(iv, "item \"" + item.id + "\" needs \"file\"");
    if (item.type == PackageItemType::Component) {
      item.component = ReadComponent(iv);
      if (item.width == 0) item.width = static_cast<int32_t>(item.component->width);
      if (item.height == 0) item.height = static_cast<int32_t>(item.component->height);
    }
    p.items.push_back(std::move(item));
  }
  // Waits for the whole list because an item may refer to one that comes after it.
  CheckReferences(items, p);
}

}  // namespace

// Returns false with `error` set when the text is not valid JSON or breaks a rule above; `out` is
// then untouched. `packageName` is only used in the messages and is not compared with the name in
// the text.
bool ParsePackageDescription(std::string_view json, const std::string& packageName, PackageDesc& out, std::string& error) {
  rapidjson::Document doc;
  std::string why;
  if (!engine::ParseJson(doc, json, &why)) {
    error = "UI package '" + packageName + "': bad description: " + why;
    return false;
  }
  PackageDesc p;
  // Has to come before the first lookup, or a value at a reused address would be matched against
  // an old digest.
  digested = nullptr;
  try {
    ReadPackage(doc, p);
  } catch (const DescError& e) {
    // Uses both the text and the document, which is why the document is declared outside the try
    // block.
    error = "UI package '" + packageName + "': bad description: " + e.what + " at offset " +
            std::to_string(OffsetOf(json, doc, e.at));
    digested = nullptr;
    return false;
  }
  // The document ends with this function, so the pointer must not outlive it.
  digested = nullptr;
  out = std::move(p);
  return true;
}

}  // namespace engine::ui
