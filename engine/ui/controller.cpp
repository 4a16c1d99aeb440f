/*
 * Selecting a page records the old index, tells the registered objects while changing() is true,
 * and calls onChanged only after that block has ended. Choosing by name takes the same path, and
 * an unknown name changes nothing.
 */
#include "engine/ui/controller.h"

#include "engine/core/scope_guard.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {

void Controller::ClearPages() {
  pageNames_.clear();
  selected_ = previous_ = -1;
}

void Controller::set_selectedIndex(int32_t i) {
  if (i < 0 || i >= pageCount() || i == selected_) return;
  previous_ = selected_;
  selected_ = i;
  {
    const ScopedValue<bool> changing(changing_, true);
    apply();
  }
  onChanged(this);
}

std::string Controller::selectedPage() const {
  return selected_ >= 0 && selected_ < pageCount() ? pageNames_[selected_] : std::string();
}

void Controller::set_selectedPage(const std::string& page) {
  for (int32_t i = 0; i < pageCount(); ++i)
    if (pageNames_[i] == page) return set_selectedIndex(i);
}

void Controller::addCtrl(UIObject* obj) {
  if (obj) registered_.emplace_back(static_cast<Object*>(obj));
}

void Controller::removeCtrl(UIObject* obj) {
  for (auto it = registered_.begin(); it != registered_.end(); ++it)
    if (it->get() == obj) {
      registered_.erase(it);
      return;
    }
}

void Controller::apply() {
  // The loop runs over a copy, so a handler may add or remove registrations without invalidating
  // it; such edits count from the next pass.
  auto snap = registered_;
  for (auto& h : snap) {
    auto* o = static_cast<UIObject*>(h.get());
    if (o) o->HandleControllerChanged(this);
  }
}

}  // namespace engine::ui
