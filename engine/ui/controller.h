#pragma once
// A component's controller: named pages, the selected one, and the objects registered to be
// told of a change (gear owners, related buttons), called in registration order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/object.h"

namespace engine::ui {

class UIComponent;
class UIObject;

// Owned by its component; scripts hold controllers weakly (they go with the component's disposal).
class Controller : public std::enable_shared_from_this<Controller> {
 public:
  std::string name;
  UIComponent* parent = nullptr;

  int32_t pageCount() const { return static_cast<int32_t>(pageNames_.size()); }
  const std::vector<std::string>& pageNames() const { return pageNames_; }
  void AddPage(const std::string& pageName) { pageNames_.push_back(pageName); }
  void ClearPages();

  int32_t selectedIndex() const { return selected_; }
  // Out-of-range indexes are ignored; a change is applied (see apply) and then announced.
  void set_selectedIndex(int32_t i);
  std::string selectedPage() const;
  void set_selectedPage(const std::string& page);
  int32_t previousIndex() const { return previous_; }
  bool changing() const { return changing_; }

  // The registered-object list keeps duplicates; disposed objects are skipped when applying.
  void addCtrl(UIObject* obj);
  void removeCtrl(UIObject* obj);
  size_t registeredCount() const { return registered_.size(); }
  // Tells each registered object of the change, in registration order.
  void apply();

  MulticastDelegate<void(Controller*)> onChanged;

 private:
  std::vector<std::string> pageNames_;
  std::vector<Handle<Object>> registered_;
  int32_t selected_ = -1, previous_ = -1;
  bool changing_ = false;
};

}  // namespace engine::ui
