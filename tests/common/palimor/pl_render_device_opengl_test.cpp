// The script classes on the OpenGL renderer and its render device, on a
// device of Mesa's software renderer without a window (EGL surfaceless)
// whose render thread is the test's: a script's scene looks as the same
// calls made on the engine draw it (within 2 per channel); the device's
// members ("RenderDevice", "RenderDevice.ShaderDesc", "CustomShader"):
// default shaders built on first use, failed builds raising
// "RenderDevice.BuildShaderException" with the log, registered shaders
// returned without a build, removed ones read as none, device copies, and
// procedures run on the rendering thread, whose exceptions are traced and
// never stop the device.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_element_kind.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "opengl/zorvikgl/gl_pixels_apart.h"
#include "opengl/zorvikgl/gl_test_support.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "pl_3d_render_test_support.h"
#include "pl_render_scene_support.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"

namespace RenderDeviceOpenGLTest {

using namespace ZorvikGL;

class PLRenderDeviceOpenGLTest : public PalimorTest::Render3DScriptTest {
 protected:
  void SetUp() override {
    Render3DScriptTest::SetUp();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    m_context = std::make_unique<ZorvikTest::TestGLContext>();
    m_context->StartOnThisThread();
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    g_typeDefaultRenderer = s3dRendererOpenGL;
    SetBorrowedGlobal(u"device", u"RenderDevice", m_context.get());
  }
  // The machine's images, renderers and shaders went first, on this thread,
  // while the context still held their GL objects.
  void TearDown() override {
    Render3DScriptTest::TearDown();
    if (m_context != nullptr) {
      m_context->RunPosted();
      m_context->ReleaseGLContext();
      m_context->UnlinkChain();
    }
    m_context.reset();
    m_gl.reset();
  }
  std::string RunHere(const std::string& source) { return Run(source, !m_bDeclared && (m_bDeclared = true)); }
  // The global `name` as a Uint8Pointer over a copy of text's bytes.
  void SetBytesGlobal(const char16_t* name, const std::string& text) {
    Palimor::PLArrayBuffer* buffer = Palimor::NewArrayBuffer(context, text.data(), uint32_t(text.size()));
    Palimor::PLObject* pointer = context->NewTypedArrayPointer(buffer, Palimor::elementUint8, 0, uint32_t(text.size()));
    context->ReleaseObject(machine->CreateMember(context, name, pointer));
  }

