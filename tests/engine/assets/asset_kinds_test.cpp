/*
 * Feeds raw bytes to the asset decoder and JSON text to the object template builder, and checks
 * both the objects that come out and the reasons given on failure. The decoder picks a kind from
 * the address's extension and the requested type, and unknown extensions fall back to plain bytes.
 * Templates are built outside the scene and then instantiated into deep copies. Registered kinds,
 * the pixel cap and the shader lookup by name are shared state that outlives a single call, so a
 * test that changes the cap restores it and shaders must be held to be found.
 */
#include <gtest/gtest.h>

#include "engine/assets/asset_kinds.h"
#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/assets/text_asset.h"
#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "tests/engine/assets/asset_test_util.h"

using namespace engine;
using namespace asset_test;

namespace {

// Turns text into the byte vector the registry takes. When the caller wants no reason, a local
// string receives it, so the registry gets a valid pointer either way.
std::shared_ptr<Object> Decode(const std::string& address, const std::string& bytes, const TypeInfo& type,
                               std::string* err = nullptr) {
  std::string local;
  return AssetKindRegistry::Decode(address, std::vector<uint8_t>(bytes.begin(), bytes.end()), type, err ? err : &local);
}

// A component that copies itself, as template components must.
class Spinner : public MonoBehaviour {
  BRASK_TYPE(Spinner, "Tests", MonoBehaviour)
 public:
  float speed = 0;
  // Only what is copied here reaches an instance. A field added to this class and forgotten here
  // would have its default value in every copy.
  std::shared_ptr<Component> CloneComponent() const override {
    auto c = std::make_shared<Spinner>();
    c->speed = speed;
    return c;
  }
};

}  // namespace

TEST(AssetKinds, ImagesDecodeAsTexturesOrSpritesUnderThePixelCap) {
  std::string png = MakePng(3, 2, 10, 20, 30);
  // The upper-case extension must still be recognised as an image, and the object's name is the
  // file name without folder and extension.
  auto tex = std::dynamic_pointer_cast<Texture2D>(Decode("UI/Icons/a.PNG", png, Object::StaticType()));
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 3);
  EXPECT_EQ(tex->height(), 2);
  // Pixel (2, 1) is the far corner of the 3 by 2 image, so this also covers the last column and
  // row.
  EXPECT_EQ(tex->GetPixel32(2, 1), (Color32{10, 20, 30, 255}));
  EXPECT_EQ(tex->name(), "a");

  // The same bytes give a sprite when a sprite is asked for, with a rectangle as wide as the whole
  // texture.
  auto sprite = std::dynamic_pointer_cast<Sprite>(Decode("UI/a.png", png, Sprite::StaticType()));
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->rect.width, 3);
  EXPECT_EQ(sprite->texture->height(), 2);

  std::string err;
  // The cap is static, so it is saved here and put back below; otherwise later tests would decode
  // under a cap of 5. The image has 3 * 2 = 6 pixels, one too many.
  int64_t saved = Texture2D::maxDecodePixels;
  Texture2D::maxDecodePixels = 5;
  EXPECT_FALSE(Decode("UI/a.png", png, Object::StaticType(), &err));
  EXPECT_NE(err.find("exceeds the pixel cap of 5"), std::string::npos) << err;
  Texture2D::maxDecodePixels = saved;
  EXPECT_FALSE(Decode("UI/b.jpg", "garbage bytes", Object::StaticType(), &err));
  EXPECT_NE(err.find("UI/b.jpg: not a PNG or JPEG image"), std::string::npos) << err;

  // Asked for as bytes, an image stays bytes.
  auto raw = std::dynamic_pointer_cast<TextAsset>(Decode("UI/a.png", png, TextAsset::StaticType()));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->bytes.size(), png.size());
}

