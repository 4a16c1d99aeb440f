#pragma once
// The object kinds the packages' components need: images, loaders, graphs, groups, text
// fields, buttons, labels and progress bars.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ui/text_layout.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_texture.h"

namespace engine::ui {

// The toolkit's shaders by name (found through Shader::uiShaderLookup); the framework may name
// its own.
struct ShaderConfig {
  // What images, loaders and shapes draw with, and what text draws with.
  static inline std::string imageShader = "UI/Image";
  static inline std::string textShader = "UI/Text";
  // For images whose texture holds linear colour, such as a render texture shown as it is.
  static inline std::string imageLinearShader = "UI/Image Linear";
};

// A group's display object: an empty container made with the group, never rotated. Its vector
// fields are kept for scripts; nothing reads or writes them.
class GroupContainer : public Component {
  BRASK_TYPE(GroupContainer, "Engine.UI", Component)
 public:
  Vector3 groupCurPosition, groupPosition, groupRotation;
  Vector2 groupScale{1, 1}, groupSkew;
};

class UIImage : public UIObject {
  BRASK_TYPE(UIImage, "Engine.UI", UIObject)
 public:
  Color color{1, 1, 1, 1};
  // The item shown: retained while the image holds it.
  void SetContentItem(std::shared_ptr<PackageItem> item);
  const std::shared_ptr<PackageItem>& contentItem() const { return contentItem_; }
  UITexture* texture() const;

 protected:
  void OnDispose() override;
  const std::string* meshShader() const override { return &ShaderConfig::imageShader; }

 private:
  std::shared_ptr<PackageItem> contentItem_;
};

// Shows a package item ("ui://package/item" or "ui://packageId+itemId") or an external picture.
class UILoader : public UIObject {
  BRASK_TYPE(UILoader, "Engine.UI", UIObject)
 public:
  const std::string& url() const { return url_; }
  void set_url(const std::string& url);
  Color color{1, 1, 1, 1};
  bool autoSize = false;
  // What the loader shows: an item's texture, or an external one it was handed.
  const std::shared_ptr<PackageItem>& contentItem() const { return contentItem_; }
  std::shared_ptr<UITexture> texture() const { return texture_; }
  // An external texture: the loader disposes it when it lets go (giving its address back).
  void SetExternalTexture(std::shared_ptr<UITexture> tex);
  // A texture handed to the loader to show (a capture of the screen); letting go only drops the
  // loader's reference, since the same wrapper may be shown elsewhere. Clears the url.
  void set_texture(std::shared_ptr<UITexture> tex);
  // What its image is drawn with; "" is the toolkit's image shader.
  std::string shader;
  bool errorState() const { return errorState_; }
  void SetErrorState() { errorState_ = true; }
  // Loads external addresses; set by the framework.
  static std::function<void(UILoader* loader, const std::string& url)> externalLoader;

 protected:
  void OnDispose() override;
  const std::string* meshShader() const override { return &ShaderConfig::imageShader; }

 private:
  void Clear();
  std::string url_;
  std::shared_ptr<PackageItem> contentItem_;
  std::shared_ptr<UITexture> texture_;
  bool external_ = false, errorState_ = false;
};

class GoWrapper;
class Shape;
// (the particle object, the wrapper that shows it); both null when nothing was placed.
using ParticleLoaded = Delegate<void(GameObject*, UIObject*)>;

// A shape, or a host for one particle object shown through an object wrapper.
class UIGraph : public UIObject {
  BRASK_TYPE(UIGraph, "Engine.UI", UIObject)
 public:
  ~UIGraph() override;
  std::string particlePath;
  // The shape it draws (null once disposed); its colour is the shape's fill.
  Shape* shape() const;
  Color color() const;
  void set_color(Color c);
  // Places the particle object of `path` in the graph through the framework's host; without
  // one, `onComplete` gets nothing.
  void AddParticle(const std::string& path, ParticleLoaded onComplete);
  static std::function<void(UIGraph&, const std::string&, ParticleLoaded)> particleHost;
  // Shows `instance` wrapped in place of the current content; the previous wrapper is disposed
  // (its object goes to GoWrapper::freeGameObject). Null shows the shape again.
  GoWrapper* ShowParticle(GameObject* instance);
  GoWrapper* wrapper() const { return wrapper_.get(); }
  // The engine object that shows the graph: its wrapper's while it hosts one, else its own.
  GameObject* contentObject() const;
  // After each UI update: the hosted object draws as one unit at its renderers' order.
  void InternalUpdate() { HandleSort(); }
  // Finds or adds a sorting group on the content object and gives it the sorting order of the
  // first active mesh renderer there or below, or of the first active particle renderer when
  // there is one.
  void HandleSort();
  void set_sortingOrder(int32_t v) override;
  // Run first when a graph is disposed: the framework gives its particle back.
  static std::function<void(UIGraph*)> onDispose;

 protected:
  void OnDispose() override;
  const std::string* meshShader() const override { return &ShaderConfig::imageShader; }
  DisplayObject* AddDisplayObject(GameObject& go) override;

 private:
  std::shared_ptr<GoWrapper> wrapper_;
};

// A group: its members are the parent's children whose group is this one.
class UIGroup : public UIObject {
  BRASK_TYPE(UIGroup, "Engine.UI", UIObject)
 public:
  int32_t layout = 0;  // none, horizontal, vertical
  std::vector<UIObject*> members() const;
  // Add the changes to every member, which turns about the group's centre.
  void ChangeScale(float dx, float dy);
  void ChangeSkew(float dx, float dy);
  void HandleRotation(float rx, float ry, float rz) override;
  // Sets every member's relationOffset, through member groups too.
  void initChildOffset(float dx, float dy);
  // A group's move carries its members along (its size does not resize them).
  void SetXYZ(float x, float y, float z) override;
  UIGroup* asGroup() override { return this; }
  // The group's own display container; null once disposed.
  GroupContainer* groupContainer() const { return container_.get(); }

