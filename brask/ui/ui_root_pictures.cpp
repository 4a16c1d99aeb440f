/*
 * Shows web pictures in UI loaders, with an optional disk cache, and saves crops of render
 * textures as PNG files. Both sides get their file names from GetPicPath, which keeps them inside
 * the picture folder and answers an empty string for a refused name. A web picture comes from the
 * cache file when there is one, else from an HTTP request whose callback shows it first and then
 * writes the cache. Decoded textures are kept alive in a static list for as long as their UI
 * wrappers exist.
 */
#include "brask/ui/ui_root_pictures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cmath>
#include <string_view>

#include "brask/core/file_util.h"
#include "brask/net/http_manager.h"
#include "engine/assets/texture.h"
#include "engine/ui/ui_texture.h"
#include "brask/core/path_guard.h"
#include "engine/assets/image_encode.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

std::string PictureFolder() { return engine::Application::persistentDataPath() + "/picture"; }

// A float coordinate as a texel index, saturating instead of overflowing.
int ToTexel(double v) {
  // Written as a negated test so that NaN, which fails every comparison, ends up as 0 together
  // with zero and negative values.
  if (!(v > 0)) return 0;
  return v >= 1e9 ? 1000000000 : static_cast<int>(v);
}

uint8_t ToByte(float c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  // Rounds to the nearest step: 0.5 gives 127.5 and so 128, where a plain cast would give 127.
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

bool IsWebUrl(const std::string& url) {
  auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    // Only the URL's letters are lowered, so the prefixes passed in must be lower case already.
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// Wrappers hold their native texture weakly; web pictures have no asset loader to own them.
void KeepWhileWrapped(const std::shared_ptr<engine::ui::UITexture>& ui, std::shared_ptr<engine::Texture2D> tex) {
  static std::vector<std::pair<std::weak_ptr<engine::ui::UITexture>, std::shared_ptr<engine::Texture2D>>> kept;
  // Textures of expired wrappers are let go here, which means at the next web picture and not at
  // the moment the wrapper dies.
  std::erase_if(kept, [](auto& k) { return k.first.expired(); });
  kept.emplace_back(ui, std::move(tex));
}

void Done(const ActionBool& cb, bool ok) {
  if (cb) cb(ok);
}

// Decodes and shows the picture; false when it does not decode or the loader is gone.
bool Show(const std::vector<uint8_t>& bytes, const engine::Handle<engine::Object>& loader, const std::string& what) {
  std::string error;
  std::shared_ptr<engine::Texture2D> tex = engine::Texture2D::Decode(bytes.data(), bytes.size(), &error);
  if (!tex) {
    engine::Debug::LogError("web picture " + what + " does not decode: " + error);
    return false;
  }
  // The static cast relies on LoadWebTexture, which makes this handle from a UILoader. The loader
  // may have been destroyed during the download, and the handle then gives null.
  auto* l = static_cast<engine::ui::UILoader*>(loader.get());
  if (!l) return false;
  // No address, so nothing goes back to the assets; the texture lives while its wrapper does.
  auto ui = std::make_shared<engine::ui::UITexture>(tex.get());
  // The wrapper is built from the raw pointer first, because the move here leaves `tex` empty.
  KeepWhileWrapped(ui, std::move(tex));
  l->SetExternalTexture(std::move(ui));
  return true;
}

}  // namespace

// For example "a:/b//c" becomes "a_b_c": the inner loop skips the whole run after one '_' is
// written.
std::string UIRootPictures::CacheName(const std::string& localName) {
  std::string out;
  for (size_t i = 0; i < localName.size();) {
    if (localName[i] == ':' || localName[i] == '/') {
      out += '_';
      while (i < localName.size() && (localName[i] == ':' || localName[i] == '/')) ++i;
    } else {
      out += localName[i++];
    }
  }
  return out;
}

void UIRootPictures::LoadWebTexture(const std::string& path, engine::ui::UILoader* loader, ActionBool downloadSuccess,
                                    const std::optional<std::string>& localName) {
  engine::Handle<engine::Object> weakLoader(static_cast<engine::Object*>(loader));
  std::string cacheFile;
  // Without a local name `cacheFile` stays empty, which later tells the download callback not to
  // write anything.
  if (localName && !localName->empty()) {
    cacheFile = GetPicPath(CacheName(*localName));
    if (cacheFile.empty()) return Done(downloadSuccess, false);
    // A cached picture is answered before `path` is looked at, so the URL matters only when the
    // file does not exist yet.
    if (FileUtil::Exists(cacheFile)) {
      std::ifstream in(cacheFile, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (in.bad()) {
        engine::Debug::LogError("web picture cache " + cacheFile + " cannot be read");
        return;
      }
      const bool ok = Show(bytes, weakLoader, cacheFile);
      if (!ok) std::remove(cacheFile.c_str());
      return Done(downloadSuccess, ok);
    }
  }
  if (!IsWebUrl(path)) {
    // The log gets the URL only up to '?', which keeps query parameters out of it; without a '?'
    // the whole text is logged.
    engine::Debug::LogError("web picture refused, not http or https: " + path.substr(0, path.find('?')));
    return Done(downloadSuccess, false);
  }
  // The callback captures by value because it can run after this call has returned.
  HttpManager::Get(
      path,
      ActionHttpData([weakLoader, downloadSuccess, cacheFile](bool ok, std::shared_ptr<HttpData> data,
                                                              std::optional<std::string> error) {
        if (!ok || !data) {
          engine::Debug::Log("web picture request failed");
          engine::Debug::Log(error.value_or("no error text"));
          return Done(downloadSuccess, false);
        }
        // Showing comes before writing, so bytes that do not decode never reach the cache.
        if (!Show(data->Data, weakLoader, "download")) return Done(downloadSuccess, false);
        if (!cacheFile.empty()) {
          std::string werr;
          FileUtil::EnsureFolder(cacheFile);
          FileUtil::WriteBytes(cacheFile, std::string_view(reinterpret_cast<const char*>(data->Data.data()), data->Data.size()),
                               &werr);
        }
        Done(downloadSuccess, true);
      }),
      0, HttpManager::DefaultTimeoutMs);
}

std::string UIRootPictures::GetPicPath(const std::string& picName) {
  if (picName.empty()) return PictureFolder();
  std::string error;
  auto p = ConfineScriptPath(PictureFolder(), picName, &error);
  if (!p) {
    engine::Debug::LogError("picture name refused: " + error);
    return "";
  }
  return *p;
}

PixelRect UIRootPictures::CropRect(int texWidth, int texHeight, const std::optional<std::vector<float>>& offset,
                                   int screenWidth, int screenHeight) {
  const int w = std::max(texWidth, 0), h = std::max(texHeight, 0);
  // Fewer than four numbers count as no offset; extra numbers are ignored.
  if (!offset || offset->size() < 4) return {0, 0, w, h};
  const auto& o = *offset;
  const double sx = double(w) / (screenWidth > 0 ? screenWidth : 1);
  const double sy = double(h) / (screenHeight > 0 ? screenHeight : 1);
  PixelRect r;
  // A 960x540 texture on a 1920x1080 screen has a scale of 0.5, so the offset [100, 50, 400, 200]
  // becomes x 50, y 25, width 200, height 100.
  r.x = std::min(ToTexel(sx * o[0]), w);
  r.y = std::min(ToTexel(sy * o[1]), h);
  // The size is limited to what is left after the start: with x at 900 in a texture 960 wide, a
  // width of 200 shrinks to 60. A start at the far edge leaves 0, which SaveTexture refuses.
  r.width = std::min(ToTexel(std::floor(sx * o[2])), w - r.x);
  r.height = std::min(ToTexel(std::floor(sy * o[3])), h - r.y);
  return r;
}

bool UIRootPictures::SaveTexture(const std::string& path, const engine::render::RenderTexture* rt,
                                 const std::optional<std::vector<float>>& offset) {
  if (!rt || rt->destroyed()) return false;
  // GetPicPath answers an empty name with the folder itself, which is no file to write, so an
  // empty path is turned into a refusal here.
  const std::string file = path.empty() ? "" : GetPicPath(path);
  if (file.empty()) return false;
  const PixelRect r = CropRect(rt->width(), rt->height(), offset, engine::Screen::width(), engine::Screen::height());
  if (r.width <= 0 || r.height <= 0) {
    engine::Debug::LogError("SaveTexture " + path + ": empty rectangle");
    return false;
  }
  // The cast comes first so that the whole product is computed in size_t and not in int.
  std::vector<uint8_t> rgba(size_t(r.width) * r.height * 4);
  size_t i = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      const engine::Color c = rt->GetPixel(x, y);
      rgba[i++] = ToByte(c.r);
      rgba[i++] = ToByte(c.g);
      rgba[i++] = ToByte(c.b);
      rgba[i++] = ToByte(c.a);
    }
  std::vector<uint8_t> png;
  std::string error;
  if (!engine::EncodePng(rgba.data(), r.width, r.height, png, &error)) {
    engine::Debug::LogError("SaveTexture " + path + ": " + error);
    return false;
  }
  FileUtil::EnsureFolder(file);
  if (!FileUtil::WriteBytes(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &error)) {
    engine::Debug::LogError("SaveTexture " + path + ": " + error);
    return false;
  }
  return true;
}

}  // namespace Wexa::Brask