// Real images decode; damaged and oversized ones fail with a reason (and no crash under ASan).
TEST(AssetKinds, ImageFixturesDecodeOrFailWithTheirReason) {
  struct Case {
    const char* file;
    int width;              // 0: the decode must fail
    const char* errorPart;  // for failures
  } cases[] = {
      {"green8.png", 8, ""},
      {"red8.jpg", 8, ""},
      {"truncated.png", 0, "PNG image damaged"},
      {"huge_header.png", 0, "exceeds the pixel cap"},
      {"bad_huffman.jpg", 0, "JPEG image damaged"},
      {"truncated.jpg", 0, "JPEG image damaged"},
      {"huge_header.jpg", 0, "exceeds the pixel cap"},
  };
  for (auto& c : cases) {
    std::string bytes = ReadFile(Fixtures() + "/assets/images/" + c.file), err;
    ASSERT_FALSE(bytes.empty()) << c.file;
    auto tex = std::dynamic_pointer_cast<Texture2D>(Decode(std::string("UI/") + c.file, bytes, Object::StaticType(), &err));
    // Failures must name the address at the very start of the message, and the part after it must
    // tell a damaged file from an oversized one.
    if (c.width == 0) {
      EXPECT_FALSE(tex) << c.file;
      EXPECT_EQ(err.rfind(std::string("UI/") + c.file + ": ", 0), 0u) << c.file << ": " << err;
      EXPECT_NE(err.find(c.errorPart), std::string::npos) << c.file << ": " << err;
      continue;
    }
    ASSERT_TRUE(tex) << c.file << ": " << err;
    EXPECT_EQ(tex->width(), c.width) << c.file;
    // Both images that decode are 8 pixels high, so the table needs only a width.
    EXPECT_EQ(tex->height(), 8) << c.file;
  }
  // Pixels come through: the PNG is (10, 200, 30), the JPEG close to (200, 40, 40).
  std::string err;
  auto png = std::dynamic_pointer_cast<Texture2D>(
      Decode("a.png", ReadFile(Fixtures() + "/assets/images/green8.png"), Object::StaticType(), &err));
  ASSERT_TRUE(png) << err;
  EXPECT_EQ(png->GetPixel32(7, 7), (Color32{10, 200, 30, 255}));
  auto jpg = std::dynamic_pointer_cast<Texture2D>(
      Decode("a.jpg", ReadFile(Fixtures() + "/assets/images/red8.jpg"), Object::StaticType(), &err));
  ASSERT_TRUE(jpg) << err;
  Color32 px = jpg->GetPixel32(3, 3);
  // JPEG is lossy, so colours may be off by up to 6, while the alpha is set to full and compared
  // exactly.
  EXPECT_NEAR(px.r, 200, 6);
  EXPECT_NEAR(px.g, 40, 6);
  EXPECT_NEAR(px.b, 40, 6);
  EXPECT_EQ(px.a, 255);
  // Every prefix that cuts into the image data is refused, never half decoded (a PNG whose
  // data is whole but lacks its 12-byte end chunk still decodes).
  for (const char* file : {"green8.png", "red8.jpg"}) {
    std::string whole = ReadFile(Fixtures() + "/assets/images/" + file);
    // The chunk name "IEND" occurs only in the PNG, whose last 12 bytes are left out of the cuts.
    // For the JPEG nothing is subtracted, so even a file short of its last byte must be refused.
    size_t cut = whole.size() - (whole.rfind("IEND") != std::string::npos ? 12 : 0);
    for (size_t n = 0; n < cut; ++n)
      EXPECT_FALSE(Decode(std::string("p/") + file, whole.substr(0, n), Object::StaticType(), &err)) << file << " cut at " << n;
  }
}

TEST(AssetKinds, UnknownExtensionsAreBytesAndRegisteredKindsWin) {
  // The length is given explicitly because a string built from the bare literal would end at the
  // leading zero byte. The check shows that zero bytes survive decoding.
  auto t = std::dynamic_pointer_cast<TextAsset>(Decode("Cfg/item.bytes", std::string("\0ab", 3), Object::StaticType()));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->bytes, (std::vector<uint8_t>{0, 'a', 'b'}));
  // A dot in a folder name does not count as an extension, and a real extension comes back in
  // lower case with its dot.
  EXPECT_EQ(AssetKindRegistry::ExtensionOf("a.dir/file"), "");
  EXPECT_EQ(AssetKindRegistry::ExtensionOf("x/y.Shader"), ".shader");

  // The registered decoder ignores its input, so the empty text used below is enough. Without this
  // entry ".tag" would be an unknown extension and decode as bytes.
  AssetKindRegistry::Register(".tag", [](const std::string&, std::vector<uint8_t>&&, const TypeInfo&, std::string*) {
    auto s = MakeObject<Shader>();
    return std::static_pointer_cast<Object>(s);
  });
  EXPECT_TRUE(std::dynamic_pointer_cast<Shader>(Decode("a.tag", "", Object::StaticType())));
}

