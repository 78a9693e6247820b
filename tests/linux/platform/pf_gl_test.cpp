// The GL stand-in with Mesa's software renderer: contexts without any
// window, pixel formats of the X display, rendering into a real window
// through EGL and through GLX, and what is left when the libraries are
// missing.
#include "linux/platform/pf_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/gl_drivers.h"
#include "support/scoped_env.h"
#include "support/x_fixture.h"

namespace {

using namespace ZPlatform;

// The display, with the driver modules it loaded kept to the end of the
// process (support/gl_drivers.h says why).
GLDisplay* Kept(GLDisplay* display) {
  if (display != nullptr) {
    ZorvikTest::KeepGLDriversLoaded();
  }
  return display;
}

// The few GL functions these tests call, fetched through the stand-in.
struct GLCalls {
  const GLubyte*(APIENTRY* getString)(GLenum);
  void(APIENTRY* getIntegerv)(GLenum, GLint*);
  void(APIENTRY* clearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void(APIENTRY* clear)(GLbitfield);
  void(APIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  void(APIENTRY* finish)();

  bool Load() {
    getString = reinterpret_cast<decltype(getString)>(GetGLProcAddress("glGetString"));
    getIntegerv = reinterpret_cast<decltype(getIntegerv)>(GetGLProcAddress("glGetIntegerv"));
    clearColor = reinterpret_cast<decltype(clearColor)>(GetGLProcAddress("glClearColor"));
    clear = reinterpret_cast<decltype(clear)>(GetGLProcAddress("glClear"));
    readPixels = reinterpret_cast<decltype(readPixels)>(GetGLProcAddress("glReadPixels"));
    finish = reinterpret_cast<decltype(finish)>(GetGLProcAddress("glFinish"));
    return getString && getIntegerv && clearColor && clear && readPixels && finish;
  }
  // Clears the current drawable to a colour and reads one pixel back
  // (0xAABBGGRR as GL stores RGBA bytes).
  uint32_t ClearAndRead(float r, float g, float b) {
    clearColor(r, g, b, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    finish();
    uint32_t pixel = 0;
    readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
  }
};

// Hides the libraries for one scope; displays opened in it see them missing.
class HiddenGLLibraries {
 public:
  HiddenGLLibraries(const char* egl, const char* glx) { SetGLLibraryNames(egl, glx); }
  ~HiddenGLLibraries() { SetGLLibraryNames(nullptr, nullptr); }
};

bool HasDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && name[0] != '\0';
}

// A context made current with drawable on the calling thread, released and
// destroyed at the end.
class CurrentGL {
 public:
  CurrentGL(GLDrawable* drawable) : m_pDrawable(drawable) {
    m_pContext = CreateGLContext(drawable, nullptr);
    m_bCurrent = m_pContext != nullptr && MakeGLCurrent(drawable, m_pContext);
  }
  ~CurrentGL() {
    if (m_bCurrent) {
      ReleaseGLCurrent(m_pDrawable);
    }
    DestroyGLContext(m_pContext);
  }
  bool IsCurrent() const { return m_bCurrent; }
  GLContext* Context() const { return m_pContext; }

 private:
  GLDrawable* m_pDrawable;
  GLContext* m_pContext;
  bool m_bCurrent;
};

TEST(PlatformGL, AContextWithoutAnyWindowIsACompatibilityContextOfAtLeast33) {
  GLDisplay* display = Kept(OpenGLOffscreenDisplay());
  ASSERT_NE(display, nullptr) << "EGL's surfaceless platform (Mesa)";
  EXPECT_EQ(GetGLDisplaySystem(display), glSystemEGL);
  GLDrawable* drawable = CreateGLSurfacelessDrawable(display, 0);
  ASSERT_NE(drawable, nullptr);
  {
    CurrentGL gl(drawable);
    ASSERT_TRUE(gl.IsCurrent());
    GLCalls calls{};
    ASSERT_TRUE(calls.Load());
    GLint major = 0, minor = 0, profile = 0;
    calls.getIntegerv(GL_MAJOR_VERSION, &major);
    calls.getIntegerv(GL_MINOR_VERSION, &minor);
    calls.getIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_NE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0);
    EXPECT_NE(std::strstr(reinterpret_cast<const char*>(calls.getString(GL_VERSION)), "Compatibility"), nullptr);
  }
  DestroyGLDrawable(drawable);
  ReleaseGLDisplay(display);
}

TEST(PlatformGL, ContextsShareTheirObjectsOnlyWithinOneDisplay) {
  GLDisplay* display = Kept(OpenGLOffscreenDisplay());
  ASSERT_NE(display, nullptr);
  GLDrawable* a = CreateGLSurfacelessDrawable(display, 0);
  GLDrawable* b = CreateGLSurfacelessDrawable(display, 0);
  GLContext* first = CreateGLContext(a, nullptr);
  GLContext* shared = CreateGLContext(b, first);
  EXPECT_NE(shared, nullptr);
  EXPECT_EQ(CreateGLContext(nullptr, nullptr), nullptr);
  EXPECT_FALSE(MakeGLCurrent(a, nullptr));
  DestroyGLContext(shared);
  DestroyGLContext(first);
  DestroyGLDrawable(b);
  DestroyGLDrawable(a);
  ReleaseGLDisplay(display);
}

TEST(PlatformGL, TheXDisplayOffersWindowFormatsButNoStereo) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "needs the test desktop";
  }
  GLDisplay* display = Kept(OpenGLWindowDisplay());
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetGLDisplaySystem(display), glSystemGLX);
  int32_t formats[kMaxGLFormats];
  const GLFormatRequest stereo{GLFormatRequest::kStereo | GLFormatRequest::kSRGB, 32, 8, 8, 32, 0};
  EXPECT_EQ(ChooseGLFormats(display, glDrawWindow, stereo, formats, kMaxGLFormats), 0);
  const GLFormatRequest srgb{GLFormatRequest::kSRGB, 32, 8, 8, 24, 0};
  const int count = ChooseGLFormats(display, glDrawWindow, srgb, formats, kMaxGLFormats);
  ASSERT_GT(count, 0);
  GLFormatRequest description{};
  ASSERT_TRUE(DescribeGLFormat(display, formats[0], description));
  EXPECT_GE(description.depthBits, 24);
  EXPECT_EQ(description.channelBits, 8);
  // The closest format to an unreachable request still comes.
  const int32_t closest = ChooseClosestGLFormat(display, GLFormatRequest{0, 32, 8, 8, 64, 8});
  ASSERT_NE(closest, 0);
  ASSERT_TRUE(DescribeGLFormat(display, closest, description));
  EXPECT_GE(description.depthBits, 24);
  EXPECT_TRUE(HasGLPbuffers(display));
  SetGLPbuffersHidden(true);
  EXPECT_FALSE(HasGLPbuffers(display));
  EXPECT_EQ(CreateGLPbufferDrawable(display, formats[0], 8, 8), nullptr);
  SetGLPbuffersHidden(false);
  ReleaseGLDisplay(display);
}

