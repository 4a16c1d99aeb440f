/*
 * Declares plain data records that describe their own layout through a Fields template. Fields
 * passes the members one at a time to a visitor, so a single list of calls can serve different
 * operations on the record. The visitor receives values without names, which leaves the order of
 * the calls as the only thing that tells fields apart. Records nest by value, in lists or through
 * shared pointers, and an inner record brings its own Fields. SceneSettings stands outside this
 * scheme, having neither Fields nor the kIndexRecord mark.
 */
#pragma once
// Scene description records and their MessagePack layout. Nothing in the client reads or writes
// them; the layouts bind the tools that write and read scene description files.
#include <memory>

#include "brask/config/msgpack_format.h"
#include "brask/config/vector_records.h"

namespace Wexa::Brask {

// A scene description (value record).
struct SSceneConfig {
  // One placed object.
  struct SceneObj {
    // A compile-time mark on the type. HSceneConfig does not repeat it because it inherits this
    // one.
    static constexpr bool kIndexRecord = true;
    int32_t gpuInstanceState{};
    Text name;
    float positionx{};
    float positiony{};
    float positionz{};
    float rotationx{};
    float rotationy{};
    float rotationz{};
    float scalex{};
    float scaley{};
    float scalez{};
    int32_t lightmapIndex{};
    // Four single floats take four places in the order, whereas a Vector4_Float member such as
    // Bloom's color takes one place and nests its components.
    float lightmapScaleOffsetx{};
    float lightmapScaleOffsety{};
    float lightmapScaleOffsetz{};
    float lightmapScaleOffsetw{};
    Text meshName;
    Text matName;
    // The sixteen m fields go out with the second digit running fastest, from place 18 counted
    // from 0. Field m21 is therefore at 18 + 4 * 2 + 1 = 27, and m33 is at 33.
    float m00{};
    float m01{};
    float m02{};
    float m03{};
    float m10{};
    float m11{};
    float m12{};
    float m13{};
    float m20{};
    float m21{};
    float m22{};
    float m23{};
    float m30{};
    float m31{};
    float m32{};
    float m33{};
    float wave{};
    float cutoff{};
    float windX{};
    float windY{};
    float windZ{};
    int32_t quality{};
    int32_t layer{};
    template <class V>
    void Fields(V& v) {
      // There are 41 calls, with gpuInstanceState at place 0 and layer at 40. Inserting, removing
      // or swapping a call shifts the meaning of the places after it, here and in HSceneConfig,
      // which continues this list.
      v(gpuInstanceState); v(name); v(positionx); v(positiony); v(positionz); v(rotationx); v(rotationy);
      v(rotationz); v(scalex); v(scaley); v(scalez); v(lightmapIndex); v(lightmapScaleOffsetx);
      v(lightmapScaleOffsety); v(lightmapScaleOffsetz); v(lightmapScaleOffsetw); v(meshName); v(matName);
      v(m00); v(m01); v(m02); v(m03); v(m10); v(m11); v(m12); v(m13); v(m20); v(m21); v(m22); v(m23);
      v(m30); v(m31); v(m32); v(m33); v(wave); v(cutoff); v(windX); v(windY); v(windZ); v(quality);
      v(layer);
    }
  };
  // Takes three places; position and eulerAngles are each one nested map with the keys x, y and z.
  struct EffectObj {
    static constexpr bool kIndexRecord = true;
    Text name;
    Vector3_Float position;
    Vector3_Float eulerAngles;
    template <class V>
    void Fields(V& v) {
      v(name); v(position); v(eulerAngles);
    }
  };
  struct ReflectionProbeItem {
    static constexpr bool kIndexRecord = true;
    Text name;
    Vector3_Float position;
    Text url;
    // Passed as the fourth value; its spelling never reaches the visitor, so place 3 is what
    // identifies it.
    Vector3_Float bundsize;
    template <class V>
    void Fields(V& v) {
      v(name); v(position); v(url); v(bundsize);
    }
  };
  struct Bloom {
    static constexpr bool kIndexRecord = true;
    float threshold{};
    float intensity{};
    float blurOffset{};
    Vector4_Float color;
    template <class V>
    void Fields(V& v) {
      v(threshold); v(intensity); v(blurOffset); v(color);
    }
  };

