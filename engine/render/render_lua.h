#pragma once
// The render classes scripts see under CS.Engine: Volume, VolumeProfile, RenderTexture.

namespace engine::render {

// Idempotent.
void BindRenderOnce();

}  // namespace engine::render
