#pragma once
// Rich text images: `<img src='ui://package/item' width='20' height='20'/>` stands in the text
// for an image laid out inline (as U+FFFC, sized from the attributes or the package item).
#include <string>
#include <vector>

namespace engine::ui {

struct RichTextImage {
  std::string src;
  float width = -1, height = -1;  // -1: not given
};

// The text with each image tag replaced by U+FFFC (a U+FFFC already in the text is dropped, so
// the k-th one is always the k-th image); the images in text order. A tag without its closing
// '>' stays as text.
std::string ParseRichTextImages(const std::string& text, std::vector<RichTextImage>& images);

}  // namespace engine::ui