 protected:
  float displayRotation() const override { return 0; }
  void OnInit() override;

 private:
  bool scaling_ = false, skewing_ = false, rotating_ = false, offsetting_ = false, moving_ = false;
  Handle<GroupContainer> container_;
};

class UITextField : public UIObject {
  BRASK_TYPE(UITextField, "Engine.UI", UIObject)
 public:
  const std::string& text() const { return text_; }
  // Stores the text, lays it out and updates the size (auto size).
  virtual void set_text(const std::string& t);
  TextFormat& textFormat() { return format_; }
  void SetTextFormat(const TextFormat& f);
  // The text's colour as the colour track reads and writes it (no layout depends on it).
  Color color() const { return format_.color; }
  void set_color(Color c) { format_.color = c; }
  AutoSizeType autoSize() const { return autoSize_; }
  void set_autoSize(AutoSizeType a);
  AlignType align() const { return format_.align; }
  void set_align(AlignType a);
  // The first alignment ever set.
  AlignType metaAlign() const { return metaAlign_; }
  bool singleLine = false;
  bool isRichText = false;
  bool isInput = false;
  std::string promptText, restrict;

  const TextLayout& layout() const { return layout_; }
  int32_t lineCount() const { return static_cast<int32_t>(layout_.lines.size()); }
  float textWidth() const { return layout_.textWidth; }
  float textHeight() const { return layout_.textHeight; }
  // The character under a point in the field (-1 when none); turns character tracking on.
  int32_t getClickCharIndex(float x, float y);
  // Share of an inline object's height above the baseline.
  float imageBaseLine() const { return rules_.imageBaseLine; }
  void set_imageBaseLine(float v);
  // Sizes of the inline objects (U+FFFC in the text), in text order.
  void SetInlineObjects(std::vector<InlineObject> objects);
  // Characters that may not begin a wrapped line alone (Unicode punctuation by default).
  void SetNoLineStart(std::function<bool(uint32_t)> rule);
  // Skip line building while the field's dynamic font has lost its native font.
  static bool enableFontCheck;
  // Rich text: the package items of its inline images, retained while shown.
  const std::vector<std::shared_ptr<PackageItem>>& inlineItems() const { return inlineItems_; }

 protected:
  void HandleSizeChanged() override;
  void OnDispose() override;
  const std::string* meshShader() const override { return &ShaderConfig::textShader; }

 private:
  void Relayout();
  void ParseRichText();
  std::string text_, layoutText_;
  std::vector<std::shared_ptr<PackageItem>> inlineItems_;
  TextFormat format_;
  AutoSizeType autoSize_ = AutoSizeType::Both;
  AlignType metaAlign_ = AlignType::Left;
  bool metaAlignSet_ = false, trackChars_ = false, updatingSize_ = false;
  TextLayout layout_;
  LayoutRules rules_;
};

// Title text of buttons and labels: the child named "title" when there is one.
class UILabel : public UIComponent {
  BRASK_TYPE(UILabel, "Engine.UI", UIComponent)
 public:
  UILabel() { compType = CompType::Label; }
  const std::string& title() const { return title_; }
  void set_title(const std::string& t);
  std::string text() const { return title_; }
  void set_text(const std::string& t) { set_title(t); }

 protected:
  std::string title_;
};

class UIButton : public UILabel {
  BRASK_TYPE(UIButton, "Engine.UI", UILabel)
 public:
  UIButton() { compType = CompType::Button; }
  const std::string& selectedTitle() const { return selectedTitle_; }
  void set_selectedTitle(const std::string& t);
  bool selected() const { return selected_; }
  void set_selected(bool s);
  int32_t audioType = 1;
  std::string audioPath;
  // The controller a radio or tab button drives, by name in the parent.
  std::string relatedController;
  void HandleControllerChanged(Controller* c) override;

 private:
  void ShowTitle();
  std::string selectedTitle_;
  bool selected_ = false;
};

class UIProgressBar : public UIComponent {
  BRASK_TYPE(UIProgressBar, "Engine.UI", UIComponent)
 public:
  UIProgressBar() { compType = CompType::ProgressBar; }
  double min = 0;
  double value() const { return value_; }
  void set_value(double v) { value_ = v; }
  double max() const { return max_; }
  void set_max(double m) { max_ = m; }

 private:
  double value_ = 0, max_ = 100;
};

// Kinds with no behaviour of their own yet: the tag is what the framework reads.
template <CompType K>
class UITaggedComponent : public UIComponent {
 public:
  UITaggedComponent() { compType = K; }
};
class UIComboBox : public UITaggedComponent<CompType::ComboBox> {
  BRASK_TYPE(UIComboBox, "Engine.UI", UIComponent)
};
class UISlider : public UITaggedComponent<CompType::Slider> {
  BRASK_TYPE(UISlider, "Engine.UI", UIComponent)
};
class UIScrollBar : public UITaggedComponent<CompType::ScrollBar> {
  BRASK_TYPE(UIScrollBar, "Engine.UI", UIComponent)
};
class UIWindow : public UITaggedComponent<CompType::Window> {
  BRASK_TYPE(UIWindow, "Engine.UI", UIComponent)
};

}  // namespace engine::ui
