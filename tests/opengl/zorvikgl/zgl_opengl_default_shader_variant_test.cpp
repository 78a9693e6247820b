// The default shader's variant rules, by table: bone limits, the attribute
// budget, the version line and switches of each shading variant, the
// fallback defines, settings outside their ranges, and the options kept
// with a program binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_variant.h"

namespace {

using ZorvikGL::ZGLDefaultShaderHeaders;
using ZorvikGL::ZGLDefaultShaderSettings;
using ZorvikGL::ZGLDefaultShaderTarget;
using ZorvikGL::ZGLDefaultShaderVariant;

// Gives a std::string, so that expectations can search it, join it with + and print it when they
// fail.
std::string VariantText(const SSystem::SString& text) { return text.GetMultiByte(); }

// A plain substring search. A name without its value, such as _DISABLE_BONE_OVER_, matches
// whatever limit follows it, while a line ending in \r\n pins the whole value.
bool VariantHas(const SSystem::SString& text, const std::string& line) {
  return VariantText(text).find(line) != std::string::npos;
}

// A GL 3 context without multiple render targets, compute or geometry
// shaders, the vertex data texture or instancing, and 16 attributes.
ZGLDefaultShaderTarget PlainTarget() {
  // The braces value-initialise the target, so a capability not named below starts out off unless
  // the struct gives it a start value of its own. Tests switch on just what they are about.
  ZGLDefaultShaderTarget target{};
  target.glMajorVersion = 3;
  target.drawBuffers = 1;
  target.vertexAttributes = 16;
  target.cubeMap = true;
  return target;
}

// A setting between two steps is rounded up to the next multiple of four: 5 gives the switch and
// the limit 8, while 4 stays 4. 13 would round to 16, which is the cap, so no switch is written.
TEST(DefaultShaderVariantTest, BoneLimitSettingsPickOneSwitch) {
  struct Case {
    int32_t setting;
    const char* line;  // null: no switch
    // The expected boneLimit after Assemble. It is checked in the rows without a switch too, where
    // it has to be the cap of 16.
    uint32_t limit;
  };
  const Case cases[] = {
      {12, "#define _DISABLE_BONE_OVER_12 1\r\n", 12}, {0, "#define _DISABLE_BONE_OVER_0 1\r\n", 0},
      {5, "#define _DISABLE_BONE_OVER_8 1\r\n", 8},    {4, "#define _DISABLE_BONE_OVER_4 1\r\n", 4},
      {13, nullptr, 16},                               {1000, nullptr, 16},
      // Outside the range: a negative setting counts as 0.
      {-3, "#define _DISABLE_BONE_OVER_0 1\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ZGLDefaultShaderSettings settings;
    settings.limitBone = c.setting;
    ZGLDefaultShaderVariant variant;
    ZGLDefaultShaderHeaders headers;
    variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, PlainTarget(), settings, headers);
    const std::string defines = VariantText(headers.defines);
    // Finds the first bone switch of whatever limit, so the null rows prove that none was written
    // rather than that one particular line is absent.
    const size_t first = defines.find("_DISABLE_BONE_OVER_");
    if (c.line == nullptr) {
      EXPECT_EQ(first, std::string::npos) << defines;
    } else {
      // Position 0 means that the bone switch leads the defines. For this target nothing else may
      // be written ahead of it.
      EXPECT_EQ(defines.find(c.line), 0u) << defines;
      // Searching from one past the first match finds a second bone switch. If there was no first,
      // npos + 1 wraps to 0 and the search covers the whole text, but the expectation above has
      // failed by then.
      EXPECT_EQ(defines.find("_DISABLE_BONE_OVER_", first + 1), std::string::npos) << defines;
    }
    EXPECT_EQ(variant.boneLimit, c.limit);
  }
}

TEST(DefaultShaderVariantTest, TheVertexDataTextureTakesFourBonesAndNoSwitch) {
  ZGLDefaultShaderVariant variant;
  variant.extendedAttributes = true;
  SSystem::SString defines;
  // Without the vertex data texture a setting of 0 gives the limit 0 and a switch. Here the
  // setting has no say: the limit is 4 and nothing is appended.
  variant.LimitBoneCount(defines, 0);
  EXPECT_EQ(variant.boneLimit, 4u);
  EXPECT_TRUE(defines.IsEmpty());
}

// The rows agree with a budget of five attributes for the vertex, one for each four bones and five
// for instancing. With 13 attributes, 5 + 5 leaves 3, hence 12 bones; with 12 it leaves 2, hence
// 8. With 16, bones and instancing take 14 and morphing no longer fits; with 19 it does.
TEST(DefaultShaderVariantTest, AttributeBudgetsDropMorphingThenBonesThenInstancing) {
  struct Case {
    int32_t attributes;
    uint32_t boneLimit;
    // The state before the call; the two flags named After hold what must be left of it. A flag
    // that starts false must not be switched on, even where there is room.
    bool morphing, instancing;
    // Expected:
    const char* defines;
    uint32_t bones;
    bool morphingAfter, instancingAfter;
  };
  const Case cases[] = {
      {16, 16, true, true, "#define _DISABLE_MORPHING 1\r\n#define _ENABLE_INSTANCING 1\r\n", 16, false, true},
      {12, 16, true, true,
       "#define _DISABLE_MORPHING 1\r\n#define _DISABLE_BONE_OVER_8 1\r\n#define _ENABLE_INSTANCING 1\r\n", 8, false,
       true},
      {13, 16, false, true, "#define _DISABLE_BONE_OVER_12 1\r\n#define _ENABLE_INSTANCING 1\r\n", 12, false, true},
      {19, 16, true, true, "#define _ENABLE_INSTANCING 1\r\n", 16, true, true},
      // Below 10 attributes instancing goes before any bone.
      {9, 16, false, true, "", 16, false, false},
      // Too few for even the vertex: every bone goes, and instancing.
      {5, 16, true, false, "#define _DISABLE_MORPHING 1\r\n#define _DISABLE_BONE_OVER_0 1\r\n", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ZGLDefaultShaderVariant variant;
    // The members are set by hand instead of through Assemble, so that defines holds nothing but
    // what FitVertexAttributes appends and can be compared whole.
    variant.boneLimit = c.boneLimit;
    variant.morphing = c.morphing;
    variant.instancing = c.instancing;
    SSystem::SString defines;
    variant.FitVertexAttributes(defines, c.attributes);
    // Comparing the full text also fixes the order of the lines: morphing, then bones, then
    // instancing.
    EXPECT_EQ(VariantText(defines), c.defines);
    EXPECT_EQ(variant.boneLimit, c.bones);
    EXPECT_EQ(variant.morphing, c.morphingAfter);
    EXPECT_EQ(variant.instancing, c.instancingAfter);
  }
}

// Ten attributes and nine are the two sides of the limit for instancing with the vertex data
// texture.
TEST(DefaultShaderVariantTest, TheVertexDataTextureInstancesWhenTenAttributesFit) {
  ZGLDefaultShaderVariant wide;
  wide.extendedAttributes = true;
  SSystem::SString defines;
  wide.FitVertexAttributes(defines, 10);
  EXPECT_EQ(VariantText(defines), "#define _ENABLE_INSTANCING 1\r\n#define _ENABLE_VT_INSTANCING 1\r\n");
  EXPECT_TRUE(wide.instancing);
  // Morphing ends up off here although no _DISABLE_MORPHING line was written, so the member has to
  // be read and not inferred from the defines.
  EXPECT_FALSE(wide.morphing);

  ZGLDefaultShaderVariant narrow;
  narrow.extendedAttributes = true;
  SSystem::SString few;
  // One attribute short, the variant gives up the vertex data texture altogether:
  // extendedAttributes is cleared and the bones drop to 0, not to a smaller step. The bone line
  // comes before the morphing line here, the reverse of the order without the texture.
  narrow.FitVertexAttributes(few, 9);
  EXPECT_EQ(VariantText(few), "#define _DISABLE_BONE_OVER_0 1\r\n#define _DISABLE_MORPHING 1\r\n");
  EXPECT_FALSE(narrow.extendedAttributes);
  EXPECT_FALSE(narrow.instancing);
  EXPECT_EQ(narrow.boneLimit, 0u);
}

TEST(DefaultShaderVariantTest, StartSettingsGiveEveryTextureAndEnvironmentSwitch) {
  ZGLDefaultShaderVariant variant;
  ZGLDefaultShaderHeaders headers;
  // With 16 attributes, 12 bones and no instancing the budget is not exceeded, so neither a
  // morphing nor an instancing line appears. The full comparison below also fixes the order of the
  // switches.
  variant.Assemble(ZGLDefaultShaderVariant::shadingGouraud, PlainTarget(), ZGLDefaultShaderSettings{}, headers);
  EXPECT_EQ(VariantText(headers.defines),
            "#define _DISABLE_BONE_OVER_12 1\r\n"
            "#define _LIMIT_SHADOWMAP_COUNT 6\r\n"
            "#define _DISABLE_NORMAL_TEXTURE 1\r\n"
            "#define _DISABLE_HEIGHT_TEXTURE 1\r\n"
            "#define _DISABLE_SPECULAR_TEXTURE 1\r\n"
            "#define _DISABLE_LIGHTMAP_AO_TEXTURE 1\r\n"
            "#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n"
            "#define _DISABLE_ENVIRONMENT_MAPPING 1\r\n");
  EXPECT_TRUE(headers.versionLine.IsEmpty());
  EXPECT_FALSE(headers.geometryStage);
  EXPECT_EQ(variant.boneLimit, 12u);
  EXPECT_EQ(variant.shadowMapLimit, 6u);

  ZGLDefaultShaderHeaders flat;
  // The same variant is assembled again into separate headers, so the Gouraud text above stays
  // available for comparison.
  variant.Assemble(ZGLDefaultShaderVariant::shadingNone, PlainTarget(), ZGLDefaultShaderSettings{}, flat);
  EXPECT_TRUE(VariantHas(flat.defines, "#define _DISABLE_SHADING 1\r\n"));
  // This looks at the Gouraud headers, not at flat: lit shading must not carry the switch that
  // shadingNone gets.
  EXPECT_FALSE(VariantHas(headers.defines, "_DISABLE_SHADING"));
}

// The limit is clamped to 0 to 12: 20 becomes 12, -1 becomes 0 and 3 passes unchanged.
TEST(DefaultShaderVariantTest, ShadowMapLimitsStayInsideTheirRange) {
  for (const auto& [setting, line] : std::vector<std::pair<int32_t, std::string>>{
           {20, "_LIMIT_SHADOWMAP_COUNT 12\r\n"}, {-1, "_LIMIT_SHADOWMAP_COUNT 0\r\n"}, {3, "_LIMIT_SHADOWMAP_COUNT 3\r\n"}}) {
    ZGLDefaultShaderSettings settings;
    settings.limitShadowMap = setting;
    ZGLDefaultShaderVariant variant;
    ZGLDefaultShaderHeaders headers;
    variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, PlainTarget(), settings, headers);
    // The line break in the searched text matters: without it, an expected count of 0 or 3 would
    // also match a longer number starting with that digit.
    EXPECT_TRUE(VariantHas(headers.defines, line)) << VariantText(headers.defines);
  }
}

TEST(DefaultShaderVariantTest, MultipleRenderTargetsRaiseTheVersionAndDeclareUpToSixOutputs) {
  ZGLDefaultShaderTarget target = PlainTarget();
  target.multipleRenderTargets = true;
  target.drawBuffers = 8;
  ZGLDefaultShaderVariant variant;
  ZGLDefaultShaderHeaders headers;
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, ZGLDefaultShaderSettings{}, headers);
  EXPECT_EQ(VariantText(headers.versionLine), "#version 130\r\n");
  EXPECT_TRUE(VariantHas(headers.defines, "#define _GLSL_VERSION_130_LATER_ 1\r\n"));
  // The target offers 8 draw buffers, but the count is capped at 6. The define and the size of the
  // output array must agree.
  EXPECT_TRUE(VariantHas(headers.defines, "#define _MULTIPLE_RENDER_TARGET 6\r\n"));
  EXPECT_EQ(VariantText(headers.fragmentDeclarations), "out  vec4 fr_FragData[6] ;\r\n");
  // The version line has to come first, since GLSL allows only comments and white space before
  // #version. The declarations follow the defines.
  EXPECT_EQ(VariantText(headers.FragmentHeader()),
            VariantText(headers.versionLine) + VariantText(headers.defines) + VariantText(headers.fragmentDeclarations));

