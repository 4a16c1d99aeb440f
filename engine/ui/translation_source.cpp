/*
 * Keeps one process-wide map from composed keys to translated strings. A load swaps the whole map,
 * and lookups hand out pointers into it, so a returned pointer must not be kept across a later
 * load or Clear.
 */
#include "engine/ui/translation_source.h"

#include <pugixml.hpp>

#include <stdexcept>

namespace engine::ui {

std::map<std::string, std::string>& TranslationSource::strings() {
  static std::map<std::string, std::string> s;
  return s;
}

void TranslationSource::LoadFromXML(const std::string& xmlText) {
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) throw std::runtime_error(std::string("translation XML: ") + r.description() + " at offset " + std::to_string(r.offset));
  std::map<std::string, std::string> next;
  for (pugi::xml_node n : doc.child("resources").children("string")) next[n.attribute("name").value()] = n.text().get();
  // Reached only after a good parse, so a failed load keeps the old strings.
  strings() = std::move(next);
}

void TranslationSource::Clear() { strings().clear(); }

const std::string* TranslationSource::Lookup(const std::string& packageId, const std::string& itemId,
                                             const std::string& elementId, const char* suffix) {
  auto& s = strings();
  if (s.empty()) return nullptr;
  // Package p, item i, element n3 and suffix "-sel" give "p+i-n3-sel".
  auto it = s.find(packageId + "+" + itemId + "-" + elementId + suffix);
  return it == s.end() ? nullptr : &it->second;
}

}  // namespace engine::ui