TEST(AssetKinds, ShadersMaterialsAndVariantCollections) {
  auto sh = std::dynamic_pointer_cast<Shader>(Decode("Shaders/Default.shader", R"({"name": "UI/Default", "keywords": ["GRAY"]})", Object::StaticType()));
  ASSERT_TRUE(sh);
  // The lookup uses the name from the JSON, not the address, and hands out a plain pointer that
  // does not keep the shader alive.
  EXPECT_EQ(Shader::Find("UI/Default"), sh.get());
  EXPECT_EQ(sh->keywords, (std::vector<std::string>{"GRAY"}));

  auto mat = std::dynamic_pointer_cast<Material>(
      Decode("M/m.mat", R"({"shader": "UI/Default", "floats": {"_Alpha": 0.5}, "vectors": {"_Color": [1, 0, 0, 1]}, "keywords": ["K"]})",
             Object::StaticType()));
  ASSERT_TRUE(mat);
  // The material found its shader by name and shares the very same object, which is why the shader
  // was decoded first and is still held here.
  EXPECT_EQ(mat->shader, sh);
  EXPECT_FLOAT_EQ(mat->GetFloat("_Alpha"), 0.5f);
  EXPECT_FLOAT_EQ(mat->vectors["_Color"].x, 1.0f);
  EXPECT_TRUE(mat->IsKeywordEnabled("K"));

  auto svc = std::dynamic_pointer_cast<ShaderVariantCollection>(
      Decode("Shaders/SVC.shadervariants", R"({"variants": [{"shader": "UI/Default", "keywords": ["GRAY"]}]})", Object::StaticType()));
  ASSERT_TRUE(svc);
  EXPECT_EQ(svc->variantCount(), 1);
  // Decoding a collection only reads its variants; it does not warm them up.
  EXPECT_FALSE(svc->isWarmedUp());

  std::string err;
  EXPECT_FALSE(Decode("Shaders/Bad.shader", "{not json", Object::StaticType(), &err));
  EXPECT_NE(err.find("Shaders/Bad.shader: JSON error"), std::string::npos) << err;
  // Both the material and the local pointer own the shader, so both must let go before the lookup
  // fails. The variant collection is still alive at this point, so it evidently does not keep the
  // shader.
  mat.reset();
  sh.reset();
  EXPECT_EQ(Shader::Find("UI/Default"), nullptr) << "a shader nobody holds is gone";
}

TEST(ObjectTemplates, InstancesAreDeepCopiesWithTransformsAndComponents) {
  Engine engine;
  // The template builder finds component kinds by name, so this has to be registered before the
  // description is parsed. A description without "speed" gives 0.
  ComponentKindRegistry::Register("Spinner", [](GameObject& go, const rapidjson::Value& d) {
    go.AddComponent<Spinner>()->speed = d.HasMember("speed") ? d["speed"].GetFloat() : 0;
  });
  std::string err;
  auto tmpl = BuildObjectTemplate(R"({"name": "Hero", "layer": 5, "position": [1, 2, 3], "euler": [0, 90, 0],
      "components": [{"type": "Spinner", "speed": 4}],
      "children": [{"name": "Weapon", "active": false, "scale": [2, 2, 2]},
                   {"name": "Shield", "children": [{"name": "Gem", "components": [{"type": "Spinner"}]}]}]})",
                                  &err);
  ASSERT_TRUE(tmpl) << err;
  // The template exists as an object tree but takes no part in the scene; only its instances do.
  EXPECT_FALSE(tmpl->inScene());
  EXPECT_TRUE(engine.sceneObjects().empty());

  auto a = GameObject::Instantiate(*tmpl);
  auto b = GameObject::Instantiate(*tmpl);
  ASSERT_TRUE(a->inScene());
  // An instance carries the template's name with "(Clone)" added, while children keep their names
  // and can be found by path, such as "Shield/Gem".
  EXPECT_EQ(a->name(), "Hero(Clone)");
  EXPECT_EQ(a->layer(), 5);
  EXPECT_FLOAT_EQ(a->transform()->localPosition().y, 2.0f);
  EXPECT_NEAR(a->transform()->localEulerAngles().y, 90.0f, 1e-3);
  ASSERT_NE(a->GetComponent<Spinner>(), nullptr);
  EXPECT_FLOAT_EQ(a->GetComponent<Spinner>()->speed, 4.0f);
  Transform* weapon = a->transform()->Find("Weapon");
  ASSERT_NE(weapon, nullptr);
  // The inactive state is copied too, and an inactive child can still be found by name.
  EXPECT_FALSE(weapon->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(weapon->localScale().x, 2.0f);
  ASSERT_NE(a->transform()->Find("Shield/Gem"), nullptr);
  EXPECT_NE(a->transform()->Find("Shield/Gem")->gameObject()->GetComponent<Spinner>(), nullptr);

  // Copies share nothing with the template or with each other.
  a->GetComponent<Spinner>()->speed = 9;
  EXPECT_FLOAT_EQ(b->GetComponent<Spinner>()->speed, 4.0f);
  EXPECT_FLOAT_EQ(tmpl->GetComponent<Spinner>()->speed, 4.0f);
  EXPECT_NE(a->transform()->Find("Weapon"), b->transform()->Find("Weapon"));
}