  // The nested structs do not pass their marks outward, so the enclosing record needs its own.
  static constexpr bool kIndexRecord = true;
  List<SceneObj> objs;
  Text skyMaterialPath;
  bool fog{};
  float fogColorx{};
  float fogColory{};
  float fogColorz{};
  int32_t fogMode{};
  float fogDensity{};
  float fogStartDistance{};
  float fogEndDistance{};
  Text prefabFolder;
  Text rootName;
  Text battleFolder;
  // Held by value, so Bloom must be fully defined above, and a description always has one, with
  // zeros until it is filled.
  Bloom bloom;
  Vector3_Float startPoint;
  Vector3_Float startCameraPos;
  Vector3_Float startCameraEuler;
  Vector4_Float cameraColor;
  List<EffectObj> effects;
  int32_t LightmapNum{};
  Vector3_Float lightDirection;
  List<ReflectionProbeItem> relections;
  float ambientIntensity{};
  float reflectionIntensity{};
  Text customReflection;
  List<float> ambientSH;
  float litColorx{};
  float litColory{};
  float litColorz{};
  template <class V>
  void Fields(V& v) {
    // The 29 calls put objs at place 0, bloom at 13, effects at 18 and litColorz at 28. The lists
    // and nested records take one place each, however much they contain.
    v(objs); v(skyMaterialPath); v(fog); v(fogColorx); v(fogColory); v(fogColorz); v(fogMode);
    v(fogDensity); v(fogStartDistance); v(fogEndDistance); v(prefabFolder); v(rootName); v(battleFolder);
    v(bloom); v(startPoint); v(startCameraPos); v(startCameraEuler); v(cameraColor); v(effects);
    v(LightmapNum); v(lightDirection); v(relections); v(ambientIntensity); v(reflectionIntensity);
    v(customReflection); v(ambientSH); v(litColorx); v(litColory); v(litColorz);
  }
};

// Settings for scene processing: defaults only, never encoded.
struct SceneSettings {
  int32_t needInstCount = 3;
  int32_t needInstVertexCount = 600;
  std::string resourcesParent = "Assets/Sources/";
  // Starts with the same text as prefabFolder, but the two are separate members, so changing one
  // leaves the other as it was.
  std::string battleFolder = "Prefabs/Scene/Battle/";
  std::string prefabFolder = "Prefabs/Scene/Battle/";
  std::vector<std::string> toGpuInstancingShaderNames{"Mobile/Battle/VertSwingDiffuse", "Mobile/Common/MobileDiffuse",
                                                      "Ring1/RingPBRLit"};
  // Has three entries, as many as toGpuInstancingShaderNames. The last two are equal, so a name
  // found here does not identify a single index.
  std::vector<std::string> targetGpuInstancingShaderNames{"Mobile/Instancing/DiffuseSwing", "Mobile/Instancing/Diffuse",
                                                          "Mobile/Instancing/Diffuse"};
  std::vector<std::string> toBatchShaderNames{"Mobile/Common/MobileDiffuse", "Mobile/Battle/battle_swing",
                                              "Mobile/Battle/BackGround", "Mobile/Battle/BackGroundNoFog",
                                              "Ring1/RingPBRLit"};
  // Has five entries, like toBatchShaderNames, and differs from that list only at index 0.
  std::vector<std::string> targetBatchedShaderNames{"Mobile/Battle/Diffuse", "Mobile/Battle/battle_swing",
                                                    "Mobile/Battle/BackGround", "Mobile/Battle/BackGroundNoFog",
                                                    "Ring1/RingPBRLit"};
  // The last entry uses a constant declared further down, which is allowed because default member
  // initializers are compiled as if the whole class were already known.
  std::vector<std::string> toContainShaderNames{"Mobile/Common/MobileDiffuse", "Mobile/Battle/battle_swing",
                                                "Mobile/Battle/BackGround", "Mobile/Battle/BackGroundNoFog",
                                                "Ring/RingPBRLit", "Mobile/Battle/VertSwingDiffuse",
                                                "Mobile/Battle/T4M4Textures", kStandardLitShader};
  // The render pipeline's standard lit shader.
  static constexpr const char* kStandardLitShader = "Pipeline/Lit";
};

}  // namespace Wexa::Brask

