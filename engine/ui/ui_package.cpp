#include "engine/ui/ui_package.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/assets/text_asset.h"
#include "engine/core/log.h"
#include "engine/ui/bitmap_font.h"
#include "engine/ui/transition.h"
#include "engine/ui/translation_source.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_relations.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

namespace {

// The list owns the packages; byKey holds bare pointers, up to three for each package. A package
// must therefore leave byKey before it leaves the list, or lookups would return a dangling
// pointer.
struct Registry {
  std::vector<std::shared_ptr<UIPackage>> list;
  std::map<std::string, UIPackage*> byKey;  // ids, names and given names
};
// A function-local static is built on first use, so a package can be added during static
// initialisation without depending on the order of source files.
Registry& Reg() {
  static Registry r;
  return r;
}

// Cuts at the last dot: "ui/Main_atlas0.png" gives "ui/Main_atlas0", and a name without a dot
// comes back whole.
std::string Stem(const std::string& file) {
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}
// Keeps the dot, so Stem plus Ext always gives the file name back: ".png" for the example above,
// and an empty string where there is no dot.
std::string Ext(const std::string& file) {
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? "" : file.substr(dot);
}

// Object building: a depth guard across packages (in-package cycles are refused when parsed)
// and a count guard for the whole tree.
struct BuildState {
  // Components being built at the moment; it rises and falls together with path.
  int depth = 0;
  // Running total for the tree. If a component of package A counts 10 objects and nests one of
  // package B that counts 6, the total goes to 10 and then 16; a nested component of A itself adds
  // nothing, as the 10 already holds it.
  int64_t made = 0;
  // The items being built, outermost first. A component's count already holds the components
  // of its own package it nests, so a nested build adds its count only when it comes from
  // another package than the build it is nested in.
  std::vector<const PackageItem*> path;
  // Set once the build cannot finish (a cycle across packages, too deep, too many objects):
  // every level then stops quietly and the outermost reports it once.
  std::string failure;
};
// Non-null only while this thread is building. It points at the state on the stack of the
// outermost CreateObjectFromItem, which nested calls share.
thread_local BuildState* g_build = nullptr;
// The test runs before the depth is raised, so 64 levels can be open at once and the next one
// fails.
constexpr int kMaxBuildDepth = 64;

// Types without a case of their own become a plain UIComponent, so the result is never null.
std::shared_ptr<UIComponent> MakeComponent(CompType t) {
  switch (t) {
    case CompType::Button: return UIObject::Make<UIButton>();
    case CompType::Label: return UIObject::Make<UILabel>();
    case CompType::ProgressBar: return UIObject::Make<UIProgressBar>();
    case CompType::ComboBox: return UIObject::Make<UIComboBox>();
    case CompType::Slider: return UIObject::Make<UISlider>();
    case CompType::ScrollBar: return UIObject::Make<UIScrollBar>();
    case CompType::Window: return UIObject::Make<UIWindow>();
    default: return UIObject::Make<UIComponent>();
  }
}

// Copies what every kind of child has in common. Group, gears and relations are only stored here,
// because the siblings they refer to may not exist yet; CreateObjectFromItem links them after its
// loop.
void ApplyCommon(UIObject& o, const ChildDesc& c) {
  o.set_id(c.id);
  o.set_name(c.name);
  o.SetXYZ(c.x, c.y, c.z);
  // Without a size in the description the object keeps the one it has: that of its source image,
  // or that of the nested component.
  if (c.hasSize) o.SetSize(c.width, c.height);
  o.SetPivot(c.pivot.x, c.pivot.y, c.pivotAsAnchor);
  o.SetScale(c.scale.x, c.scale.y);
  o.SetSkew(c.skew.x, c.skew.y);
  o.SetRotationZ(c.rotation);
  o.SetRotationX(c.rotationX);
  o.SetRotationY(c.rotationY);
  o.set_alpha(c.alpha);
  o.originAlpha = c.alpha;
  o.set_visible(c.visible);
  o.set_touchable(c.touchable);
  o.set_grayed(c.grayed);
  // A nested component already carries the custom data of its own description; an empty value here
  // must not wipe it.
  if (!c.customData.empty()) o.set_data(c.customData);
  o.set_groupId(c.group);
  o.gears = c.gears;
  o.relationData = c.relations;
}

}  // namespace

