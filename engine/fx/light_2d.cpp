/*
 * Clones a light with its colour, intensity and own enabled flag.
 */
#include "engine/fx/light_2d.h"

namespace engine {

std::shared_ptr<Component> Light2D::CloneComponent() const {
  auto l = std::make_shared<Light2D>();
  l->color = color;
  l->intensity = intensity;
  l->enabled_ = enabled_;
  return l;
}

}  // namespace engine
