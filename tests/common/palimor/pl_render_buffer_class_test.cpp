// The class "RenderBuffer" through scripts, over the engine's vertex buffer
// and over a render buffer that records what each member hands the engine:
// the transformation stack's argument rules, shader uniforms (the count ×
// size bytes a view must hold, texture images named by handed-out
// addresses only), optional features (context sets and environment maps
// whose integers name only handed-out objects), primitive lists whose short
// arrays pass as none, and recorded vertex buffers with their defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "common/zorvikgl/zgl_image.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "pl_3d_render_test_support.h"

namespace RenderBufferClassTest {

using namespace ZorvikGL;

// A shader that holds nothing: scripts only refer to it.
class IdleShader : public S3DCustomShader {
 public:
  void DeleteProgram() override {}
  const SSystem::SString& GetBuildLog() const override { return m_text; }
  const SSystem::SString& GetErrorSource() const override { return m_text; }
  void AddUniform(const char16_t*, uint32_t, uint32_t) override {}
  int FindUniform(const char16_t*) const override { return -1; }
  int SetUniform(int, uint32_t, const void*, uint32_t) override { return 1; }

 private:
  // Both text getters return a reference to this one string, so it has to be a member: a local
  // would be gone before the caller read it.
  SSystem::SString m_text;
};

// What the members handed over, call by call.
class RecordingBuffer : public S3DRenderBufferInterface {
 public:
  // Holds its own copies of the name and the bytes, so a test can check them after the script call
  // has returned and its views have gone.
  struct Uniform {
    std::u16string id;
    uint32_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
  };
  // hasData is kept apart from bytes because an empty vector alone can't tell a null pointer from
  // a buffer of size 0.
  struct Feature {
    int32_t feature = 0;
    int32_t param1 = 0;
    bool hasData = false;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
  };
  // For the vertex arrays just their presence is noted, which is what the length rules decide. The
  // indices are copied too, so their values can be compared.
  struct Primitives {
    S3DMaterial* material = nullptr;
    uint32_t flags = 0;
    int32_t type = 0;
    unsigned indices = 0;
    unsigned vertices = 0;
    bool positions = false, normals = false, coordinates = false, colors = false, list = false;
    std::vector<uint32_t> indexCopy;
  };

  // Trusts the caller: data must point to count whole elements of the given type. The length check
  // under test has to happen in the script member before the call arrives here.
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override {
    Uniform u;
    u.id = id;
    u.type = type;
    u.count = count;
    // The count is widened before the multiplication. In 32 bits, 0x40000001 elements of 4 bytes
    // would wrap round to 4 bytes.
    const size_t bytes = size_t{count} * S3DCustomShader::UniformValue::ElementSize(type);
    u.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    uniforms.push_back(u);
    // 0 is the engine's success code, which scripts see as true.
    return 0;
  }
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override {
    Feature f{feature, param1, data != nullptr, size, {}};
    if (data != nullptr) {
      f.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    features.push_back(f);
    return 0;
  }
  // Answers the record given beforehand (when the sizes agree).
  int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) override {
    // Queries go into the same vector as the setters' calls, and before any refusal, so a failed
    // query still counts as a record.
    features.push_back({feature, param1, data != nullptr, size, {}});
    // A null pointer or a size other than that of answer gives a non-zero code, which the script
    // sees as false. With a 4-byte answer, a request for 5 bytes fails and leaves data untouched.
    if (data == nullptr || answer.size() != size) {
      return 3;
    }
    std::memcpy(data, answer.data(), size);
    return 0;
  }
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colorPairs, const uint32_t* indexList) override {
    // The values are positional and must keep the order of the members of Primitives. The five
    // presence flags are adjacent bools, so swapping two of them would still compile.
    Primitives p{material,
                 renderFlags,
                 type,
                 indexCount,
                 vertexCount,
                 positions != nullptr,
                 normals != nullptr,
                 textureCoordinates != nullptr,
                 colorPairs != nullptr,
                 indexList != nullptr,
                 {}};
    if (indexList != nullptr) {
      // Reads indexCount entries, so a list that arrives non-null must be that long.
      p.indexCopy.assign(indexList, indexList + indexCount);
    }
    primitives.push_back(p);
    return 0;
  }
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first, int end,
                      unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override {
    // Keeps just the latest call, unlike the vectors of the other recorders. The order follows the
    // unnamed struct below, where the flags come last, not the order of the parameters.
    vertexBuffer = {
        material,   source, first, end, instanceCount, instanceMatrices != nullptr, instanceColors != nullptr,
        renderFlags};
    return 0;
  }
  int AttachCustomShader(S3DCustomShader* shader) override {
    // Stores the bare pointer without taking ownership; passing null detaches. GetCustomShader
    // answers from the same field, so a script can read back what it attached.
    attached = shader;
    return 0;
  }
  S3DCustomShader* GetCustomShader() override { return attached; }

