// How object templates describe volumes (see the template format in docs/assets.md).
#include "engine/render/render_component_kinds.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/assets/object_template.h"
#include "engine/core/component_registry.h"
#include "engine/render/volume.h"

namespace engine::render {

namespace {

using namespace template_json;

// {"isGlobal": true, "weight": 1, "priority": 0, "blendDistance": 0, "size": [1, 1, 1],
//  "profile": ["Bloom", "ColorAdjustments"]}: the profile's components with their defaults.
void ReadVolume(Component& c, const rapidjson::Value& d) {
  auto& v = static_cast<Volume&>(c);
  v.isGlobal = Bool(d, "isGlobal", v.isGlobal);
  v.weight = Number(d, "weight", v.weight);
  v.priority = Number(d, "priority", v.priority);
  v.blendDistance = Number(d, "blendDistance", v.blendDistance);
  v.size = Vec3(d, "size", v.size);
  const rapidjson::Value* profile = ArrayMember(d, "profile");
  if (!profile) return;
  v.sharedProfile = MakeObject<VolumeProfile>();
  for (auto& name : profile->GetArray()) {
    const std::string n = name.IsString() ? name.GetString() : "";
    if (n == "Bloom") v.sharedProfile->Add<Bloom>();
    else if (n == "ColorAdjustments") v.sharedProfile->Add<ColorAdjustments>();
    else throw std::runtime_error("unknown volume component \"" + n + "\"");
  }
}

}  // namespace

void RegisterRenderComponentKinds() {
  static std::once_flag once;
  std::call_once(once, [] { ComponentTypes::Register<Volume>(&ReadVolume); });
}

}  // namespace engine::render
