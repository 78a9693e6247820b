// The OpenGL device on a real context without a window (Mesa, EGL
// surfaceless): the entry-point table and its groups, the GL error check,
// and the probe against direct GL queries.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/zgl_opengl_settings.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "support/trace_capture.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::ZGLOpenGLContext;
using ZorvikGL::ZGLOpenGLEntryGroup;

// Each test gets a current GL context of its own, so errors and state left behind by one test do
// not reach the next through GL. The function table and the settings are globals and do outlive
// it.
class OffscreenGLTest : public ::testing::Test {
 protected:
  // The skip is raised in SetUp, so on a machine without this EGL platform the test body does not
  // run at all; TearDown still does.
  void SetUp() override {
    SSystem::Initialize();
    m_gl = std::make_unique<ZorvikTest::OffscreenGL>();
    if (!m_gl->IsCurrent()) {
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
  }
  // The context goes before SSystem::Finalize, the reverse of the order in SetUp. Left to the
  // fixture's destructor it would outlive the system layer.
  void TearDown() override {
    m_gl.reset();
    SSystem::Finalize();
  }

  std::unique_ptr<ZorvikTest::OffscreenGL> m_gl;
};

// Names a resolver refuses.
std::set<std::string> g_hiddenGLNames;
// Counts lookups, refused ones included; it has to be zeroed before a load whose lookups are to be
// counted.
int g_resolvedGLNames = 0;

// Only lends the table a non-null address. Nothing may be called through g_gl while it is filled
// from ResolveAllBut, as every entry then points here whatever its real signature.
void HiddenGLFunction() {}

// Stands in for the driver's lookup: a name in g_hiddenGLNames yields null, as a missing function
// would, and any other name resolves.
void* ResolveAllBut(const char* name) {
  ++g_resolvedGLNames;
  return g_hiddenGLNames.count(name) != 0 ? nullptr : reinterpret_cast<void*>(HiddenGLFunction);
}

TEST(OpenGLEntryPoints, GroupsNeedEveryMemberAndShadersNeedGLSL) {
  ZorvikTest::FakeGL saved;  // puts the real table back afterwards
  EXPECT_EQ(ZorvikGL::zglCountGLEntryPoints(), 228);
  g_hiddenGLNames = {};
  g_resolvedGLNames = 0;
  ZorvikGL::zglLoadGLEntryPointsFrom(ResolveAllBut);
  for (int group = 0; group < int(ZGLOpenGLEntryGroup::Count); ++group) {
    EXPECT_TRUE(ZorvikGL::zglHasEntryGroup(ZGLOpenGLEntryGroup(group))) << group;
  }
  // Lookups beyond the 228 counted entry points: 300 lookups in all would give 72. The loader must
  // ask for at least one such extra name.
  const int base = g_resolvedGLNames - 228;
  EXPECT_GT(base, 0);
  // A driver without glBlitFramebuffer has no frame buffer objects.
  g_hiddenGLNames = {"glBlitFramebuffer", "glAlphaFuncx", "glTexImage3D"};
  // A second load overwrites the first, so entries that resolved before become null again when
  // their name is now hidden.
  ZorvikGL::zglLoadGLEntryPointsFrom(ResolveAllBut);
  EXPECT_FALSE(ZorvikGL::zglHasEntryGroup(ZGLOpenGLEntryGroup::FrameBufferObject));
  EXPECT_EQ(g_gl.glBlitFramebuffer, nullptr);
  // One missing member turns the whole group off but leaves its other pointers filled in. Code has
  // to ask for the group, since a single non-null pointer does not prove it is usable.
  EXPECT_NE(g_gl.glBindFramebuffer, nullptr);
  EXPECT_EQ(g_gl.glTexImage3D, nullptr);
  for (ZGLOpenGLEntryGroup group : {ZGLOpenGLEntryGroup::Multitexture, ZGLOpenGLEntryGroup::BufferObject,
                                    ZGLOpenGLEntryGroup::ShaderObject, ZGLOpenGLEntryGroup::ComputeShader}) {
    EXPECT_TRUE(ZorvikGL::zglHasEntryGroup(group));
  }
  // Assigning replaces the earlier set, so glBlitFramebuffer resolves again and the frame buffer
  // group is expected back below.
  g_hiddenGLNames = {"glDispatchCompute"};
  // The setting is global and is read during the load, so it is set just around that call and put
  // back before the expectations.
  ZorvikGL::GetOpenGLSettings().disableGL2_0 = 1;
  ZorvikGL::zglLoadGLEntryPointsFrom(ResolveAllBut);
  ZorvikGL::GetOpenGLSettings().disableGL2_0 = 0;
  EXPECT_FALSE(ZorvikGL::zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject));
  EXPECT_FALSE(ZorvikGL::zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader));
  EXPECT_TRUE(ZorvikGL::zglHasEntryGroup(ZGLOpenGLEntryGroup::FrameBufferObject));
  // Switching GL 2.0 off withdraws the group, not the pointers: glUseProgram did resolve and stays
  // in the table.
  EXPECT_NE(g_gl.glUseProgram, nullptr);
}

