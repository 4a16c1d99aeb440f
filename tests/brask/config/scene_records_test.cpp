/*
 * Checks the record encoder and decoder against MessagePack bytes spelled out by hand, then
 * against damaged, short, overlong and deeply nested input. Expected bytes are assembled with a
 * small builder and compared as hex text, so a mismatch prints readably, while refusals are
 * compared through the message of the exception. Records go through Serialize and Deserialize
 * directly, and one test also sends a sample of each registered type through the resolver's
 * formatters. Each test builds its own values and shares no state with the others, but the fixture
 * test needs the record files under BRASK_FIXTURES.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "brask/config/record_resolver.h"

using namespace Wexa::Brask;
using testing::HasSubstr;

namespace {

// Bytes from a list of byte values and texts, for readable golden data.
struct Bytes {
  std::string s;
  // Each int is cut to its low 8 bits, so values above 0x7f can be written without a cast.
  // Returning the object lets calls chain, and a chain ends by taking `s`.
  Bytes& operator()(std::initializer_list<int> b) {
    for (int v : b) s.push_back(static_cast<char>(v));
    return *this;
  }
  // The length shares a byte with the 0xa0 tag, so the text must be at most 31 bytes long: "x"
  // gives a1 78, but a length of 32 would set a bit that is already set and read as an empty
  // string.
  Bytes& str(const std::string& t) {  // fixstr
    s.push_back(static_cast<char>(0xa0 | t.size()));
    s += t;
    return *this;
  }
  // Copies the float's bits and writes them high byte first after the float 32 tag: 1.0f becomes
  // ca 3f 80 00 00. Working on the bits keeps negative zero distinct from zero.
  Bytes& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return (*this)({0xca, int(u >> 24), int((u >> 16) & 255), int((u >> 8) & 255), int(u & 255)});
  }
};

// Every byte becomes two digits and a space, the last one included, so expected literals must end
// in a space and a text's length divided by 3 is its byte count.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: with a signed char a byte such as 0xc0 would be negative and `c >>
  // 4` would index before the digit table.
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
    out += ' ';
  }
  return out;
}

template <class T>
std::string RoundTrip(const T& v) {
  // Returns the second encoding, not the value, so callers compare bytes and the records need no
  // equality operator.
  return Serialize(Deserialize<T>(Serialize(v)));
}

// Turns a refusal into text that can be compared, with "no error" standing for success. Another
// exception type is not caught here and fails the running test.
std::string ErrorOf(auto&& decode) {
  try {
    decode();
  } catch (const RecordFormatError& e) {
    return e.what();
  }
  return "no error";
}

// Writes only the first n fields of a record.
struct FirstFields {
  RecordWriter& w;
  int n;
  int i = 0;
  template <class F>
  void operator()(const F& f) {
    // The counter advances for every visited field, written or not, so the visitor can run over a
    // whole record. The caller must already have packed an array header with the same count, or
    // header and contents disagree.
    if (i++ < n) Formatter<F>::Write(w, f);
  }
};

}  // namespace

TEST(SceneRecords, GoldenBytesOfEachShape) {
  SSceneConfig::EffectObj effect;
  effect.name = "a";
  effect.position = Vector3_Float(1, 2, 3);
  Bytes vec3;
  // 0x83 opens a map of three entries, so the vector starts 83 a1 78 ca 3f 80 00 00 for x = 1.
  vec3({0x83}).str("x").f32(1).str("y").f32(2).str("z").f32(3);
  Bytes zero3;
  zero3({0x83}).str("x").f32(0).str("y").f32(0).str("z").f32(0);
  EXPECT_EQ(Hex(Serialize(Vector3_Float(1, 2, 3))), Hex(vec3.s));
  // 0x93 is an array of three: the name, the position, and a third vector that was left unset and
  // is therefore written as explicit zeros, not as nil.
  EXPECT_EQ(Hex(Serialize(effect)), Hex(Bytes{}({0x93}).str("a").s + vec3.s + zero3.s));

  // Class records: nil when absent; lists: nil when absent, an empty array when empty.
  EXPECT_EQ(Hex(Serialize(std::shared_ptr<SceneObject>())), "c0 ");
  SceneObject node;
  // Twenty fields exceed the 15 that a one-byte array header can count, so the header is dc 00 14
  // and byte 2 holds the count. The children are the last field, which is why the final byte alone
  // tells an empty list (90) from an absent one (c0).
  node.children = std::vector<std::shared_ptr<SceneObject>>{};
  const std::string nodeBytes = Serialize(std::make_shared<SceneObject>(node));
  ASSERT_EQ(static_cast<unsigned char>(nodeBytes[0]), 0xdc);  // array 16 of 20
  EXPECT_EQ(static_cast<unsigned char>(nodeBytes[2]), 20);
  EXPECT_EQ(static_cast<unsigned char>(nodeBytes.back()), 0x90);  // children: empty
  node.children.reset();
  EXPECT_EQ(static_cast<unsigned char>(Serialize(std::make_shared<SceneObject>(node)).back()), 0xc0);

  // Maps keyed by int, text and float, each key in its own shortest form.
  SEffectSoundConfig sound;
  // Read from the outside in, the bytes are 91 for the record's single field, 81 05 for the int
  // key, 81 with "a" for the text key, 81 with 0.5 for the float key, and 92 for a list of "s" and
  // nil.
  sound.dic = {{{5, {{{"a", {{{0.5f, std::vector<Text>{"s", std::nullopt}}}}}}}}}};
  Bytes soundBytes;
  soundBytes({0x91, 0x81, 0x05, 0x81}).str("a")({0x81}).f32(0.5f)({0x92}).str("s")({0xc0});
  EXPECT_EQ(Hex(Serialize(sound)), Hex(soundBytes.s));
  EXPECT_EQ(Hex(Serialize(SEffectSoundConfig{})), "91 c0 ");
}

// The cases sit on both sides of the points where the form changes. 127 fits in one byte and 128
// needs cc; 255 still uses cc and 256 moves to cd; -32 is the last one-byte negative and -33 needs
// d0. Positive values take the unsigned forms, so 200 is cc c8, not a 16-bit signed value.
TEST(SceneRecords, IntegersTakeTheirShortestFormAndFloatsAreFloat32) {
  struct Case {
    int32_t value;
    std::string hex;
  } cases[] = {{0, "00 "},         {127, "7f "},          {128, "cc 80 "},       {200, "cc c8 "},
               {255, "cc ff "},    {256, "cd 01 00 "},    {300, "cd 01 2c "},    {70000, "ce 00 01 11 70 "},
               {-1, "ff "},        {-20, "ec "},          {-32, "e0 "},          {-33, "d0 df "},
               {-100, "d0 9c "},   {-128, "d0 80 "},      {-129, "d1 ff 7f "},   {-40000, "d2 ff ff 63 c0 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SSceneConfig config;
    config.fogMode = c.value;
    const std::string bytes = Serialize(config);
    // objs nil, skyMaterialPath nil, fog false, three float 32 colours, then fogMode.
    const std::string head = Bytes{}({0xdc, 0x00, 0x1d, 0xc0, 0xc0, 0xc2}).f32(0).f32(0).f32(0).s;
    ASSERT_EQ(bytes.compare(0, head.size(), head), 0) << Hex(bytes);
    // Hex text uses three characters per byte, so "cd 01 2c " selects 9 / 3 = 3 bytes right after
    // the head.
    EXPECT_EQ(Hex(bytes.substr(head.size(), c.hex.size() / 3)), c.hex);
    EXPECT_EQ(Deserialize<SSceneConfig>(bytes).fogMode, c.value);
  }
  SceneConfig scene;
  scene.ambientMode = 200;
  auto back = Deserialize<std::shared_ptr<SceneConfig>>(Serialize(std::make_shared<SceneConfig>(scene)));
  EXPECT_EQ(back->ambientMode, 200);
}

TEST(SceneRecords, ReadersAcceptEveryIntegerAndFloatFormThatFits) {
  msgpack::sbuffer buf;
  RecordWriter w(buf);
  w.pack_array(3);
  w.pack_nil();                 // name
  w.pack_double(1.5);           // position: float 64 for a float field
  w.pack_array(0);              // eulerAngles as an array: wrong type
  auto bytes = std::string(buf.data(), buf.size());
  EXPECT_THAT(ErrorOf([&] { Deserialize<SSceneConfig::EffectObj>(bytes); }), HasSubstr("expected map"));

  Bytes b;
  // The integer 7 in its widest form lands in a float field, and the float 64 4004000000000000 is
  // 2.5, which a float 32 holds exactly, so both can be compared for equality.
  b({0x82}).str("x")({0xd3, 0, 0, 0, 0, 0, 0, 0, 7}).str("y")({0xcb, 0x40, 0x04, 0, 0, 0, 0, 0, 0});  // int 64, float 64
  Vector2_Float v = Deserialize<Vector2_Float>(b.s);
  EXPECT_EQ(v.x(), 7.0f);
  EXPECT_EQ(v.y(), 2.5f);

  Bytes big;
  // ffffffff is 4294967295, above the int32 maximum of 2147483647. The reader must refuse it; a
  // plain narrowing would quietly give -1.
  big({0x82}).str("x")({0xce, 0xff, 0xff, 0xff, 0xff}).str("y")({0x01});
  EXPECT_THAT(ErrorOf([&] { Deserialize<Vector2_Int>(big.s); }), HasSubstr("out of range"));
}

TEST(SceneRecords, ExtraElementsAreSkippedAndMissingOnesAreZero) {
  SSceneConfig full;
  full.skyMaterialPath = "sky";
  full.fogMode = 3;
  full.LightmapNum = 9;
  full.litColorz = 0.25f;
  std::string bytes = Serialize(full);
  // 30 elements: the header says 30 and an extra element follows.
  std::string thirty = bytes;
  // Byte 2 is the low byte of the big-endian count, so 29 becomes 30 without touching the high
  // byte. Header and contents must change together, which is why the next step appends exactly one
  // element.
  thirty[2] = 30;
  // The extra element is itself an array, so skipping it means stepping over its contents too, not
  // just over one byte.
  thirty += Bytes{}({0x92, 0x01}).str("q").s;
  SSceneConfig read = Deserialize<SSceneConfig>(thirty);
  EXPECT_EQ(read.skyMaterialPath, "sky");
  EXPECT_EQ(read.LightmapNum, 9);
  EXPECT_EQ(read.litColorz, 0.25f);
  // Encoding again yields the original 29 elements: a skipped element is dropped, not carried
  // along.
  EXPECT_EQ(Serialize(read), bytes);

  // 10 elements: fields 10 to 28 stay zero or nothing.
  msgpack::sbuffer buf;
  RecordWriter w(buf);
  w.pack_array(10);
  // Fields are matched by position. fogMode has index 6 and is inside the ten that are written,
  // while prefabFolder lies beyond them, so its "p" never reaches the buffer and must read back as
  // nothing.
  FirstFields first{w, 10};
  full.prefabFolder = "p";
  full.Fields(first);
  SSceneConfig ten = Deserialize<SSceneConfig>(std::string(buf.data(), buf.size()));
  EXPECT_EQ(ten.fogMode, 3);
  EXPECT_EQ(ten.prefabFolder, std::nullopt);
  EXPECT_EQ(ten.LightmapNum, 0);
  EXPECT_EQ(ten.litColorz, 0.0f);

  // Class records: what creation fills in does not survive a short array.
  SAnimationFrame frame;
  frame.triangles = std::vector<int32_t>{1, 2, 3};
  msgpack::sbuffer fb;
  RecordWriter fw(fb);
  fw.pack_array(2);
  // The two writes must follow the record's field order, because the reader has only the position
  // to tell the lists apart. Here triangles is element 0 and animationVertices element 1.
  Formatter<List<int32_t>>::Write(fw, frame.triangles);
  Formatter<decltype(frame.animationVertices)>::Write(fw, frame.animationVertices);
  auto readFrame = Deserialize<std::shared_ptr<SAnimationFrame>>(std::string(fb.data(), fb.size()));
  ASSERT_TRUE(readFrame);
  EXPECT_EQ(readFrame->triangles->size(), 3u);
  ASSERT_TRUE(readFrame->animationVertices.has_value());
  EXPECT_FALSE(readFrame->normals.has_value());
  EXPECT_FALSE(readFrame->uvs.has_value());
  // A fresh record still starts with empty lists.
  EXPECT_TRUE(SAnimationFrame{}.normals.has_value());
}

TEST(SceneRecords, NilReadsAsAnAbsentClassRecordAndFailsForAValueRecord) {
  Bytes objects;
  // The builder call returns a reference, so the appended record extends `objects` itself. The
  // array then holds nil followed by one real record, which shows that nil takes up exactly one
  // element.
  objects({0x92, 0xc0}).s += Serialize(std::make_shared<SceneObject>());
  auto list = Deserialize<List<std::shared_ptr<SceneObject>>>(objects.s);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], nullptr);
  EXPECT_NE((*list)[1], nullptr);

  // A value record has no state for "absent", so nil is an error whether the record is a list
  // element, as here, or the whole input, as below.
  EXPECT_EQ(ErrorOf([] { Deserialize<List<SSceneConfig::EffectObj>>(std::string("\x91\xc0", 2)); }),
            "typecode is null, struct not supported");
  EXPECT_EQ(ErrorOf([] { Deserialize<SEffectSoundConfig>(std::string("\xc0", 1)); }),
            "typecode is null, struct not supported");
}

TEST(SceneRecords, VectorMapsReadKnownKeysAndWriteThemInOrder) {
  Bytes b;
  // The keys arrive out of order, y is missing and "q" is unknown with an array as its value. The
  // result is x = 1, y = 0, z = 3, and writing it back restores all three keys in x, y, z order.
  b({0x83}).str("z").f32(3).str("x").f32(1).str("q")({0x92, 0x01, 0x02});
  Vector3_Float v = Deserialize<Vector3_Float>(b.s);
  EXPECT_EQ(v.x(), 1.0f);
  EXPECT_EQ(v.y(), 0.0f);
  EXPECT_EQ(v.z(), 3.0f);
  EXPECT_EQ(Hex(Serialize(v)), Hex(Bytes{}({0x83}).str("x").f32(1).str("y").f32(0).str("z").f32(3).s));
  // Keys are case-sensitive.
  Bytes upper;
  // "X" counts as an unknown key and is skipped, so x keeps its zero and no error is raised.
  upper({0x81}).str("X").f32(5);
  EXPECT_EQ(Deserialize<Vector3_Float>(upper.s).x(), 0.0f);

  Vector4_Float c(0.1f, 0.2f, 0.3f, 0.4f);
  engine::Color color = static_cast<engine::Color>(c);
  engine::Quaternion q = static_cast<engine::Quaternion>(c);
  EXPECT_EQ(color.b, 0.3f);
  EXPECT_EQ(q.w, 0.4f);
  EXPECT_EQ(static_cast<engine::Vector3>(Vector3_Int(1, -2, 3)).y, -2.0f);
}

TEST(SceneRecords, FrameClipAndSoundTableLayouts) {
  SFrameClip clip;
  clip.isLooping = true;
  std::vector<Vector3_Float> frameVerts(3, Vector3_Float(1, 1, 1));
  clip.vertices = std::vector<List<Vector3_Float>>{frameVerts, frameVerts};
  const std::string bytes = Serialize(std::make_shared<SFrameClip>(clip));
  const std::string v = Serialize(Vector3_Float(1, 1, 1));
  // 93 is the clip's three fields, 92 its two frames and each following 93 a frame's three
  // vertices. c3 is the looping flag set to true, and the closing 90 is the untouched last field,
  // an empty list.
  EXPECT_EQ(Hex(bytes), Hex("\x93\x92\x93" + v + v + v + "\x93" + v + v + v + "\xc3\x90"));

  auto back = Deserialize<std::shared_ptr<SFrameClip>>(bytes);
  EXPECT_TRUE(back->isLooping);
  EXPECT_EQ((*back->vertices)[1]->size(), 3u);
}

TEST(SceneRecords, SerializableDictionaryRebuildsFromTheShorterList) {
  SerializableDictionary<ParaPositionType, engine::Vector2> dict;
  // Three keys meet two values, so rebuilding pairs EYE with (1, 2) and MIDDLE with (3, 4), and
  // FOOT has no entry.
  dict.SetSerialized({ParaPositionType::EYE, ParaPositionType::MIDDLE, ParaPositionType::FOOT}, {{1, 2}, {3, 4}});
  dict.OnAfterDeserialize();
  ASSERT_EQ(dict.Count(), 2u);
  EXPECT_EQ(dict.Find(ParaPositionType::MIDDLE)->x, 3.0f);
  EXPECT_EQ(dict.Find(ParaPositionType::FOOT), nullptr);

  dict.Add(ParaPositionType::FOOT, {5, 6});
  // Entries added after a rebuild reach the key and value lists through this call, so it has to
  // come before the lists are read.
  dict.OnBeforeSerialize();
  ASSERT_EQ(dict.keys()->size(), 3u);
  EXPECT_EQ((*dict.keys())[2], ParaPositionType::FOOT);
  EXPECT_EQ((*dict.values())[2].y, 6.0f);

  // Storing a repeated key succeeds; the rebuild is the step that refuses it.
  dict.SetSerialized({ParaPositionType::EYE, ParaPositionType::EYE}, {{1, 1}, {2, 2}});
  EXPECT_THROW(dict.OnAfterDeserialize(), std::invalid_argument);
  EXPECT_EQ(ParaInfoStruct{}.offsetDict.keys(), nullptr);
}

TEST(SceneRecords, SceneSettingsDefaults) {
  SceneSettings s;
  EXPECT_EQ(s.needInstCount, 3);
  EXPECT_EQ(s.needInstVertexCount, 600);
  EXPECT_EQ(s.targetGpuInstancingShaderNames.size(), 3u);
  // Entries 1 and 2 hold the same name, so dropping duplicates from the default list would break
  // both this check and the size check above.
  EXPECT_EQ(s.targetGpuInstancingShaderNames[1], s.targetGpuInstancingShaderNames[2]);
  EXPECT_EQ(s.toContainShaderNames[4], "Ring/RingPBRLit");
  EXPECT_EQ(s.toContainShaderNames.size(), 8u);
}

// One sample value per registered type, round-tripped and looked up in the registry.
TEST(SceneRecords, EveryRegisteredTypeRoundTripsThroughTheResolver) {
  using namespace record_types;
  using S = SSceneConfig;
  std::vector<int> numbers;
  // Records the registry number of each type in call order, and the test's end expects 0 to 30 in
  // sequence. The calls below must therefore stay in registry order. A failed ASSERT leaves just
  // this lambda, but an unregistered type then adds no number and the final comparison fails as
  // well.
  auto check = [&numbers](const auto& value) {
    using T = std::decay_t<decltype(value)>;
    SCOPED_TRACE(typeid(T).name());
    auto number = GeneratedResolverGetFormatterHelper::GetFormatter<T>();
    ASSERT_TRUE(number.has_value());
    numbers.push_back(*number);
    const IMessagePackFormatter<T>* f = GeneratedResolver::Instance().GetFormatter<T>();
    ASSERT_NE(f, nullptr);
    const std::string bytes = f->Serialize(value);
    // The formatter interface and the free functions must agree on the bytes, so both paths are
    // compared with the same first encoding.
    EXPECT_EQ(f->Serialize(f->Deserialize(bytes, {})), bytes);
    EXPECT_EQ(RoundTrip(value), bytes);
  };
  auto sceneObject = std::make_shared<SceneObject>();
  sceneObject->name = "root";
  // The null child makes the sample cover nil inside a list as well as a nested record.
  sceneObject->children = std::vector<std::shared_ptr<SceneObject>>{std::make_shared<SceneObject>(), nullptr};
  S::SceneObj placed;
  placed.m23 = 4;
  placed.meshName = "mesh";
  S config;
  config.objs = std::vector<S::SceneObj>{placed};
  config.effects = std::vector<S::EffectObj>{S::EffectObj{}};
  config.relections = std::vector<S::ReflectionProbeItem>{S::ReflectionProbeItem{}};
  config.ambientSH = std::vector<float>{1, 2};
  auto h = std::make_shared<HSceneConfig>();
  h->layer1.name = "fx";
  h->quality = 2;
  auto frame = std::make_shared<SAnimationFrame>();
  frame->animationVertices->push_back({7, std::make_shared<SFrameClip>()});

  check(SoundTimes{{{0.25f, std::vector<Text>{"a"}}}});
  check(SoundTable{{{1, SoundNames{{{"n", SoundTimes{}}}}}}});
  check(FrameClips{{{2, std::make_shared<SFrameClip>()}, {3, nullptr}}});
  check(SoundNames{{{"k", std::nullopt}}});
  check(List<float>{{1.5f}});
  check(List<std::shared_ptr<SceneObject>>{{sceneObject}});
  check(List<List<Vector3_Float>>{{std::vector<Vector3_Float>{{1, 2, 3}}, std::nullopt}});
  check(config.effects);
  check(config.relections);
  check(config.objs);
  check(List<Vector3_Float>{{{4, 5, 6}}});
  check(List<Vector4_Float>{{{4, 5, 6, 7}}});
  check(List<int32_t>{{-1, 1000000}});
  check(List<Text>{{"x", std::nullopt}});
  check(h);
  check(h->layer1);
  check(std::make_shared<SceneConfig>());
  check(sceneObject);
  check(frame);
  check(SEffectSoundConfig{});
  check(std::make_shared<SFrameClip>());
  check(config);
  check(S::Bloom{1, 2, 3, {4, 5, 6, 7}});
  check(S::EffectObj{});
  check(S::ReflectionProbeItem{});
  check(placed);
  check(Vector2_Float(1, 2));
  check(Vector2_Int(-1, 2));
  check(Vector3_Float(1, 2, 3));
  check(Vector3_Int(1, 2, -3));
  check(Vector4_Float(1, 2, 3, 4));

  // One number for each of the 31 calls above. A newly registered type needs its own call at the
  // matching place and a larger count here.
  std::vector<int> expected(31);
  for (int i = 0; i < 31; ++i) expected[i] = i;
  EXPECT_EQ(numbers, expected);
  // Types outside the registry are reported by an empty optional and a null formatter, not by an
  // exception.
  EXPECT_FALSE(GeneratedResolverGetFormatterHelper::GetFormatter<int32_t>().has_value());
  EXPECT_EQ(GeneratedResolver::Instance().GetFormatter<std::string>(), nullptr);
}

TEST(SceneRecords, BadInputFailsWithTheReadersError) {
  const std::string good = Serialize(std::make_shared<SceneObject>());
  // A tree deeper than the limit, as records.
  auto deep = std::make_shared<SceneObject>();
  // Each pass wraps the tree so far in a new parent, giving 81 nested records: past the default
  // limit of 64, within the 100 allowed below. Decoding with the larger limit first proves that
  // the bytes are valid and that depth alone causes the later refusal.
  for (int i = 0; i < 80; ++i) {
    auto parent = std::make_shared<SceneObject>();
    parent->children = std::vector<std::shared_ptr<SceneObject>>{deep};
    deep = parent;
  }
  const std::string deepBytes = Serialize(deep);
  MessagePackOptions roomy;
  roomy.maxDepth = 100;
  EXPECT_NE(Deserialize<std::shared_ptr<SceneObject>>(deepBytes, roomy), nullptr);

  // A million nested arrays where a record is expected: the wrong type of its first field, found
  // without recursion.
  std::string nested(1000000, '\x91');
  nested += '\xc0';
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "truncated buffer"},
      {"empty", "", "truncated buffer"},
      {"wrong element type", Bytes{}({0x93, 0x01}).s + "\xc0\xc0", "expected str"},
      {"deeper than the limit", deepBytes, "nesting deeper than the reader's limit of 64"},
      {"nested arrays", nested, "expected str, found array"},
      {"count larger than the buffer", std::string("\xdd\xff\xff\xff\xff\xc0", 6), "a count larger than the buffer"},
      {"map count larger than the buffer", std::string("\xdf\x7f\xff\xff\xff", 5), "a count larger than the buffer"},
      {"duplicate map key", Bytes{}({0x82, 0x01, 0xc0, 0x01, 0xc0}).s, "map holds a key twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name selects the record type to decode, so renaming a case in the table without
    // changing these comparisons sends its bytes to SceneObject instead.
    if (std::string(c.name) == "wrong element type") {
      EXPECT_THAT(ErrorOf([&] { Deserialize<SSceneConfig::EffectObj>(c.bytes); }), HasSubstr(c.error));
    } else if (std::string(c.name) == "duplicate map key") {
      EXPECT_THAT(ErrorOf([&] { Deserialize<record_types::FrameClips>(c.bytes); }), HasSubstr(c.error));
    } else {
      EXPECT_THAT(ErrorOf([&] { Deserialize<std::shared_ptr<SceneObject>>(c.bytes); }), HasSubstr(c.error));
    }
  }
}

// The fuzz seeds are real records: they decode to what wrote them.
TEST(SceneRecords, FixtureRecordsDecode) {
  auto read = [](const std::string& name) {
    // Binary mode keeps the bytes free of newline translation. A file that cannot be opened yields
    // an empty string, which the decoder refuses as a truncated buffer.
    std::ifstream in(std::string(BRASK_FIXTURES) + "/records/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto root = Deserialize<std::shared_ptr<SceneObject>>(read("scene_object.msgpack"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "root");
  EXPECT_EQ(root->layer, 300);
  ASSERT_EQ(root->children->size(), 2u);
  EXPECT_EQ((*root->children)[0]->prefab_path, "Prefabs/a.prefab");
  EXPECT_EQ((*root->children)[1], nullptr);
  SSceneConfig config = Deserialize<SSceneConfig>(read("scene_config.msgpack"));
  EXPECT_EQ(config.fogMode, -20);
  EXPECT_EQ((*config.objs)[0].name, "tree");
  EXPECT_EQ((*config.effects)[0].position.z(), 3.0f);
}

// The whole value's structure is checked before any element is converted, so a fault anywhere
// (also inside elements that are skipped) wins over a wrong element type. A skipped element is
// skipped whatever it holds: its nesting does not count against the record depth limit.
TEST(SceneRecords, StructuralFaultsComeFirstAndReachSkippedElements) {
  SceneObject node;
  std::string twentyOne = Serialize(std::make_shared<SceneObject>(node));
  twentyOne[2] = 21;  // array 16 header: one element more than the record's fields
  // The header already promises the 21st element, so `extra` must supply it. Leaving it out or
  // cutting it short makes the whole input truncated.
  auto withExtra = [&](const std::string& extra) { return twentyOne + extra; };
  const std::string deep200 = std::string(200, '\x91') + '\xc0';
  Bytes vectorWithDeepValue;
  vectorWithDeepValue({0x82}).str("x").f32(1).str("q").s += std::string(1000000, '\x91') + '\xc0';
  MessagePackOptions roomy;
  roomy.maxDepth = 200;

  // The header promises three elements and two follow. The first is also an int where a text
  // belongs, so the message shows which fault is reported first.
  EXPECT_EQ(ErrorOf([] { Deserialize<SSceneConfig::EffectObj>(Bytes{}({0x93, 0x01, 0xc0}).s); }), "truncated buffer");
  EXPECT_EQ(ErrorOf([&] { Deserialize<std::shared_ptr<SceneObject>>(withExtra(deep200)); }), "no error");
  // The same bytes pass with the default limit and with a raised one, so the 200 skipped levels
  // are not measured against either.
  EXPECT_EQ(ErrorOf([&] { Deserialize<std::shared_ptr<SceneObject>>(withExtra(deep200), roomy); }), "no error");
  EXPECT_EQ(ErrorOf([&] { Deserialize<std::shared_ptr<SceneObject>>(withExtra("\xdd\xff\xff\xff\xff")); }),
            "a count larger than the buffer");
  // c1 is the one lead byte that MessagePack assigns to no type, so even a skipped element cannot
  // contain it.
  EXPECT_EQ(ErrorOf([&] { Deserialize<std::shared_ptr<SceneObject>>(withExtra("\xc1")); }),
            "malformed MessagePack: parse error");
  EXPECT_EQ(Deserialize<Vector3_Float>(vectorWithDeepValue.s).x(), 1.0f);
  // The unknown key comes first here, so reading x = 2 proves that the reader resumes exactly
  // after the skipped value.
  EXPECT_EQ(Deserialize<Vector3_Float>(Bytes{}({0x82}).str("q").s + deep200 + Bytes{}.str("x").f32(2).s).x(), 2.0f);
  // Past the fields a record reads, or under an unknown key: 140 nested arrays are skipped.
  const std::string deep140 = std::string(140, '\x91') + '\xc0';
  EXPECT_EQ(ErrorOf([&] { Deserialize<std::shared_ptr<SceneObject>>(withExtra(deep140)); }), "no error");
  EXPECT_EQ(Deserialize<Vector3_Float>(Bytes{}({0x82}).str("q").s + deep140 + Bytes{}.str("y").f32(3).s).y(), 3.0f);
}

TEST(SceneRecords, FloatsReadBackWithTheirBits) {
  Bytes b;
  // 7f800001 has its quiet bit clear, and a conversion through another float type could set it.
  // The check compares bytes because NaN differs from itself and -0.0 equals 0.0, so comparing
  // values would prove nothing.
  b({0x82}).str("x")({0xca, 0x7f, 0x80, 0x00, 0x01}).str("y").f32(-0.0f);  // a signalling NaN, negative zero
  EXPECT_EQ(Hex(Serialize(Deserialize<Vector2_Float>(b.s))), Hex(b.s));
}

// Small and large maps find a repeated key by the same equality.
TEST(SceneRecords, MapsOfAnySizeRefuseARepeatedKey) {
  struct Case {
    const char* name;
    std::function<void(Bytes&, int)> key;  // writes key i
    // The value -2 is also used: it passes a negative number to the key writer, which the zero
    // case turns into -0.0 to collide with the 0.0 of key 0.
    int repeatOf;                          // the last key repeats key number repeatOf, or -1
    bool twice;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Case cases[] = {
      {"int keys", [](Bytes& b, int i) { b({0xcd, i >> 8, i & 255}); }, 0, true},
      {"distinct int keys", [](Bytes& b, int i) { b({0xcd, i >> 8, i & 255}); }, -1, false},
      {"zero and negative zero", [](Bytes& b, int i) { b.f32(i == 0 ? 0.0f : i < 0 ? -0.0f : float(i)); }, -2, true},
      {"NaN is never equal", [nan](Bytes& b, int i) { b.f32(i <= 0 ? nan : float(i)); }, 0, false},
  };
  for (const Case& c : cases) {
    for (int n : {3, 200}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
      Bytes b;
      // de is the map header with a 16-bit count, used for both sizes: 200 entries give de 00 c8.
      b({0xde, n >> 8, n & 255});
      for (int i = 0; i < n; ++i) {
        // With three entries and repeatOf 0 the keys are 0, 1, 0; with -1 they are 0, 1, 2. In the
        // NaN case the first and last keys are both NaN and still count as distinct.
        c.key(b, i == n - 1 && c.repeatOf != -1 ? c.repeatOf : i);
        // Both map types accept nil as a value, so the keys alone decide the outcome.
        b({0xc0});
      }
      // The record type follows from the case name: a name containing "int" decodes as FrameClips,
      // any other as SoundTimes. A new case must be named accordingly.
      const bool floats = std::string(c.name).find("int") == std::string::npos;
      const std::string error = floats ? ErrorOf([&] { Deserialize<record_types::SoundTimes>(b.s); })
                                       : ErrorOf([&] { Deserialize<record_types::FrameClips>(b.s); });
      EXPECT_EQ(error, c.twice ? "map holds a key twice" : "no error");
    }
  }
}