  ZorvikTest::DeviceHooksGuard m_hooks;
  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
  std::unique_ptr<ZorvikTest::TestGLContext> m_context;
  bool m_bDeclared = false;
};

TEST_F(PLRenderDeviceOpenGLTest, AScriptsSceneOnTheOpenGLRendererLooksAsTheEnginesCalls) {
  ZGLMultiImage texture, target;
  PalimorTest::PaintSceneTexture(texture);
  ASSERT_EQ(target.CreateBuffer(PalimorTest::kSceneSide, PalimorTest::kSceneSide, formatARGB, 32), 0);
  PalimorTest::DrawSceneDirectly(s3dRendererOpenGL, target, texture);
  m_context->RunPosted();
  const std::vector<uint32_t> direct = ZorvikTest::ReadImageTexels(m_context.get(), &target);
  ASSERT_EQ(RunHere(PalimorTest::SceneScript()), "0");
  m_context->RunPosted();
  const std::vector<uint32_t> script =
      ZorvikTest::ReadImageTexels(m_context.get(), EngineOf<ZGLImageObject>(u"target"));
  ASSERT_EQ(direct.size(), size_t(PalimorTest::kSceneSide * PalimorTest::kSceneSide));
  ASSERT_EQ(script.size(), direct.size());
  EXPECT_EQ(ZorvikTest::PixelsApart(script, direct, PalimorTest::kSceneSide, 2), 0);
  EXPECT_GT(std::set<uint32_t>(direct.begin(), direct.end()).size(), 40u) << "a lit, textured picture";
}

TEST_F(PLRenderDeviceOpenGLTest, DefaultShadersAreBuiltOnFirstUseAndUnknownIdsGiveNone) {
  EXPECT_EQ(RunHere("var phong = device.getCustomShaderAs(RenderDevice.DefaultShaderId.Phong);"
                    "result = '' + device.isOnRenderThread() + (phong != null) +"
                    "(device.getCustomShaderAs(RenderDevice.DefaultShaderId.Phong).getNativePointer() == "
                    "phong.getNativePointer()) +"
                    "(device.getCustomShaderAs('NO_SUCH_SHADER') == null) + device.waitUntilAsyncAllProcedures(0);"),
            "truetruetruetruetrue");
  EXPECT_NE(m_context->GetCustomShaderAs(u"DEFAULT_PHONG"), nullptr);
  // A render context of the device draws with it attached.
  EXPECT_EQ(RunHere("var rc = device.newRenderer(); result = '' + (rc != null) + rc.attachCustomShader(phong) +"
                    "(rc.getCustomShader() != null) + (rc.getRenderDevice() != null) +"
                    "(new RenderContext().getRenderDevice() != null);"),
            "truetruetruetruetrue");
}

TEST_F(PLRenderDeviceOpenGLTest, BuildsRaiseTheirLogAndRegisteredShadersComeBack) {
  ZorvikTest::TempDirectory folder;
  std::ofstream(folder / "broken.xml") << "<shader><feature base_shader='nothing'/>"
                                          "<fragment_shader><![CDATA[void main() { this is not GLSL; }]]>"
                                          "</fragment_shader></shader>";
  SetBytesGlobal(u"good",
                 "<shader><feature base_shader='nothing'/><fragment_shader><![CDATA["
                 "void main() { ZGL_FRAG_COLOR = vec4(0.25); }]]></fragment_shader></shader>");
  SetBytesGlobal(u"noShader", "<other/>");
  ASSERT_EQ(RunHere("var broken = new RenderDevice.ShaderDesc(); var ok = new RenderDevice.ShaderDesc();"
                    "result = '' + broken.loadDescriptor('" +
                    (folder / "broken.xml") +
                    "') + ok.parseDescriptor(good) +"
                    "ok.parseDescriptor(noShader) + ok.parseDescriptor(null) + broken.loadDescriptor('" +
                    (folder / "missing.xml") + "');"),
            "truetruefalsefalsefalse");
  EXPECT_EQ(RunForExceptionClass("device.buildCustomShader('BROKEN', broken);"), "BuildShaderException");
  const std::string message = RunHere("device.buildCustomShader('BROKEN', broken);");
  EXPECT_GT(message.size(), 3u) << "the build's log";
  EXPECT_EQ(message[0], '!');
  EXPECT_EQ(m_context->GetCustomShaderAs(u"BROKEN"), nullptr);
  // A registered id comes back without its descriptor being read; a removed
  // one reads as no shader.
  EXPECT_EQ(RunHere("var quarter = device.buildCustomShader('QUARTER', ok);"
                    "var again = device.buildCustomShader('QUARTER', broken);"
                    "result = '' + (again.getNativePointer() == quarter.getNativePointer()) +"
                    "(device.getCustomShaderAs('QUARTER') != null); device.removeCustomShaderAs('QUARTER');"
                    "device.removeCustomShaderAs('QUARTER'); result += '' + quarter.getNativePointer() +"
                    "(device.getCustomShaderAs('QUARTER') == null);"),
            "truetrue0true");
  EXPECT_EQ(RunHere("var d = new RenderDevice.ShaderDesc(); d.dispose(); d.parseDescriptor(good);"),
            "!RenderDeivce.ShaderDesc.parseDescriptor の this が null です");
}

TEST_F(PLRenderDeviceOpenGLTest, DeviceCopiesOfImagesAndVertexBuffers) {
  EXPECT_EQ(RunHere("var img = new Image(); img.createImage(8, 8, Image.formatARGB, 32); img.fillImage(0xFF336699);"
                    "var vb = new VertexBuffer(); var p = new Vector3D4(new ArrayBuffer(48));"
                    "vb.addPrimitiveList(null, 0, RenderBuffer.primitiveTriangle, 0, 3, p, null, null, null, null);"
                    "result = '' + device.commitDeviceImage(null) + device.commitDeviceImage(img) +"
                    "device.releaseDeviceImage(img) + device.commitDeviceVertexBuffer(null) +"
                    "device.releaseDeviceVertexBuffer(vb);"),
            "falsetruetruefalsetrue");
}

TEST_F(PLRenderDeviceOpenGLTest, ProceduresRunOnTheRenderingThreadAndTheirExceptionsAreTraced) {
  ZorvikTest::TraceCapture trace;
  ASSERT_EQ(RunHere("var log = ''; class Job extends Runnable { var tag; function run() { log = log + tag; } }"
                    "class Broken extends Runnable { function run() { throw 'broken job'; } }"
                    "var a = new Job(); a.tag = 'a'; var b = new Job(); b.tag = 'b';"
                    "result = '' + device.procedure(a, RenderDevice.procedureSync) + log +"
                    "device.procedure(b, RenderDevice.procedureLater) + log + device.procedure(new Broken(), "
                    "RenderDevice.procedureAsync) +"
                    "device.procedure(null, RenderDevice.procedureLater);"),
            "trueatrueatruetrue");
  EXPECT_EQ(m_context->RunPosted(), 2);
  EXPECT_EQ(RunHere("result = log;"), "ab");
  EXPECT_TRUE(trace.Contains("broken job")) << trace.All();
  // The device draws on.
  ZGLMultiImage texture, target;
  PalimorTest::PaintSceneTexture(texture);
  ASSERT_EQ(target.CreateBuffer(PalimorTest::kSceneSide, PalimorTest::kSceneSide, formatARGB, 32), 0);
  PalimorTest::DrawSceneDirectly(s3dRendererOpenGL, target, texture);
  m_context->RunPosted();
  const std::vector<uint32_t> direct = ZorvikTest::ReadImageTexels(m_context.get(), &target);
  EXPECT_GT(std::set<uint32_t>(direct.begin(), direct.end()).size(), 40u);
}

// Without a mode a procedure is an asynchronous one, which the rendering
// thread (the test's) runs at once where a later one would wait for the
// queue; without a timeout the wait for the asynchronous ones is that of
// timeout 0.
TEST_F(PLRenderDeviceOpenGLTest, AProcedureWithoutAModeIsAsynchronous) {
  ASSERT_EQ(RunHere("var log = ''; class Job extends Runnable { var tag; function run() { log = log + tag; } }"
                    "var a = new Job(); a.tag = 'a'; var b = new Job(); b.tag = 'b';"
                    "result = '' + device.procedure(a) + log + device.procedure(b, RenderDevice.procedureLater) + log;"),
            "trueatruea");
  EXPECT_EQ(m_context->RunPosted(), 1);
  EXPECT_EQ(RunHere("result = log + device.waitUntilAsyncAllProcedures() + device.waitUntilAsyncAllProcedures(0);"),
            "abtruetrue");
}

}  // namespace RenderDeviceOpenGLTest
