// Shader descriptor documents read into the description record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/system/s_initialize.h"
#include "common/system/s_xml_document.h"
#include "common/system/s_limits.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"
#include "support/trace_capture.h"

namespace {

using Descriptor = ZorvikGL::S3DRenderDevice::ShaderDescriptor;

// Engine start-up and shutdown bracket each test, so the descriptors and documents a test makes as
// locals are gone before Finalize runs.
class ShaderDescriptorTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }

  // Reads the "shader" element of a document into descriptor.
  static void Read(Descriptor& descriptor, const std::string& document) {
    // The document is local to Read. Whatever a test later looks at through the descriptor, such
    // as a stage's text or a uniform's element, has to stay valid after this document is
    // destroyed.
    SSystem::SXMLDocument xml;
    ASSERT_EQ(xml.ReadDocument(document.data(), document.size(), nullptr), 0);
    const int index = xml.FindChild(SSystem::SXMLDocument::nodeElement, u"shader");
    // FindChild's result is checked before the cast below, because a negative index turned into
    // unsigned would read far outside the array. A failed ASSERT leaves Read alone; the calling
    // test carries on with the descriptor unchanged.
    ASSERT_GE(index, 0);
    EXPECT_EQ(descriptor.ReadDescriptor(xml.m_arrayChildren[unsigned(index)]), 0);
  }
  // A null text and an empty one both come back as "". Tests that must tell them apart compare
  // pszText with nullptr instead.
  static std::string Text(const ZorvikGL::ShaderSourcePiece& piece) {
    return piece.pszText != nullptr ? piece.pszText : "";
  }
};

TEST_F(ShaderDescriptorTest, TheConstructorGivesAPhongShaderWithItsDefaults) {
  Descriptor descriptor;
  const auto& d = descriptor.GetDescription();
  EXPECT_EQ(d.programType, 0);
  EXPECT_EQ(d.language, 1);
  EXPECT_EQ(d.baseShader, 4);
  // 0x880500 is 0x800000 | 0x80000 | 0x400 | 0x100. The feature cases further down each clear one
  // of these four bits.
  EXPECT_EQ(d.variantFlags, 0x880500);
  EXPECT_EQ(d.renderTargets, 6);
  EXPECT_EQ(d.limitBones, 16);
  EXPECT_EQ(d.limitLights, 1);
  EXPECT_EQ(d.limitShadowMaps, 2);
  EXPECT_EQ(d.fragment.pszText, nullptr);
  EXPECT_STREQ(descriptor.GetClassName(), "ZorvikGL::S3DRenderDevice::ShaderDescriptor");
}

// A compute_shader element switches the program type from 0 to 1 by itself, without a feature
// element, and leaves the variant flags and the base shader at their constructor values.
TEST_F(ShaderDescriptorTest, AComputeDocumentSetsTheTypeTheTextAndSizesOfAtLeastOne) {
  Descriptor descriptor;
  Read(descriptor, "<shader><compute_shader local_size_y='4'>void main() {}</compute_shader></shader>");
  const auto& d = descriptor.GetDescription();
  EXPECT_EQ(d.programType, 1);
  EXPECT_EQ(Text(d.compute), "void main() {}");
  // A missing size would give a group of no invocations: it reads as 1.
  EXPECT_EQ(d.localSizeX, 1);
  EXPECT_EQ(d.localSizeY, 4);
  EXPECT_EQ(d.localSizeZ, 1);
  EXPECT_EQ(d.variantFlags, 0x880500);
  EXPECT_EQ(d.baseShader, 4);
  // A compute program named by the feature alone has a group of 1 too.
  Descriptor named;
  Read(named, "<shader><feature program_type='compute'/></shader>");
  EXPECT_EQ(named.GetDescription().programType, 1);
  EXPECT_EQ(named.GetDescription().localSizeX, 1);
  EXPECT_EQ(named.GetDescription().localSizeZ, 1);
}

