// The OpenGL device tests' context, device and fake GL.
#include "gl_test_support.h"

#include <cstring>
#include <memory>
#include <thread>

#include "common/system/s_sync_procedure.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "linux/platform/pf_thread.h"

namespace ZorvikTest {

// Lets device code run against a real GL context or against a table of counting fakes. OffscreenGL
// makes a surfaceless context current and loads the entry points; TestGLContext queues procedures
// under a mutex and runs them on the thread that took the render role; FakeGL swaps the global
// entry points for functions that answer from its maps. OffscreenGL and FakeGL both clear the
// default shader hook while they live and put back what they found, so overlapping ones must end
// in reverse order. The image helpers make test textures and read them back as packed integers.
OffscreenGL::OffscreenGL() : m_pfnBuildDefaultShaders(ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders) {
  ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders = nullptr;
  m_pDisplay = ZPlatform::OpenGLOffscreenDisplay();
  m_pDrawable = ZPlatform::CreateGLSurfacelessDrawable(m_pDisplay, 0);
  m_pContext = ZPlatform::CreateGLContext(m_pDrawable, nullptr);
  m_bCurrent = m_pContext != nullptr && ZPlatform::MakeGLCurrent(m_pDrawable, m_pContext);
  if (m_bCurrent) {
    ZorvikGL::ZGLOpenGLContext::LoadGLEntryPoints();
    KeepGLDriversLoaded();
  }
}

OffscreenGL::~OffscreenGL() {
  ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders = m_pfnBuildDefaultShaders;
  if (m_bCurrent) {
    ZPlatform::ReleaseGLCurrent(m_pDrawable);
  }
  ZPlatform::DestroyGLContext(m_pContext);
  ZPlatform::DestroyGLDrawable(m_pDrawable);
  ZPlatform::ReleaseGLDisplay(m_pDisplay);
}

// Compile results are not queried: a shader that failed to compile makes the link fail too, so one
// status covers both stages. The caller then gets 0, and otherwise a program it must delete.
GLuint LinkRawProgram(const char* vertex, const char* fragment) {
  using ZorvikGL::g_gl;
  const GLuint vs = g_gl.glCreateShader(GL_VERTEX_SHADER), fs = g_gl.glCreateShader(GL_FRAGMENT_SHADER);
  g_gl.glShaderSource(vs, 1, &vertex, nullptr);
  g_gl.glShaderSource(fs, 1, &fragment, nullptr);
  g_gl.glCompileShader(vs);
  g_gl.glCompileShader(fs);
  GLuint program = g_gl.glCreateProgram();
  g_gl.glAttachShader(program, vs);
  g_gl.glAttachShader(program, fs);
  g_gl.glLinkProgram(program);
  // The program keeps its shaders until it goes.
  g_gl.glDeleteShader(vs);
  g_gl.glDeleteShader(fs);
  GLint linked = GL_FALSE;
  g_gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    g_gl.glDeleteProgram(program);
    program = 0;
  }
  return program;
}

bool TestGLContext::IsOnRenderThread() { return m_idRender.load() == ZPlatform::CurrentThreadId(); }

// Answers 1 for a null procedure and 0 otherwise. A procedure runs at once on the render thread if
// its priority is below procedureLater; failing that it goes to PostToOffload, or else into the
// queue for RunPosted. A queued synchronous post returns only if the render thread is draining
// that queue.
int TestGLContext::PostProcedure(SSystem::SProcedure* procedure, int priority) {
  if (procedure == nullptr) {
    return 1;
  }
  if (priority < ZorvikGL::procedureLater && IsOnRenderThread()) {
    RunProcedureNow(procedure);
    return 0;
  }
  if (PostToOffload(procedure, priority)) {
    return 0;
  }
  // As a device does, a synchronous post returns once the render thread
  // has run it (the caller's procedure may live on its stack).
  SSystem::SSyncProcedure* wrapper =
      priority == ZorvikGL::procedureSync ? new SSystem::SSyncProcedure(procedure, false) : nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.emplace_back(wrapper != nullptr ? static_cast<SSystem::SProcedure*>(wrapper) : procedure, priority);
    // RunPosted takes nothing from this list, so a test can still read the priorities after the
    // work has run.
    m_priorities.push_back(priority);
  }
  m_wake.notify_one();
  if (wrapper != nullptr) {
    wrapper->Wait(SSystem::WAIT_INFINITE);
    wrapper->Release();
  }
  return 0;
}

