#include "engine/core/component_registry.h"

#include <map>
#include <string>

#include "engine/core/game_object.h"

namespace engine {

namespace {

struct Table {
  std::map<std::string, ComponentTypes::Kind, std::less<>> byFullName;
  std::map<std::string, std::string, std::less<>> shortToFull;
};

Table& Kinds() {
  static Table t;
  return t;
}

}  // namespace

void ComponentTypes::Register(const TypeInfo& type, Make make, Read read) {
  Table& t = Kinds();
  const std::string full = type.fullName();
  Kind& k = t.byFullName[full];
  k.type = &type;
  k.make = std::move(make);
  if (read) k.read = std::move(read);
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
  return k && k->type == &type ? k : nullptr;
}

Component* ComponentTypes::Add(GameObject& go, const TypeInfo& type) {
  const Kind* k = Find(type);
  if (!k || !k->make) return nullptr;
  auto c = k->make();
  return c ? go.AddComponentShared(std::move(c)) : nullptr;
}

}  // namespace engine
