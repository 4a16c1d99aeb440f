/*
 * Turns an asset's raw bytes into an engine object through a table of factories keyed by
 * lower-case extension. Decode looks up the factory for the address and runs it; a request for
 * TextAsset, or an extension with no factory, yields the plain bytes instead. The JSON kinds share
 * ParseObject, which guarantees an object root before members are read. The table is shared by all
 * callers and guarded by a mutex, which is held for the lookup but not for the decoding.
 */
#include "engine/assets/asset_kinds.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <rapidjson/document.h>

#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/text_asset.h"
#include "engine/assets/texture.h"
#include "engine/core/json_reader.h"

namespace engine {

namespace {

// The last path segment without its last extension: "UI/a.b.png" gives "a.b". With no dot,
// find_last_of returns npos and substr keeps the whole segment.
std::string NameOf(std::string_view address) {
  size_t slash = address.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? address : address.substr(slash + 1);
  return std::string(file.substr(0, file.find_last_of('.')));
}

// On success the root is an object, which HasMember in the callers requires. On failure the reason
// is prefixed with the address, so a log line tells which asset was bad.
bool ParseObject(rapidjson::Document& doc, const std::vector<uint8_t>& bytes, const std::string& address, std::string* error) {
  std::string why;
  if (!ParseJson(doc, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why)) {
    if (error) *error = address + ": JSON error: " + why;
    return false;
  }
  if (!doc.IsObject()) {
    if (error) *error = address + ": JSON error: the root must be an object";
    return false;
  }
  return true;
}

// Lenient by design of its checks: a missing key or a non-array gives an empty list, and
// non-string elements are dropped, so ["A", 3, "B"] gives A and B. The value passed in must be an
// object.
std::vector<std::string> Texts(const rapidjson::Value& obj, const char* key) {
  std::vector<std::string> out;
  if (obj.HasMember(key) && obj[key].IsArray())
    for (auto& v : obj[key].GetArray())
      if (v.IsString()) out.emplace_back(v.GetString());
  return out;
}

std::shared_ptr<Object> DecodeImage(const std::string& address, std::vector<uint8_t>&& bytes, const TypeInfo& requested,
                                    std::string* error) {
  std::string why;
  auto tex = Texture2D::Decode(bytes.data(), bytes.size(), &why);
  if (!tex) {
    if (error) *error = address + ": " + why;
    return nullptr;
  }
  tex->set_name(NameOf(address));
  // Only a request for Sprite or a type derived from it gets the wrapper; an untyped request gets
  // the texture itself. The texture is named before this point because it is moved into the
  // sprite.
  if (requested.IsA(Sprite::StaticType())) {
    auto s = Sprite::Create(std::move(tex));
    s->set_name(NameOf(address));
    return s;
  }
  return tex;
}

std::shared_ptr<Object> DecodeTemplate(const std::string& address, std::vector<uint8_t>&& bytes, const TypeInfo&,
                                       std::string* error) {
  std::string why;
  auto go = BuildObjectTemplate(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why);
  // Unlike the other kinds, the object is not named after its address here; the address serves
  // only the error text.
  if (!go && error) *error = address + ": " + why;
  return go;
}

// {"name": "UI/Default", "keywords": ["A", "B"]}; the name defaults to the file's.
std::shared_ptr<Object> DecodeShader(const std::string& address, std::vector<uint8_t>&& bytes, const TypeInfo&,
                                     std::string* error) {
  rapidjson::Document doc;
  if (!ParseObject(doc, bytes, address, error)) return nullptr;
  std::string name = doc.HasMember("name") && doc["name"].IsString() ? doc["name"].GetString() : NameOf(address);
  auto s = Shader::Create(name);
  s->keywords = Texts(doc, "keywords");
  return s;
}

// {"shader": "UI/Default", "floats": {"_Alpha": 1}, "vectors": {"_Color": [1,1,1,1]}, "keywords": [...]}
std::shared_ptr<Object> DecodeMaterial(const std::string& address, std::vector<uint8_t>&& bytes, const TypeInfo&,
                                       std::string* error) {
  rapidjson::Document doc;
  if (!ParseObject(doc, bytes, address, error)) return nullptr;
  auto m = MakeObject<Material>();
  m->set_name(NameOf(address));
  ReadMaterial(*m, doc);
  return m;
}

// {"variants": [{"shader": "UI/Default", "keywords": ["A"]}]}
std::shared_ptr<Object> DecodeVariants(const std::string& address, std::vector<uint8_t>&& bytes, const TypeInfo&,
                                       std::string* error) {
  rapidjson::Document doc;
  if (!ParseObject(doc, bytes, address, error)) return nullptr;
  auto c = MakeObject<ShaderVariantCollection>();
  c->set_name(NameOf(address));
  if (doc.HasMember("variants") && doc["variants"].IsArray())
    for (auto& v : doc["variants"].GetArray()) {
      // A malformed entry is skipped without failing the collection: [{"shader": "X"}, 5,
      // {"keywords": ["K"]}] yields one variant, X with no keywords.
      if (!v.IsObject() || !v.HasMember("shader") || !v["shader"].IsString()) continue;
      c->variants.push_back({v["shader"].GetString(), Texts(v, "keywords")});
    }
  return c;
}

std::shared_ptr<Object> DecodeBytes(const std::string& address, std::vector<uint8_t>&& bytes) {
  auto t = MakeObject<TextAsset>();
  t->set_name(NameOf(address));
  t->bytes = std::move(bytes);
  return t;
}

// The lock guards the map once the registry is reachable. The constructor fills in the built-in
// kinds without it, since no other code can hold a reference yet.
struct Registry {
  std::mutex mu;
  std::unordered_map<std::string, AssetKindFactory> kinds;
  Registry() {
    for (const char* e : {".png", ".jpg", ".jpeg"}) kinds[e] = DecodeImage;
    kinds[".prefab"] = DecodeTemplate;
    kinds[".shader"] = DecodeShader;
    kinds[".mat"] = DecodeMaterial;
    kinds[".shadervariants"] = DecodeVariants;
  }
};

Registry& Reg() {
  // Built on first use, so a Register call made during another source file's static initialization
  // still finds a constructed table.
  static Registry r;
  return r;
}

}  // namespace

void AssetKindRegistry::Register(const std::string& extension, AssetKindFactory f) {
  std::lock_guard lk(Reg().mu);
  // A later registration for the same extension replaces the earlier one, built-in kinds included.
  Reg().kinds[extension] = std::move(f);
}

std::string AssetKindRegistry::ExtensionOf(std::string_view address) {
  size_t slash = address.find_last_of('/');
  size_t dot = address.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
  // slash at 4, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(address.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // ASCII only, whatever the locale
  return ext;
}

std::shared_ptr<Object> AssetKindRegistry::Decode(const std::string& address, std::vector<uint8_t>&& bytes,
                                                  const TypeInfo& requested, std::string* error) {
  // Compares type identity, not ancestry: exactly TextAsset takes this path, whatever the
  // extension, so a ".png" requested this way stays undecoded.
  if (&requested == &TextAsset::StaticType()) return DecodeBytes(address, std::move(bytes));
  AssetKindFactory f;
  {
    // The factory is copied out under the lock and called after it is released. A slow decode then
    // doesn't block other lookups, and a factory may itself call Register or Decode without
    // locking the non-recursive mutex twice.
    std::lock_guard lk(Reg().mu);
    auto it = Reg().kinds.find(ExtensionOf(address));
    if (it != Reg().kinds.end()) f = it->second;
  }
  if (!f) return DecodeBytes(address, std::move(bytes));
  return f(address, std::move(bytes), requested, error);
}

}  // namespace engine
