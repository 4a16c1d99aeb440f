#pragma once
// Registers the effect-side component kinds (particle systems with their modules, animators with
// their clips, skeletons, 2D lights, virtual camera brains) by type name, with how object
// templates describe them.

namespace engine {

// Once per process; the framework calls it before loading assets.
void RegisterFxComponentKinds();

}  // namespace engine