// Needs GL entry points already in place, from OffscreenGL or FakeGL. The render role is taken
// first so that probing and state setting happen as the render thread.
void TestGLContext::StartOnThisThread() {
  ZorvikGL::ZGLOpenGLTextureBuffer::InstallDeviceHooks();
  TakeRenderThread();
  LinkChain();
  ProbeCapabilities();
  SetDefaultState();
}

void TestGLContext::TakeRenderThread() { m_idRender.store(ZPlatform::CurrentThreadId()); }
void TestGLContext::LeaveRenderThread() { m_idRender.store(0); }

// Drains the queue in posting order, whatever the priorities. The lock is dropped before a
// procedure runs, so that procedure may post again without deadlock, and what it queues is run by
// the same call and counted.
int TestGLContext::RunPosted() {
  int count = 0;
  for (;;) {
    SSystem::SProcedure* procedure;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_posted.empty()) {
        return count;
      }
      procedure = m_posted.front().first;
      m_posted.pop_front();
    }
    RunProcedureNow(procedure);
    ++count;
  }
}

// Runs body on a second thread while the calling thread, which should hold the render role, serves
// its posts; that is what lets body post synchronously. Returns how many queued procedures ran.
int TestGLContext::RunAsClient(const std::function<void()>& body) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bClientDone = false;
  }
  std::thread client([this, &body] {
    body();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_bClientDone = true;
    }
    m_wake.notify_one();
  });
  int count = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait(lock, [this] { return !m_posted.empty() || m_bClientDone; });
      // A finished client is not enough to leave, as posts made just before body ended still have
      // to run. With two left, RunPosted adds 2 and the next pass breaks out.
      if (m_posted.empty()) {
        break;
      }
    }
    count += RunPosted();
  }
  client.join();
  return count;
}

std::vector<int> TestGLContext::PostedPriorities() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_priorities;
}

FakeGL* FakeGL::s_pCurrent = nullptr;

