#pragma once
// What the captures need of the UI: the UI root's capture object, the content scale factor and
// image loaders. A narrow seam, so the captures work (and are tested) without the UI root; the
// recording fake stands in until the UI is wired to it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/render_texture.h"

namespace Wexa::Brask {

// A UI texture over a render texture, sharing the texture's ownership.
class CaptureTexture : public engine::Object {
  BRASK_TYPE(CaptureTexture, "Wexa.Brask", Object)
 public:
  CaptureTexture(std::shared_ptr<engine::render::RenderTexture> t, engine::Rect region, engine::Rect uv)
      : texture(std::move(t)), region(region), uvRect(uv) {}
  std::shared_ptr<engine::render::RenderTexture> texture;
  engine::Rect region, uvRect;
  void Dispose() { texture.reset(); }
};

class CaptureUi {
 public:
  virtual ~CaptureUi() = default;
  // The UI root's capture object, its camera rendering into `target`.
  virtual void ShowCaptureObject(engine::render::RenderTexture* target) = 0;
  virtual void HideCaptureObject() = 0;
  virtual float contentScaleFactor() const = 0;
  // The loader (a UI image loader) shows `texture` (nullptr: nothing) with `shader`.
  virtual void ShowInLoader(engine::Object* loader, std::shared_ptr<CaptureTexture> texture, const std::string& shader) = 0;
};

class RecordingCaptureUi : public CaptureUi {
 public:
  struct Shown {
    engine::Object* loader;
    std::shared_ptr<CaptureTexture> texture;
    std::string shader;
  };
  void ShowCaptureObject(engine::render::RenderTexture* target) override { captureShown = true, captureTarget = target; }
  void HideCaptureObject() override { captureShown = false, captureTarget = nullptr; }
  float contentScaleFactor() const override { return scale; }
  void ShowInLoader(engine::Object* loader, std::shared_ptr<CaptureTexture> texture, const std::string& shader) override {
    shown.push_back({loader, std::move(texture), shader});
  }
  bool captureShown = false;
  engine::render::RenderTexture* captureTarget = nullptr;
  float scale = 1;
  std::vector<Shown> shown;
};

}  // namespace Wexa::Brask
