#pragma once
// Rules the line builder follows beyond word wrap: which characters may not begin a wrapped
// line alone, and where inline objects (images in rich text) sit against the baseline.
#include <cstdint>
#include <functional>
#include <vector>

namespace engine::ui {

// Unicode punctuation (general category P*), the default set that may not start a wrapped line.
bool IsUnicodePunctuation(uint32_t codePoint);

// An inline object stands in the text as U+FFFC; the k-th one takes the k-th entry's size.
inline constexpr uint32_t kInlineObjectChar = 0xFFFC;
struct InlineObject {
  float width = 0, height = 0;
};

struct LayoutRules {
  // Characters that must not begin a wrapped line alone; empty: no such rule.
  std::function<bool(uint32_t)> noLineStart = IsUnicodePunctuation;
  // Share of an inline object's height above the baseline.
  float imageBaseLine = 0.8f;
  std::vector<InlineObject> inlineObjects;
};

}  // namespace engine::ui