std::string g_detailTrace;

void SilentDetailTrace(const char*, ...) {}

// Appends to g_detailTrace, so a test clears that string first and can then see that nothing was
// added. Text past 255 characters is cut off.
void RecordDetailTrace(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  g_detailTrace += text;
}

// A call whose outcome only a trace reports is checked while every call
// is; otherwise nothing is read and the error stays with GL, where a clear
// drops it before a call whose outcome counts.
TEST_F(OffscreenGLTest, TraceOnlyChecksReadGLOnlyWhileEveryCallIsChecked) {
  // The switch is global, so the value found here is restored at the end for later tests.
  const bool saved = ZorvikGL::zglIsCheckingEveryGLCall();
  ZorvikTest::TraceCapture trace;
  ZorvikGL::zglCheckEveryGLCall(false);
  // 0x7FFF names no GL capability, so the call only records GL_INVALID_ENUM and changes no state.
  g_gl.glEnable(0x7FFF);
  ZorvikGL::zglTraceGLError("glEnable(bogus)");
  EXPECT_EQ(trace.All(), "");
  ZorvikGL::zglClearGLErrors();
  g_gl.glEnable(GL_BLEND);
  EXPECT_EQ(ZorvikGL::zglCheckGLError("glEnable(GL_BLEND)"), 0u) << "the earlier error was cleared";
  ZorvikGL::zglCheckEveryGLCall(true);
  g_gl.glEnable(0x7FFF);
  ZorvikGL::zglTraceGLError("glEnable(bogus)");
  EXPECT_EQ(trace.All(), "failed to glEnable(bogus) (00000500) 'invalid enumerant'\n");
  // glGetError resets the flag it returns, so a zero here shows that the traced check has already
  // consumed the error.
  EXPECT_EQ(g_gl.glGetError(), 0u) << "read by the check";
  ZorvikGL::zglCheckEveryGLCall(saved);
}