// Used by the path form of AddPackage when the caller passes no loader.
LoadResource UIPackage::defaultLoader;

UIPackage::~UIPackage() = default;

// Parses before anything is registered, so a bad description leaves the registry untouched: it is
// logged, copied to error if given, and null is returned. The returned pointer does not own the
// package and is valid until the package is removed.
UIPackage* UIPackage::AddPackage(std::string_view description, const std::string& assetPath, LoadResource loader,
                                 std::string* error) {
  PackageDesc desc;
  std::string err;
  if (!ParsePackageDescription(description, assetPath, desc, err)) {
    Debug::LogWarning(err);
    if (error) *error = err;
    return nullptr;
  }
  auto pkg = std::make_shared<UIPackage>();
  pkg->assetPath_ = assetPath;
  pkg->loader_ = std::move(loader);
  // The asset path has to be set by now, since Build puts it in front of the item file names.
  pkg->Build(std::move(desc));
  // Taken before pkg is moved into the list, which leaves pkg empty.
  UIPackage* raw = pkg.get();
  Registry& r = Reg();
  // A later registration under a taken key replaces the earlier one there.
  for (const std::string* key : {&raw->id_, &raw->name_, &raw->assetPath_}) r.byKey[*key] = raw;
  r.list.push_back(std::move(pkg));
  return raw;
}

UIPackage* UIPackage::AddPackage(const std::string& assetPath, LoadResource loader, std::string* error) {
  // A known key returns the registered package at once, without calling the loader. The match may
  // be by id, name or path.
  if (UIPackage* p = GetByName(assetPath)) return p;
  if (!loader) loader = defaultLoader;
  // For the path "ui/Main" this asks for "ui/Main_fui" with ".bytes". No item is passed, so the
  // asset is taken from the return value, unlike the calls in GetItemAsset.
  Object* asset = loader ? loader(assetPath + "_fui", ".bytes", TextAsset::StaticType(), nullptr) : nullptr;
  // A dynamic_cast of null is null, so no loader, nothing found and an asset of another type all
  // end in the same error.
  auto* text = dynamic_cast<TextAsset*>(asset);
  if (!text) {
    std::string err = "UI package '" + assetPath + "': description not found";
    Debug::LogWarning(err);
    if (error) *error = err;
    return nullptr;
  }
  // A view on the asset's bytes without a copy; it is parsed within the call below, while the
  // asset is still at hand.
  std::string_view json(reinterpret_cast<const char*>(text->bytes.data()), text->bytes.size());
  return AddPackage(json, assetPath, std::move(loader), error);
}

// Moves the parts out of the description and fills the tables in two passes. items_ owns the
// items; the two maps hold bare pointers, which stay valid when the vector grows because each item
// has its own allocation.
void UIPackage::Build(PackageDesc&& desc) {
  id_ = std::move(desc.id);
  name_ = std::move(desc.name);
  items_.reserve(desc.items.size());
  byId_.reserve(desc.items.size());
  for (ItemDesc& d : desc.items) {
    auto item = std::make_shared<PackageItem>();
    item->owner = this;
    item->type = d.type;
    item->id = std::move(d.id);
    item->name = std::move(d.name);
    // "ui/Main" and "atlas0.png" give "ui/Main_atlas0.png", which Stem and Ext split again for the
    // loader.
    if (!d.file.empty()) item->file = assetPath_ + "_" + d.file;
    item->width = d.width;
    item->height = d.height;
    item->rect = d.rect;
    item->component = std::move(d.component);
    item->fontDesc = std::move(d.font);
    // Item ids and names treat duplicates differently: here the last item with an id wins, while
    // emplace on the next line keeps the first item with a name. Unnamed items can be found by id
    // only.
    byId_[item->id] = item.get();
    if (!item->name.empty()) byName_.emplace(item->name, item.get());
    items_.push_back(std::move(item));
  }
  // A second pass, because an item may name an atlas that comes later in the description. An
  // unknown atlas id leaves atlasItem null.
  for (size_t i = 0; i < items_.size(); ++i)
    if (!desc.items[i].atlas.empty()) items_[i]->atlasItem = ItemPtr(GetItem(desc.items[i].atlas));
}

