/*
 * Converts an install package's two JSON catalog files to and from memory. Both parsers go through
 * Parse, which checks syntax, root object and version before they look at their own members.
 * ParseContentCatalog builds a map per locator, resolving dependency indexes against the locations
 * read so far, and hands the maps over once the whole text has passed. The writers leave path
 * tokens as given, for the parsers to expand at load time.
 */
#include "engine/assets/catalog_file.h"

#include <algorithm>
#include <initializer_list>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "engine/core/json_reader.h"

namespace engine {

namespace {

// Replaces each token in the text. The search resumes behind the inserted path, so a path that
// itself contains the token is not expanded again and the loop ends. With "/data/aa",
// "{RuntimePath}/catalog.json" becomes "/data/aa/catalog.json".
std::string Expand(const char* s, size_t n, const std::string& runtimePath) {
  std::string out(s, n);
  static const std::string token = kRuntimePathToken;
  for (size_t p = out.find(token); p != std::string::npos; p = out.find(token, p + runtimePath.size()))
    out.replace(p, token.size(), runtimePath);
  return out;
}

// `versions` lists the accepted "version" values; the one found goes to `version`.
bool Parse(rapidjson::Document& doc, std::string_view json, const char* what, std::initializer_list<int> versions,
           int& version, std::string* error) {
  std::string why;
  if (!ParseJson(doc, json, &why)) {
    if (error) *error = std::string(what) + " is not valid JSON: " + why;
    return false;
  }
  if (!doc.IsObject()) {
    if (error) *error = std::string(what) + ": the root must be an object";
    return false;
  }
  auto v = doc.FindMember("version");
  // The type is tested before GetInt, which rapidjson allows on integers alone; a version written
  // as text or 1.5 is refused here.
  if (v == doc.MemberEnd() || !v->value.IsInt() ||
      std::find(versions.begin(), versions.end(), v->value.GetInt()) == versions.end()) {
    if (error) *error = std::string(what) + ": missing or unsupported \"version\"";
    return false;
  }
  version = v->value.GetInt();
  return true;
}

}  // namespace

std::string BundleKeyOf(const std::string& bundleFileName) { return std::string(kBundleKeyPrefix) + bundleFileName; }

// substr shortens the prefix to the key's length, so a key of fewer than nine characters simply
// compares unequal.
bool IsBundleKey(std::string_view key) { return key.substr(0, kBundleKeyPrefix.size()) == kBundleKeyPrefix; }

bool ParseRuntimeSettings(std::string_view json, const std::string& runtimePath, std::string& catalogId, std::string* error) {
  rapidjson::Document doc;
  int version = 0;
  if (!Parse(doc, json, "runtime settings", {1}, version, error)) return false;
  auto it = doc.FindMember("catalog");
  if (it == doc.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() == 0) {
    if (error) *error = "runtime settings: \"catalog\" must be a non-empty text";
    return false;
  }
  // Assigned after all checks, so a failure leaves the caller's `catalogId` as it was.
  catalogId = Expand(it->value.GetString(), it->value.GetStringLength(), runtimePath);
  return true;
}

bool ParseContentCatalog(std::string_view json, const std::string& runtimePath,
                         std::vector<std::shared_ptr<ResourceLocationMap>>& out, std::string* error) {
  rapidjson::Document doc;
  int version = 0;
  if (!Parse(doc, json, "content catalog", {1, kContentCatalogVersion}, version, error)) return false;
  auto fail = [&](const std::string& why) {
    if (error) *error = "content catalog: " + why;
    return false;
  };
  auto lit = doc.FindMember("locators");
  if (lit == doc.MemberEnd() || !lit->value.IsArray()) return fail("\"locators\" must be an array");
  // Maps gather here and reach `out` at the very end, so a damaged catalog adds nothing to it.
  std::vector<std::shared_ptr<ResourceLocationMap>> maps;
  for (auto& lv : lit->value.GetArray()) {
    if (!lv.IsObject()) return fail("a locator must be an object");
    auto idIt = lv.FindMember("id");
    auto locsIt = lv.FindMember("locations");
    if (idIt == lv.MemberEnd() || !idIt->value.IsString()) return fail("a locator needs an \"id\" text");
    if (locsIt == lv.MemberEnd() || !locsIt->value.IsArray()) return fail("a locator needs a \"locations\" array");
    auto map = std::make_shared<ResourceLocationMap>(idIt->value.GetString());
    std::vector<std::shared_ptr<ResourceLocation>> locs;
    const auto& arr = locsIt->value;
    locs.reserve(arr.Size());
    // Each pass appends one location to `locs` or fails, so `locs` holds exactly the locations 0
    // to i-1 while location i is read.
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
      const auto& e = arr[i];
      std::string where = "location " + std::to_string(i);
      if (!e.IsObject()) return fail(where + " must be an object");
      // Missing, not a text and empty all count as absent. `dst` is written on success alone.
      auto text = [&](const char* k, std::string& dst, bool expand) {
        auto m = e.FindMember(k);
        if (m == e.MemberEnd() || !m->value.IsString() || m->value.GetStringLength() == 0) return false;
        dst = expand ? Expand(m->value.GetString(), m->value.GetStringLength(), runtimePath)
                     : std::string(m->value.GetString(), m->value.GetStringLength());
        return true;
      };
      auto loc = std::make_shared<ResourceLocation>();
      std::string type;
      if (!text("key", loc->primaryKey, false)) return fail(where + " needs a \"key\" text");
      where += " (\"" + loc->primaryKey + "\")";
      // The id is the one field that is expanded; key, provider and type are taken literally.
      if (!text("id", loc->internalId, true)) return fail(where + " needs an \"id\" text");
      if (!text("provider", loc->providerId, false)) return fail(where + " needs a \"provider\" text");
      if (!text("type", type, false) || !ParseResourceType(type, loc->resourceType))
        return fail(where + " has no known \"type\" (asset, bundle, settings, catalog)");
      const bool isBundle = loc->resourceType == ResourceType::Bundle;
      if (version == 1 && isBundle) loc->primaryKey = BundleKeyOf(loc->primaryKey);
      // Refuses both mismatches: a bundle without the prefix, and another type with it.
      if (isBundle != IsBundleKey(loc->primaryKey))
        return fail(where + (isBundle ? ": a bundle's key must begin with \"bundle://\""
                                      : ": only bundles have keys beginning with \"bundle://\""));
      if (auto d = e.FindMember("deps"); d != e.MemberEnd()) {
        if (!d->value.IsArray()) return fail(where + ": \"deps\" must be an array");
        for (auto& dv : d->value.GetArray()) {
          // IsUint refuses negative numbers and fractions. Location 2 may name 0 and 1, but not
          // itself or a later one, so dependencies cannot form a cycle and `locs` is never indexed
          // past its end.
          if (!dv.IsUint() || dv.GetUint() >= i)
            return fail(where + ": a dependency must be the index of an earlier location");
          loc->dependencies.push_back(locs[dv.GetUint()]);
        }
      }
      std::vector<std::string> labels;
      // Labels are optional, like deps; an absent member means none.
      if (auto l = e.FindMember("labels"); l != e.MemberEnd()) {
        if (!l->value.IsArray()) return fail(where + ": \"labels\" must be an array");
        for (auto& lab : l->value.GetArray()) {
          if (!lab.IsString()) return fail(where + ": labels must be texts");
          labels.emplace_back(lab.GetString(), lab.GetStringLength());
        }
      }
      map->Add(loc->primaryKey, loc);
      // A label equal to the key is skipped, as the location was just added under that text.
      for (auto& lab : labels)
        if (lab != loc->primaryKey) map->Add(lab, loc);
      map->AddLocation(loc);
      // The move empties `loc`, so this has to follow the map calls.
      locs.push_back(std::move(loc));
    }
    maps.push_back(std::move(map));
  }
  // Appends behind whatever `out` already holds, keeping the locators' order.
  out.insert(out.end(), maps.begin(), maps.end());
  return true;
}