TEST(ObjectTemplates, RendererKindsAndSortingGroupsKeepTheirOrdersInCopies) {
  Engine engine;
  // No error text is requested here, so a null pointer must be accepted. The orders include a
  // negative one, and "Renderer" without an order must come out as 0.
  auto tmpl = BuildObjectTemplate(R"({"name": "fx", "components": [{"type": "MeshRenderer", "sortingOrder": -2},
      {"type": "SortingGroup", "sortingOrder": 30}], "children": [{"name": "ps", "components":
      [{"type": "ParticleSystemRenderer", "sortingOrder": 7, "shaders": ["Particles/Add"]}]},
      {"name": "plain", "components": [{"type": "Renderer"}]}]})",
                                  nullptr);
  ASSERT_TRUE(tmpl);
  auto copy = GameObject::Instantiate(*tmpl);
  auto* mesh = copy->GetComponent<MeshRenderer>();
  auto* ps = copy->transform()->Find("ps")->gameObject()->GetComponent<ParticleSystemRenderer>();
  auto* plain = copy->transform()->Find("plain")->gameObject()->GetComponent<Renderer>();
  // Checked before the pointers are used below, since a missing renderer would otherwise crash the
  // test instead of failing it.
  ASSERT_TRUE(mesh && ps && plain);
  EXPECT_EQ(mesh->sortingOrder, -2);
  EXPECT_EQ(ps->sortingOrder, 7);
  ASSERT_EQ(ps->sharedMaterials.size(), 1u);
  // Each shader named in the description becomes a shared material of that name.
  EXPECT_EQ(ps->sharedMaterials[0]->name(), "Particles/Add");
  EXPECT_EQ(plain->sortingOrder, 0);
  // A plain "Renderer" must stay the base kind and not turn into a mesh renderer when it is built
  // or copied.
  EXPECT_EQ(dynamic_cast<MeshRenderer*>(plain), nullptr);
  EXPECT_EQ(copy->GetComponent<SortingGroup>()->sortingOrder, 30);
}

TEST(ObjectTemplates, BadDescriptionsAreRefusedWithTheirReason) {
  // One fault per description, and the message must name the offending key or kind. The bad
  // "layer" sits in a child, which shows that nested objects are checked like the top one. An
  // order of 1.5 is refused and not rounded, and 4294967296 is 2 to the power of 32, which would
  // become 0 if it were cut to 32 bits.
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"{\"name\": ", "JSON error: "},
      {R"({"components": [{"type": "NoSuchKind"}]})", "unknown component kind \"NoSuchKind\""},
      {R"({"position": [1, 2]})", "\"position\" must be an array of three numbers"},
      {R"({"children": [{"layer": "x"}]})", "\"layer\" must be an integer"},
      {R"({"components": [{"speed": 1}]})", "a component needs a \"type\" text"},
      {R"({"components": [{"type": "MeshRenderer", "sortingOrder": 1.5}]})", "\"sortingOrder\" must be a 32-bit integer"},
      {R"({"components": [{"type": "SortingGroup", "sortingOrder": 4294967296}]})", "\"sortingOrder\" must be a 32-bit integer"},
  };
  for (auto& c : cases) {
    std::string err;
    EXPECT_FALSE(BuildObjectTemplate(c.json, &err)) << c.json;
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.json << " -> " << err;
  }
  // Eighty nested levels around an empty object, with all brackets closed. The JSON is well
  // formed, so the refusal comes from the depth limit and not from a syntax error.
  std::string deep;
  for (int i = 0; i < 80; ++i) deep += "{\"children\": [";
  deep += "{}";
  for (int i = 0; i < 80; ++i) deep += "]}";
  std::string err;
  EXPECT_FALSE(BuildObjectTemplate(deep, &err));
  EXPECT_NE(err.find("too deep"), std::string::npos) << err;
}