// One placed object with an effect layer (class record): the placed-object fields, then layer1.
struct HSceneConfig : Wexa::Brask::SSceneConfig::SceneObj {
  // A different type from SSceneConfig::EffectObj: it carries only a name, and the registry lists
  // the two separately.
  struct EffectObj {
    static constexpr bool kIndexRecord = true;
    Wexa::Brask::Text name;
    template <class V>
    void Fields(V& v) { v(name); }
  };
  EffectObj layer1;
  template <class V>
  void Fields(V& v) {
    // The base fields must come first, which keeps them at places 0 to 40 and puts layer1 at 41.
    // This Fields hides the base version and is not virtual, so a call through a SceneObj
    // reference would leave layer1 out.
    SceneObj::Fields(v);
    v(layer1);
  }
};

// Declared ahead because SceneConfig holds only shared pointers to it; the full definition follows
// below.
struct SceneObject;

// A scene description (class record).
struct SceneConfig {
  // Has 18 places and is not interchangeable with SSceneConfig: place 5 is fogColor_a here but
  // fogColorz there, although fogMode is at 6 in both.
  static constexpr bool kIndexRecord = true;
  Wexa::Brask::List<std::shared_ptr<SceneObject>> sceneObjects;
  bool fog{};
  float fogColor_r{};
  float fogColor_g{};
  float fogColor_b{};
  float fogColor_a{};
  int32_t fogMode{};
  float fogDensity{};
  float fogStartDistance{};
  float fogEndDistance{};
  Wexa::Brask::List<Wexa::Brask::Text> lightmaps;
  Wexa::Brask::Text name;
  // One unsigned byte, so it holds 0 to 255, unlike the 32-bit fogMode.
  uint8_t ambientMode{};
  float ambientColor_r{};
  float ambientColor_g{};
  float ambientColor_b{};
  float ambientColor_a{};
  Wexa::Brask::List<Wexa::Brask::Text> resources_path;
  template <class V>
  void Fields(V& v) {
    v(sceneObjects); v(fog); v(fogColor_r); v(fogColor_g); v(fogColor_b); v(fogColor_a); v(fogMode);
    v(fogDensity); v(fogStartDistance); v(fogEndDistance); v(lightmaps); v(name); v(ambientMode);
    v(ambientColor_r); v(ambientColor_g); v(ambientColor_b); v(ambientColor_a); v(resources_path);
  }
};

// A node of an object tree (class record); the reader's depth limit bounds how deep it nests.
struct SceneObject {
  static constexpr bool kIndexRecord = true;
  Wexa::Brask::Text name;
  float position_x{};
  float position_y{};
  float position_z{};
  float euler_x{};
  float euler_y{};
  float euler_z{};
  float scale_x{};
  float scale_y{};
  float scale_z{};
  int32_t lightmapIndex{};
  float lightmapScaleOffset_x{};
  float lightmapScaleOffset_y{};
  float lightmapScaleOffset_z{};
  float lightmapScaleOffset_w{};
  Wexa::Brask::Text prefab_path;
  // A node shares ownership of its children, and an entry may be a null pointer, so test it before
  // use. Do not link a node back to one of its ancestors, as such a ring would keep itself alive.
  Wexa::Brask::List<std::shared_ptr<SceneObject>> prefab_children;
  bool active{};
  int32_t layer{};
  Wexa::Brask::List<std::shared_ptr<SceneObject>> children;
  template <class V>
  void Fields(V& v) {
    // Takes 20 places, with prefab_children at 16 and children at 19. A visitor that descends at
    // once therefore finishes the prefab_children subtrees before it sees this node's active and
    // layer.
    v(name); v(position_x); v(position_y); v(position_z); v(euler_x); v(euler_y); v(euler_z); v(scale_x);
    v(scale_y); v(scale_z); v(lightmapIndex); v(lightmapScaleOffset_x); v(lightmapScaleOffset_y);
    v(lightmapScaleOffset_z); v(lightmapScaleOffset_w); v(prefab_path); v(prefab_children); v(active);
    v(layer); v(children);
  }
};

