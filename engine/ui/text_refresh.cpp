// Translatable texts read from a component's description: once when an object is built, and
// again whenever the scripts ask (after a language switch).
#include <unordered_map>

#include "engine/ui/package_description.h"
#include "engine/ui/translation_source.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_widgets.h"

namespace engine::ui {

namespace {

std::string Translated(const PackageItem& owner, const ChildDesc& c, const std::string& text, const char* suffix = "") {
  const std::string* t = owner.owner ? TranslationSource::Lookup(owner.owner->id(), owner.id, c.id, suffix) : nullptr;
  return t ? *t : text;
}

void ReadInputTexts(UITextField& t, const PackageItem& owner, const ChildDesc& c) {
  t.promptText = Translated(owner, c, c.prompt, "-prompt");
  t.restrict = c.restrict;
}

}  // namespace

void UIObject::refreshText(const PackageItem& owner, const ChildDesc& c) {
  if (auto* t = dynamic_cast<UITextField*>(this)) {
    if (t->isInput) ReadInputTexts(*t, owner, c);
    t->set_text(Translated(owner, c, c.text));
  } else if (auto* b = dynamic_cast<UIButton*>(this)) {
    if (!c.title.empty()) b->set_title(Translated(owner, c, c.title));
    if (!c.selectedTitle.empty()) b->set_selectedTitle(Translated(owner, c, c.selectedTitle, "-sel"));
  } else if (auto* l = dynamic_cast<UILabel*>(this)) {
    if (!c.title.empty()) l->set_title(Translated(owner, c, c.title));
    if (auto* input = dynamic_cast<UITextField*>(l->GetChild("title")); input && input->isInput)
      ReadInputTexts(*input, owner, c);
  }
}

void UIComponent::refreshText() {
  const PackageItem* item = packageItem().get();
  if (!item || !item->component) return;
  std::unordered_map<std::string, const ChildDesc*> byId;
  for (const ChildDesc& c : item->component->children) byId.emplace(c.id, &c);
  // Over a snapshot: a text change may run scripts that add or remove children.
  const auto kids = children_;
  for (const auto& child : kids) {
    auto it = byId.find(child->id());
    if (it != byId.end() && !child->isDisposed()) child->refreshText(*item, *it->second);
  }
}

}  // namespace engine::ui