// byKey mixes ids, names and paths, so a hit counts only if the package found really has this id.
UIPackage* UIPackage::GetById(const std::string& id) {
  auto& r = Reg();
  auto it = r.byKey.find(id);
  return it != r.byKey.end() && it->second->id_ == id ? it->second : nullptr;
}

// Accepts any registered key, so an id or asset path works as well as a name.
UIPackage* UIPackage::GetByName(const std::string& name) {
  auto& r = Reg();
  auto it = r.byKey.find(name);
  return it == r.byKey.end() ? nullptr : it->second;
}

std::vector<UIPackage*> UIPackage::GetPackages() {
  std::vector<UIPackage*> out;
  for (auto& p : Reg().list) out.push_back(p.get());
  return out;
}

// The order matters: assets go while the package is still whole, then the keys, then the items'
// links back, and the package itself last. An unknown key does nothing.
void UIPackage::RemovePackage(const std::string& idOrName) {
  Registry& r = Reg();
  UIPackage* p = GetByName(idOrName);
  if (!p) return;
  // Atlas wrappers are disposed, giving their addresses back; sounds give theirs back too.
  p->UnloadAssets(true);
  // Compares the pointer and not the key, so all of this package's entries go, while a key since
  // taken over by a later package stays with that one.
  for (auto it = r.byKey.begin(); it != r.byKey.end();) it = it->second == p ? r.byKey.erase(it) : std::next(it);
  auto it = std::find_if(r.list.begin(), r.list.end(), [p](auto& u) { return u.get() == p; });
  // Objects made from the package keep their items alive; the items forget their owner.
  for (auto& item : p->items_) {
    item->owner = nullptr;
    // The cast gives null for items that never had a font loaded. The names were recorded by
    // LoadBitmapFont; dropping them keeps FontManager from offering a font of a removed package.
    if (auto* f = dynamic_cast<BitmapFont*>(item->bitmapFont.get()))
      for (auto& n : f->registeredNames) FontManager::UnregisterFont(n);
  }
  // Lets go of the registry's ownership, so p must not be used after this.
  r.list.erase(it);
}

void UIPackage::RemoveAllPackages() {
  while (!Reg().list.empty()) RemovePackage(Reg().list.back()->id_);
}

PackageItem* UIPackage::GetItem(const std::string& itemId) const {
  auto it = byId_.find(itemId);
  return it == byId_.end() ? nullptr : it->second;
}

PackageItem* UIPackage::GetItemByName(const std::string& itemName) const {
  auto it = byName_.find(itemName);
  return it == byName_.end() ? nullptr : it->second;
}

// Shares ownership with the existing owner instead of starting a second count. The item must
// already be held by a shared_ptr, as Build arranges; null gives null.
std::shared_ptr<PackageItem> UIPackage::ItemPtr(const PackageItem* item) const {
  return item ? std::const_pointer_cast<PackageItem>(item->shared_from_this()) : nullptr;
}

PackageItem* UIPackage::GetItemByURL(const std::string& url) {
  if (url.rfind("ui://", 0) != 0) return nullptr;
  const std::string rest = url.substr(5);
  if (size_t slash = rest.find('/'); slash != std::string::npos) {
    UIPackage* p = GetByName(rest.substr(0, slash));
    return p ? p->GetItemByName(rest.substr(slash + 1)) : nullptr;
  }
  // Package id then item id: the longest registered id that prefixes the rest.
  for (auto& p : Reg().list)
    if (rest.rfind(p->id_, 0) == 0)
      if (PackageItem* item = p->GetItem(rest.substr(p->id_.size()))) return item;
  return nullptr;
}