  target.drawBuffers = 1;
  // The same headers are filled again, so the output array left from the previous call must be
  // cleared. The version stays at 130 because the target still supports multiple render targets,
  // even with a single draw buffer.
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, ZGLDefaultShaderSettings{}, headers);
  EXPECT_EQ(VariantText(headers.versionLine), "#version 130\r\n");
  EXPECT_FALSE(VariantHas(headers.defines, "_MULTIPLE_RENDER_TARGET"));
  EXPECT_TRUE(headers.fragmentDeclarations.IsEmpty());

  // A GL 2 context keeps its version.
  target.glMajorVersion = 2;
  target.drawBuffers = 8;
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, ZGLDefaultShaderSettings{}, headers);
  EXPECT_TRUE(headers.versionLine.IsEmpty());
}

TEST(DefaultShaderVariantTest, PhongLinksAGeometryStageOnlyWhenNormalOrHeightTexturesAreOn) {
  ZGLDefaultShaderTarget target = PlainTarget();
  target.geometryShader = true;
  ZGLDefaultShaderSettings settings;
  settings.normalTexturesOff = false;
  ZGLDefaultShaderVariant variant;
  ZGLDefaultShaderHeaders headers;
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, settings, headers);
  EXPECT_EQ(VariantText(headers.versionLine), "#version 150 core\r\n");
  EXPECT_TRUE(headers.geometryStage);
  // The three lines are matched as one run, which fixes their order. The axis attribute is
  // disabled although normal textures are on, because the geometry stage supplies the axes.
  EXPECT_TRUE(VariantHas(headers.defines, "#define _GLSL_VERSION_130_LATER_ 1\r\n#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n"
                                   "#define _LINK_GEOMETRY_SHADER 1\r\n"));
  // Gouraud never does.
  variant.Assemble(ZGLDefaultShaderVariant::shadingGouraud, target, settings, headers);
  // Target and settings are unchanged from the Phong call, so the shading method alone decides
  // this.
  EXPECT_FALSE(headers.geometryStage);
  EXPECT_FALSE(VariantHas(headers.defines, "_DISABLE_UV_AXIS_ATTRIBUTE"));
  // Both textures off: the axes go, no geometry stage.
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, ZGLDefaultShaderSettings{}, headers);
  EXPECT_FALSE(headers.geometryStage);
  // A context that can run geometry shaders does not raise the version by itself; it takes a
  // variant that links the stage.
  EXPECT_TRUE(headers.versionLine.IsEmpty());
  // The same switch as in the first case but for another reason: with both textures off nothing
  // reads the axes.
  EXPECT_TRUE(VariantHas(headers.defines, "#define _DISABLE_UV_AXIS_ATTRIBUTE 1\r\n"));
}

