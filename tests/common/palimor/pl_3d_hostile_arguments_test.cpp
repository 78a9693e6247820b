// Hostile arguments to the 3D classes, one table under the sanitizers: views
// shorter than the counts ask for, counts that would wrap a 32-bit product,
// negative counts and forged engine addresses. Each member gives its false,
// null or no-change answer, or its argument text, and touches no memory
// outside what the script handed it. Then which classes come with which
// library groups: the render device's members need the 3D group.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pl_3d_render_test_support.h"

namespace HostileArgumentsTest {

// Runs short scripts against the 3D classes and compares the text each one leaves in its result,
// or its error text after a "!", with an expected string. The empty fixture takes everything from
// Render3DScriptTest: a machine with group mask 0x3F and the software renderer as default. The
// first test walks a table of scripts with a fresh machine per row, so no row sees objects or
// state left by an earlier one. The second skips that fixed mask and builds machines with chosen
// masks, then looks at the class RenderDevice both from C++ and from a script.
class PL3DHostileArgumentsTest : public PalimorTest::Render3DScriptTest {};

// Globals every row may use.
constexpr const char* kSetUp =
    "var img = new Image(); img.createImage(4, 4); var rb = new RenderBuffer(); var vb = new VertexBuffer();"
    "var rc = new RenderContext(); var m = new Material(); var tiny = new Uint8Pointer(new ArrayBuffer(3));"
    "var small = new ArrayBuffer(16); var big = 0x7FFFFFFF; var wrap = 0x40000001;";

// Scripts append one return value after another, so the expected text reads in call order:
// "true0-1" is a null texture, flags 0 and type -1. Rows that end in result = 1 check only that
// the calls come back without an error.
TEST_F(PL3DHostileArgumentsTest, EveryMemberRefusesWhatItsArgumentsCannotHold) {
  // The count wrap (0x40000001) aims at 32-bit size products: times 16 it is 0x400000010, whose
  // low 32 bits are 16, just the length of small. With any element size that is a multiple of 4,
  // the cut product equals one element, so a count check needs a wider product. Lengths such as 63
  // for a Matrix4D and 11 for a Vector3D stop one byte before the full 64 and 12. Not every answer
  // is false: enableToRenderMesh(big, big) gives true, yet isEnabledToRenderMesh(big) stays false.
  const std::pair<const char*, const char*> rows[] = {
      // Materials.
      {"m.setTexture(img, big); m.setTexture(img, -2147483648); result = '' + (m.getTexture(big) == null) +"
       "m.getTextureFlags(-1) + m.findTextureTypeOf(big);",
       "true0-1"},
      {"m.setSurfaceAttribute(new SurfaceAttribute(new ArrayBuffer(127)));",
       "!SurfaceAttribute 引数の有効長が不足しています"},
      // Render buffers.
      {"result = '' + rb.setCustomShaderUniform('u', CustomShader.uniformMatrix4x4, new Uint8Pointer(small), big) +"
       "rb.setCustomShaderUniform('u', CustomShader.uniformVector4D, new Uint8Pointer(small), wrap) +"
       "rb.setCustomShaderUniform('u', CustomShader.uniformFloat, tiny, 1) +"
       "rb.setCustomShaderUniform('u', -1, new Uint8Pointer(small), 1);",
       "falsefalsefalsefalse"},
      // A forged address names no image; the uniform is set to none.
      {"var p = new Int64Pointer(small); p[0] = 0x7F0000001000; p[1] = -1;"
       "result = '' + rb.setCustomShaderUniform('t', CustomShader.uniformTexture, p, big);",
       "true"},
      {"var set = new RenderBuffer.OptionalContextSet(); set.nOptionMask = RenderBuffer.optionContextAll;"
       "set.pShader = 0x7F0000002000; result = '' + rb.setOptionalFeature(RenderBuffer.featureContextSet, 0, set, 56) +"
       "rb.setOptionalFeature(RenderBuffer.featureContextSet, 0, set, big) +"
       "rb.getOptionalFeature(RenderBuffer.featureContextSet, 0, tiny, 56) +"
       "rb.getOptionalFeature(RenderBuffer.featureContextSet, 0, set, -8);",
       "truefalsefalsefalse"},
      {"var env = new RenderBuffer.EnvMappingParam(); env.pImage = 12345; env.typeMap = big;"
       "result = '' + rb.setOptionalFeature(RenderBuffer.featureEnvMap, 0, env, 0) +"
       "rb.getOptionalFeature(RenderBuffer.featureEnvMap, 0, env, 0) + env.pImage;",
       "falsefalse12345"},
      {"var v = new Vector3D4(small); result = '' + rb.addPrimitiveList(null, 0, 4, wrap, wrap, v, v, null, null, "
       "null) +"
       "rb.addPrimitiveList(null, 0, 4, -3, -3, v, v, null, null, new Uint32Pointer(small)) +"
       "rb.addVertexBuffer(0, vb, 0, -1, big, new Matrix4D(small), new Color3D(small)) +"
       "rb.addVertexBuffer(0, null);",
       "falsefalsefalsefalse"},
      {"rb.getMatrixTransformation(new Matrix3D(small), new Vector3D(new ArrayBuffer(11)), new Color3D(tiny), new "
       "Uint32Pointer(tiny));"
       "rb.setMatrixTransformation(new Matrix3D(small), new Vector3D(tiny), new Color3D(tiny), big); result = 1;",
       "1"},
      // Vertex and variant buffers.
      {"var info = new VertexBuffer.MeshInfo(); info.pvVertex = new Vector3D4(small); info.pIndexedList = new "
       "Uint32Pointer(small);"
       "info.typeMesh = 4; info.countPrimitive = big; result = '' + vb.getMeshInfoAt(info, 0, big) + "
       "vb.getMeshInfoAt(info, big, big);",
       "falsefalse"},
      {"var w = new Float32Pointer(small); result = '' + vb.setBoneWeightMap(0, big, w) + vb.setBoneJointMap(0, big, "
       "big, new Uint32Pointer(small)) +"
       "vb.updatePrimitiveList(0, 0, wrap, wrap, new Vector3D4(small), null, null, null, new Uint32Pointer(small)) +"
       "vb.setMorphingTargetMesh(0, 0, big, new Vector3D4(small), null, null, null) +"
       "vb.setMorphingTargetWeight(0, big, big, w) + vb.allocateMorphing(big, big);",
       "falsefalsefalsefalsefalsefalse"},
      {"var v = vb.createVariantBuffer(); result = '' + v.setBoneMatrix(0, wrap, new Matrix4D(small)) +"
       "v.getBoneMatrix(0, big, new Matrix4D(small)) + v.setMorphingApplication(0, new Int32Pointer(small), new "
       "Float32Pointer(small), wrap) +"
       "v.getMorphingApplication(0, new Int32Pointer(tiny), new Float32Pointer(small), 0) + v.enableToRenderMesh(big, "
       "big) +"
       "v.isEnabledToRenderMesh(big) + (v.getMaterialToRenderMesh(-1) == null);",
       "falsefalsefalsefalsetruefalsetrue"},
      {"var pb = new VertexBuffer.PrimitiveBuffer(); result = '' + vb.allocatePrimitiveBuffer(pb, 4, big, big) +"
       "vb.allocatePrimitiveBuffer(pb, 4, -1, 3) + vb.addPrimitiveBuffer(null, 0, 4, pb, big, big) + "
       "vb.freePrimitiveBuffer(pb);",
       "falsefalsefalsefalse"},
      {"result = '' + vb.addInstanceVariant(vb, new Matrix4D(new ArrayBuffer(63)), new Color3D()) +"
       "vb.getCircumscribedParallelepiped(new Vector3D(tiny), new Vector3D(small)) + vb.updateVertexVariant(null, big, "
       "big);",
       "falsefalsefalse"},
      // Render contexts.
      {"rc.setLightEntries(new RenderContext.Light(small), 1);", "!RenderContext.setLightEntries の引数が null です"},
      {"rc.setLightEntries(new RenderContext.Light(new ArrayBuffer(128)), wrap);",
       "!RenderContext.setLightEntries の引数が null です"},
      {"rc.setShadowMap(0, img, new RenderContext.ShadowMapInfo(new ArrayBuffer(119)));",
       "!RenderContext.setShadowMap の引数が null です"},
      {"rc.getProjectedPosition(new Vector2D(tiny), new Vector3D());",
       "!RenderContext.getProjectedPosition の引数が null です"},
      {"var list = new Image[3]; list.push(img); list.push(null); list.push(new Image());"
       "result = '' + rc.attachMultiTargetImages(list) + rc.getMultiTargetImages().length();",
       "true3"},
      // Models and poses.
      {"var mb = new ModelBuffer(); result = '' + mb.loadModel('') + mb.readModel(null) + mb.writeModel(null) +"
       "mb.saveModel('') + new ModelPoseLibrary().readLibrary(null) + new ModelPoseLibrary().loadLibrary('');",
       "falsefalsefalsefalsefalsefalse"},
      {"var p = new ModelPose(); p.applyPoseTo(null, 1e308, -1e308); p.productPoseTo(null, 0.0 / 0.0); result = 1;",
       "1"},
  };
  for (const auto& [source, expected] : rows) {
    // kSetUp creates its globals anew for every row, so the machine is replaced first. Restart
    // leaves the software renderer in force, which a call of the fixture's TearDown would not.
    Restart();
    EXPECT_EQ(Run(std::string(kSetUp) + source), expected) << source;
  }
}

// In this table the class is expected for masks with bit 0x02 or 0x20, and its functions for masks
// with bit 0x20. So 0x13 gives the class without the functions, and 0x11 gives neither.
TEST_F(PL3DHostileArgumentsTest, TheRenderDevicesMembersComeWithThe3DGroup) {
  const struct {
    uint32_t groups;
    bool device;
    bool members;
  } cases[] = {{0x2, true, false}, {0x13, true, false}, {0x30, true, true}, {0x3F, true, true}, {0x11, false, false}};
  for (const auto& c : cases) {
    // Restart would build the machine from Groups(), which is 0x3F here, so the two steps are
    // written out to pass the row's own mask. TearDown also writes back the saved renderer kind;
    // it does not change the saved value, so gtest's own call after the test stores the same one
    // again.
    TearDown();
    SetUpMachine(c.groups);
    // Looked up again in each pass, because the class found in the previous pass belonged to a
    // machine that has been torn down.
    Palimor::PLClass* device = ClassNamed(u"RenderDevice");
    // The mask is printed in decimal on a failure: 0x13 shows as 19 and 0x3F as 63.
    EXPECT_EQ(device != nullptr, c.device) << c.groups;
    // EXPECT_EQ does not end the test, so this check keeps the lookups below from using a null
    // class, both for 0x11 and when an expected class is absent.
    if (device == nullptr) {
      continue;
    }
    EXPECT_EQ(device->FindFunction(u"procedure") != nullptr, c.members) << c.groups;
    EXPECT_EQ(device->FindFunction(u"buildCustomShader") != nullptr, c.members) << c.groups;
    // The expected text is the same for every mask that has the class, so the constants and nested
    // types must be there even where procedure and buildCustomShader are not.
    EXPECT_EQ(Run("result = '' + RenderDevice.procedureLater + (RenderDevice.ShaderDesc != null) +"
                  "RenderDevice.DefaultShaderId.Gouraud;"),
              "3trueDEFAULT_GOURAUD")
        << c.groups;
  }
}

}  // namespace HostileArgumentsTest
