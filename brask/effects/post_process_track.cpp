/*
 * Shows a volume profile while a clip is active and drives its weight by a curve. CreatePlayable
 * copies the clip's template, and the copy makes its volume in OnBehaviourPlay and destroys it in
 * OnBehaviourPause. In between, the track's mixer hands the clip's progress to ChangeWeight. The
 * volume starts at weight 0, so it adds nothing until the mixer first reaches it.
 */
#include "brask/effects/post_process_track.h"

#include <cfloat>
#include <cmath>

#include "brask/effects/exposed_reference.h"
#include "engine/timeline/timeline_registry.h"

namespace ZExtend::Timeline {

using engine::render::Volume;
using engine::render::VolumeProfile;

namespace {
// The engine's approximate equality with 0.
bool ApproximatelyZero(float w) { return std::fabs(w) < std::max(1e-6f * std::fabs(w), FLT_MIN * 8); }
}  // namespace

// Needs a profile, which OnBehaviourPlay checks before calling.
void PostProcessBehaviour::QuickVolume() {
  if (volume) return;
  auto go = engine::GameObject::Create("Profile: " + profile->name());
  go->set_layer(layer);
  go->set_hideFlags(engine::DontSaveInEditor | engine::DontSaveInBuild | engine::DontUnloadUnusedAsset | engine::NotEditable);
  Volume* v = go->AddComponent<Volume>();
  if (!v) return;
  v->weight = 0;
  v->priority = 1;
  v->isGlobal = true;
  v->sharedProfile = profile;
  volume = v;
}

void PostProcessBehaviour::ChangeWeight(float progress) {
  if (Volume* v = volume.get()) v->weight = weightCurve.Evaluate(progress);
}

void PostProcessBehaviour::OnBehaviourPlay(engine::Playable&, const engine::FrameData&) {
  if (profile) QuickVolume();
}

void PostProcessBehaviour::OnBehaviourPause(engine::Playable&, const engine::FrameData&) { DestroyVolume(); }

// The tear-down pauses every active clip first; this only covers a volume left by a pause skipped
// after a failing callback.
void PostProcessBehaviour::OnPlayableDestroy(engine::Playable&) { DestroyVolume(); }

void PostProcessBehaviour::DestroyVolume() {
  // The pointer is taken before the handle is emptied. A second call, as when destruction follows
  // a pause, then finds nothing to destroy.
  Volume* v = volume.get();
  volume.reset();
  if (v && v->gameObject()) engine::Object::DestroyImmediate(v->gameObject());
}

void PostProcessMixerBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object*) {
  for (int i = 0; i < playable.GetInputCount(); ++i) {
    // The input weight only decides whether a clip is updated; it is not multiplied into the
    // volume's weight.
    if (ApproximatelyZero(playable.GetInputWeight(i))) continue;
    engine::Playable* input = playable.GetInput(i);
    auto* b = input ? input->GetBehaviour<PostProcessBehaviour>() : nullptr;
    if (!b || input->skipped()) continue;
    // One second into a four-second clip is progress 0.25, which the default linear curve maps to
    // weight 0.25.
    const double length = input->GetDuration();
    // A zero-length clip counts as finished.
    b->ChangeWeight(length > 0 ? static_cast<float>(input->GetTime() / length) : 1.0f);
  }
}

std::shared_ptr<engine::PlayableBehaviour> PostProcessTrack::CreateTrackMixer(engine::PlayableGraph&, engine::GameObject*, int) {
  return std::make_shared<PostProcessMixerBehaviour>();
}

std::shared_ptr<engine::PlayableBehaviour> PostProcessClip::CreatePlayable(engine::PlayableGraph& graph, engine::GameObject*) {
  auto b = std::make_shared<PostProcessBehaviour>(*template_);
  // The copy also takes the template's handle; left in place, a live volume there would make
  // QuickVolume return without making one.
  b->volume.reset();
  if (!b->profile) {
    ExposedReference<VolumeProfile> ref{profileReference, {}};
    // shared_from_this joins the profile's existing ownership; a new shared_ptr from the raw
    // pointer would delete it a second time.
    if (VolumeProfile* p = ref.Resolve(graph)) b->profile = std::static_pointer_cast<VolumeProfile>(p->shared_from_this());
  }
  return b;
}

bool PostProcessClip::Read(engine::JsonFields& in) {
  // Reading stops at the first failure, leaving the later fields as they were.
  return in.Text("profile", profileReference) && in.Int("layer", template_->layer) &&
         in.Curve("weightCurve", template_->weightCurve);
}

}  // namespace ZExtend::Timeline
