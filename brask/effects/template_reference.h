#pragma once
// The reference an object made from an effect template holds on that template, so the template
// lives as long as the objects made from it.
#include <string>

#include "engine/core/component.h"

namespace ZEffect {

// Given back when its object goes, also when the object was never active.
class TemplateReference : public engine::Component {
  BRASK_TYPE(TemplateReference, "ZEffect", Component)
 public:
  std::string address;

 protected:
  void OnDestroyImmediate() override;
};

}  // namespace ZEffect
