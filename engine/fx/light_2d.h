#pragma once
// 2D lights as state: the colour and intensity the framework sets and the tests read back.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Light2D : public Behaviour {
  BRASK_TYPE(Light2D, "Engine.Rendering", Behaviour)
 public:
  Color color = Color::white();
  float intensity = 1;

  std::shared_ptr<Component> CloneComponent() const override;
};

}  // namespace engine