std::shared_ptr<UIObject> UIPackage::CreateObject(const std::string& packageName, const std::string& resName) {
  UIPackage* p = GetByName(packageName);
  return p ? p->CreateObject(resName) : nullptr;
}

std::shared_ptr<UIObject> UIPackage::CreateObjectFromURL(const std::string& url) {
  PackageItem* item = GetItemByURL(url);
  return item && item->owner ? item->owner->CreateObjectFromItem(item) : nullptr;
}

std::shared_ptr<UIObject> UIPackage::CreateObject(const std::string& resName) {
  PackageItem* item = GetItemByName(resName);
  return item ? CreateObjectFromItem(item) : nullptr;
}

// May be called again at any time: what is already there is kept, and a request under way is not
// repeated. The loader's return value is ignored here, as the item goes along as the place for the
// result; a texture may therefore still be missing when this returns.
void UIPackage::GetItemAsset(PackageItem* item) {
  if (!item) return;
  switch (item->type) {
    case PackageItemType::Atlas:
      if ((!item->texture || !item->texture->holdsTexture()) && !item->loading && loader_)
        loader_(Stem(item->file), Ext(item->file), Texture2D::StaticType(), item);
      break;
    case PackageItemType::Font:
      LoadBitmapFont(item);
      break;
    case PackageItemType::Image:
    case PackageItemType::MovieClip: {
      PackageItem* atlas = item->atlasItem.get();
      if (!atlas) {
        // No atlas: the shared empty texture, nothing retained.
        item->texture = UITexture::Empty();
        break;
      }
      GetItemAsset(atlas);
      // The atlas has not arrived yet. The image keeps what it had, and a later call picks the
      // atlas up.
      if (!atlas->texture) break;
      // atlasRef marks that this item has retained its atlas, so ten calls still count once.
      // PackageItem::release clears it and gives the count back.
      if (!item->atlasRef) {
        atlas->retain();
        item->atlasRef = item->atlasItem;
      }
      // A 512 by 512 atlas with the rect 0, 0, 512, 512 counts as whole, and the image then shares
      // the atlas's wrapper. Otherwise it gets a sub-texture of its own, rebuilt only when the
      // atlas has a new texture, such as after a reload.
      const bool whole = item->rect.width == static_cast<float>(atlas->width) && item->rect.height == static_cast<float>(atlas->height) &&
                         item->rect.x == 0 && item->rect.y == 0;
      if (whole) item->texture = atlas->texture;
      else if (!item->texture || item->texture->root() != atlas->texture)
        item->texture = std::make_shared<UITexture>(atlas->texture, item->rect);
      break;
    }
    case PackageItemType::Sound:
      if (!item->audioClip && !item->loading && loader_) loader_(Stem(item->file), Ext(item->file), Object::StaticType(), item);
      break;
    default:
      break;
  }
}

// Creates and registers the font once but sets its texture on every call, so a font that outlived
// an unload gets its atlas back.
void UIPackage::LoadBitmapFont(PackageItem* item) {
  PackageItem* atlas = item->atlasItem.get();
  if (!item->bitmapFont) {
    if (!item->fontDesc) return;
    auto font = std::make_shared<BitmapFont>(item->fontDesc);
    // The slashless address form that GetItemByURL also reads.
    font->name = "ui://" + id_ + item->id;
    // Glyph atlases stay: the font holds its atlas item from now on and never lets it go.
    if (atlas) atlas->retain();
    item->bitmapFont = font;
    FontManager::RegisterFont(font);
    // Remembered so that RemovePackage can take back each name under which the font was
    // registered.
    font->registeredNames.push_back(font->name);
  }
  if (!atlas) return;
  GetItemAsset(atlas);  // again after the package's assets were unloaded
  static_cast<BitmapFont*>(item->bitmapFont.get())->texture = atlas->texture;
}

