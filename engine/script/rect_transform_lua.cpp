// The rectangle transform of UI objects' engine objects for scripts.
#include "engine/core/rect_transform.h"
#include "engine/script/bind_core.h"
#include "engine/script/class_binder.h"

namespace engine::script {

void BindRectTransform() {
  ClassBinder<RectTransform>("Engine", "RectTransform")
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition)
      .Property("rect", &RectTransform::rect);
}

}  // namespace engine::script