TEST(DefaultShaderVariantTest, TextureAxisInputsTakeRoomFromTheAttributeBudget) {
  // Ten attributes and sixteen bones: without the axes the vertex (5) and
  // four bone weights fit; the per-pixel stage reading the two axes as
  // inputs leaves room for three.
  struct Case {
    const char* what;
    int shading;
    bool geometryShader;
    uint32_t bones;
  };
  const Case cases[] = {
      {"per pixel, axes as inputs", ZGLDefaultShaderVariant::shadingPhong, false, 12},
      {"per pixel, axes from the geometry stage", ZGLDefaultShaderVariant::shadingPhong, true, 16},
      {"per vertex, axes unread", ZGLDefaultShaderVariant::shadingGouraud, false, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGLDefaultShaderTarget target = PlainTarget();
    // With the axes as inputs, 10 - 5 - 2 leaves three attributes of four bones, so 12. Without
    // them 5 + 4 = 9 fits and all 16 bones stay.
    target.vertexAttributes = 10;
    target.geometryShader = c.geometryShader;
    ZGLDefaultShaderSettings settings;
    settings.limitBone = 16;
    settings.normalTexturesOff = false;
    ZGLDefaultShaderVariant variant;
    ZGLDefaultShaderHeaders headers;
    variant.Assemble(c.shading, target, settings, headers);
    EXPECT_EQ(variant.boneLimit, c.bones);
    // Compares two truth values: the switch must be present in the row that expects 12 bones and
    // absent in the others.
    EXPECT_EQ(VariantHas(headers.defines, "#define _DISABLE_BONE_OVER_12 1\r\n"), c.bones == 12);
    // Morphing goes before bones do. Even in the rows that keep 16 bones, the one attribute left
    // over is not enough for it.
    EXPECT_FALSE(variant.morphing);
  }
}

TEST(DefaultShaderVariantTest, EnvironmentSwitchesFollowTheirSettingsAndCubeMaps) {
  ZGLDefaultShaderSettings settings;
  settings.environmentMappingOff = false;
  settings.sphereMapsOff = false;
  ZGLDefaultShaderTarget target = PlainTarget();
  target.cubeMap = false;
  ZGLDefaultShaderVariant variant;
  ZGLDefaultShaderHeaders headers;
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, settings, headers);
  // With mapping as a whole switched on, the kinds get switches of their own. With the start
  // settings, the single _DISABLE_ENVIRONMENT_MAPPING line stands in for them.
  EXPECT_FALSE(VariantHas(headers.defines, "_DISABLE_ENVIRONMENT_MAPPING"));
  EXPECT_TRUE(VariantHas(headers.defines, "#define _DISABLE_ENVIRONMENT_CUBMAP 1\r\n"));
  EXPECT_FALSE(VariantHas(headers.defines, "_DISABLE_ENVIRONMENT_SPHERE"));
  EXPECT_TRUE(VariantHas(headers.defines, "#define _DISABLE_ENVIRONMENT_VIEWPORT 1\r\n"));
  EXPECT_TRUE(VariantHas(headers.defines, "#define _DISABLE_REFRACTION_MAPPING 1\r\n"));
}