void PackageItem::release() {
  // Going from 2 to 1 stops here, and going from 1 to 0 carries on to free the texture. A count
  // already at zero is left alone and never turns negative.
  if (refCount_ <= 0 || --refCount_ > 0) return;
  if (texture) {
    // A whole-atlas image shares the atlas's wrapper: that one goes with the atlas only; the
    // shared empty texture stays for the others.
    if ((!atlasRef || texture != atlasRef->texture) && !UITexture::IsEmpty(texture.get())) texture->Dispose();
    texture.reset();
  }
  // Done last, because the test above still needs atlasRef. Moving it out clears the member, so a
  // later GetItemAsset retains the atlas afresh, and the local pointer keeps the atlas alive
  // during its own release.
  if (auto atlas = std::move(atlasRef)) atlas->release();
}

// Unlike GetItemAsset, this asks even if a texture is held or a load is under way.
void UIPackage::LoadAtlasAgain(PackageItem* atlas) {
  if (atlas && loader_) loader_(Stem(atlas->file), Ext(atlas->file), Texture2D::StaticType(), atlas);
}

// Drops the loaded assets but keeps the items, so GetItemAsset can load them again later. The flag
// is only passed on to the sounds.
void UIPackage::UnloadAssets(bool releaseSoundPaths) {
  for (auto& item : items_) {
    switch (item->type) {
      case PackageItemType::Image:
      case PackageItemType::MovieClip:
      case PackageItemType::Font:
        item->texture.reset();  // the atlas holds it
        break;
      case PackageItemType::Sound:
        if (item->audioClip) {
          item->audioClip->Unload(releaseSoundPaths);
          item->audioClip.reset();
        }
        break;
      case PackageItemType::Atlas:
        if (item->texture) {
          item->texture->UnloadWithMaterials();
          item->texture.reset();
        }
        break;
      default:
        break;
    }
    // Moves on for every item, loaded or not. With loading cleared as well, the next GetItemAsset
    // is free to send a new request.
    ++item->assetGeneration;
    item->loading = false;
  }
  resBundle.reset();
}

