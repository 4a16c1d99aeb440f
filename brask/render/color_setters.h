#pragma once
// Components that colour 2D lights and material colours from gradients along one animatable time
// value: the setters, and the controller that finds them and hands them the time when it changes.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/fx/gradient.h"
#include "engine/fx/light_2d.h"
#include "engine/render/material.h"

namespace Wexa::Frame {

class ColorSetterInterface {
 public:
  virtual ~ColorSetterInterface() = default;
  virtual void Refresh() = 0;
  virtual void SetColor(float time) = 0;
};

class LightColorSetter : public engine::MonoBehaviour, public ColorSetterInterface {
  BRASK_TYPE(LightColorSetter, "Wexa.Frame", engine::MonoBehaviour)
 public:
  engine::Gradient gradient;
  // Weak: the lights belong to their objects.
  std::vector<engine::Handle<engine::Light2D>> lights;

  void Refresh() override;
  void SetColor(float time) override;
};

class MaterialColorSetter : public engine::MonoBehaviour, public ColorSetterInterface {
  BRASK_TYPE(MaterialColorSetter, "Wexa.Frame", engine::MonoBehaviour)
 public:
  engine::Gradient gradient;
  std::string colorName;
  // The asset's materials, written in place: every user of a shared material sees the colour.
  std::vector<std::shared_ptr<engine::render::Material>> materials;

  void Refresh() override {}
  void SetColor(float time) override;
};

class LightColorController : public engine::MonoBehaviour {
  BRASK_TYPE(LightColorController, "Wexa.Frame", engine::MonoBehaviour)
 public:
  float time = 0;  // driven by animations
  float currentTime = 0;

  // A setter found on the object or its children, held weakly through its component.
  struct Setter {
    engine::Handle<engine::Component> owner;
    ColorSetterInterface* setter = nullptr;
  };
  std::vector<Setter> setters;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void GetSetters();
  void UpdateSetters();
  float timeValue() const { return currentTime; }
};

}  // namespace Wexa::Frame