TEST(DefaultShaderVariantTest, ExtendedAttributesRaiseTheVersionTo140AndComputePreparesShadowDepth) {
  ZGLDefaultShaderTarget target = PlainTarget();
  target.multiVariantDraw = true;
  target.computeShader = true;
  ZGLDefaultShaderVariant variant;
  ZGLDefaultShaderHeaders headers;
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, target, ZGLDefaultShaderSettings{}, headers);
  EXPECT_EQ(VariantText(headers.versionLine), "#version 140\r\n");
  EXPECT_TRUE(VariantHas(headers.defines, "#define _GLSL_VERSION_130_LATER_ 1\r\n#define _ENABLE_EXTEND_ATTR_ 1\r\n"));
  EXPECT_TRUE(VariantHas(headers.defines, "#define _PREPARED_SHADOW_DEPTH_BUFFER 1\r\n"));
  // The start settings give a target without the vertex data texture a switch for 12 bones. Here
  // the limit is 4 and no line says so.
  EXPECT_FALSE(VariantHas(headers.defines, "_DISABLE_BONE_OVER_"));
  EXPECT_TRUE(variant.extendedAttributes);
  EXPECT_TRUE(variant.preparedShadowDepth);
  // Instancing is on although the target does not offer it as a capability: it comes with the
  // vertex data texture.
  EXPECT_TRUE(variant.instancing);
  EXPECT_EQ(variant.boneLimit, 4u);
}