namespace {

// GL functions carry no user argument, so the fakes reach their state through this one pointer; a
// FakeGL must be alive whenever one is called.
FakeGL& Fake() { return *FakeGL::s_pCurrent; }

void CountFakeCall(const char* name) {
  std::lock_guard<std::mutex> guard(Fake().lock);
  ++Fake().calls[name];
}

GLenum APIENTRY FakeGetError() {
  CountFakeCall("glGetError");
  // One error is held at most and reading clears it, so a loop that reads until GL_NO_ERROR ends.
  const GLenum error = Fake().pendingError;
  Fake().pendingError = 0;
  return error;
}

const GLubyte* APIENTRY FakeGetString(GLenum name) {
  CountFakeCall("glGetString");
  FakeGL& f = Fake();
  // A failing name also leaves GL_INVALID_ENUM for glGetError, while a name in nullStrings leaves
  // the pending error as it was.
  if (f.failing.count(name) != 0 || f.nullStrings.count(name) != 0) {
    f.pendingError = f.failing.count(name) != 0 ? GL_INVALID_ENUM : f.pendingError;
    return nullptr;
  }
  auto found = f.strings.find(name);
  return found != f.strings.end() ? reinterpret_cast<const GLubyte*>(found->second.c_str()) : nullptr;
}

const GLubyte* APIENTRY FakeGetStringi(GLenum, GLuint index) {
  CountFakeCall("glGetStringi");
  FakeGL& f = Fake();
  return index < f.extensionsByIndex.size() ? reinterpret_cast<const GLubyte*>(f.extensionsByIndex[index].c_str())
                                            : nullptr;
}

void APIENTRY FakeGetIntegerv(GLenum name, GLint* values) {
  CountFakeCall("glGetIntegerv");
  FakeGL& f = Fake();
  // A name that was never set counts as an invalid enum, and the caller's values stay untouched.
  if (f.failing.count(name) != 0 || f.integers.count(name) == 0) {
    f.pendingError = GL_INVALID_ENUM;
    return;
  }
  values[0] = f.integers[name];
}

void APIENTRY FakeGetBooleanv(GLenum, GLboolean* value) {
  CountFakeCall("glGetBooleanv");
  *value = GL_FALSE;
}

void APIENTRY FakeEnable(GLenum) { CountFakeCall("glEnable"); }
void APIENTRY FakeDisable(GLenum) { CountFakeCall("glDisable"); }
void APIENTRY FakeBlendFunc(GLenum, GLenum) { CountFakeCall("glBlendFunc"); }
void APIENTRY FakeCullFace(GLenum) { CountFakeCall("glCullFace"); }
void APIENTRY FakeDepthMask(GLboolean) { CountFakeCall("glDepthMask"); }
void APIENTRY FakeActiveTexture(GLenum) { CountFakeCall("glActiveTexture"); }
void APIENTRY FakeViewport(GLint, GLint, GLsizei, GLsizei) { CountFakeCall("glViewport"); }
void APIENTRY FakeUseProgram(GLuint) { CountFakeCall("glUseProgram"); }
void APIENTRY FakeBindFramebuffer(GLenum, GLuint) { CountFakeCall("glBindFramebuffer"); }
void APIENTRY FakeMatrixMode(GLenum) { CountFakeCall("glMatrixMode"); }
void APIENTRY FakeLoadIdentity() { CountFakeCall("glLoadIdentity"); }
void APIENTRY FakeMultMatrixf(const GLfloat*) { CountFakeCall("glMultMatrixf"); }
void APIENTRY FakeScalef(GLfloat, GLfloat, GLfloat) { CountFakeCall("glScalef"); }
void APIENTRY FakeFrontFace(GLenum) { CountFakeCall("glFrontFace"); }

}  // namespace

// Saves the entry table and the group flags before replacing them, since the destructor restores
// both. Only the entries assigned below are faked. All groups start as present, so a test that
// wants them absent calls SetGroups(false) afterwards.
FakeGL::FakeGL() : m_pfnBuildDefaultShaders(ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders) {
  ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders = nullptr;
  m_saved = ZorvikGL::g_gl;
  std::memcpy(m_savedGroups, ZorvikGL::g_glEntryGroups, sizeof(m_savedGroups));
  s_pCurrent = this;
  ZorvikGL::ZGLOpenGLEntryPoints& gl = ZorvikGL::g_gl;
  gl = ZorvikGL::ZGLOpenGLEntryPoints{};
  gl.glGetError = FakeGetError;
  gl.glGetString = FakeGetString;
  gl.glGetStringi = FakeGetStringi;
  gl.glGetIntegerv = FakeGetIntegerv;
  gl.glGetBooleanv = FakeGetBooleanv;
  gl.glEnable = FakeEnable;
  gl.glDisable = FakeDisable;
  gl.glBlendFunc = FakeBlendFunc;
  gl.glCullFace = FakeCullFace;
  gl.glDepthMask = FakeDepthMask;
  gl.glActiveTexture = FakeActiveTexture;
  gl.glViewport = FakeViewport;
  gl.glUseProgram = FakeUseProgram;
  gl.glBindFramebuffer = FakeBindFramebuffer;
  gl.glMatrixMode = FakeMatrixMode;
  gl.glLoadIdentity = FakeLoadIdentity;
  gl.glMultMatrixf = FakeMultMatrixf;
  gl.glScalef = FakeScalef;
  gl.glFrontFace = FakeFrontFace;
  SetGroups(true);
}

FakeGL::~FakeGL() {
  ZorvikGL::g_openGLDeviceHooks.pfnBuildDefaultShaders = m_pfnBuildDefaultShaders;
  ZorvikGL::g_gl = m_saved;
  std::memcpy(ZorvikGL::g_glEntryGroups, m_savedGroups, sizeof(m_savedGroups));
  s_pCurrent = nullptr;
}

