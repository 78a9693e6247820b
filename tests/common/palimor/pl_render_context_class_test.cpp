// The class "RenderContext" through scripts: a scene drawn by a script on
// the software buffered renderer equals, byte for byte, the same calls made
// on the engine; and the members' argument rules and edge cases (lights,
// projection, camera, parallax views, temporary objects, the render
// device), with the texts of unusable arguments and of a `this` that holds
// no render context.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_handed_out_addresses.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "pl_3d_render_test_support.h"
#include "pl_image_test_support.h"
#include "pl_render_scene_support.h"

namespace RenderContextClassTest {

using namespace ZorvikGL;

class PLRenderContextClassTest : public PalimorTest::Render3DScriptTest {
 protected:
  std::string RunHere(const std::string& source) { return Run(source, !m_bDeclared && (m_bDeclared = true)); }
  bool m_bDeclared = false;
};

TEST_F(PLRenderContextClassTest, AScriptsSceneOnTheSoftwareRendererIsTheEnginesPicture) {
  ASSERT_EQ(RunHere(PalimorTest::SceneScript()), "0");
  auto* scripted = EngineOf<ZGLImageObject>(u"target");
  ASSERT_NE(scripted, nullptr);
  ZGLMultiImage texture, target;
  PalimorTest::PaintSceneTexture(texture);
  ASSERT_EQ(target.CreateBuffer(PalimorTest::kSceneSide, PalimorTest::kSceneSide, formatARGB, 32), 0);
  PalimorTest::DrawSceneDirectly(s3dRendererSoftware, target, texture);
  const std::vector<uint8_t> expected = PalimorTest::PixelBytes(&target);
  ASSERT_EQ(expected.size(), size_t(PalimorTest::kSceneSide * PalimorTest::kSceneSide * 4));
  EXPECT_EQ(PalimorTest::PixelBytes(scripted), expected);
  // The frame holds a lit, textured cube and the quad: the comparison
  // compares a picture.
  std::set<uint32_t> colours;
  for (size_t i = 0; i < expected.size(); i += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, expected.data() + i, 4);
    colours.insert(pixel);
  }
  EXPECT_GT(colours.size(), 40u);
}

TEST_F(PLRenderContextClassTest, LightEntriesNeedTheirBytes) {
  ASSERT_EQ(RunHere("var rc = new RenderContext(); var two = new RenderContext.Light(new ArrayBuffer(128));"
                    "new Uint32Pointer(two)[0] = RenderContext.lightTypeAmbient; new Uint32Pointer(two)[1] = 0x112233;"
                    "rc.setLightEntries(two, 2); result = 1;"),
            "1");
  auto* render = EngineOf<S3DRenderContext>(u"rc");
  ASSERT_NE(render, nullptr);
  // Three lights for two entries raise and leave the lights as they were.
  EXPECT_EQ(RunHere("rc.setLightEntries(two, 3);"), "!RenderContext.setLightEntries の引数が null です");
  EXPECT_EQ(RunForExceptionClass("rc.setLightEntries(two, -1);"), "IllegalArgumentException");
  EXPECT_EQ(RunHere("rc.setLightEntries(null, 2);"), "!RenderContext.setLightEntries の引数が null です");
  // A null array and a count of 0 clear them.
  EXPECT_EQ(RunHere("rc.setLightEntries(null, 0); rc.setLightEntries(two, 0); result = 2;"), "2");
  // The engine keeps copies: the script's array may change afterwards.
  EXPECT_EQ(RunHere("rc.setLightEntries(two, 1); new Uint32Pointer(two)[1] = 0; result = 3;"), "3");
  (void)render;
}

