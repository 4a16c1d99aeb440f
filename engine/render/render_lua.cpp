/*
 * Hands the script binder the factories, methods, fields and properties that scripts may use on
 * textures, sprites, render textures and volumes. A static initialiser inside the one function
 * does all the binding on the first call, so later calls find it done and change nothing. Members
 * are bound by pointer where that is enough, while lambdas serve as factories and as accessors for
 * shared pointers.
 */
#include "engine/render/render_lua.h"

#include "engine/assets/texture.h"
#include "engine/render/render_texture.h"
#include "engine/render/volume.h"
#include "engine/script/class_binder.h"

namespace engine::render {

void BindRenderOnce() {
  static const bool done = [] {
    using engine::script::ClassBinder;
    ClassBinder<Texture>("Engine", "Texture")
        .Property("width", &Texture::width)
        .Property("height", &Texture::height);
    ClassBinder<Texture2D>("Engine", "Texture2D")
        .Factory([](int w, int h) {
          // The product is taken in 64 bits, since 65536 x 65536 would overflow an int and the
          // limit could not be checked. Negative sides are refused first, as two of them would
          // give a positive product.
          if (w < 0 || h < 0 || static_cast<int64_t>(w) * h > Texture2D::maxDecodePixels)
            throw engine::script::ScriptError("Texture2D: size " + std::to_string(w) + " x " + std::to_string(h) + " refused");
          return MakeObject<Texture2D>(w, h);
        })
        .Method("GetPixel32", &Texture2D::GetPixel32);
    ClassBinder<Sprite>("Engine", "Sprite")
        .StaticMethod("Create", &Sprite::Create)
        .Property("texture", [](Sprite& s) { return s.texture; })
        .Field("rect", &Sprite::rect)
        .Field("pivot", &Sprite::pivot);
    ClassBinder<RenderTexture>("Engine", "RenderTexture")
        .Factory([](int w, int h) { return MakeObject<RenderTexture>(w, h); })
        .Method("Create", &RenderTexture::Create)
        .Method("Release", &RenderTexture::Release)
        .Method("IsCreated", &RenderTexture::IsCreated);
    ClassBinder<VolumeProfile>("Engine", "VolumeProfile").Factory([] { return MakeObject<VolumeProfile>(); });
    ClassBinder<Volume>("Engine", "Volume")
        .Field("isGlobal", &Volume::isGlobal)
        .Field("weight", &Volume::weight)
        .Field("priority", &Volume::priority)
        .Field("blendDistance", &Volume::blendDistance)
        .Property("profile", &Volume::profile)
        .Property("sharedProfile", [](Volume& v) { return v.sharedProfile; },
                  [](Volume& v, std::shared_ptr<VolumeProfile> p) { v.sharedProfile = std::move(p); });
    return true;
  }();
  (void)done;
}

}  // namespace engine::render