// Null text and real text undo each other, because FakeGetString checks nullStrings before
// strings. A name given to FailQuery keeps failing whatever is set here.
void FakeGL::SetString(GLenum name, const char* text) {
  if (text == nullptr) {
    nullStrings[name] = true;
    strings.erase(name);
  } else {
    nullStrings.erase(name);
    strings[name] = text;
  }
}

void FakeGL::SetInteger(GLenum name, GLint value) { integers[name] = value; }
void FakeGL::FailQuery(GLenum name) { failing[name] = true; }

void FakeGL::SetGroups(bool present) {
  std::memset(ZorvikGL::g_glEntryGroups, present ? 1 : 0, sizeof(ZorvikGL::g_glEntryGroups));
}

int FakeGL::Calls(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock);
  // A name not called yet is added here with a count of 0.
  return calls[name];
}

namespace {

// The texture image's bytes, R, G, B, A for each texel; empty without a
// texture.
std::vector<uint8_t> ReadImageBytes(ZorvikGL::ZGLOpenGLContext* context, ZorvikGL::ZGLImageObject* image,
                                    uint32_t face) {
  using ZorvikGL::g_gl;
  ZorvikGL::ZGLOpenGLTextureBinding binding{};
  if (!ZorvikGL::g_openGLDeviceHooks.pfnGetImageTexture(context, image, &binding)) {
    return {};
  }
  const int32_t width = image->GetWidth(), height = image->GetHeight();
  GLuint frame = 0;
  g_gl.glGenFramebuffers(1, &frame);
  // Only the read binding changes, so the draw framebuffer stays as it was. It ends at 0, not at
  // an earlier read framebuffer.
  g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, frame);
  g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, binding.name, 0);
  // Four bytes a texel make each row a multiple of 4, so the default pack alignment adds no
  // padding.
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  g_gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  g_gl.glDeleteFramebuffers(1, &frame);
  return rgba;
}

// Hex bytes 12 34 56 80 become 0x80123456 with alpha and 0x00123456 without. Empty input gives an
// empty result.
std::vector<uint32_t> PackTexels(const std::vector<uint8_t>& rgba, bool alpha) {
  std::vector<uint32_t> texels(rgba.size() / 4);
  for (size_t i = 0; i < texels.size(); ++i) {
    texels[i] = (alpha ? uint32_t(rgba[i * 4 + 3]) << 24 : 0u) | uint32_t(rgba[i * 4]) << 16 |
                uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
  }
  return texels;
}

}  // namespace

std::vector<uint32_t> ReadImageTexels(ZorvikGL::ZGLOpenGLContext* context, ZorvikGL::ZGLImageObject* image,
                                      uint32_t face) {
  return PackTexels(ReadImageBytes(context, image, face), false);
}

std::vector<uint32_t> ReadImageTexelsWithAlpha(ZorvikGL::ZGLOpenGLContext* context, ZorvikGL::ZGLImageObject* image) {
  return PackTexels(ReadImageBytes(context, image, GL_TEXTURE_2D), true);
}

ZorvikGL::ZGLImage* NewQuadrantImage() {
  // The benchmarks link this file without the test framework, so a failure
  // answers null for the caller's own check.
  auto image = std::make_unique<ZorvikGL::ZGLImage>();
  if (image->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32, 0, 1, 0) != 0) {
    return nullptr;
  }
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* bits = image->LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  if (bits == nullptr) {
    return nullptr;
  }
  const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Each quadrant is 4 × 4 pixels: (5, 2) gives 0 * 2 + 1 = 1, green, and (1, 6) gives 1 * 2 +
      // 0 = 2, blue.
      const uint32_t value = colours[(y / 4) * 2 + x / 4];
      std::memcpy(bits + int64_t{y} * info.pitchLine + int64_t{x} * info.pitchPixel, &value, 4);
    }
  }
  image->UnlockBuffer(ZorvikGL::lockWrite);
  // Ownership passes to the caller here; on the earlier returns the unique_ptr frees the image.
  return image.release();
}

}  // namespace ZorvikTest