// `catalogId` is written as given: a runtime path token in it stays in the file and
// ParseRuntimeSettings expands it.
std::string WriteRuntimeSettings(const std::string& catalogId) {
  rapidjson::StringBuffer sb;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
  w.SetIndent(' ', 2);
  w.StartObject();
  w.Key("version");
  w.Int(1);
  w.Key("catalog");
  w.String(catalogId.c_str(), static_cast<rapidjson::SizeType>(catalogId.size()));
  w.EndObject();
  return std::string(sb.GetString(), sb.GetSize()) + "\n";
}

// Writes one locator. An entry's position is its index, so deps must name earlier entries or
// ParseContentCatalog refuses the file. The current version is written, so bundle entries need
// keys that already carry the prefix from BundleKeyOf.
std::string WriteContentCatalog(const std::string& locatorId, const std::vector<CatalogEntry>& entries) {
  rapidjson::StringBuffer sb;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
  w.SetIndent(' ', 1);
  // Array elements continue on the same line, so deps and labels stay compact; object members
  // still get a line each.
  w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
  auto str = [&](const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
  w.StartObject();
  w.Key("version");
  w.Int(kContentCatalogVersion);
  w.Key("locators");
  w.StartArray();
  w.StartObject();
  w.Key("id");
  str(locatorId);
  w.Key("locations");
  w.StartArray();
  for (auto& e : entries) {
    w.StartObject();
    w.Key("key");
    str(e.key);
    w.Key("id");
    str(e.id);
    w.Key("type");
    // The name must be one that ParseResourceType reads back.
    w.String(ResourceTypeName(e.type));
    w.Key("provider");
    str(e.provider);
    // Empty deps and labels are left out, which the parser reads as none.
    if (!e.deps.empty()) {
      w.Key("deps");
      w.StartArray();
      for (int d : e.deps) w.Int(d);
      w.EndArray();
    }
    if (!e.labels.empty()) {
      w.Key("labels");
      w.StartArray();
      for (auto& l : e.labels) str(l);
      w.EndArray();
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return std::string(sb.GetString(), sb.GetSize()) + "\n";
}

}  // namespace engine
