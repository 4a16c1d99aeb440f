#pragma once
// What a drawing UI object shows through: a mesh renderer on its display object whose shared
// material is the object's own, with the UI shader's keywords switched by the object's material
// flags (grayed, black-masked) and by the clipping state of the containers it is drawn in
// (clipped, soft-clipped, stencil test), whose values the material carries too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/object.h"
#include "engine/ui/ui_clipping.h"

namespace engine::ui {

// Bits of a UI mesh's material; each named bit switches one keyword of the UI shader. BlackMask
// sits next to the toolkit's own.
enum MaterialFlags : uint32_t {
  Clipped = 1,
  SoftClipped = 2,
  StencilTest = 4,
  AlphaMask = 8,
  Grayed = 16,
  ColorFilter = 32,
  BlackMask = 64,
};

// The keywords a flag set switches on, in bit order ("CLIPPED", ..., "BLACK_MASK").
std::vector<std::string> MaterialKeywords(uint32_t flags);

class DisplayMesh {
 public:
  // Adds the mesh renderer and the object's own material (shader by name, when one is known).
  DisplayMesh(GameObject& display, const std::string& shaderName);
  MeshRenderer* renderer() const { return renderer_.get(); }
  // The object's own material, null once its display object went.
  Material* material() const;
  // The flags given, with the clipping bits of the clip state.
  uint32_t flags() const { return flags_; }
  // Sets the flags and switches the UI shader's keywords to match; other keywords stay. The
  // clipping bits come from the clip state, not from `flags`.
  void SetFlags(uint32_t flags);
  const ClipState& clip() const { return clip_; }
  // Writes the clipping values and keywords when they differ from the last written.
  void SetClip(const ClipState& clip);

 private:
  Handle<MeshRenderer> renderer_;
  uint32_t flags_ = 0;
  ClipState clip_;
};

}  // namespace engine::ui