TEST_F(OffscreenGLTest, AFailedCallIsTracedWithGLUsTextAndTheLastCallThatSucceeded) {
  ZorvikTest::TraceCapture trace;
  g_detailTrace.clear();
  ZorvikGL::g_pfnDetailTrace = RecordDetailTrace;
  g_gl.glEnable(GL_BLEND);
  EXPECT_EQ(ZorvikGL::zglCheckGLError("glEnable(GL_BLEND)"), 0u);
  EXPECT_STREQ(ZorvikGL::zglGetLastSucceededGLCall(), "glEnable(GL_BLEND)");
  g_gl.glEnable(0x7FFF);
  EXPECT_EQ(ZorvikGL::zglCheckGLError("glEnable(bogus)"), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(trace.All(), "failed to glEnable(bogus) (00000500) 'invalid enumerant'\n");
  EXPECT_EQ(g_detailTrace, "last succeeded: glEnable(GL_BLEND)\n");
  // The failure used up the remembered call. The next failure therefore has no predecessor to
  // report, and the detail trace keeps its single line.
  EXPECT_EQ(ZorvikGL::zglGetLastSucceededGLCall(), nullptr);
  // Without a remembered call nothing goes to the detail trace.
  g_gl.glEnable(0x7FFF);
  ZorvikGL::zglCheckGLError("glEnable(bogus)");
  EXPECT_EQ(g_detailTrace, "last succeeded: glEnable(GL_BLEND)\n");
  ZorvikGL::g_pfnDetailTrace = SilentDetailTrace;
}

TEST_F(OffscreenGLTest, TheProbeMatchesDirectQueriesAndSetsTheDefaultState) {
  // The count is static and shared by all contexts; another context still initialised would keep
  // this one from being the first, which is the one that loads the entry points.
  ASSERT_EQ(ZGLOpenGLContext::m_countInitialized, 0);
  ZorvikTest::TestGLContext context;
  context.TakeRenderThread();
  ZorvikTest::TraceCapture trace;
  context.InitializeGLContext();
  EXPECT_TRUE(trace.Contains("OpenGL version: "));
  EXPECT_TRUE(trace.Contains("identified OpenGL version: "));
  // Major and minor are joined into one number for the comparison: 3.3 gives 33 and 4.5 gives 45.
  EXPECT_GE(context.GetVersionMajor() * 10 + context.GetVersionMinor(), 33);
  EXPECT_GT(context.GetExtensionCount(), 10u);
  EXPECT_FALSE(context.GetVendor().IsEmpty());
  ZorvikGL::S3DRenderDevice::DeviceCapability capability{};
  ASSERT_EQ(context.GetDeviceCapability(&capability), 0);
  struct Query {
    GLenum name;
    int32_t reported;
  };
  for (const Query& q : {Query{GL_MAX_TEXTURE_SIZE, capability.textureSize},
                         Query{GL_MAX_3D_TEXTURE_SIZE, capability.texture3DSize},
                         Query{GL_MAX_CUBE_MAP_TEXTURE_SIZE, capability.cubeMapTextureSize},
                         Query{GL_MAX_TEXTURE_IMAGE_UNITS, capability.textureImageUnits},
                         Query{GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, capability.vertexTextureImageUnits},
                         Query{GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, capability.combinedTextureImageUnits},
                         Query{GL_MAX_VERTEX_ATTRIBS, capability.vertexAttributes},
                         Query{GL_MAX_VARYING_VECTORS, capability.varyingVectors},
                         Query{GL_MAX_VERTEX_UNIFORM_VECTORS, capability.vertexUniformVectors},
                         Query{GL_MAX_FRAGMENT_UNIFORM_VECTORS, capability.fragmentUniformVectors},
                         Query{GL_MAX_DRAW_BUFFERS, capability.drawBuffers}}) {
    // A query that fails leaves its output untouched, so starting at -1 keeps a rejected name from
    // matching a reported zero.
    GLint direct = -1;
    g_gl.glGetIntegerv(q.name, &direct);
    EXPECT_EQ(q.reported, direct) << std::hex << q.name;
  }
  using D = ZorvikGL::S3DRenderDevice::DeviceCapability;
  // Flags are tested one at a time, so that a failure prints the bit that is absent.
  for (uint32_t flag : {D::kNonPowerOf2, D::kCubeMap, D::kMultipleRenderTargets, D::kGeometryShader,
                        D::kFloatTexture, D::kInstancing, D::kShaderObject, D::kComputeShader}) {
    EXPECT_NE(capability.flags & flag, 0u) << std::hex << flag;
  }
  // A fresh GL context has blending and culling disabled, so finding both enabled shows that
  // initialisation set them.
  EXPECT_EQ(g_gl.glIsEnabled(GL_BLEND), GL_TRUE);
  EXPECT_EQ(g_gl.glIsEnabled(GL_CULL_FACE), GL_TRUE);
  EXPECT_EQ(g_gl.glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  EXPECT_EQ(context.GetBlendMode(), 2);
  context.ReleaseGLContext();
  EXPECT_EQ(ZGLOpenGLContext::m_countInitialized, 0);
}

TEST_F(OffscreenGLTest, EntryPointsLoadWhenTheFirstContextIsInitialisedOnly) {
  ASSERT_EQ(ZGLOpenGLContext::m_countInitialized, 0);
  ZorvikTest::TestGLContext first, second, third;
  first.InitializeGLContext();
  const auto real = g_gl.glFinish;
  // The null serves as a marker: a reload during the second initialisation would overwrite it with
  // the real address.
  g_gl.glFinish = nullptr;
  second.InitializeGLContext();
  EXPECT_EQ(g_gl.glFinish, nullptr);
  // Initialised again, a context still counts once.
  second.InitializeGLContext();
  first.ReleaseGLContext();
  second.ReleaseGLContext();
  second.ReleaseGLContext();
  EXPECT_EQ(ZGLOpenGLContext::m_countInitialized, 0);
  // With the count back at zero this context is the first again, so the table is reloaded and the
  // marker gives way to the real pointer.
  third.InitializeGLContext();
  EXPECT_EQ(g_gl.glFinish, real);
  third.ReleaseGLContext();
}

}  // namespace
