/*
 * Registers the render classes with the script binder as a side effect of initialising a
 * function-local static, so the first call does the work and later ones find it done.
 */
#include "engine/render/render_lua.h"

#include "engine/render/render_texture.h"
#include "engine/render/volume.h"
#include "engine/script/class_binder.h"

namespace engine::render {

void BindRenderOnce() {
  static const bool done = [] {
    using engine::script::ClassBinder;
    // Width and height are bound on the base class; the RenderTexture binding below lists just
    // what it adds.
    ClassBinder<Texture>("Engine", "Texture")
        .Property("width", &Texture::width)
        .Property("height", &Texture::height);
    ClassBinder<RenderTexture>("Engine", "RenderTexture")
        .Factory([](int w, int h) { return MakeObject<RenderTexture>(w, h); })
        .Method("Create", &RenderTexture::Create)
        .Method("Release", &RenderTexture::Release)
        .Method("IsCreated", &RenderTexture::IsCreated);
    ClassBinder<VolumeProfile>("Engine", "VolumeProfile").Factory([] { return MakeObject<VolumeProfile>(); });
    // Unlike the two classes before it, Volume gets no factory here. Its sharedProfile goes
    // through lambdas because it is a plain member exposed as a property.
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
