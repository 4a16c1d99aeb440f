/*
 * Parses JSON text iteratively, then measures the nesting of the finished tree and refuses it past
 * the limit. A separate check writes a value out again just to learn whether its strings are valid
 * UTF-8.
 */
#include "engine/core/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>
#include <vector>

namespace engine {

namespace {

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool IsContainer(const rapidjson::Value& v) { return v.IsObject() || v.IsArray(); }

// Walks the tree with an explicit stack: a recursive walk is what the limit protects.
bool DeeperThan(const rapidjson::Value& root, unsigned limit) {
  if (!IsContainer(root)) return false;
  // The root container is depth 1, so "[[1]]" reaches depth 2. Scalars add no level and are not
  // pushed.
  std::vector<std::pair<const rapidjson::Value*, unsigned>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return true;
    if (v->IsObject()) {
      for (auto& m : v->GetObject())
        if (IsContainer(m.value)) pending.emplace_back(&m.value, depth + 1);
    } else {
      for (auto& e : v->GetArray())
        if (IsContainer(e)) pending.emplace_back(&e, depth + 1);
    }
  }
  return false;
}

}  // namespace

bool ParseJson(rapidjson::Document& doc, std::string_view text, std::string* error, JsonUtf8 utf8) {
  if (utf8 == JsonUtf8::Validate)
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  else
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (doc.HasParseError())
    return Fail(error, std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " at offset " +
                           std::to_string(doc.GetErrorOffset()));
  if (DeeperThan(doc, kMaxJsonDepth)) {
    // Leaves doc null after a refusal, so a caller cannot go on to walk the deep tree.
    doc.SetNull();
    return Fail(error, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  return true;
}

bool JsonStringsAreUtf8(const rapidjson::Value& v) {
  // The written text is thrown away: the validation flag makes Accept return false at a badly
  // encoded string or key. Accept recurses once per level, which the limit in ParseJson keeps
  // bounded.
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                    rapidjson::kWriteValidateEncodingFlag>
      w(buf);
  return v.Accept(w);
}

}  // namespace engine
