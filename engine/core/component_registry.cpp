/*
 * Keeps a process-wide table of component kinds and makes components from it by name or type. A
 * component built from a JSON description has that text remembered under its address, so Copy can
 * make a fresh one and read the same text into it. Both tables are function-local statics without
 * a lock around their changes.
 */
#include "engine/core/component_registry.h"

#include <map>
#include <string>
#include <unordered_map>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/game_object.h"
#include "engine/core/json_reader.h"

namespace engine {

namespace {

struct Table {
  // Map nodes keep their address, so a Kind pointer from Find stays valid while other kinds are
  // registered.
  std::map<std::string, ComponentTypes::Kind, std::less<>> byFullName;
  std::map<std::string, std::string, std::less<>> shortToFull;
};

Table& Kinds() {
  static Table t;
  return t;
}

// The descriptions components were read from, while the components live.
struct Described {
  std::weak_ptr<const Object> alive;
  std::shared_ptr<const std::string> json;
};
// Keyed by raw address, which a later component may reuse; the weak pointer tells whether the
// entry still belongs to the one asked about.
std::unordered_map<const Component*, Described>& Descriptions() {
  static std::unordered_map<const Component*, Described> d;
  return d;
}

void Remember(const Component& c, std::shared_ptr<const std::string> json) {
  auto& d = Descriptions();
  static size_t pruneAt = 64;
  if (d.size() >= pruneAt) {
    std::erase_if(d, [](auto& e) { return e.second.alive.expired(); });
    // Doubling keeps the sweeps rare: 64 entries that are all live move the next sweep to 128,
    // while 24 survivors leave it at 64.
    pruneAt = std::max<size_t>(64, d.size() * 2);
  }
  d[&c] = {c.weak_from_this(), std::move(json)};
}

}  // namespace

void ComponentTypes::Register(const TypeInfo& type, Make make, Read read) {
  Table& t = Kinds();
  const std::string full = type.fullName();
  Kind& k = t.byFullName[full];
  k.type = &type;
  k.make = std::move(make);
  if (read) k.read = std::move(read);
  // emplace leaves an existing short name alone, so the first kind keeps it.
  t.shortToFull.emplace(std::string(type.name), full);
}

const ComponentTypes::Kind* ComponentTypes::Find(std::string_view name) {
  Table& t = Kinds();
  if (auto it = t.byFullName.find(name); it != t.byFullName.end()) return &it->second;
  if (auto s = t.shortToFull.find(name); s != t.shortToFull.end()) return &t.byFullName.find(s->second)->second;
  return nullptr;
}

const ComponentTypes::Kind* ComponentTypes::Find(const TypeInfo& type) {
  const Kind* k = Find(type.fullName());
  // Two types may share a full name; comparing the TypeInfo address rejects the one that is not
  // registered.
  return k && k->type == &type ? k : nullptr;
}

Component* ComponentTypes::Add(GameObject& go, const TypeInfo& type) {
  const Kind* k = Find(type);
  if (!k || !k->make) return nullptr;
  auto c = k->make();
  return c ? go.AddComponentShared(std::move(c)) : nullptr;
}

std::shared_ptr<Component> ComponentTypes::MakeFrom(const Kind& kind, const rapidjson::Value& desc) {
  auto c = kind.make ? kind.make() : nullptr;
  if (!c) return nullptr;
  // A read that throws leaves nothing remembered, since the text is stored only afterwards.
  if (kind.read) kind.read(*c, desc);
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> w(text);
  desc.Accept(w);
  Remember(*c, std::make_shared<const std::string>(text.GetString(), text.GetSize()));
  return c;
}

std::shared_ptr<Component> ComponentTypes::Copy(const Component& c) {
  const Kind* kind = Find(c.GetType());
  if (!kind || !kind->make) return nullptr;
  auto& d = Descriptions();
  auto it = d.find(&c);
  if (it == d.end() || it->second.alive.lock().get() != &c) return kind->make();
  // Holds the text by itself, because making or reading a component may change the table and
  // invalidate the iterator. The copy then shares this same text.
  auto json = it->second.json;
  rapidjson::Document doc;
  // It was read once already; a description that no longer parses makes a plain component.
  if (!ParseJson(doc, *json, nullptr)) return kind->make();
  auto copy = kind->make();
  if (kind->read) kind->read(*copy, doc);
  Remember(*copy, std::move(json));
  return copy;
}

}  // namespace engine
