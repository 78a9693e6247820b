// The custom program's preamble: for a table of features and contexts the
// assembled headers line by line and the options the program keeps, and
// each program of the table compiled and linked on Mesa (EGL surfaceless)
// from the same preamble and the library's stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader_preamble.h"

namespace {

using ZorvikGL::ZGLCustomShaderPreamble;
using ZorvikGL::ZGLCustomShaderTarget;
using Feature = ZorvikGL::S3DRenderDevice::ShaderFeature;
using Lines = std::vector<std::string>;

// The seven lines appear as one block in rows whose switches have none of the low bits 0x3F; rows
// with 0x3F leave the block out. Their order matters because headers are compared as ordered
// lists. The rows with the standard geometry stage use the UV axis line on its own.
const char* const kTexturesOff[] = {
    "#define _DISABLE_LUMINOUS_TEXTURE 1", "#define _DISABLE_NORMAL_TEXTURE 1",
    "#define _DISABLE_UV_AXIS_ATTRIBUTE 1", "#define _DISABLE_ALPHA_MAPPING 1",
    "#define _DISABLE_HEIGHT_TEXTURE 1",    "#define _DISABLE_SPECULAR_TEXTURE 1",
    "#define _DISABLE_LIGHTMAP_AO_TEXTURE 1"};
// Rows with base shader 0 expect this block. With base 2 and a shadow-map limit of 0, the last two
// lines appear without the first, since shading stays on.
const char* const kNoShading[] = {"#define _DISABLE_SHADING 1", "#define _DISABLE_SHADOWMAPPING 1",
                                  "#define _LIMIT_SHADOWMAP_COUNT 0"};
constexpr const char* kLater = "#define _GLSL_VERSION_130_LATER_ 1";
constexpr const char* kNoEnvironment = "#define _DISABLE_ENVIRONMENT_MAPPING 1";

// A context of GL major.minor with draw buffers, 16 vertex attributes,
// geometry stages and cube maps, no instancing with divisors.
ZGLCustomShaderTarget Target(int major, int minor, int drawBuffers) {
  // The fields are filled by position. Swapping two bool members of the struct would still compile
  // and quietly change the contexts built here.
  return {true, false, true, true, true, false, major, minor, drawBuffers, 16};
}

// The same context, its shadow depth prepared on the device.
ZGLCustomShaderTarget PreparedTarget(int major, int minor, int drawBuffers) {
  ZGLCustomShaderTarget target = Target(major, minor, drawBuffers);
  target.preparedShadowDepth = true;
  return target;
}

// A feature as descriptors start it, with base shading, switches and the
// render-target count.
Feature MakeFeature(int version, int base, int switches, int renderTargets) {
  Feature feature{};
  feature.programType = 0;
  feature.language = 1;
  // With 0 the choice is left to Assemble: such rows expect 1.00, 1.30, 1.40 or 1.50, depending on
  // switches, shading and context. A version given here, 110, 120 or 130, is expected back
  // unchanged.
  feature.version = version;
  feature.baseShader = base;
  feature.variantFlags = switches;
  // From 1.30 up, the expected count is this number held between 2 and the context's draw buffers:
  // 6 on four buffers gives 4, 6 on eight gives 6, and 1 gives 2.
  feature.renderTargets = renderTargets;
  feature.limitBones = 16;
  feature.limitLights = 1;
  // The Phong rows do not touch this limit afterwards, yet expect 12 and no _LIMIT_SHADOWMAP_COUNT
  // line. The Gouraud rows assign their own limit once this function, and so Reset, has run.
  feature.limitShadowMaps = 2;
  feature.Reset();
  return feature;
}

// Keeps the parts in the order given, so a row lists its blocks just as the header must emit them.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Cuts at CR LF and drops the pair. "a\r\nb\r\n" gives "a" and "b" with no empty line at the end,
// and an empty text gives no lines; a blank line inside the text is kept as an empty string and
// would break the comparison.
Lines SplitLines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    // This has to be a non-fatal check: a fatal ASSERT returns without a value, which does not
    // compile in a function that returns Lines.
    EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << text.substr(start);
    // The unterminated tail is still kept, so the comparison in the caller shows it. Leaving the
    // loop is required: npos + 2 wraps round to 1, and the search would start over from there
    // without end.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Passes on positions and no other outputs, so the fragment stage linked with it must not read
// interpolated values; kWhiteFragment writes a constant for that reason. The piece has no #version
// line, because the assembled header in front of it begins with one.
const char kGeometryPiece[] =
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() {\n"
    "  for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }\n"
    "  EndPrimitive();\n"
    "}\n";
const char kWhiteFragment[] = "void main() { zglWriteColor(vec4(1.0)); }\n";
const char kLightingPiece[] =
    "void zglUserLighting(vec3 position, vec3 normal, out vec3 diffuse, out vec3 specular) {\n"
    "  diffuse = vec3(max(normal.z, 0.0));\n"
    "  specular = vec3(0.0);\n"
    "}\n"
    "vec4 zglUserShading(vec4 color) { return color.bgra; }\n"
    "vec4 zglUserDiffusion(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n";

// One row serves two tests: the assembled text and options are compared with it, and then the same
// feature and target are compiled. Rows are filled by position, so a new field belongs at the end
// or in each row.
struct PreambleCase {
  const char* name;
  ZGLCustomShaderTarget target;
  Feature feature;
  Lines lines;              // both headers
  // Compared character for character, with its two spaces after "out" and the space before the
  // semicolon. The array size repeats the row's _MULTIPLE_RENDER_TARGET number; rows below 1.30
  // leave it empty.
  std::string fragmentLine;  // the fragment header's extra line, or empty
  int32_t version;
  uint32_t shadowMaps;
  // True for a geometry stage the library adds itself. The row that brings its own geometry piece
  // expects false, although its header has the _LINK_GEOMETRY_SHADER line too.
  bool standardGeometry;
};

std::vector<PreambleCase> PreambleCases() {
  const Lines textures(std::begin(kTexturesOff), std::end(kTexturesOff));
  const Lines noShading(std::begin(kNoShading), std::end(kNoShading));
  std::vector<PreambleCase> cases;
  cases.push_back({"single shape, nothing modern: the oldest language", Target(4, 5, 8),
                   MakeFeature(0, 0, 0x100000, 6), Join({{"#version 100"}, textures, noShading}), "", 100, 0, false});
  cases.push_back({"GL 3.3 and several shapes: 1.40", Target(3, 3, 4), MakeFeature(0, 0, 0x3F, 6),
                   Join({{"#version 140", kLater, "#define _MULTIPLE_RENDER_TARGET 4"}, noShading}),
                   "out  vec4 fr_FragData[4] ;", 140, 0, false});
  cases.push_back({"one render target on four draw buffers still writes two", Target(3, 3, 4),
                   MakeFeature(130, 0, 0x10003F, 1),
                   Join({{"#version 130", kLater, "#define _MULTIPLE_RENDER_TARGET 2"}, noShading}),
                   "out  vec4 fr_FragData[2] ;", 130, 0, false});
  // Geometry and fragment pieces are set as a pair, since the geometry piece hands over nothing
  // but positions. The source arrays are static, so the pointers stay valid in the rows returned
  // by value.
  Feature geometry = MakeFeature(0, 0, 0x30003F, 6);
  geometry.geometry = ZorvikGL::ShaderSourcePiece{kGeometryPiece, nullptr, 0};
  geometry.fragment = ZorvikGL::ShaderSourcePiece{kWhiteFragment, nullptr, 0};
  cases.push_back({"its own geometry stage: 1.50", Target(3, 3, 4), geometry,
                   Join({{"#version 150", kLater, "#define _MULTIPLE_RENDER_TARGET 4"}, noShading,
                         {"#define _LINK_GEOMETRY_SHADER 1"}}),
                   "out  vec4 fr_FragData[4] ;", 150, 0, false});
  // The feature brings no geometry piece, yet the stage is expected, and with it 1.50 and the UV
  // axis attribute turned off. The next row has the same feature on GL 3.1 and loses all three.
  cases.push_back({"Phong with the standard geometry stage: 1.50", Target(3, 3, 4), MakeFeature(0, 4, 0x13F, 6),
                   {"#version 150", kLater, "#define _MULTIPLE_RENDER_TARGET 4", kNoEnvironment,
                    "#define _DISABLE_UV_AXIS_ATTRIBUTE 1", "#define _LINK_GEOMETRY_SHADER 1"},
                   "out  vec4 fr_FragData[4] ;", 150, 12, true});
  cases.push_back({"Phong on GL 3.1: the context's 1.40, no geometry stage", Target(3, 1, 4),
                   MakeFeature(0, 4, 0x13F, 6),
                   {"#version 140", kLater, "#define _MULTIPLE_RENDER_TARGET 4", kNoEnvironment},
                   "out  vec4 fr_FragData[4] ;", 140, 12, false});
  const Lines shadowHead = {"#version 130", kLater, "#define _MULTIPLE_RENDER_TARGET 2", kNoEnvironment};
  // A limit of 0 turns shadow mapping off and adds a second line, 3 passes through, and 20 is cut
  // to 12. The three rows share one name, so a failure is told apart by its values.
  for (const auto& [limit, lines, count] :
       {std::tuple<int, Lines, uint32_t>{0, {"#define _DISABLE_SHADOWMAPPING 1", "#define _LIMIT_SHADOWMAP_COUNT 0"}, 0},
        {3, {"#define _LIMIT_SHADOWMAP_COUNT 3"}, 3},
        {20, {"#define _LIMIT_SHADOWMAP_COUNT 12"}, 12}}) {
    Feature feature = MakeFeature(0, 2, 0x90093F, 1);
    feature.limitShadowMaps = limit;
    cases.push_back({"Gouraud with a shadow-map limit", Target(4, 5, 8), feature, Join({shadowHead, lines}),
                     "out  vec4 fr_FragData[2] ;", 130, count, false});
  }
  cases.push_back({"instanced: morphing gives way to the instance attributes", Target(4, 5, 8),
                   MakeFeature(0, 0, 0x8003F, 6),
                   Join({{"#version 140", kLater, "#define _MULTIPLE_RENDER_TARGET 6"}, noShading,
                         {"#define _DISABLE_MORPHING 1", "#define _ENABLE_INSTANCING 1"}}),
                   "out  vec4 fr_FragData[6] ;", 140, 0, false});
  constexpr const char* kVolume = "#define _ENABLE_MATERIAL_TEXTURE_3D 1";
  constexpr const char* kLayers = "#define _ENABLE_MATERIAL_TEXTURE_ARRAY 1";
  // Follows #version directly, ahead of the defines: GLSL wants #extension before any token that
  // is not a preprocessor directive.
  constexpr const char* kLayerExtension = "#extension GL_EXT_texture_array : enable";
  cases.push_back({"a volume material texture on 1.30", Target(4, 5, 8), MakeFeature(130, 0, 0x120000, 1),
                   Join({{"#version 130", kLater, "#define _MULTIPLE_RENDER_TARGET 2"}, textures, noShading, {kVolume}}),
                   "out  vec4 fr_FragData[2] ;", 130, 0, false});
  cases.push_back({"a volume material texture on 1.10", Target(4, 5, 8), MakeFeature(110, 0, 0x120000, 1),
                   Join({{"#version 110"}, textures, noShading, {kVolume}}), "", 110, 0, false});
  cases.push_back({"a volume material texture on the oldest language, which samples flat", Target(4, 5, 8),
                   MakeFeature(0, 0, 0x120000, 1), Join({{"#version 100"}, textures, noShading, {kVolume}}), "", 100,
                   0, false});
  cases.push_back({"layers of material texture on 1.20 through the extension", Target(4, 5, 8),
                   MakeFeature(120, 0, 0x4100000, 1),
                   Join({{"#version 120", kLayerExtension}, textures, noShading, {kVolume, kLayers}}), "", 120, 0,
                   false});
  cases.push_back({"layers of material texture on 1.40", Target(4, 5, 8), MakeFeature(0, 0, 0x4000000, 1),
                   Join({{"#version 140", kLayerExtension, kLater, "#define _MULTIPLE_RENDER_TARGET 2"}, textures,
                         noShading, {kVolume, kLayers}}),
                   "out  vec4 fr_FragData[2] ;", 140, 0, false});
  {
    // Same feature as the Gouraud row with limit 3, so the two expected headers differ in the
    // _PREPARED_SHADOW_DEPTH_BUFFER line alone.
    Feature feature = MakeFeature(0, 2, 0x90093F, 1);
    feature.limitShadowMaps = 3;
    cases.push_back({"Gouraud on shadow depth prepared on the device", PreparedTarget(4, 5, 8), feature,
                     Join({shadowHead, {"#define _LIMIT_SHADOWMAP_COUNT 3", "#define _PREPARED_SHADOW_DEPTH_BUFFER 1"}}),
                     "out  vec4 fr_FragData[2] ;", 130, 3, false});
  }
  cases.push_back({"Phong on shadow depth prepared on the device", PreparedTarget(4, 5, 8), MakeFeature(0, 4, 0x13F, 6),
                   {"#version 150", kLater, "#define _MULTIPLE_RENDER_TARGET 6", kNoEnvironment,
                    "#define _PREPARED_SHADOW_DEPTH_BUFFER 1", "#define _DISABLE_UV_AXIS_ATTRIBUTE 1",
                    "#define _LINK_GEOMETRY_SHADER 1"},
                   "out  vec4 fr_FragData[6] ;", 150, 12, true});
  Feature hooks = MakeFeature(0, 4, 0x40013F, 6);
  // 0x13 has three bits set, and the row expects three _USER_SUB_ lines, matching the three
  // functions in kLightingPiece. Unlike the other Phong row on GL 4.5, this one expects 1.40 and
  // no standard geometry stage.
  hooks.subShader = 0x13;
  hooks.lighting = ZorvikGL::ShaderSourcePiece{kLightingPiece, nullptr, 0};
  cases.push_back({"a lighting piece's hooks", Target(4, 5, 8), hooks,
                   {"#version 140", kLater, "#define _MULTIPLE_RENDER_TARGET 6", kNoEnvironment,
                    "#define _USER_SUB_LIGHTING 1", "#define _USER_SUB_SHADING 1", "#define _USER_SUB_DIFFUSION 1"},
                   "out  vec4 fr_FragData[6] ;", 140, 12, false});
  return cases;
}

TEST(CustomShaderPreambleTest, TheContextsLanguageFollowsItsVersion) {
  const struct {
    // Below GL 2.0 the result is 0. From 3.3 on the language number follows the GL version, but
    // 4.10 must give 410, where major * 100 + minor * 10 would give 500.
    int major, minor, glsl;
  } kVersions[] = {{0, 0, 0},     {1, 5, 0},     {2, 0, 110},   {2, 1, 120},   {3, 0, 130},
                   {3, 1, 140},   {3, 2, 150},   {3, 3, 330},   {4, 0, 400},   {4, 6, 460},
                   {4, 10, 410}};
  for (const auto& v : kVersions) {
    EXPECT_EQ(ZGLCustomShaderPreamble::ContextVersion(v.major, v.minor), v.glsl) << v.major << "." << v.minor;
  }
}

TEST(CustomShaderPreambleTest, HeadersAreAssembledLineByLine) {
  for (const PreambleCase& c : PreambleCases()) {
    SCOPED_TRACE(c.name);
    ZGLCustomShaderPreamble preamble;
    // Fatal, as the texts and options below mean nothing after a refusal; it also ends the test,
    // so later rows are not reached.
    ASSERT_TRUE(preamble.Assemble(c.feature, c.target));
    EXPECT_EQ(SplitLines(preamble.vertexHeader.GetMultiByte()), c.lines);
    Lines fragment = c.lines;
    if (!c.fragmentLine.empty()) {
      fragment.push_back(c.fragmentLine);
    }
    EXPECT_EQ(SplitLines(preamble.fragmentHeader.GetMultiByte()), fragment);
    EXPECT_EQ(preamble.version, c.version);
    EXPECT_EQ(preamble.options.shadowMapLimit, c.shadowMaps);
    EXPECT_EQ(preamble.standardGeometry, c.standardGeometry);
  }
}

TEST(CustomShaderPreambleTest, OnlyGLSLShaderProgramsOnAContextWithProgramsAreAssembled) {
  ZGLCustomShaderPreamble preamble;
  Feature compute = MakeFeature(0, 0, 0, 1);
  // Each of the three refusals spoils a single field, programType, language or shaderPrograms, and
  // leaves the rest as the helpers set it.
  compute.programType = 1;
  EXPECT_FALSE(preamble.Assemble(compute, Target(4, 5, 8)));
  Feature other = MakeFeature(0, 0, 0, 1);
  other.language = 2;
  EXPECT_FALSE(preamble.Assemble(other, Target(4, 5, 8)));
  ZGLCustomShaderTarget none = Target(4, 5, 8);
  none.shaderPrograms = false;
  EXPECT_FALSE(preamble.Assemble(MakeFeature(0, 0, 0, 1), none));
}

// Instanced draws with divisors turn the vertex data texture on only where
// the feature asks for extended attributes.
TEST(CustomShaderPreambleTest, ExtendedAttributesNeedTheFeaturesSwitch) {
  ZGLCustomShaderTarget target = Target(4, 5, 8);
  target.instancedDivisor = true;
  ZGLCustomShaderPreamble preamble;
  ASSERT_TRUE(preamble.Assemble(MakeFeature(0, 0, 0x1F, 1), target));
  EXPECT_FALSE(preamble.options.extendedAttributes);
  EXPECT_EQ(std::string(preamble.vertexHeader.GetMultiByte()).find("_ENABLE_EXTEND_ATTR_"), std::string::npos);
  // Differs from the first call in the bit 0x1000000 alone. The first search looks for the bare
  // name, so any mention fails it; the second wants the complete line with its CR LF.
  ASSERT_TRUE(preamble.Assemble(MakeFeature(0, 0, 0x100001F, 1), target));
  EXPECT_TRUE(preamble.options.extendedAttributes);
  EXPECT_TRUE(preamble.options.instancing);
  EXPECT_NE(std::string(preamble.vertexHeader.GetMultiByte()).find("#define _ENABLE_EXTEND_ATTR_ 1\r\n"), std::string::npos);
}

using CustomShaderCompileTest = ZorvikTest::DeviceFixture;

// Each program compiles, and its material lookup reads the kind of
// texture its switches ask for wherever its language has that kind.
TEST_F(CustomShaderCompileTest, EveryPreambleOfTheTableCompilesOnMesa) {
  for (const PreambleCase& c : PreambleCases()) {
    SCOPED_TRACE(c.name);
    const auto has = [&c](const char* line) { return std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end(); };
    // The order of the tests matters. Rows with layers carry the 3D define as well, so the array
    // is asked for first. The version comes before both: the volume row on 1.00 has the 3D define
    // and still reads a flat texture, while the one on 1.10 reads a 3D texture.
    const uint32_t lookup = c.version <= 100                                  ? GL_TEXTURE_2D
                            : has("#define _ENABLE_MATERIAL_TEXTURE_ARRAY 1") ? GL_TEXTURE_2D_ARRAY
                            : has("#define _ENABLE_MATERIAL_TEXTURE_3D 1")    ? GL_TEXTURE_3D
                                                                              : GL_TEXTURE_2D;
    auto shader = std::make_unique<ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLCustomShader>>(m_context.get());
    // The row's target is passed in place of the device's own abilities, so programs for GL 3.1 or
    // 3.3 are built on whatever context the fixture opened.
    ASSERT_EQ(shader->CompileShaderFeatureFor(c.feature, c.target, nullptr), 0)
        << shader->GetBuildLog().GetMultiByte();
    EXPECT_EQ(shader->GetVariant().shadowMapLimit, c.shadowMaps);
    EXPECT_EQ(shader->GetVariant().preparedShadowDepth, c.target.preparedShadowDepth);
    EXPECT_EQ(shader->GetMaterialTextureTarget(), lookup);
  }
}

TEST_F(CustomShaderCompileTest, AFeatureThatIsNoShaderProgramIsRefused) {
  ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLCustomShader> shader(m_context.get());
  Feature compute = MakeFeature(0, 0, 0, 1);
  compute.programType = 1;
  // Besides the -1, the program name must still be 0, so a refusal leaves no GL program behind.
  EXPECT_EQ(shader.CompileShaderFeature(compute, nullptr), -1);
  EXPECT_EQ(shader.GetProgram(), 0u);
}

}  // namespace
