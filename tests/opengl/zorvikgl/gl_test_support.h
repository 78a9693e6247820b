// What the OpenGL device tests share: a GL context that draws into no
// window (Mesa's software renderer, EGL surfaceless), a device whose render
// thread and posts the test decides, and a fake GL that answers the probe's
// queries as a test tells it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "support/gl_drivers.h"

namespace ZPlatform {
struct GLDisplay;
struct GLDrawable;
struct GLContext;
}  // namespace ZPlatform

namespace ZorvikGL {
class ZGLImage;
}  // namespace ZorvikGL

namespace ZorvikTest {

// A surfaceless GL context, current on the constructing thread while the
// object lives; the entry points are loaded through it. Contexts probed
// meanwhile build no standard shaders unless a test puts the hook back.
class OffscreenGL {
 public:
  OffscreenGL();
  ~OffscreenGL();
  OffscreenGL(const OffscreenGL&) = delete;
  OffscreenGL& operator=(const OffscreenGL&) = delete;
  bool IsCurrent() const { return m_bCurrent; }

 private:
  ZPlatform::GLDisplay* m_pDisplay = nullptr;
  ZPlatform::GLDrawable* m_pDrawable = nullptr;
  ZPlatform::GLContext* m_pContext = nullptr;
  bool m_bCurrent = false;
  void (*m_pfnBuildDefaultShaders)(ZorvikGL::ZGLOpenGLContext*);
};

// A program of the engine (Program: a shader-program class) whose GL
// objects go with it.
template <class Program>
class OwnedShaderProgram : public Program {
 public:
  using Program::Program;
  ~OwnedShaderProgram() override {
    if (this->GetContext()->GetCurrentProgram() == this) {
      this->GetContext()->UseProgram(nullptr);
    }
    this->DeleteProgram();
  }
};

// The same whose matrix uploads do nothing.
template <class Program>
class TestShaderProgram : public OwnedShaderProgram<Program> {
 public:
  using OwnedShaderProgram<Program>::OwnedShaderProgram;
  void SetPerspectiveMatrix(const ZorvikGL::S4DMatrix&) override {}
  void SetScreenParameters(float, float, float) override {}
  void SetModelViewMatrix(const ZorvikGL::S4DMatrix&, uint32_t) override {}
};

// A program linked from the two texts with no engine code in between, or 0.
GLuint LinkRawProgram(const char* vertex, const char* fragment);

// A device whose render thread is the one the test names, and whose posts
// off that thread are kept (after the offload rule) for the test to run.
// The device hooks as a test found them, put back when it ends: a test
// that plugs in or clears hooks leaves the next one the process's own.
class DeviceHooksGuard {
 public:
  DeviceHooksGuard() : m_saved(ZorvikGL::g_openGLDeviceHooks) {}
  ~DeviceHooksGuard() { ZorvikGL::g_openGLDeviceHooks = m_saved; }
  DeviceHooksGuard(const DeviceHooksGuard&) = delete;
  DeviceHooksGuard& operator=(const DeviceHooksGuard&) = delete;

 private:
  ZorvikGL::ZGLOpenGLDeviceHooks m_saved;
};

class TestGLContext : public ZorvikGL::ZGLOpenGLContext {
 public:
  bool IsOnRenderThread() override;
  int PostProcedure(SSystem::SProcedure* procedure, int priority) override;
  int WaitUntilAsyncAllProcedures(int64_t) override { return 0; }
  bool IsOnAttachedThread() override { return false; }

  // What the probe decided, for tests of what a lesser context does.
  using ZorvikGL::ZGLOpenGLContext::ChangeCapabilities;
  // Starts as a device starts its context, on the calling thread: the
  // texture buffers' device hooks installed, the thread taken as the render
  // thread, the chain linked, the capabilities probed, the default state set.
  void StartOnThisThread();
  // The calling thread becomes (or stops being) the render thread.
  void TakeRenderThread();
  void LeaveRenderThread();
  // Runs and forgets the kept posts; returns how many ran.
  int RunPosted();
  // Runs body on a client thread while the calling thread, the render
  // thread, runs the posts as they come and sleeps while there are none (as
  // a window's thread sleeps in its message wait), until body has returned
  // and everything it posted has run; returns how many ran.
  int RunAsClient(const std::function<void()>& body);
  std::vector<int> PostedPriorities();

 private:
  std::atomic<uint32_t> m_idRender{0};
  std::mutex m_lock;
  std::condition_variable m_wake;  // a post came, or the client ended
  bool m_bClientDone = false;
  std::deque<std::pair<SSystem::SProcedure*, int>> m_posted;
  std::vector<int> m_priorities;
};

// Replaces the GL table with fakes for its lifetime (the real table and
// the group flags come back after). Strings, integer queries and errors are
// what the test sets; every call is counted by name.
class FakeGL {
 public:
  FakeGL();
  ~FakeGL();
  FakeGL(const FakeGL&) = delete;
  FakeGL& operator=(const FakeGL&) = delete;

  // Null makes glGetString answer null for the name.
  void SetString(GLenum name, const char* text);
  void SetInteger(GLenum name, GLint value);
  // A query of name fails with GL_INVALID_ENUM.
  void FailQuery(GLenum name);
  void SetGroups(bool present);
  int Calls(const std::string& name);

  static FakeGL* s_pCurrent;
  std::mutex lock;
  std::map<GLenum, std::string> strings;
  std::map<GLenum, bool> nullStrings;
  std::map<GLenum, GLint> integers;
  std::map<GLenum, bool> failing;
  std::map<std::string, int> calls;
  std::vector<std::string> extensionsByIndex;
  GLenum pendingError = 0;

 private:
  ZorvikGL::ZGLOpenGLEntryPoints m_saved;
  void (*m_pfnBuildDefaultShaders)(ZorvikGL::ZGLOpenGLContext*);
  uint8_t m_savedGroups[int(ZorvikGL::ZGLOpenGLEntryGroup::Count)];
};

// What a context holds of an image that was drawn into: 0xRRGGBB, rows
// from the image's first (its texture's row 0); empty without a texture.
// face: the texture image to read (one face of a cube image).
std::vector<uint32_t> ReadImageTexels(ZorvikGL::ZGLOpenGLContext* context, ZorvikGL::ZGLImageObject* image,
                                      uint32_t face = GL_TEXTURE_2D);
// The same with the alpha in the top byte: 0xAARRGGBB.
std::vector<uint32_t> ReadImageTexelsWithAlpha(ZorvikGL::ZGLOpenGLContext* context, ZorvikGL::ZGLImageObject* image);
// A new 8 × 8 opaque image in four coloured quadrants: red, green (top),
// blue, white (bottom).
ZorvikGL::ZGLImage* NewQuadrantImage();  // null when the image cannot be made

}  // namespace ZorvikTest