TEST(DefaultShaderVariantTest, FallbacksCutBonesAndMorphingFromTheAssembledDefines) {
  ZGLDefaultShaderVariant variant;
  ZGLDefaultShaderHeaders headers;
  ZGLDefaultShaderSettings settings;
  // The start setting would cap the bones at 12 and put a bone switch into the kept defines. With
  // 16 they hold none, and the fallbacks have the full range to cut.
  settings.limitBone = 16;
  variant.Assemble(ZGLDefaultShaderVariant::shadingPhong, PlainTarget(), settings, headers);
  ASSERT_EQ(variant.boneLimit, 16u);
  ASSERT_TRUE(variant.morphing);
  const SSystem::SString kept = headers.defines;
  std::vector<std::string> attempts;
  for (const uint32_t limit : ZGLDefaultShaderVariant::kFallbackBoneLimits) {
    // The fallback text is the kept defines with switches appended, so cutting off the length of
    // the kept part leaves just the additions. Each attempt starts from the kept text again, so
    // switches of earlier attempts do not pile up.
    attempts.push_back(VariantText(variant.FallbackDefines(kept, limit)).substr(VariantText(kept).size()));
  }
  EXPECT_EQ(attempts, (std::vector<std::string>{"#define _DISABLE_BONE_OVER_8 1\r\n#define _DISABLE_MORPHING 1\r\n",
                                                "#define _DISABLE_BONE_OVER_4 1\r\n#define _DISABLE_MORPHING 1\r\n",
                                                "#define _DISABLE_BONE_OVER_0 1\r\n#define _DISABLE_MORPHING 1\r\n"}));
  // No switch for a limit the variant is already within.
  variant.boneLimit = 4;
  EXPECT_EQ(VariantText(variant.FallbackDefines(kept, 8)).substr(VariantText(kept).size()), "#define _DISABLE_MORPHING 1\r\n");
  variant.AcceptFallback(4);
  EXPECT_EQ(variant.boneLimit, 4u);
  EXPECT_FALSE(variant.morphing);
  settings.limitBone = 2;
  // The setting lowers the accepted limit from 4 to 2 and is taken as it is, not rounded up to a
  // multiple of four.
  variant.Settle(settings);
  EXPECT_EQ(variant.boneLimit, 2u);
}