// Builds a component in stages: guards, the component and its controllers, the children in order,
// then the links between them, and last the pages and transitions. Nested components come back
// through here. Null means the item is no component, or the build failed.
std::shared_ptr<UIObject> UIPackage::CreateObjectFromItem(PackageItem* item) {
  if (!item || item->type != PackageItemType::Component || !item->component) return nullptr;
  BuildState state;
  const bool outer = g_build == nullptr;
  if (outer) g_build = &state;
  // Clears the per-thread pointer on every way out, early returns included, because the state it
  // points at lives on this stack frame. Nested calls leave it in place.
  struct Reset {
    bool outer;
    ~Reset() {
      if (outer) g_build = nullptr;
    }
  } reset{outer};
  BuildState& b = *g_build;
  if (!b.failure.empty()) return nullptr;
  auto where = [](const PackageItem* i) { return (i->owner ? i->owner->name() : std::string("?")) + "/" + i->name; };
  if (std::find(b.path.begin(), b.path.end(), item) != b.path.end()) {
    // Names the loop only and not what led to it: with path C/z, A/x, B/y and A/x coming up again,
    // the text reads "A/x contains B/y contains A/x".
    b.failure = "packages contain each other: ";
    for (auto it = std::find(b.path.begin(), b.path.end(), item); it != b.path.end(); ++it) b.failure += where(*it) + " contains ";
    b.failure += where(item);
  } else if (b.depth >= kMaxBuildDepth) {
    b.failure = "components nest too deeply at \"" + where(item) + "\"";
  } else if ((b.path.empty() || b.path.back()->owner != this) &&
             (b.made += item->component->objectCount) > DescriptionLimits::kMaxObjectsPerComponent) {
    // Names the outermost component, since the total belongs to the whole tree and not to the part
    // that tipped it over.
    b.failure = "\"" + where(b.path.empty() ? item : b.path.front()) + "\" makes too many objects (more than " +
                std::to_string(DescriptionLimits::kMaxObjectsPerComponent) + ")";
  }
  if (!b.failure.empty()) {
    if (outer) Debug::LogError("UI package '" + name_ + "': " + b.failure);
    return nullptr;
  }
  ++b.depth;
  b.path.push_back(item);
  // Undoes the two lines above on every return, so a sibling built next starts from the right
  // depth and path.
  struct Depth {
    BuildState& b;
    ~Depth() {
      --b.depth;
      b.path.pop_back();
    }
  } depth{b};

  const ComponentDesc& d = *item->component;
  std::shared_ptr<UIComponent> comp = MakeComponent(d.compType);
  comp->set_name(item->name);
  comp->set_packageItem(ItemPtr(item));
  comp->SetSize(d.width, d.height);
  comp->initWidth_ = d.width;
  comp->initHeight_ = d.height;
  comp->set_data(d.customData);
  // Controllers come before the children so that gears and buttons can find them by name; the
  // starting page is chosen near the end.
  for (const ControllerDesc& cd : d.controllers) {
    Controller* c = comp->AddController(cd.name);
    for (auto& p : cd.pages) c->AddPage(p);
  }
  for (const ChildDesc& c : d.children) {
    std::shared_ptr<UIObject> o;
    switch (c.type) {
      case ObjectType::Image:
      case ObjectType::MovieClip: {
        auto img = UIObject::Make<UIImage>();
        UIPackage* from = c.pkg.empty() ? this : GetByName(c.pkg);
        // An image whose source is unknown stays in the tree without content, whereas a missing
        // component is left out altogether.
        if (PackageItem* src = from ? from->GetItem(c.src) : nullptr) {
          from->GetItemAsset(src);
          img->SetContentItem(from->ItemPtr(src));
          img->SetSize(static_cast<float>(src->width), static_cast<float>(src->height));
        }
        o = img;
        break;
      }
      case ObjectType::Graph: o = UIObject::Make<UIGraph>(); break;
      case ObjectType::Group: o = UIObject::Make<UIGroup>(); break;
      case ObjectType::Loader:
      case ObjectType::Loader3D: {
        auto l = UIObject::Make<UILoader>();
        l->set_url(c.url);
        o = l;
        break;
      }
      case ObjectType::Text:
      case ObjectType::RichText:
      case ObjectType::InputText: {
        auto t = UIObject::Make<UITextField>();
        t->isRichText = c.type == ObjectType::RichText;
        t->isInput = c.type == ObjectType::InputText;
        t->singleLine = c.singleLine;
        if (c.hasSize) t->SetSize(c.width, c.height);
        t->SetTextFormat(c.format);
        t->set_autoSize(c.autoSize);
        t->refreshText(*item, c);
        o = t;
        break;
      }
      case ObjectType::Component: {
        UIPackage* from = c.pkg.empty() ? this : GetByName(c.pkg);
        PackageItem* src = from ? from->GetItem(c.src) : nullptr;
        o = src ? from->CreateObjectFromItem(src) : nullptr;
        // Checked before the null test, so a stopped build is not also logged as a missing
        // component. This break leaves the switch; the check behind it leaves the loop.
        if (!b.failure.empty()) break;
        if (!o) {
          Debug::LogWarning("UI package '" + name_ + "': \"" + item->name + "\" child \"" + c.name + "\": missing component \"" +
                            c.src + "\"");
          continue;
        }
        break;
      }
      case ObjectType::List: {
        auto l = UIObject::Make<UIList>();
        l->layout = c.layout;
        l->lineGap = c.lineGap;
        l->columnGap = c.columnGap;
        l->lineCount = c.lineCount;
        l->columnCount = c.columnCount;
        l->foldInvisibleItems = c.foldInvisibleItems;
        if (!c.defaultItem.empty()) {
          UIPackage* from = c.pkg.empty() ? this : GetByName(c.pkg);
          // Writes the slashless address with the package's id, even if the child named the
          // package otherwise. If that package is not registered, the given text is used as it
          // stands.
          l->defaultItem = "ui://" + (from ? from->id_ : c.pkg) + c.defaultItem;
        }
        if (c.virtualList) l->SetVirtual();
        o = l;
        break;
      }
    }
    // After a failure o may be null, so this has to come before ApplyCommon dereferences it.
    if (!b.failure.empty()) break;
    ApplyCommon(*o, c);
    if (c.type == ObjectType::List) {
      auto* l = static_cast<UIList*>(o.get());
      // Read after ApplyCommon, which is what gives the list its size; the view size is set before
      // the items are.
      l->scrollPane.viewSize = o->size();
      if (c.numItems > 0) l->set_numItems(c.numItems);
    }
    if (auto* label = dynamic_cast<UILabel*>(o.get())) {
      label->refreshText(*item, c);
      if (auto* button = dynamic_cast<UIButton*>(label)) {
        button->relatedController = c.relatedController;
        button->set_selected(c.selected);
      }
    }
    if (auto* bar = dynamic_cast<UIProgressBar*>(o.get())) {
      // The limit goes in first, so set_value already finds the new maximum in place.
      bar->set_max(c.max);
      bar->set_value(c.value);
    }
    comp->AddChild(o);
    if (!b.failure.empty()) break;
  }
  if (!b.failure.empty()) {
    if (outer) Debug::LogError("UI package '" + name_ + "': " + b.failure);
    // The children added so far are dropped with the unfinished component. Nested levels return
    // null without a message, and the outermost one logs the reason.
    comp->Dispose();
    return nullptr;
  }
  // Groups, gear owners and related buttons are linked once every child exists.
  std::unordered_map<std::string_view, UIObject*> byId;
  // The keys are views of the ids, so these must not change while the map is in use. With
  // duplicate ids the first child wins.
  for (auto& child : comp->children()) byId.emplace(child->id(), child.get());
  for (auto& child : comp->children()) {
    if (!child->groupId().empty())
      if (auto it = byId.find(child->groupId()); it != byId.end())
        if (auto* g = dynamic_cast<UIGroup*>(it->second)) child->set_group(g);
    for (auto& gear : child->gears)
      if (Controller* c = comp->GetController(gear.controller)) c->addCtrl(child.get());
    if (auto* button = dynamic_cast<UIButton*>(child.get()); button && !button->relatedController.empty())
      if (Controller* c = comp->GetController(button->relatedController)) c->addCtrl(button);
  }
  // Relations tie a child to a sibling by id, or to this component.
  for (auto& child : comp->children())
    for (const RelationData& r : child->relationData) {
      auto it = r.target.empty() ? byId.end() : byId.find(r.target);
      // An empty target means this component itself; an id that matches no child skips the
      // relation, and kinds that do not parse are passed over one by one.
      UIObject* target = r.target.empty() ? comp.get() : it != byId.end() ? it->second : nullptr;
      if (!target) continue;
      for (const std::string& k : r.kinds)
        if (RelationType t; ParseRelationType(k, t)) child->relations().Add(target, t);
    }
  // Groups turn their members about the centre they have when built.
  for (auto& child : comp->children()) child->InitGroupFields();
  if (!d.mask.empty())
    if (auto it = byId.find(d.mask); it != byId.end()) comp->set_mask(it->second);
  comp->set_clipSoftness(d.clipSoftness);
  comp->set_overflow(d.overflow);
  if (d.overflow == OverflowType::Scroll) comp->scrollPane.viewSize = comp->size();
  // Runs after gears and buttons are attached, so they are already known to the controller when
  // the page is set. Controllers without pages have nothing to select and are skipped.
  for (size_t i = 0; i < d.controllers.size(); ++i)
    if (!d.controllers[i].pages.empty()) comp->GetControllerAt(static_cast<int32_t>(i))->set_selectedIndex(d.controllers[i].selected);
  for (const TransitionDesc& t : d.transitions) comp->AddTransition(std::make_shared<Transition>(*comp, t));
  return comp;
}

}  // namespace engine::ui