  // The records stand in call order and are not cleared between scripts, so an index in a test
  // counts over all the RunHere calls made so far.
  std::vector<Uniform> uniforms;
  std::vector<Feature> features;
  std::vector<Primitives> primitives;
  // The bytes GetOptionalFeature hands out. A test fills it before running the script, and its
  // length is the size that the script's request must match.
  std::vector<uint8_t> answer;
  struct {
    S3DMaterial* material;
    S3DVertexBufferInterface* source;
    int first, end;
    unsigned instances;
    bool matrices, colors;
    uint32_t flags;
  } vertexBuffer{};
  S3DCustomShader* attached = nullptr;
};

// Gives scripts two globals, rec and shader, that stand for C++ objects owned by the fixture. What
// a script does to rec can then be read directly from recorder.
class PLRenderBufferClassTest : public PalimorTest::Render3DScriptTest {
 protected:
  void SetUp() override {
    Render3DScriptTest::SetUp();
    SetBorrowedGlobal(u"rec", u"RenderBuffer", &recorder);
    SetBorrowedGlobal(u"shader", u"CustomShader", &idle);
  }
  // Test members are destroyed after TearDown has run, so recorder and idle still exist while the
  // base class does its own tear-down.
  void TearDown() override { Render3DScriptTest::TearDown(); }
  // source run after "var result;", in the same machine as the globals.
  std::string RunHere(const std::string& source) { return Run(source, !m_bDeclared && (m_bDeclared = true)); }

  RecordingBuffer recorder;
  IdleShader idle;
  // On the first RunHere the expression sets this and passes true; afterwards it passes false.
  // Later scripts of a test therefore go on in the same machine and still see variables such as p
  // or img from earlier ones.
  bool m_bDeclared = false;
};