TEST(DefaultShaderVariantTest, OptionsTravelWithTheBinaryAndOnlyAMatchingOneServes) {
  ZGLDefaultShaderVariant built;
  built.lightLimit = 8;
  built.boneLimit = 12;
  built.shadowMapLimit = 6;
  // A record without this option restores morphing as true, so false is the value that proves it
  // was stored and read back.
  built.morphing = false;
  built.instancing = true;
  built.extendedAttributes = true;
  built.preparedShadowDepth = true;
  auto* record = new ZorvikGL::S3DShaderBinary;
  built.Store(*record);
  // Options are kept as text: numbers in decimal, a switch that is off as 0.
  EXPECT_EQ(VariantText(*record->GetOption(u"max_bone")), "12");
  EXPECT_EQ(VariantText(*record->GetOption(u"morphing")), "0");
  ZGLDefaultShaderVariant restored;
  restored.Restore(*record);
  EXPECT_EQ(restored.boneLimit, 12u);
  EXPECT_EQ(restored.shadowMapLimit, 6u);
  EXPECT_FALSE(restored.morphing);
  EXPECT_TRUE(restored.instancing);
  EXPECT_TRUE(restored.Serves(built));
  ZGLDefaultShaderVariant plain;
  // A binary built with the vertex data texture and prepared shadow depth must not be used for a
  // variant that has neither.
  EXPECT_FALSE(restored.Serves(plain));
  record->Release();

  // A record of an older writer: start values, both switches off; limits
  // from a damaged file stay inside the caps.
  auto* old = new ZorvikGL::S3DShaderBinary;
  old->SetOption(u"max_bone", 99);
  // The limit is unsigned, so the sign has to be seen before conversion: -4 must end as 0, not
  // wrap to a huge number and be cut to the upper cap.
  old->SetOption(u"shadowmapping", -4);
  ZGLDefaultShaderVariant fromOld;
  fromOld.Restore(*old);
  EXPECT_EQ(fromOld.boneLimit, 16u);
  EXPECT_EQ(fromOld.shadowMapLimit, 0u);
  EXPECT_EQ(fromOld.lightLimit, 8u);
  EXPECT_TRUE(fromOld.morphing);
  EXPECT_TRUE(fromOld.instancing);
  EXPECT_FALSE(fromOld.extendedAttributes);
  // Missing options must not make an old binary useless: it still serves a variant that asks for
  // neither switch.
  EXPECT_TRUE(fromOld.Serves(plain));
  old->Release();
}

}  // namespace
