/*
 * Puts an object at a set position when its clip plays and at the origin when it pauses. The
 * target and position are copied into the behaviour at creation.
 */
#include "brask/effects/move_object_clip.h"

#include "engine/timeline/timeline_registry.h"

namespace ZExtend::Timeline {

void MoveObjectBehaviour::OnBehaviourPlay(engine::Playable&, const engine::FrameData&) {
  if (engine::GameObject* g = Go.get()) g->transform()->set_position(Pos);
}

// The origin, not the position the object had before the clip.
void MoveObjectBehaviour::OnBehaviourPause(engine::Playable&, const engine::FrameData&) {
  if (engine::GameObject* g = Go.get()) g->transform()->set_position(engine::Vector3{0, 0, 0});
}

std::shared_ptr<engine::PlayableBehaviour> MoveObjectClip::CreatePlayable(engine::PlayableGraph& graph, engine::GameObject*) {
  auto b = std::make_shared<MoveObjectBehaviour>();
  // Tries the name through the graph's director first, then the default value. If both give null,
  // the play and pause callbacks do nothing.
  b->Go = go.Resolve(graph);
  b->Pos = pos;
  return b;
}

bool MoveObjectClip::Read(engine::JsonFields& in) { return in.Text("go", go.exposedName) && in.Vec3("pos", pos); }

}  // namespace ZExtend::Timeline