TEST_F(PLRenderBufferClassTest, TransformationArgumentsFallBackToTheIdentity) {
  // Each row pairs a script with the text it must leave in result, or with the error it must
  // raise. Reals print with a trailing point, so 1, 0, 1, 1 joined together read 1.0.1.1. and 2,
  // 3, 0.5, 4 read 2.3.0.54. in the second row. There the null colour comes back as 16777215,
  // which is 0xFFFFFF. The shading flag row uses a value above 32 bits, so a narrowed flag would
  // print a different number.
  const Row rows[] = {
      {"var rb = new RenderBuffer(); rb.appendMatrixTransformation(null, null); var m = new Matrix3D(); m.m[0] = 5;"
       "var v = new Vector3D(1, 1, 1); var t = new Uint32Pointer(new ArrayBuffer(4)); t[0] = 9;"
       "rb.getMatrixTransformation(m, v, null, t); result = '' + m.m[0] + m.m[1] + m.m[4] + m.m[8] + ',' + v.x + v.y + "
       "v.z + ',' + t[0];",
       "1.0.1.1.,0.0.0.,0"},
      {"var rb = new RenderBuffer(); var m = new Matrix3D(); m.m[0] = 2; m.m[4] = 3; m.m[8] = 4; m.m[5] = 0.5;"
       "rb.setMatrixTransformation(m, new Vector3D(7, 8, 9), null, 40); var g = new Matrix3D(); var v = new Vector3D();"
       "var t = new Uint32Pointer(new ArrayBuffer(4)); var c = new Color3D(0, 0);"
       "rb.getMatrixTransformation(g, v, c, t); result = '' + g.m[0] + g.m[4] + g.m[5] + g.m[8] + ',' + v.x + v.z + "
       "',' +"
       "t[0] + ',' + c.rgbMul;",
       "2.3.0.54.,7.9.,40,16777215"},
      // A "Matrix3D" of 32 bytes is too short: the identity is used.
      {"var rb = new RenderBuffer(); var b = new ArrayBuffer(32); new Float32Pointer(b)[0] = 6;"
       "rb.setMatrixTransformation(new Matrix3D(b), new Vector3D(1, 2, 3)); var g = new Matrix3D(); var v = new "
       "Vector3D();"
       "rb.getMatrixTransformation(g, v, null, null); result = '' + g.m[0] + ',' + v.y;",
       "1.,2."},
      // A 3-byte transparency is skipped; the others are still written.
      {"var rb = new RenderBuffer(); rb.setMatrixTransformation(null, new Vector3D(4, 5, 6), null, 77);"
       "var t = new Uint8Pointer(new ArrayBuffer(3)); t[0] = 1; var v = new Vector3D();"
       "rb.getMatrixTransformation(null, v, null, new Uint32Pointer(t)); result = '' + t[0] + t[1] + ',' + v.x;",
       "10,4."},
      {"var rb = new RenderBuffer(); rb.pushTransformation(); rb.appendMatrixTransformation(null, new Vector3D(1, 0, "
       "0));"
       "rb.appendMatrixTransformation(null, new Vector3D(0, 2, 0)); var v = new Vector3D();"
       "rb.getMatrixTransformation(null, v, null, null); var a = '' + v.x + v.y; rb.popTransformation();"
       "rb.getMatrixTransformation(null, v, null, null); result = a + ',' + v.x + v.y;",
       "1.2.,0.0."},
      {"var rb = new RenderBuffer(); rb.setShadingFlag(0x123456789AB); result = '' + rb.getShadingFlag();",
       "1250999896491"},
      {"var rb = new RenderBuffer(); rb.dispose(); rb.flush();", "!this が RenderBuffer ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// Called without arguments through the dispatcher, the setter appends the
// identity, no colour and transparency 0.
TEST_F(PLRenderBufferClassTest, AppendWithoutArgumentsAppendsTheIdentity) {
  // The position is set first so that the appended identity has something to preserve: from (1, 2,
  // 3), y must still be 2. The text null shows that the member gives the script no value.
  ASSERT_EQ(
      RunHere("var rb = new RenderBuffer(); rb.setMatrixTransformation(null, new Vector3D(1, 2, 3), null, 9);"
              "result = '' + rb.appendMatrixTransformation();"),
      "null");
  // Fetches the engine object behind the script variable, so the state is read without going
  // through the script getters.
  auto* engine = EngineOf<S3DRenderBufferInterface>(u"rb");
  ASSERT_NE(engine, nullptr);
  S3DMatrix matrix;
  S3DVector position{};
  unsigned transparency = 0;
  ASSERT_EQ(engine->GetMatrixTransformation(&matrix, &position, nullptr, &transparency), 0);
  EXPECT_DOUBLE_EQ(position.y, 2.0) << "the identity applied first leaves the position";
  EXPECT_DOUBLE_EQ(matrix.m11, 1.0);
  EXPECT_DOUBLE_EQ(matrix.m12, 0.0);
}

// A feature called without its parameter bytes or size passes none, and
// a missing feature or first parameter is 0.
TEST_F(PLRenderBufferClassTest, FeaturesWithoutTheirParametersPassNone) {
  // The three setters succeed with no bytes. The query yields false because the recorder refuses a
  // null buffer, yet it is recorded as the fourth call.
  ASSERT_EQ(RunHere("result = '' + rec.setOptionalFeature(RenderBuffer.featureFaceCulling, RenderBuffer.faceCullingBack)"
                    " + rec.setOptionalFeature(RenderBuffer.featureSRGB) + rec.setOptionalFeature() +"
                    " rec.getOptionalFeature(RenderBuffer.featureDepthMask);"),
            "truetruetruefalse");
  ASSERT_EQ(recorder.features.size(), 4u);
  // In call order. The third pair belongs to the call without arguments: its feature becomes 0,
  // which is the value of featureSRGB.
  const std::pair<int32_t, int32_t> expected[] = {
      {featureFaceCulling, faceCullingBack}, {featureSRGB, 0}, {featureSRGB, 0}, {featureDepthMask, 0}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(recorder.features[i].feature, expected[i].first) << i;
    EXPECT_EQ(recorder.features[i].param1, expected[i].second) << i;
    EXPECT_FALSE(recorder.features[i].hasData) << i;
    EXPECT_EQ(recorder.features[i].size, 0u) << i;
  }
}

// The view has 32 bytes. Two vectors of 16 fill it exactly, three need 48 and a 4x4 matrix needs
// 64. The count 0x40000001 would need 4 bytes if the product wrapped in 32 bits, so it must be
// refused by the full product. A count of -1, an unknown type and a null view are refused as well.
TEST_F(PLRenderBufferClassTest, UniformsPassOnlyTheBytesTheirViewHolds) {
  ASSERT_EQ(RunHere("var p = new Float32Pointer(new ArrayBuffer(32)); for (var i = 0; i < 8; i++) { p[i] = i; }"
                    "result = '' + rec.setCustomShaderUniform('a', CustomShader.uniformVector4D, p, 2) +"
                    "rec.setCustomShaderUniform('b', CustomShader.uniformVector4D, p, 3) +"
                    "rec.setCustomShaderUniform('c', CustomShader.uniformMatrix4x4, p, 1) +"
                    "rec.setCustomShaderUniform('d', CustomShader.uniformFloat, p, 0x40000001) +"
                    "rec.setCustomShaderUniform('e', CustomShader.uniformInt, p, -1) +"
                    "rec.setCustomShaderUniform('f', 99, p, 1) + rec.setCustomShaderUniform('g', "
                    "CustomShader.uniformFloat, null, 1);"),
            "truefalsefalsefalsefalsefalsefalse");
  // One record for seven calls: the refused ones return false without reaching the engine.
  ASSERT_EQ(recorder.uniforms.size(), 1u);
  EXPECT_EQ(recorder.uniforms[0].id, u"a");
  EXPECT_EQ(recorder.uniforms[0].count, 2u);
  // All 32 bytes are copied out and the last float is checked, which shows that the second vector
  // arrived too.
  float values[8];
  std::memcpy(values, recorder.uniforms[0].bytes.data(), sizeof values);
  EXPECT_EQ(values[7], 7.0f);
}

// A texture uniform takes one value: the image of a handed-out address, or
// none for any other number.
TEST_F(PLRenderBufferClassTest, TextureUniformsNameOnlyImagesWhoseAddressWasHandedOut) {
  // An image made in C++ whose address no script asks for. It is used further down to show that
  // being alive is not enough for an address to be accepted.
  ZGLImage hidden;
  ASSERT_EQ(hidden.CreateBuffer(2, 2, formatARGB, 32), 0);
  ASSERT_EQ(
      RunHere("var img = new Image(); img.createImage(2, 2); var p = new Int64Pointer(new ArrayBuffer(16));"
              "p[0] = img.getNativePointer(); p[1] = 12345;"
              "result = '' + rec.setCustomShaderUniform('t', CustomShader.uniformTexture, p, 5);"
              "p[0] = p[0] + 8; rec.setCustomShaderUniform('u', CustomShader.uniformTexture, p, 1);"
              "rec.setCustomShaderUniform('v', CustomShader.uniformTexture, null, 1);"
              "rec.setCustomShaderUniform('w', CustomShader.uniformTexture, new Uint8Pointer(new ArrayBuffer(7)), 1);"),
      "true");
  auto* image = EngineOf<ZGLImageObject>(u"img");
  // Unlike plain uniforms, a null or short view is still passed on here, as a null image, so all
  // four calls are recorded.
  ASSERT_EQ(recorder.uniforms.size(), 4u);
  // The recorded bytes are the pointer value itself, copied out with memcpy because a byte vector
  // is not a pointer object. The lambda reads recorder anew on each call, so it also serves the
  // records added by the later scripts.
  auto imageOf = [&](size_t i) {
    ZGLImageObject* pointer = nullptr;
    std::memcpy(&pointer, recorder.uniforms[i].bytes.data(), sizeof pointer);
    return pointer;
  };
  // The script asked for 5 values from a view that holds two; the count is reduced to 1 instead of
  // the call being refused.
  EXPECT_EQ(recorder.uniforms[0].count, 1u);
  EXPECT_EQ(imageOf(0), image);
  EXPECT_EQ(imageOf(1), nullptr) << "a forged address";
  EXPECT_EQ(imageOf(2), nullptr);
  EXPECT_EQ(imageOf(3), nullptr) << "seven bytes hold no address";
  // A live image whose address no script was given names nothing either.
  const int64_t address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(static_cast<ZGLImageObject*>(&hidden)));
  // The address is written into the source as a decimal number, and p is still the 16-byte view
  // from the first script.
  ASSERT_EQ(RunHere("p[0] = " + std::to_string(address) +
                    "; rec.setCustomShaderUniform('x', CustomShader.uniformTexture, p, 1);"
                    "result = 1;"),
            "1");
  EXPECT_EQ(imageOf(4), nullptr);
  // Once the image has gone, its address names nothing.
  ASSERT_EQ(RunHere("p[0] = img.getNativePointer(); img.dispose(); img = null;"
                    "rec.setCustomShaderUniform('y', CustomShader.uniformTexture, p, 1); result = 2;"),
            "2");
  // p[0] keeps the old number after the dispose, so this covers an address that was once valid,
  // not a forged one.
  EXPECT_EQ(imageOf(5), nullptr);
}

// The script's record is 56 bytes long and carries its shader as an integer, which must be turned
// back into a pointer before the engine sees it. The later calls vary one thing each: a shifted
// address, a size one byte past the view, and a size shorter than the record.
TEST_F(PLRenderBufferClassTest, ContextSetsNameOnlyHandedOutShaders) {
  ASSERT_EQ(
      RunHere("var set = new RenderBuffer.OptionalContextSet(); set.nOptionMask = RenderBuffer.optionContextAll;"
              "set.nShadingFlags = 6; set.pShader = shader.getNativePointer(); set.opbBorder.rgbBorder = 0x123456;"
              "set.faceCulling = RenderBuffer.faceCullingFront; set.lineWidth = 2.5;"
              "result = '' + rec.setOptionalFeature(RenderBuffer.featureContextSet, 0, set, 56);"
              "set.pShader = set.pShader + 16; rec.setOptionalFeature(RenderBuffer.featureContextSet, 0, set, 56);"
              "rec.setOptionalFeature(RenderBuffer.featureContextSet, 0, set, 57);"
              "rec.setOptionalFeature(RenderBuffer.featureContextSet, 0, set, 40);"),
      "true");
  ASSERT_EQ(recorder.features.size(), 4u);
  // Copies a whole record, so it suits just the calls made with the full 56 bytes; records 2 and 3
  // hold fewer bytes and are checked through hasData.
  auto setOf = [&](size_t i) {
    S3DRenderBufferInterface::OptionalContextSet set{};
    std::memcpy(&set, recorder.features[i].bytes.data(), sizeof set);
    return set;
  };
  const auto first = setOf(0);
  // The same object as the fixture's, so the integer from getNativePointer survived the way
  // through the script record.
  EXPECT_EQ(first.pShader, &idle);
  EXPECT_EQ(first.nShadingFlags, 6u);
  EXPECT_EQ(first.opbBorder.rgbBorder, 0x123456u);
  EXPECT_EQ(first.faceCulling, faceCullingFront);
  EXPECT_FLOAT_EQ(first.lineWidth, 2.5f);
  EXPECT_EQ(setOf(1).pShader, nullptr) << "a forged address";
  EXPECT_FALSE(recorder.features[2].hasData) << "a size past the view passes no bytes";
  EXPECT_TRUE(recorder.features[3].hasData) << "a short size passes the bytes, which the engine refuses";
}

// The record differs between script and engine in its image, an integer on one side and a pointer
// on the other, so it is converted in both directions. The script passes size 0 throughout.
TEST_F(PLRenderBufferClassTest, EnvironmentMapsNameHandedOutImagesAndWriteTheRecordBack) {
  ASSERT_EQ(
      RunHere("var img = new Image(); img.createImage(2, 2); var env = new RenderBuffer.EnvMappingParam();"
              "env.pImage = img.getNativePointer(); env.typeMap = RenderBuffer.envMappingSphere; env.matMap.m[0] = 2;"
              "env.matMap.m[4] = 3; env.matMap.m[8] = 4; env.matMap.m[1] = 0.5;"
              "result = '' + rec.setOptionalFeature(RenderBuffer.featureEnvMap, 0x100, env, 0);"
              "env.pImage = 99; rec.setOptionalFeature(RenderBuffer.featureEnvMap, 0, env, 0);"
              "rec.setOptionalFeature(RenderBuffer.featureEnvMap, 0, null, 0);"),
      "true");
  ASSERT_EQ(recorder.features.size(), 3u);
  using EnvMappingParam = S3DRenderBufferInterface::EnvMappingParam;
  EnvMappingParam param{};
  // The size comes from the engine's structure, not from the 0 that the script passed.
  ASSERT_EQ(recorder.features[0].size, sizeof param);
  std::memcpy(&param, recorder.features[0].bytes.data(), sizeof param);
  EXPECT_EQ(param.pImage, EngineOf<ZGLImageObject>(u"img"));
  EXPECT_EQ(recorder.features[0].param1, 0x100);
  EXPECT_EQ(param.typeMap, envMappingSphere);
  // The script's m runs three to a row: index 1 is m12, index 4 is m22 and index 8 is m33. The
  // script sets nothing for w1, which must arrive as 0.
  EXPECT_FLOAT_EQ(param.matMap.m11, 2.0f);
  EXPECT_FLOAT_EQ(param.matMap.m12, 0.5f);
  EXPECT_FLOAT_EQ(param.matMap.m33, 4.0f);
  EXPECT_FLOAT_EQ(param.matMap.w1, 0.0f);
  // The number 99 was not handed out, so the image is null, but the rest of the record is still
  // passed.
  std::memcpy(&param, recorder.features[1].bytes.data(), sizeof param);
  EXPECT_EQ(param.pImage, nullptr);
  EXPECT_FALSE(recorder.features[2].hasData);

  EnvMappingParam answer{};
  // Used purely as a number and not dereferenced. On the way back the image is reported as a plain
  // integer: 0x1234560 is the 19088736 expected below.
  answer.pImage = reinterpret_cast<ZGLImageObject*>(uintptr_t{0x1234560});
  answer.typeMap = envMappingCube;
  answer.matMap.m22 = 7.0f;
  // The recorder answers when the sizes agree, so the answer has to be exactly one engine record
  // long.
  recorder.answer.assign(reinterpret_cast<uint8_t*>(&answer), reinterpret_cast<uint8_t*>(&answer) + sizeof answer);
  EXPECT_EQ(RunHere("var back = new RenderBuffer.EnvMappingParam(); result = '' + "
                    "rec.getOptionalFeature(RenderBuffer.featureEnvMap, 0, back, 0) +"
                    "back.pImage + ',' + back.typeMap + ',' + back.matMap.m[4] + ',' + "
                    "rec.getOptionalFeature(RenderBuffer.featureEnvMap, 0, null, 0);"),
            "true19088736,2,7.,false");
}

// A setter whose size exceeds its view, 13 bytes for a 12-byte record, still succeeds but passes
// no data. A query must fit: with 4 bytes, out[0] and out[3] become 1 and 4, printed as 14, while
// asking for 5 gives false.
TEST_F(PLRenderBufferClassTest, OtherFeaturesPassTheirBytesAndGetCopiesThemBack) {
  recorder.answer = {1, 2, 3, 4};
  ASSERT_EQ(RunHere("var b = new RenderBuffer.OffsetBorderParam(); b.rgbBorder = 0xFF; b.aThickness = 1.5;"
                    "var out = new Uint8Pointer(new ArrayBuffer(4));"
                    "result = '' + rec.setOptionalFeature(RenderBuffer.featureOffsetBorder, 0, b, 12) +"
                    "rec.setOptionalFeature(RenderBuffer.featureFaceCulling, RenderBuffer.faceCullingNo, null, 0) +"
                    "rec.setOptionalFeature(RenderBuffer.featureOffsetBorder, 0, b, 13) +"
                    "rec.getOptionalFeature(RenderBuffer.featureDepthMask, 0, out, 4) + out[0] + out[3] +"
                    "rec.getOptionalFeature(RenderBuffer.featureDepthMask, 0, out, 5);"),
            "truetruetruetrue14false");
  // A lower bound is enough, because queries are recorded in the same vector after the three
  // setters checked here.
  ASSERT_GE(recorder.features.size(), 3u);
  EXPECT_EQ(recorder.features[0].size, 12u);
  S3DRenderBufferInterface::OffsetBorderParam border{};
  std::memcpy(&border, recorder.features[0].bytes.data(), sizeof border);
  EXPECT_EQ(border.rgbBorder, 0xFFu);
  EXPECT_FLOAT_EQ(border.aThickness, 1.5f);
  EXPECT_EQ(recorder.features[1].param1, faceCullingNo);
  EXPECT_FALSE(recorder.features[1].hasData);
  EXPECT_FALSE(recorder.features[2].hasData);
}

// Each array passes when its view holds what the counts need; lengths are
// compared in 64 bits, so no count wraps into a short view.
TEST_F(PLRenderBufferClassTest, PrimitiveListArraysPassOnlyWhenTheirViewsHoldTheCounts) {
  // In the first call the views v, uv and ix exactly hold 4 positions, 4 coordinates and 6
  // indices. The 24 bytes of c hold 3 colour pairs of 8 bytes for 4 vertices, so it is dropped. In
  // the third call, 32-bit products would shrink the needs to 4 bytes of indices and 16 of
  // positions, which the views could meet. The last call shows that zero counts with null arrays
  // still reach the engine.
  ASSERT_EQ(
      RunHere(
          "var m = new Material(); var v = new Vector3D4(new ArrayBuffer(64)); var n = new Vector3D4(new "
          "ArrayBuffer(48));"
          "var uv = new Vector2D(new ArrayBuffer(32)); var c = new Color3D(new ArrayBuffer(24));"
          "var ix = new Uint32Pointer(new ArrayBuffer(24)); for (var i = 0; i < 6; i++) { ix[i] = i % 4; }"
          "rec.addPrimitiveList(m, 3, RenderBuffer.primitiveTriangle, 6, 4, v, n, uv, c, ix);"
          "rec.addPrimitiveList(null, 0, RenderBuffer.primitiveTriangle, 7, 4, v, v, uv, c, ix);"
          "rec.addPrimitiveList(null, 0, RenderBuffer.primitiveTriangle, 0x40000001, 0x10000001, v, v, uv, c, ix);"
          "rec.addPrimitiveList(null, 0, RenderBuffer.primitivePoint, -1, -4, v, v, uv, c, ix);"
          "result = rec.addPrimitiveList(null, 0, RenderBuffer.primitivePoint, 0, 0, null, null, null, null, null);"),
      "true");
  ASSERT_EQ(recorder.primitives.size(), 5u);
  // A reference into the vector, which stays valid because no further script adds a record in this
  // test.
  const auto& first = recorder.primitives[0];
  EXPECT_EQ(first.material, EngineOf<S3DMaterial>(u"m"));
  EXPECT_EQ(first.flags, 3u);
  EXPECT_TRUE(first.positions);
  EXPECT_FALSE(first.normals) << "48 bytes hold 3 of the 4 vertices";
  EXPECT_TRUE(first.coordinates);
  EXPECT_FALSE(first.colors);
  // The script fills the list with i % 4, and all six entries must arrive in order.
  EXPECT_EQ(first.indexCopy, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1}));
  EXPECT_TRUE(recorder.primitives[1].positions);
  EXPECT_FALSE(recorder.primitives[1].list) << "seven indices are more than the view holds";
  for (size_t i = 2; i < 4; ++i) {
    const auto& p = recorder.primitives[i];
    EXPECT_FALSE(p.positions || p.normals || p.coordinates || p.colors || p.list) << i;
  }
  // The script's -4 as an unsigned number. A count is passed on as it is even when every array is
  // dropped for being too short.
  EXPECT_EQ(recorder.primitives[3].vertices, 0xFFFFFFFCu);
}