// Each row names bits that must be on and bits that must be off after the read; a mask of 0 makes
// its check hold trivially. Bits in neither mask go unchecked, so a row says nothing about side
// effects on them.
TEST_F(ShaderDescriptorTest, FeatureAttributesSetTheirBits) {
  struct Case {
    const char* attributes;
    int32_t setBits;
    int32_t clearedBits;
    int32_t base;
  };
  // Unknown words do not fail the read: 'strange' leaves base shader 4 and 'bogus' is passed over.
  // Texture words may be split by a bar, a comma or a space; 'normal|specular,alpha' gives 0x16,
  // which is 0x10 + 0x4 + 0x2. The morphing row turns on four bits the constructor leaves off,
  // although two of its attributes say 'false'. The last two rows show 0x80000 and 0x100000
  // trading places.
  const Case cases[] = {
      {"base_shader='nothing'", 0, 0x100, 0},
      {"base_shader='gouraud'", 0x100, 0, 2},
      {"base_shader='strange'", 0x100, 0, 4},
      {"texture='normal|specular,alpha'", 0x16, 0, 4},
      {"texture='all_environment 3d array bogus'", 0x403F000, 0, 4},
      {"multi_render_target='1'", 0, 0x800000, 4},
      {"multi_render_target='4'", 0x800000, 0, 4},
      {"multi_render_target='-1'", 0x800000, 0, 4},
      {"limit_bone='8' limit_shadowmap='3'", 0xA00, 0x400, 4},
      {"morphing='false' std_geometry_shader='false' ex_attr_elements='true' compute_depth='true'", 0x3440000, 0,
       4},
      {"instanced_draw='no'", 0x100000, 0x80000, 4},
      {"multi_shaped_draw='true'", 0x80000, 0x100000, 4},
  };
  for (const Case& c : cases) {
    // A fresh descriptor per row is needed because a read keeps what its document leaves out, so
    // bits of one row would leak into the next.
    Descriptor descriptor;
    Read(descriptor, std::string("<shader><feature ") + c.attributes + "/></shader>");
    const auto& d = descriptor.GetDescription();
    EXPECT_EQ(d.variantFlags & c.setBits, c.setBits) << c.attributes;
    EXPECT_EQ(d.variantFlags & c.clearedBits, 0) << c.attributes;
    EXPECT_EQ(d.baseShader, c.base) << c.attributes;
  }
  Descriptor limits;
  // The numeric values are checked here, since the table above looks at flags and base shader
  // alone. Reading 'hlsl' leaves the language at 1, the value the constructor gave.
  Read(limits, "<shader><feature limit_bone='8' version='430' language='hlsl' program_type='compute'/></shader>");
  EXPECT_EQ(limits.GetDescription().limitBones, 8);
  EXPECT_EQ(limits.GetDescription().version, 430);
  EXPECT_EQ(limits.GetDescription().language, 1);
  EXPECT_EQ(limits.GetDescription().programType, 1);
}

TEST_F(ShaderDescriptorTest, StagesTakeTheirSourceFileOrTheirText) {
  Descriptor descriptor;
  Read(descriptor,
       "<shader>"
       "<lighting_shader src='light.glsl' sub_shader='lighting'>ignored</lighting_shader>"
       "<vertex_shader><![CDATA[#define A 1\nvoid main() {}\n]]></vertex_shader>"
       "<fragment_shader src='frag.glsl'/>"
       "<geometry_shader/>"
       "</shader>");
  const auto& d = descriptor.GetDescription();
  // A src attribute wins over the element's own text: "ignored" is dropped, the text pointer stays
  // null and the file name is kept for the stage.
  EXPECT_EQ(d.lighting.pszText, nullptr);
  EXPECT_EQ(d.subShader, 0);
  EXPECT_EQ(std::string(descriptor.GetSourceFile(Descriptor::stageLighting).GetMultiByte()), "light.glsl");
  // CDATA text has to arrive with its line breaks intact, because a #define ends at the end of its
  // line.
  EXPECT_EQ(Text(d.vertex), "#define A 1\nvoid main() {}\n");
  EXPECT_EQ(d.fragment.pszText, nullptr);
  EXPECT_EQ(std::string(descriptor.GetSourceFile(Descriptor::stageFragment).GetMultiByte()), "frag.glsl");
  // This bit is absent from the constructor's 0x880500, so the document has turned it on.
  EXPECT_EQ(d.variantFlags & 0x200000, 0x200000);

  // The same descriptor is read again. The lighting stage had a source file from the first
  // document; now it has text and no src, and the text is taken.
  Read(descriptor, "<shader><lighting_shader sub_shader='shading|fogging sampling_normal'>x</lighting_shader></shader>");
  EXPECT_EQ(Text(descriptor.GetDescription().lighting), "x");
  // Three names give three bits: 0x40 + 0x4 + 0x2. The name 'lighting' alone gave 0 above.
  EXPECT_EQ(descriptor.GetDescription().subShader, 0x46);
  // What the second document leaves out stays.
  EXPECT_EQ(Text(descriptor.GetDescription().vertex), "#define A 1\nvoid main() {}\n");
}

