#include "engine/timeline/builtin_tracks.h"

#include "engine/fx/animator.h"
#include "engine/timeline/timeline_registry.h"

namespace engine {

namespace {

GameObject* AsGameObject(Object* o) {
  if (auto* g = dynamic_cast<GameObject*>(o)) return g;
  if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
  return nullptr;
}

class ActivationMixer : public PlayableBehaviour {
 public:
  void ProcessFrame(Playable& p, const FrameData&, Object* playerData) override {
    GameObject* g = AsGameObject(playerData);
    if (!g) return;
    bool show = false;
    for (int i = 0; i < p.GetInputCount() && !show; ++i) show = p.GetInputWeight(i) > 0;
    g->SetActive(show);
  }
};

class AnimationClipBehaviour : public PlayableBehaviour {
 public:
  explicit AnimationClipBehaviour(std::string clip) : clip_(std::move(clip)) {}
  void OnBehaviourPlay(Playable&, const FrameData&) override { pending_ = true; }
  void ProcessFrame(Playable&, const FrameData&, Object* playerData) override {
    if (!pending_) return;
    pending_ = false;
    Animator* a = dynamic_cast<Animator*>(playerData);
    if (!a)
      if (GameObject* g = AsGameObject(playerData)) a = g->GetComponent<Animator>();
    if (a && !clip_.empty()) a->Play(clip_);
  }

 private:
  std::string clip_;
  bool pending_ = false;
};

}  // namespace

ActivationTrack::ActivationTrack() { bindingKind = BindingKind::Object; }

std::shared_ptr<PlayableBehaviour> ActivationTrack::CreateTrackMixer(PlayableGraph&, GameObject*, int) {
  return std::make_shared<ActivationMixer>();
}

AnimationTrack::AnimationTrack() { bindingKind = BindingKind::Object; }

std::shared_ptr<PlayableBehaviour> AnimationPlayableAsset::CreatePlayable(PlayableGraph&, GameObject*) {
  return std::make_shared<AnimationClipBehaviour>(clip);
}

bool AnimationPlayableAsset::Read(JsonFields& in) { return in.Text("clip", clip); }

AudioTrack::AudioTrack() { bindingKind = BindingKind::None; }

bool AudioPlayableAsset::Read(JsonFields& in) { return in.Text("clip", clip); }

PlayableTrack::PlayableTrack() { bindingKind = BindingKind::None; }

SignalTrack::SignalTrack() { bindingKind = BindingKind::Receiver; }

void RegisterBuiltinTimelineKinds() {
  TimelineRegistry::RegisterTrack<ActivationTrack>("ActivationTrack");
  TimelineRegistry::RegisterTrack<AnimationTrack>("AnimationTrack");
  TimelineRegistry::RegisterTrack<AudioTrack>("AudioTrack");
  TimelineRegistry::RegisterTrack<PlayableTrack>("PlayableTrack");
  TimelineRegistry::RegisterTrack<SignalTrack>("SignalTrack");
  TimelineRegistry::RegisterClip<ActivationPlayableAsset>("ActivationPlayableAsset");
  TimelineRegistry::RegisterClip<AnimationPlayableAsset>("AnimationPlayableAsset");
  TimelineRegistry::RegisterClip<AudioPlayableAsset>("AudioPlayableAsset");
  TimelineRegistry::RegisterClip<PlayableAsset>("PlayableAsset");
  TimelineRegistry::RegisterMarker<SignalEmitter>("SignalEmitter");
}

}  // namespace engine
