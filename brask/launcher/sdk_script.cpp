/*
 * Reads a JSON script of SDK return values and answers, and converts the return values to the type
 * a caller asks for. LoadSdkScript reads the file and hands its text to LoadSdkScriptText, which
 * checks the whole document and builds entries through ToValue and ToAnswer. Loading is strict: an
 * unknown key or a wrong type throws SdkScriptError with the origin in front, and no partial
 * script is returned. The As... conversions run later on single values, so a value of an
 * unsuitable type passes loading and throws only when it is converted.
 */
#include "brask/launcher/sdk_script.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/core/json_reader.h"

namespace {

// Writes the parsed value again in compact form, so the spacing of the script is lost: { "a": 1 }
// becomes {"a":1}.
std::string JsonText(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

[[noreturn]] void Fail(const std::string& origin, const std::string& why) { throw SdkScriptError(origin + ": " + why); }

SdkValue ToValue(const rapidjson::Value& v, const std::string& origin, const std::string& key) {
  SdkValue out;
  if (v.IsBool()) {
    out.kind = SdkValue::Kind::Bool;
    out.boolean = v.GetBool();
  } else if (v.IsInt64()) {
    out.kind = SdkValue::Kind::Int;
    out.integer = v.GetInt64();
  } else if (v.IsNumber()) {
    out.kind = SdkValue::Kind::Float;
    out.number = v.GetDouble();
  } else if (v.IsString()) {
    out.kind = SdkValue::Kind::String;
    out.text.assign(v.GetString(), v.GetStringLength());
  } else if (v.IsObject() || v.IsArray()) {
    out.kind = SdkValue::Kind::Json;
    out.text = JsonText(v);
  } else {
    Fail(origin, "\"returns\" value of \"" + key + "\" is null");
  }
  return out;
}

// Empty text is accepted here; ToAnswer itself rejects it for "on". The explicit length keeps text
// with embedded zero characters whole.
std::string TextField(const rapidjson::Value& entry, const char* name, const std::string& origin, size_t index) {
  auto it = entry.FindMember(name);
  if (it == entry.MemberEnd() || !it->value.IsString())
    Fail(origin, "answer " + std::to_string(index) + " needs a text \"" + name + "\"");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

SdkAnswer ToAnswer(const rapidjson::Value& entry, const std::string& origin, size_t index) {
  std::string where = "answer " + std::to_string(index);
  if (!entry.IsObject()) Fail(origin, where + " is not an object");
  // Keys are checked before contents, so a misspelling is named directly: {"Frame":3} reports the
  // unknown key "Frame" rather than a missing trigger.
  for (auto& m : entry.GetObject()) {
    std::string k(m.name.GetString(), m.name.GetStringLength());
    if (k != "on" && k != "frame" && k != "ModuleName" && k != "FuncName" && k != "Result")
      Fail(origin, where + " has an unknown key \"" + k + "\"");
  }
  SdkAnswer a;
  bool hasOn = entry.HasMember("on"), hasFrame = entry.HasMember("frame");
  // Equal flags mean that both keys are present or both are absent, and either is an error.
  if (hasOn == hasFrame) Fail(origin, where + " needs exactly one of \"on\" and \"frame\"");
  if (hasOn) {
    a.on = TextField(entry, "on", origin, index);
    if (a.on.empty()) Fail(origin, where + " has an empty \"on\"");
  } else {
    const auto& f = entry["frame"];
    // Only a JSON integer passes: 3 is accepted, while 0, 2.0 and "3" are refused.
    if (!f.IsInt64() || f.GetInt64() < 1) Fail(origin, where + " needs a \"frame\" of 1 or more");
    a.frame = f.GetInt64();
  }
  a.moduleName = TextField(entry, "ModuleName", origin, index);
  a.funcName = TextField(entry, "FuncName", origin, index);
  auto r = entry.FindMember("Result");
  // Only an absent or null result is refused; false, 0 and empty text are valid. The number 200 is
  // passed on as the text "200".
  if (r == entry.MemberEnd() || r->value.IsNull()) Fail(origin, where + " needs a \"Result\"");
  // A result given as JSON (not as text) is passed on as its JSON text.
  a.result = r->value.IsString() ? std::string(r->value.GetString(), r->value.GetStringLength()) : JsonText(r->value);
  return a;
}

}  // namespace

SdkScript LoadSdkScriptText(std::string_view text, const std::string& origin) {
  rapidjson::Document doc;
  std::string error;
  if (!engine::ParseJson(doc, text, &error, engine::JsonUtf8::Validate)) Fail(origin, error);
  // What is read here is posted on as JSON text, which must be UTF-8 again.
  if (!engine::JsonStringsAreUtf8(doc)) Fail(origin, "a \\u escape is not a character (a lone surrogate)");
  if (!doc.IsObject()) Fail(origin, "the script is not a JSON object");

  SdkScript script;
  // Both sections are optional, so {} gives an empty script. Other top-level keys are errors,
  // which keeps a misspelt section from being silently ignored.
  for (auto& m : doc.GetObject()) {
    std::string key(m.name.GetString(), m.name.GetStringLength());
    if (key == "returns") {
      if (!m.value.IsObject()) Fail(origin, "\"returns\" is not an object");
      for (auto& r : m.value.GetObject()) {
        std::string name(r.name.GetString(), r.name.GetStringLength());
        script.returns[name] = ToValue(r.value, origin, name);
      }
    } else if (key == "answers") {
      if (!m.value.IsArray()) Fail(origin, "\"answers\" is not an array");
      size_t i = 0;
      // Answers keep the order of the file, and the index used in error messages counts from 0.
      for (auto& a : m.value.GetArray()) script.answers.push_back(ToAnswer(a, origin, i++));
    } else {
      Fail(origin, "unknown key \"" + key + "\"");
    }
  }
  return script;
}

SdkScript LoadSdkScript(const std::string& path) {
  const std::string origin = "SDK script '" + path + "'";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SdkScriptError(origin + ": cannot be read");
  std::ostringstream ss;
  // An empty file sets the fail state on ss, not on in, so it reaches LoadSdkScriptText as empty
  // text.
  ss << in.rdbuf();
  if (in.bad()) throw SdkScriptError(origin + ": cannot be read");
  return LoadSdkScriptText(ss.str(), origin);
}

// ---- conversions ----

namespace {
[[noreturn]] void NoConversion(const SdkValue& v, const char* to) {
  // Only text and JSON values are quoted: "12a" gives: scripted "12a" is not a 32-bit integer. A
  // number or boolean appears just as "value".
  std::string what = v.kind == SdkValue::Kind::String || v.kind == SdkValue::Kind::Json ? "\"" + v.text + "\"" : "value";
  throw SdkScriptError("scripted " + what + " is not a " + to);
}
}  // namespace

int32_t SdkValue::AsInt() const {
  switch (kind) {
    case Kind::Int:
      if (integer < std::numeric_limits<int32_t>::min() || integer > std::numeric_limits<int32_t>::max())
        NoConversion(*this, "32-bit integer");
      return static_cast<int32_t>(integer);
    case Kind::Float:
      // The range is tested before the cast, since casting an out-of-range double to int32_t is
      // undefined. 3.0 gives 3; 3.5 and NaN fail the trunc comparison and throw.
      if (std::trunc(number) != number || number < std::numeric_limits<int32_t>::min() ||
          number > std::numeric_limits<int32_t>::max())
        NoConversion(*this, "32-bit integer");
      return static_cast<int32_t>(number);
    case Kind::Bool: return boolean ? 1 : 0;
    case Kind::String: {
      int32_t out = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
      // The whole text must be consumed: "12" gives 12, but "12a" stops early and throws.
      // from_chars skips no spaces and takes no plus sign, so " 5" and "+5" throw as well, as does
      // a number beyond 32 bits.
      if (ec != std::errc() || end != text.data() + text.size() || text.empty()) NoConversion(*this, "32-bit integer");
      return out;
    }
    case Kind::Json: break;
  }
  NoConversion(*this, "32-bit integer");
}

float SdkValue::AsFloat() const {
  switch (kind) {
    // A float holds integers exactly only up to 2^24, so 16777217 comes out as 16777216; no error
    // is raised for the rounding.
    case Kind::Int: return static_cast<float>(integer);
    case Kind::Float: return static_cast<float>(number);
    case Kind::Bool: return boolean ? 1.0f : 0.0f;
    case Kind::String: {
      float out = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
      if (ec != std::errc() || end != text.data() + text.size() || text.empty()) NoConversion(*this, "number");
      return out;
    }
    case Kind::Json: break;
  }
  NoConversion(*this, "number");
}

bool SdkValue::AsBool() const {
  switch (kind) {
    case Kind::Bool: return boolean;
    case Kind::Int: return integer != 0;
    case Kind::Float: return number != 0;
    // Text must be exactly "true" or "false". "1" throws, although the number 1 converts to true.
    case Kind::String:
      if (text == "true") return true;
      if (text == "false") return false;
      break;
    case Kind::Json: break;
  }
  NoConversion(*this, "boolean");
}

// Accepts each kind, including Json, which the other conversions refuse.
std::string SdkValue::AsString() const {
  switch (kind) {
    case Kind::String:
    case Kind::Json: return text;
    case Kind::Int: return std::to_string(integer);
    case Kind::Bool: return boolean ? "true" : "false";
    case Kind::Float: {
      char buf[64];
      // to_chars without a precision writes the shortest text that reads back as the same double:
      // 0.1 gives "0.1", and 2.0 gives "2", the same text as the integer 2.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
  }
  return text;
}
