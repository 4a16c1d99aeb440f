/*
 * Runs a frame for one engine: it groups enabled overlay cameras under their base cameras, orders
 * the bases by depth and renders each stack through the current renderer. The pipeline owns the
 * screen texture and the renderer holds a raw pointer to it, so replacing either one means setting
 * that pointer again. Cameras are kept as weak handles between steps because rendering one may
 * destroy another.
 */
#include "engine/render/pipeline.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/transform.h"

namespace engine::render {

RenderPipeline::RenderPipeline()
    : context_(pool_, globals_), renderer_(std::make_shared<ScriptableRenderer>()), screen_(MakeObject<RenderTexture>(1, 1)) {
  screen_->set_name("Screen");
  renderer_->screen = screen_.get();
}

RenderPipeline::~RenderPipeline() {
  // The context works on pool_, so its temporaries are released before the pool is cleared.
  context_.ReleaseAllTemporaries();
  pool_.Clear();
}

RenderPipeline& RenderPipeline::Of(Engine& e) {
  // The cast also fails on an empty slot, so the first request creates the pipeline and stores it
  // in the engine.
  if (auto* p = dynamic_cast<RenderPipeline*>(e.renderPipeline.get())) return *p;
  auto p = std::make_shared<RenderPipeline>();
  e.renderPipeline = p;
  return *p;
}

RenderPipeline* RenderPipeline::Current() {
  Engine* e = Engine::Current();
  // Of would create a missing pipeline, which must not happen while the engine is being torn down.
  return e && !e->tearingDown() ? &Of(*e) : nullptr;
}

GlobalShaderState* CurrentGlobals() {
  RenderPipeline* p = RenderPipeline::Current();
  return p ? &p->globals() : nullptr;
}

void RenderPipeline::set_renderer(std::shared_ptr<ScriptableRenderer> r) {
  if (!r) r = std::make_shared<ScriptableRenderer>();
  renderer_ = std::move(r);
  renderer_->screen = screen_.get();
}

namespace {
AdditionalCameraData* DataOf(Camera* c) { return c->gameObject() ? c->gameObject()->GetComponent<AdditionalCameraData>() : nullptr; }
bool IsOverlay(Camera* c) {
  auto* d = DataOf(c);
  return d && d->renderType() == CameraRenderType::Overlay;
}
}  // namespace

// Target and size come from the base camera, because overlays draw into its image; depth and
// post-processing come from the camera itself.
CameraData RenderPipeline::MakeCameraData(Camera* c, Camera* base) const {
  CameraData d;
  d.camera = c;
  d.renderType = c == base ? CameraRenderType::Base : CameraRenderType::Overlay;
  d.isSceneViewCamera = c->cameraType() == CameraType::SceneView;
  auto* data = DataOf(c);
  d.postProcessEnabled = data && data->renderPostProcessing();
  d.depth = c->depth();
  d.targetTexture = dynamic_cast<RenderTexture*>(base->targetTexture());
  if (d.targetTexture) {
    d.cameraTargetDescriptor = {d.targetTexture->width(), d.targetTexture->height(), TextureFormat::RGBA8};
  } else {
    // A viewport wider than the screen is cut to the largest texture.
    d.cameraTargetDescriptor = {std::min(base->pixelWidth(), kMaxTextureSize), std::min(base->pixelHeight(), kMaxTextureSize),
                                TextureFormat::RGBA8};
  }
  return d;
}

void RenderPipeline::RenderFrame() {
  ++frames_;
  context_.ClearLog();
  rendered_.clear();
  // A screen of zero size still gets a 1 x 1 texture.
  int sw = std::clamp(Screen::width(), 1, kMaxTextureSize), sh = std::clamp(Screen::height(), 1, kMaxTextureSize);
  if (screen_->width() != sw || screen_->height() != sh) {
    screen_ = MakeObject<RenderTexture>(sw, sh);
    screen_->set_name("Screen");
    renderer_->screen = screen_.get();
  }

  std::vector<Camera*> bases;
  for (Camera* c : Camera::allCameras())
    if (!IsOverlay(c)) bases.push_back(c);
  // Stability keeps the listed order at equal depth: A, B, C with depths 1, 0, 1 render as B, A,
  // C.
  std::stable_sort(bases.begin(), bases.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
  std::vector<Stack> stacks;
  for (Camera* b : bases) {
    Stack s{Handle<Camera>(b)};
    if (auto* d = DataOf(b))
      for (Camera* o : d->cameraStack())
        if (o->isActiveAndEnabled() && IsOverlay(o)) s.emplace_back(o);
    stacks.push_back(std::move(s));
  }
  // The last stack whose image reaches the screen holds the frame's last screen camera.
  int lastScreen = -1;
  // Searches from the end: if stacks 0 and 1 reach the screen and 2 draws to a texture, the result
  // is 1. With no match it stays -1 and no stack is marked.
  for (int i = static_cast<int>(stacks.size()) - 1; i >= 0 && lastScreen < 0; --i) {
    Camera* b = stacks[i][0].get();
    CameraData d = MakeCameraData(b, b);
    if (!d.targetTexture && renderer_->MakesFinalBlit(d)) lastScreen = i;
  }
  for (size_t i = 0; i < stacks.size(); ++i) RenderStack(stacks[i], static_cast<int>(i) == lastScreen);

  context_.ReleaseAllTemporaries();
  pool_.EndFrame();
}

std::vector<Camera*> RenderPipeline::renderedCameras() const {
  std::vector<Camera*> out;
  for (auto& h : rendered_)
    if (Camera* c = h.get()) out.push_back(c);
  return out;
}

void RenderPipeline::RenderStack(const Stack& stack, bool lastToScreen) {
  for (size_t i = 0; i < stack.size(); ++i) {
    // A camera (or the stack's base) destroyed while an earlier one rendered is skipped.
    // Both stay alive while this camera renders, whatever its passes destroy.
    std::shared_ptr<Camera> basePin = stack.front().lock(), pin = stack[i].lock();
    // A lost base ends the whole stack, since overlays take their target from it; a lost overlay
    // drops only itself.
    if (!basePin) return;
    if (!pin) continue;
    Camera* base = basePin.get();
    Camera* c = pin.get();
    RenderingData rd;
    rd.cameraData = MakeCameraData(c, base);
    rd.cameraData.resolveFinalTarget = i + 1 == stack.size();
    rd.cameraData.isLastScreenCamera = lastToScreen && rd.cameraData.resolveFinalTarget;
    // Volumes are evaluated at this camera's position right before it renders, because rd holds
    // just a pointer to the stack that volumes_ keeps. A camera without a transform uses a default
    // position.
    volumes_.Update(c->transform() ? c->transform()->position() : Vector3{});
    rd.volumeStack = &volumes_.stack();
    rendered_.push_back(c);
    renderer_->RenderCamera(context_, rd);
  }
}

}  // namespace engine::render
