#pragma once
// The one reader for JSON of outside origin (settings, SDK scripts and answers, asset files,
// catalogs, manifests). It parses without recursion and refuses nesting deeper than
// kMaxJsonDepth, so no input can overflow the stack here or in a recursive walk afterwards.
#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace engine {

// Objects and arrays nested deeper than this are refused.
inline constexpr unsigned kMaxJsonDepth = 1000;

enum class JsonUtf8 { Accept, Validate };

// Parses `text` into `doc`. False with the reason in `error` (when given): the parser's own
// message and offset ("Invalid value. at offset 3"), or "nesting deeper than 1000 levels".
bool ParseJson(rapidjson::Document& doc, std::string_view text, std::string* error = nullptr,
               JsonUtf8 utf8 = JsonUtf8::Accept);

// True when every string and key of `v` is valid UTF-8. Escapes can spell what valid raw text
// cannot: a lone surrogate ("\udc00") decodes to bytes that are not UTF-8.
bool JsonStringsAreUtf8(const rapidjson::Value& v);

}  // namespace engine