TEST_F(PLRenderContextClassTest, ProjectionCameraAndViewMembers) {
  const Row rows[] = {
      {"var rc = new RenderContext(); rc.setProjectionScreen(new Vector3D(10, 20, 30)); var v = new Vector3D();"
       "var z = new Float64Pointer(new ArrayBuffer(8)); var a = new Float64Pointer(new ArrayBuffer(8));"
       "result = '' + rc.getProjectionScreen(v, z, a) + v.x + v.z + ',' + z[0] + ',' + a[0];"
       "rc.setProjectionScreen(new Vector3D(1, 2, 3), 2.0); rc.getProjectionScreen(v, z, a); result += ',' + z[0] + "
       "a[0];",
       "true10.30.,1.,1.,2.1."},
      {"var rc = new RenderContext(); rc.setProjectionScreen(null);",
       "!RenderContext.setProjectionScreen の引数が null です"},
      {"var rc = new RenderContext(); rc.getProjectionScreen(new Vector3D(), null, new Float64Pointer(new "
       "ArrayBuffer(8)));",
       "!RenderContext.getProjectionScreen の引数が null です"},
      // The camera comes back narrowed to float precision.
      {"var rc = new RenderContext(); var m = new Matrix3D(); m.m[0] = 0.1; m.m[4] = 1; m.m[8] = 1;"
       "rc.setCamera(m, new Vector3D(0.3, 0, 7)); var g = new Matrix3D(); var p = new Vector3D(); rc.getCamera(g, p);"
       "result = '' + (g.m[0] == m.m[0]) + (p.x == new Vector3D(0.3, 0, 0).x) + p.z;",
       "truetrue7."},
      {"var rc = new RenderContext(); rc.setCamera(new Matrix3D(), null);",
       "!RenderContext.setCamera の引数が null です"},
      {"var rc = new RenderContext(); rc.getCamera(null, new Vector3D());",
       "!RenderContext.getCamera の引数が null です"},
      // The perspective matrix is produced without one being set.
      {"var rc = new RenderContext(); rc.setProjectionScreen(new Vector3D(24, 24, 40));"
       "var m = new Matrix4D(); result = '' + rc.getPerspectiveMatrix(m) + (m.m[0] != 0);",
       "truetrue"},
      {"var rc = new RenderContext(); rc.setPerspectiveMatrix(0, new Matrix4D(new ArrayBuffer(60)));",
       "!RenderContext.setPerspectiveMatrix の引数が null です"},
      {"var rc = new RenderContext(); rc.getPerspectiveMatrix(null);",
       "!RenderContext.getPerspectiveMatrix の引数が null です"},
      // The projected position is written also when it is not in view.
      {"var rc = new RenderContext(); rc.setProjectionScreen(new Vector3D(24, 24, 40)); var m = new Matrix3D();"
       "m.m[0] = 1; m.m[4] = 1; m.m[8] = 1; rc.setCamera(m, new Vector3D(0, 0, -5)); var p = new Vector2D(-1, -1);"
       "var a = rc.getProjectedPosition(p, new Vector3D(0, 0, 0)); var first = '' + p.x + ',' + p.y;"
       "p.x = 9; var b = rc.getProjectedPosition(p, new Vector3D(0, 0, -10)); result = '' + a + first + b + (p.x != "
       "9);",
       "true24.,24.falsetrue"},
      {"var rc = new RenderContext(); rc.getProjectedPosition(new Vector2D(), null);",
       "!RenderContext.getProjectedPosition の引数が null です"},
      {"var rc = new RenderContext(); rc.isSphereIntoView(null, 1.0);",
       "!RenderContext.isSphereIntoView の引数が null です"},
      {"var rc = new RenderContext(); result = '' + rc.selectParallaxView(RenderContext.stereoViewLeft) +"
       "rc.currentParallaxView() + RenderContext.stereoViewAuto + RenderContext.lightShadowMapping;",
       "true1-12147483648"},
      {"var rc = new RenderContext(); rc.setParallax(0.5, 2, 3); rc.setZClipRange(1, 100); "
       "rc.enablePerspectiveMatrix(true);"
       "rc.setInverseCameraTransformation(); rc.setFog(0xFF, 1, 2); rc.enableFog(false); result = '' + "
       "rc.getParallax();",
       "0.5"},
      {"var rc = new RenderContext(); rc.setShadowMap(0, null, null);",
       "!RenderContext.setShadowMap の引数が null です"},
      {"var rc = new RenderContext(); rc.setShadowMap(0, null, new RenderContext.ShadowMapInfo()); result = 1;", "1"},
      {"var rc = new RenderContext(); rc.attachMultiTargetImages(null);",
       "!RenderContext.attachMultiTargetImages の引数が null です"},
      {"var rc = new RenderContext(); var a = new Image(); a.createImage(4, 4); var b = new Image(); b.createImage(4, "
       "4);"
       "var list = new Image[2]; list.push(a); list.push(b); result = '' + rc.attachMultiTargetImages(list) + ',' +"
       "rc.getMultiTargetImages().length();",
       "true,2"},
      // The software renderer has no render device.
      {"var rc = new RenderContext(); result = '' + (rc.getRenderDevice() == null);", "true"},
      {"var rc = new RenderContext(); rc.dispose(); rc.begin3DRenderer();",
       "!RenderContext.begin3DRenderer の this が null です"},
      {"var rc = new RenderContext(); rc.dispose(); rc.getCamera(null, null);",
       "!RenderContext.getCamera の this が null です"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLRenderContextClassTest, AFailedThisLeavesAPendingExceptionInPlace) {
  ASSERT_EQ(RunHere("var rc = new RenderContext(); rc.dispose(); result = 1;"), "1");
  Palimor::PLObject* rc = machine->GetMember(context, u"rc");
  context->RaiseException(u"first");
  EXPECT_EQ(CallDirectly(u"RenderContext", u"getParallax", rc->Dereference(), {}), "raised: first");
  context->ReleaseObject(rc);
}

// The context keeps what it is given until its frame's temporary objects go
// (here at the finish) and leaves it its script object's: a material stays
// usable, an image the script dropped lives until the finish and then goes.
TEST_F(PLRenderContextClassTest, TemporaryObjectsLiveUntilTheFrameAndTheScriptLetGo) {
  EXPECT_EQ(RunHere("var rc = new RenderContext(); var m = new Material(); m.setTexture(null, 0, 3);"
                    "rc.addTemporaryObject(m); result = '' + m.getTextureFlags();"),
            "3");
  const std::string address = RunHere(
      "var img = new Image(); img.createImage(4, 4); result = '' + img.getNativePointer();"
      "rc.addTemporaryObject(img); img = null;");
  const uint64_t pointer = std::stoull(address);
  EXPECT_NE(Palimor::FindHandedOutImage(context, pointer), nullptr) << "kept by the frame";
  EXPECT_EQ(RunHere("rc.finish(); result = '' + m.getTextureFlags();"), "3");
  EXPECT_EQ(Palimor::FindHandedOutImage(context, pointer), nullptr) << "gone with the frame";
  EXPECT_EQ(RunHere("rc.addTemporaryObject(m); rc.dispose(); rc = null; result = '' + m.getTextureFlags();"), "3");
  // A weak link (here a material a library owns) is ignored.
  EXPECT_EQ(
      RunHere("var rc2 = new RenderContext(); var lib = new MaterialLibrary(); lib.addMaterialAs('x', new Material());"
              "var weak = lib.getMaterialAs('x'); rc2.addTemporaryObject(weak); rc2.addTemporaryObject(null);"
              "rc2.dispose(); result = '' + (lib.getMaterialAs('x') != null) + weak.getTextureFlags();"),
      "true0");
}

// The target image is shared with the context's own hold on it: given as a
// temporary object too, it stays the target after the frame.
TEST_F(PLRenderContextClassTest, ATargetGivenAsATemporaryObjectStaysTheTarget) {
  EXPECT_EQ(RunHere("var rc = new RenderContext(); var img = new Image(); img.createImage(8, 8);"
                    "rc.attachTargetImage(img, null); rc.addTemporaryObject(img); img = null;"
                    "var m = new Material(); var pos = new Vector3D4(new ArrayBuffer(48));"
                    "var fp = new Float32Pointer(pos); fp[3] = 1; fp[4] = 1; fp[7] = 1; fp[9] = 1; fp[11] = 1;"
                    "var ix = new Uint32Pointer(new ArrayBuffer(12)); ix[1] = 1; ix[2] = 2;"
                    "for (var frame = 0; frame < 2; frame++) {"
                    "  rc.fillClearTarget(0xFF102030, 0); rc.begin3DRenderer(0);"
                    "  rc.addPrimitiveList(m, 0, RenderBuffer.primitiveTriangle, 3, 3, pos, null, null, null, ix);"
                    "  rc.end3DRenderer(0); rc.finish(); }"
                    "result = '' + (rc.getTargetImage() != null);"),
            "true");
}

// A render context is never handed to one: the two (or one alone) would own
// each other and never go (the leak checker sees one that owns itself). The
// one given stays its script object's.
TEST_F(PLRenderContextClassTest, RenderContextsAreNotTakenAsTemporaryObjects) {
  EXPECT_EQ(RunHere("var rc3 = new RenderContext(); var rc4 = new RenderContext();"
                    "rc4.addTemporaryObject(rc3); rc3.addTemporaryObject(rc4); rc3.addTemporaryObject(rc3);"
                    "rc4.dispose(); result = 'alive ' + rc3.getRenderDevice();"),
            "alive null");
  EXPECT_EQ(RunHere("rc3.dispose(); rc3.getRenderDevice();"), "!RenderContext.getRenderDevice の this が null です");
}

}  // namespace RenderContextClassTest
