#pragma once
// Registers the render-side component kinds (volumes) by type name, with how object templates
// describe them.

namespace engine::render {

// Once per process; the framework calls it before loading assets.
void RegisterRenderComponentKinds();

}  // namespace engine::render