// The script member takes flags and a buffer but no material, so the engine's default one is
// filled in. Left-out arguments give first 0, end -1 and no instances.
TEST_F(PLRenderBufferClassTest, VertexBuffersAreRecordedWithTheEngineDefaultMaterial) {
  ASSERT_EQ(RunHere("var vb = new VertexBuffer(); result = '' + rec.addVertexBuffer(0, vb);"), "true");
  EXPECT_EQ(recorder.vertexBuffer.material, S3DVertexBufferInterface::GetEngineDefaultMaterial());
  EXPECT_EQ(recorder.vertexBuffer.source, EngineOf<S3DVertexBufferInterface>(u"vb"));
  EXPECT_EQ(recorder.vertexBuffer.first, 0);
  EXPECT_EQ(recorder.vertexBuffer.end, -1);
  EXPECT_EQ(recorder.vertexBuffer.instances, 0u);
  EXPECT_FALSE(recorder.vertexBuffer.matrices);
  // Replaces the record of the first call; vb is still the buffer created there. The 128 bytes
  // hold two matrices of 64, enough for both instances, and each array is judged on its own.
  ASSERT_EQ(RunHere("var mats = new Matrix4D(new ArrayBuffer(128)); var cols = new Color3D(new ArrayBuffer(8));"
                    "result = rec.addVertexBuffer(RenderBuffer.renderFenceOrder, vb, 1, 3, 2, mats, cols);"),
            "true");
  EXPECT_EQ(recorder.vertexBuffer.flags, renderFenceOrder);
  EXPECT_EQ(recorder.vertexBuffer.first, 1);
  EXPECT_EQ(recorder.vertexBuffer.end, 3);
  EXPECT_EQ(recorder.vertexBuffer.instances, 2u);
  EXPECT_TRUE(recorder.vertexBuffer.matrices);
  EXPECT_FALSE(recorder.vertexBuffer.colors) << "one colour pair for two instances";
  // Attaches, reads back, detaches with null and reads back again, so each of the four parts must
  // be true.
  ASSERT_EQ(RunHere("result = '' + rec.attachCustomShader(shader) + (rec.getCustomShader() != null) +"
                    "rec.attachCustomShader(null) + (rec.getCustomShader() == null);"),
            "truetruetruetrue");
}

}  // namespace RenderBufferClassTest
