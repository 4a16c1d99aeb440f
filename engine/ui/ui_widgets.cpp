/*
 * Shows content in the toolkit's widgets and keeps each widget's hold on that content balanced.
 * Images, loaders and rich text retain package items while they show them and release them on
 * replacement or dispose; a loader also disposes external textures it was handed. A graph draws
 * its own shape until a wrapper hosts a particle object, and then sorting follows the wrapper.
 * Text fields funnel most changes through one relayout, which rebuilds the lines and may resize
 * the field. Buttons and labels push their title down to a child named "title".
 */
#include "engine/ui/ui_widgets.h"

#include <cmath>

#include "engine/assets/material.h"
#include "engine/ui/bitmap_font.h"
#include "engine/ui/display_object.h"
#include "engine/ui/go_wrapper.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/ui_package.h"

namespace engine::ui {

// Images

void UIImage::SetContentItem(std::shared_ptr<PackageItem> item) {
  if (item == contentItem_) return;
  if (item) item->retain();
  if (contentItem_) contentItem_->release();
  contentItem_ = std::move(item);
}

UITexture* UIImage::texture() const { return contentItem_ ? contentItem_->texture.get() : nullptr; }

// Passing null releases the held item and empties the field, so a repeated call releases nothing
// more.
void UIImage::OnDispose() { SetContentItem(nullptr); }

// Loaders

std::function<void(UILoader*, const std::string&)> UILoader::externalLoader;

// Leaves url_ alone; callers set it themselves. Only an external texture is disposed, while an
// item's texture or one given through set_texture just loses this reference.
void UILoader::Clear() {
  if (contentItem_) contentItem_->release();
  contentItem_.reset();
  if (external_ && texture_) texture_->Dispose();
  texture_.reset();
  external_ = errorState_ = false;
}

void UILoader::set_url(const std::string& url) {
  // Setting the same address again does nothing, so it does not retry one that failed.
  if (url == url_) return;
  Clear();
  url_ = url;
  if (url.empty()) return;
  if (url.rfind("ui://", 0) == 0) {
    PackageItem* item = UIPackage::GetItemByURL(url);
    if (!item || !item->owner) {
      errorState_ = true;
      return;
    }
    contentItem_ = item->owner->ItemPtr(item);
    contentItem_->retain();
    item->owner->GetItemAsset(item);
    texture_ = item->texture;
    if (autoSize && item->width > 0) SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
    return;
  }
  // url_ is already stored here, so the callback can compare url() with its own address when a
  // slow load ends. The error flag stays false until the callback reports a failure.
  if (externalLoader) externalLoader(this, url);
  else errorState_ = true;
}

void UILoader::SetExternalTexture(std::shared_ptr<UITexture> tex) {
  // Handing over the texture already shown must not dispose it, hence the comparison.
  if (external_ && texture_ && texture_ != tex) texture_->Dispose();
  texture_ = std::move(tex);
  external_ = texture_ != nullptr;
  errorState_ = false;
  if (autoSize && texture_) SetSize(static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
}

void UILoader::set_texture(std::shared_ptr<UITexture> tex) {
  // When the texture is the one already shown, Clear is skipped, since it would dispose an
  // external texture about to be shown again. Below, external_ turns false, so the loader no
  // longer disposes it.
  if (tex != texture_) Clear();
  url_.clear();
  texture_ = std::move(tex);
  external_ = errorState_ = false;
  if (autoSize && texture_) SetSize(static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
}

void UILoader::OnDispose() { Clear(); }

// Graphs

std::function<void(UIGraph*)> UIGraph::onDispose;
std::function<void(UIGraph&, const std::string&, ParticleLoaded)> UIGraph::particleHost;

DisplayObject* UIGraph::AddDisplayObject(GameObject& go) { return go.AddComponent<Shape>(this); }
// The unchecked cast relies on AddDisplayObject making a Shape as the graph's display object.
Shape* UIGraph::shape() const { return static_cast<Shape*>(displayObjectComponent()); }
Color UIGraph::color() const { return shape() ? shape()->color() : Color{1, 1, 1, 1}; }
void UIGraph::set_color(Color c) {
  if (Shape* s = shape()) s->set_color(c);
}

UIGraph::~UIGraph() {
  // Dropped without Dispose: the hosted object hangs under the wrapper's engine object, which
  // must not go before it.
  if (wrapper_ && !wrapper_->isDisposed()) wrapper_->Dispose();
}

// When the graph is disposed or no host is set, the callback runs before this returns, with two
// nulls.
void UIGraph::AddParticle(const std::string& path, ParticleLoaded onComplete) {
  if (!isDisposed() && particleHost) {
    particleHost(*this, path, std::move(onComplete));
    return;
  }
  if (onComplete) onComplete(nullptr, nullptr);
}

GoWrapper* UIGraph::ShowParticle(GameObject* instance) {
  // The member is emptied before Dispose runs, so code reached from there sees no wrapper. This
  // happens even when the new instance is null or destroyed, which is how the shape comes back.
  if (auto old = std::move(wrapper_)) old->Dispose();
  if (!instance || instance->destroyed() || !displayObject()) return nullptr;
  wrapper_ = UIObject::Make<GoWrapper>();
  wrapper_->set_name(name());
  wrapper_->set_host(this);
  wrapper_->set_sortingOrder(sortingOrder());
  if (GameObject* d = wrapper_->displayObject()) d->transform()->SetParent(displayObject()->transform(), false);
  wrapper_->SetWrapTarget(instance, false);
  return wrapper_.get();
}

GameObject* UIGraph::contentObject() const {
  if (wrapper_ && wrapper_->displayObject()) return wrapper_->displayObject();
  return displayObject();
}

void UIGraph::HandleSort() {
  GameObject* go = contentObject();
  if (!go) return;
  auto* group = go->GetComponent<SortingGroup>();
  if (!group) group = go->AddComponent<SortingGroup>();
  // A particle renderer overrides a mesh renderer: orders 3 (mesh) and 5 (particle) give 5. With
  // neither, the group keeps its order.
  if (auto* mesh = go->GetComponentInChildren<MeshRenderer>()) group->sortingOrder = mesh->sortingOrder;
  if (auto* particle = go->GetComponentInChildren<ParticleSystemRenderer>()) group->sortingOrder = particle->sortingOrder;
}

void UIGraph::set_sortingOrder(int32_t v) {
  UIObject::set_sortingOrder(v);
  if (wrapper_) wrapper_->set_sortingOrder(v);
}

void UIGraph::OnDispose() {
  // The framework first gives the particle's address back, then the wrapper lets its object go.
  if (onDispose) onDispose(this);
  // Runs after the callback, which can therefore still reach wrapper(). Emptying the member leaves
  // the destructor nothing to dispose.
  if (auto w = std::move(wrapper_)) w->Dispose();
}

// Groups

void UIGroup::OnInit() {
  if (GameObject* d = displayObject()) container_ = Handle<GroupContainer>(d->AddComponent<GroupContainer>());
}

// Scans the parent on every call, so the result follows the parent's child order. The pointers are
// borrowed; don't keep them past a change to the children.
std::vector<UIObject*> UIGroup::members() const {
  std::vector<UIObject*> out;
  if (!parent()) return out;
  for (auto& c : parent()->children())
    if (c->group() == this) out.push_back(c.get());
  return out;
}

// Text fields

bool UITextField::enableFontCheck = true;

// The layout must come first, because the alignment choice reads the new line count. For a centred
// field with automatic height, two lines give Left and one gives Center again, as metaAlign_ still
// remembers the original.
void UITextField::set_text(const std::string& t) {
  text_ = t;
  if (isRichText) ParseRichText();
  Relayout();
  // A centred field that grows downwards reads better left-aligned once it wraps.
  if (autoSize_ == AutoSizeType::Height && metaAlignSet_ && metaAlign_ == AlignType::Center)
    format_.align = lineCount() >= 2 ? AlignType::Left : AlignType::Center;
}

// Only set_text calls this, so isRichText has to be set before the text. An image whose item isn't
// found still adds a size, keeping sizes in step with the images, so inlineItems_ can be shorter
// than the size list. Given width 20 and no height, a 64 by 48 item yields 20 by 48.
void UITextField::ParseRichText() {
  std::vector<RichTextImage> images;
  layoutText_ = ParseRichTextImages(text_, images);
  std::vector<InlineObject> sizes;
  std::vector<std::shared_ptr<PackageItem>> items;
  for (const RichTextImage& img : images) {
    PackageItem* item = UIPackage::GetItemByURL(img.src);
    if (item && item->owner) {
      item->owner->GetItemAsset(item);
      items.push_back(item->owner->ItemPtr(item));
      items.back()->retain();
    }
    // Given sizes win; the item's size fills what is not given.
    sizes.push_back({img.width >= 0 ? img.width : item ? static_cast<float>(item->width) : 0,
                     img.height >= 0 ? img.height : item ? static_cast<float>(item->height) : 0});
  }
  // Old items are released after the new ones are retained, so the count of an item used in both
  // texts doesn't dip in between.
  for (auto& old : inlineItems_) old->release();
  inlineItems_ = std::move(items);
  rules_.inlineObjects = std::move(sizes);
}

void UITextField::OnDispose() {
  for (auto& item : inlineItems_) item->release();
  inlineItems_.clear();
}

void UITextField::set_imageBaseLine(float v) {
  rules_.imageBaseLine = v;
  Relayout();
}
void UITextField::SetInlineObjects(std::vector<InlineObject> objects) {
  rules_.inlineObjects = std::move(objects);
  Relayout();
}
void UITextField::SetNoLineStart(std::function<bool(uint32_t)> rule) {
  rules_.noLineStart = std::move(rule);
  Relayout();
}

void UITextField::SetTextFormat(const TextFormat& f) {
  const AlignType a = f.align;
  format_ = f;
  format_.align = format_.align;
  // Going through set_align lets a first format also fix metaAlign_.
  set_align(a);
  Relayout();
}

void UITextField::set_align(AlignType a) {
  format_.align = a;
  if (!metaAlignSet_) {
    metaAlign_ = a;
    metaAlignSet_ = true;
  }
}

void UITextField::set_autoSize(AutoSizeType a) {
  autoSize_ = a;
  Relayout();
}

void UITextField::HandleSizeChanged() {
  // Relayout itself calls SetSize; without this flag that resize could start another layout from
  // inside the first.
  if (!updatingSize_) Relayout();
}

void UITextField::Relayout() {
  BaseFont* font = ResolveFont(format_.font);
  // Metrics from a lost native font are garbage: keep the previous lines until it is back.
  if (enableFontCheck && font->dynamic && !font->HasNativeFont()) return;
  // With both dimensions automatic the width follows the text, so there is no width to wrap at.
  const bool wrap = !singleLine && autoSize_ != AutoSizeType::Both;
  layout_ = BuildLines(isRichText ? layoutText_ : text_, format_, *font, width_, wrap, trackChars_, rules_);
  updatingSize_ = true;
  // Rounding up keeps the box from being smaller than its text: a width of 100.2 becomes 101.
  if (autoSize_ == AutoSizeType::Both) SetSize(std::ceil(layout_.textWidth), std::ceil(layout_.textHeight));
  else if (autoSize_ == AutoSizeType::Height) SetSize(width_, std::ceil(layout_.textHeight));
  updatingSize_ = false;
}

int32_t UITextField::getClickCharIndex(float px, float py) {
  // Character boxes are recorded only on demand. The first query pays for one extra layout, and
  // later layouts keep recording.
  if (!trackChars_) {
    trackChars_ = true;
    Relayout();
  }
  for (const auto& c : layout_.chars) {
    const LineInfo& l = layout_.lines[c.lineIndex];
    // Both edges count, so on a shared edge the earlier character wins: with boxes 0 to 10 and 10
    // to 20, x = 10 hits the first.
    if (py >= l.y && py <= l.y + l.height && px >= c.offsetX && px <= c.offsetX + c.width) return c.charIndex;
  }
  return -1;
}

// Labels and buttons

namespace {
// The child may be a text field or a label; a label passes the text on to its own "title" child.
// With no such child, nothing happens.
void ShowInTitleChild(UIComponent* c, const std::string& text) {
  if (auto* t = dynamic_cast<UITextField*>(c->GetChild("title"))) t->set_text(text);
  else if (auto* l = dynamic_cast<UILabel*>(c->GetChild("title"))) l->set_title(text);
}
}  // namespace

void UILabel::set_title(const std::string& t) {
  title_ = t;
  ShowInTitleChild(this, t);
}

void UIButton::set_selectedTitle(const std::string& t) {
  selectedTitle_ = t;
  ShowTitle();
}

void UIButton::set_selected(bool s) {
  selected_ = s;
  ShowTitle();
}

void UIButton::ShowTitle() {
  // An empty selected title falls back to the normal one, so a button without one reads the same
  // in both states.
  ShowInTitleChild(this, selected_ && !selectedTitle_.empty() ? selectedTitle_ : title_);
}

void UIButton::HandleControllerChanged(Controller* c) {
  UIObject::HandleControllerChanged(c);
  // The button is selected exactly when the page bears its own name: on page "shop" the button
  // "shop" turns on and its siblings tied to that controller turn off.
  if (c->name == relatedController) set_selected(c->selectedPage() == name());
}

}  // namespace engine::ui