// A configuration able to write sRGB would convert a linear window's
// pixels once the renderer turns sRGB writes on: a request without sRGB
// is given none of them, one with sRGB only such.
TEST(PlatformGL, WindowFormatsAreSRGBOnlyWhereAsked) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "needs the test desktop";
  }
  GLDisplay* display = Kept(OpenGLWindowDisplay());
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(GetGLDisplaySystem(display), glSystemGLX) << "through EGL sRGB belongs to the surface";
  for (const uint32_t flags : {0u, uint32_t(GLFormatRequest::kSRGB)}) {
    int32_t formats[kMaxGLFormats];
    const int count =
        ChooseGLFormats(display, glDrawWindow, GLFormatRequest{flags, 24, 8, 0, 16, 0}, formats, kMaxGLFormats);
    ASSERT_GT(count, 0) << flags;
    for (int i = 0; i < count; ++i) {
      GLFormatRequest description{};
      ASSERT_TRUE(DescribeGLFormat(display, formats[i], description));
      EXPECT_EQ(description.flags & GLFormatRequest::kSRGB, flags) << "format " << formats[i];
    }
  }
  ReleaseGLDisplay(display);
}

// Renders into a real window of the desktop with whichever interface
// opens; the back buffer reads back the clear colour and the swap succeeds.
void RenderIntoAWindow(GLSystem expected) {
  ZorvikTest::XFixture x;
  ASSERT_TRUE(x.Open());
  const uint64_t window = x.CreateWindow("gl stand-in", 40, 40, 64, 48, 7);
  ASSERT_NE(window, 0u);
  GLDisplay* display = Kept(OpenGLWindowDisplay());
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetGLDisplaySystem(display), expected);
  int32_t formats[kMaxGLFormats];
  const int count =
      ChooseGLFormats(display, glDrawWindow, GLFormatRequest{0, 24, 8, 0, 16, 0}, formats, kMaxGLFormats);
  GLDrawable* drawable = nullptr;
  for (int i = 0; i < count && drawable == nullptr; ++i) {
    drawable = CreateGLWindowDrawable(display, window, formats[i], false);
  }
  ASSERT_NE(drawable, nullptr);
  {
    CurrentGL gl(drawable);
    ASSERT_TRUE(gl.IsCurrent());
    GLCalls calls{};
    ASSERT_TRUE(calls.Load());
    EXPECT_EQ(calls.ClearAndRead(1.0f, 0.0f, 0.0f) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(calls.ClearAndRead(0.0f, 0.0f, 1.0f) & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(SwapGLBuffers(drawable));
  }
  DestroyGLDrawable(drawable);
  ReleaseGLDisplay(display);
  x.DestroyWindow(window);
}

TEST(PlatformGL, AWindowIsRenderedThroughGLX) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "needs the test desktop";
  }
  RenderIntoAWindow(glSystemGLX);
}

TEST(PlatformGL, WithoutLibGLEGLServesTheWindow) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "needs the test desktop";
  }
  HiddenGLLibraries hidden(nullptr, "libGL-hidden.so.1");
  RenderIntoAWindow(glSystemEGL);
}

TEST(PlatformGL, WithoutTheLibrariesOrADisplayNothingOpens) {
  {
    HiddenGLLibraries hidden("libEGL-hidden.so.1", "libGL-hidden.so.1");
    EXPECT_EQ(OpenGLWindowDisplay(), nullptr);
    EXPECT_EQ(OpenGLOffscreenDisplay(), nullptr);
  }
  {
    ZorvikTest::ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(OpenGLWindowDisplay(), nullptr);
    // Contexts without a window need no X server.
    GLDisplay* offscreen = Kept(OpenGLOffscreenDisplay());
    EXPECT_NE(offscreen, nullptr);
    ReleaseGLDisplay(offscreen);
  }
  EXPECT_EQ(CreateGLWindowDrawable(nullptr, 1, 1, false), nullptr);
  EXPECT_EQ(ChooseClosestGLFormat(nullptr, GLFormatRequest{}), 0);
  EXPECT_FALSE(SwapGLBuffers(nullptr));
  ReleaseGLDisplay(nullptr);
}

TEST(PlatformGL, ErrorTextsComeFromGLU) {
  EXPECT_STREQ(GetGLErrorText(GL_INVALID_ENUM), "invalid enumerant");
  EXPECT_STREQ(GetGLErrorText(GL_OUT_OF_MEMORY), "out of memory");
}

}  // namespace
