#pragma once
// The strings components show, by package item and element, read from an XML document:
//
// <resources>
//   <string name="PACKAGEID+ITEMID-ELEMENTID">text</string>          (texts and titles)
//   <string name="PACKAGEID+ITEMID-ELEMENTID-sel">text</string>      (selected titles)
//   <string name="PACKAGEID+ITEMID-ELEMENTID-prompt">text</string>   (input prompts)
// </resources>
#include <map>
#include <string>

namespace engine::ui {

class TranslationSource {
 public:
  // Replaces the strings with those of the document. Throws std::runtime_error naming the
  // parser's error and offset when the text is not XML.
  static void LoadFromXML(const std::string& xmlText);
  static void Clear();
  static bool empty() { return strings().empty(); }
  static size_t count() { return strings().size(); }
  // The translated text, or nullptr when there is none.
  static const std::string* Lookup(const std::string& packageId, const std::string& itemId, const std::string& elementId,
                                   const char* suffix = "");

 private:
  static std::map<std::string, std::string>& strings();
};

}  // namespace engine::ui