TEST_F(ShaderDescriptorTest, UniformsAppendInDocumentOrderAndOversizedOnesAreRefused) {
  Descriptor descriptor;
  Read(descriptor,
       "<shader><uniforms>"
       "<uniform type='mat4' name='u_a'/><other/><uniform type='image_rw' count='3' name='u_b'>7</uniform>"
       "<uniform type='float' count='100000' name='u_huge'/><uniform count='0' name='u_none'/>"
       "<uniform type='unknown' name='u_c'/>"
       "</uniforms></shader>");
  // Of the six child elements three remain: 'other' is no uniform, u_huge is over the size limit
  // and u_none has a count of 0. Skipping them is no error, as Read expects a result of 0.
  ASSERT_EQ(descriptor.GetUniformCount(), 3u);
  EXPECT_EQ(descriptor.GetUniformAt(0).type, 7);
  // A uniform without a count attribute has one element.
  EXPECT_EQ(descriptor.GetUniformAt(0).count, 1);
  EXPECT_EQ(std::string(descriptor.GetUniformAt(1).name.GetMultiByte()), "u_b");
  EXPECT_EQ(descriptor.GetUniformAt(1).type, 11);
  EXPECT_EQ(descriptor.GetUniformAt(1).count, 3);
  EXPECT_EQ(std::string(descriptor.GetUniformAt(1).element->GetInnerText().GetMultiByte()), "7");
  // A type word that is not known keeps the uniform with type 0 instead of dropping it.
  EXPECT_EQ(descriptor.GetUniformAt(2).type, 0);
  // A second read appends behind the first three, so u_d lands at index 3. RemoveAllUniforms is
  // what empties the list.
  Read(descriptor, "<shader><uniforms><uniform type='vec2' name='u_d'/></uniforms></shader>");
  ASSERT_EQ(descriptor.GetUniformCount(), 4u);
  EXPECT_EQ(std::string(descriptor.GetUniformAt(3).name.GetMultiByte()), "u_d");
  descriptor.RemoveAllUniforms();
  EXPECT_EQ(descriptor.GetUniformCount(), 0u);
}

// A stage's text over the cap is refused with a trace; one at the cap is
// read, and the other stages of the same document still are.
TEST_F(ShaderDescriptorTest, AStageTextOverTheCapIsRefused) {
  // The two sizes sit on both sides of the limit, which fixes it as inclusive: the cap itself
  // passes and one byte more is refused.
  for (const size_t bytes : {size_t(SSystem::kMaxShaderSourcePieceBytes), size_t(SSystem::kMaxShaderSourcePieceBytes) + 1}) {
    const std::string body(bytes, 'x');
    const std::string document = "<shader><vertex_shader>" + body +
                                 "</vertex_shader><fragment_shader>void main() {}</fragment_shader></shader>";
    // The document is read here and not through Read, which expects a result of 0, while the
    // oversized pass must return -1.
    SSystem::SXMLDocument xml;
    ASSERT_EQ(xml.ReadDocument(document.data(), document.size(), nullptr), 0);
    Descriptor descriptor;
    ZorvikTest::TraceCapture trace;
    const bool over = bytes > SSystem::kMaxShaderSourcePieceBytes;
    EXPECT_EQ(descriptor.ReadDescriptor(xml.m_arrayChildren[unsigned(xml.FindChild(SSystem::SXMLDocument::nodeElement,
                                                                                    u"shader"))]),
              over ? -1 : 0);
    EXPECT_EQ(Text(descriptor.GetDescription().vertex).size(), over ? 0u : bytes);
    // The refusal does not stop the read: the fragment stage comes after the refused vertex stage
    // and is still taken, even though the call reports failure.
    EXPECT_EQ(Text(descriptor.GetDescription().fragment), "void main() {}");
    EXPECT_EQ(trace.All().find("refused shader source of") != std::string::npos, over);
  }
}

}  // namespace
