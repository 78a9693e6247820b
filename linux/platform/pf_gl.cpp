// The GL stand-in's shared displays, drawables and contexts, and what does
// not depend on the interface behind them.
#include "linux/platform/pf_gl.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "linux/platform/pf_gl_backend.h"

namespace ZPlatform {

// One open connection, shared by its openers, drawables and contexts through references. The Open
// functions create it or find it in the registry, each drawable or context made on it adds a
// reference, and ReleaseGLDisplay deletes it with its backend when the last one goes. references
// is changed only under the registry's lock.
struct GLDisplay {
  GLBackend* backend;
  int references;
};

// Owns surface and one reference to display, both given up in DestroyGLDrawable.
struct GLDrawable {
  GLDisplay* display;
  void* surface;  // null for a surfaceless drawable
  int32_t format;
};

struct GLContext {
  GLDisplay* display;
  void* context;
};

namespace {

constexpr const char* kDefaultEGLLibrary = "libEGL.so.1";
constexpr const char* kDefaultGLXLibrary = "libGL.so.1";

// lock guards both slots, the library names and the reference counts of the displays. It is not
// recursive, so code that holds it must not call a function here that takes it.
struct GLDisplayRegistry {
  std::mutex lock;
  GLDisplay* window = nullptr;
  GLDisplay* offscreen = nullptr;
  std::string eglLibrary = kDefaultEGLLibrary;
  std::string glxLibrary = kDefaultGLXLibrary;
};

GLDisplayRegistry& GLRegistry() {
  // Built on first use, so it is ready even for a call made during static initialization.
  static GLDisplayRegistry registry;
  return registry;
}

std::atomic<bool> s_bGLPbuffersHidden{false};
// The resolver of the last display that opened: names are looked up
// through it when the calling thread has made no context current yet.
std::atomic<const GLResolver*> s_pLastGLResolver{nullptr};
// Set by a successful MakeGLCurrent, separately for each thread, since threads may use displays
// with different libraries.
thread_local const GLResolver* t_pCurrentGLResolver = nullptr;

GLDisplay* OpenSharedGLDisplay(GLDisplay*& slot, GLBackend* (*open)(GLDisplayRegistry&)) {
  GLDisplayRegistry& r = GLRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (slot == nullptr) {
    // Opening under the lock keeps two threads from each making a display for one slot. A failure
    // leaves the slot null, so the next call tries again.
    GLBackend* backend = open(r);
    if (backend == nullptr) {
      return nullptr;
    }
    s_pLastGLResolver.store(&backend->Resolver());
    // Starts at 0 because the increment below counts the first opener like any later one.
    slot = new GLDisplay{backend, 0};
  }
  ++slot->references;
  return slot;
}

GLBackend* OpenWindowBackend(GLDisplayRegistry& r) {
  const char* name = std::getenv("DISPLAY");
  // Without an X server named, neither interface is tried and no library is loaded.
  if (name == nullptr || name[0] == '\0') {
    return nullptr;
  }
  if (GLBackend* glx = OpenGLXBackend(r.glxLibrary.c_str())) {
    return glx;
  }
  return OpenEGLBackend(r.eglLibrary.c_str(), true);
}

GLBackend* OpenOffscreenBackend(GLDisplayRegistry& r) { return OpenEGLBackend(r.eglLibrary.c_str(), false); }

// The caller must already hold a reference, or the display could be deleted before the count goes
// up.
void RetainGLDisplay(GLDisplay* display) {
  std::lock_guard<std::mutex> guard(GLRegistry().lock);
  ++display->references;
}

// How far a format falls short of a request: missing colour first, then
// alpha, depth and stencil; among formats that meet it, the one with the
// least to spare.
int64_t GLFormatDistance(const GLFormatRequest& format, const GLFormatRequest& request) {
  auto shortfall = [](int32_t has, int32_t wants) { return has >= wants ? 0 : wants - has; };
  auto spare = [](int32_t has, int32_t wants) { return has >= wants ? has - wants : 0; };
  // Each shift puts one kind of shortfall above all lesser ones while shortfalls stay under 256
  // bits. Asked for depth 24 and stencil 8, a format lacking all 8 stencil bits scores 8 << 16 =
  // 524288, one with depth 16 scores 8 << 24 = 134217728, so the first is closer. Spare bits add
  // one each and only break ties among equal shortfalls.
  const int64_t missing = int64_t(shortfall(format.channelBits, request.channelBits)) << 40 |
                          int64_t(shortfall(format.alphaBits, request.alphaBits)) << 32 |
                          int64_t(shortfall(format.depthBits, request.depthBits)) << 24 |
                          int64_t(shortfall(format.stencilBits, request.stencilBits)) << 16;
  return missing + spare(format.channelBits, request.channelBits) + spare(format.alphaBits, request.alphaBits) +
         spare(format.depthBits, request.depthBits) + spare(format.stencilBits, request.stencilBits);
}

const GLResolver* DrawableResolver(const GLDrawable* drawable) {
  return drawable != nullptr ? &drawable->display->backend->Resolver() : nullptr;
}

}  // namespace

void* ResolveGLName(const GLResolver& resolver, const char* name) {
  void* address = resolver.getProcAddress != nullptr ? resolver.getProcAddress(name) : nullptr;
  // Some EGL versions resolve only extension functions through getProcAddress, so core names get a
  // second look in the library's own symbols.
  if (address == nullptr && resolver.coreLibrary != nullptr) {
    address = dlsym(resolver.coreLibrary, name);
  }
  return address;
}

// Compares sizes only; flags take no part, so stereo or sRGB must be checked elsewhere.
bool GLFormatMeets(const GLFormatRequest& format, const GLFormatRequest& request) {
  return format.colorBits >= request.colorBits && format.channelBits >= request.channelBits &&
         format.alphaBits >= request.alphaBits && format.depthBits >= request.depthBits &&
         format.stencilBits >= request.stencilBits;
}

// The slot is passed by reference and first read inside, once the lock is held.
GLDisplay* OpenGLWindowDisplay() { return OpenSharedGLDisplay(GLRegistry().window, OpenWindowBackend); }

GLDisplay* OpenGLOffscreenDisplay() { return OpenSharedGLDisplay(GLRegistry().offscreen, OpenOffscreenBackend); }

void ReleaseGLDisplay(GLDisplay* display) {
  if (display == nullptr) {
    return;
  }
  GLDisplayRegistry& r = GLRegistry();
  std::unique_lock<std::mutex> guard(r.lock);
  if (--display->references > 0) {
    return;
  }
  // The slot is cleared before the lock is dropped, so a later open makes a new display instead of
  // finding the one being deleted.
  if (r.window == display) {
    r.window = nullptr;
  }
  if (r.offscreen == display) {
    r.offscreen = nullptr;
  }
  // Nobody else can reach the display now, so closing it need not hold up other threads that want
  // the registry.
  guard.unlock();
  delete display->backend;
  delete display;
}

GLSystem GetGLDisplaySystem(GLDisplay* display) {
  return display != nullptr ? display->backend->System() : glSystemNone;
}

bool HasGLPbuffers(GLDisplay* display) {
  return display != nullptr && !s_bGLPbuffersHidden.load() && display->backend->HasPbuffers();
}

int ChooseGLFormats(GLDisplay* display, GLDrawableKind kind, const GLFormatRequest& request, int32_t* formats,
                    int capacity) {
  if (display == nullptr || formats == nullptr || capacity <= 0) {
    return 0;
  }
  // Asked here as well as in the backend, so that SetGLPbuffersHidden also hides the formats.
  if (kind == glDrawPbuffer && !HasGLPbuffers(display)) {
    return 0;
  }
  return display->backend->ChooseFormats(kind, request, formats, capacity);
}

int32_t ChooseClosestGLFormat(GLDisplay* display, const GLFormatRequest& request) {
  if (display == nullptr) {
    return 0;
  }
  int32_t formats[256];
  const int count = display->backend->WindowFormats(formats, 256);
  int32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    GLFormatRequest description{};
    if (!display->backend->Describe(formats[i], description)) {
      continue;
    }
    const int64_t distance = GLFormatDistance(description, request);
    // Strictly less keeps the earlier of two equally close formats, so the backend's order decides
    // ties. best stays 0 if no format can be described.
    if (distance < bestDistance) {
      best = formats[i];
      bestDistance = distance;
    }
  }
  return best;
}

bool DescribeGLFormat(GLDisplay* display, int32_t format, GLFormatRequest& description) {
  // Cleared first, so a null display also leaves zeros rather than the caller's old values.
  description = GLFormatRequest{};
  return display != nullptr && display->backend->Describe(format, description);
}

GLDrawable* CreateGLWindowDrawable(GLDisplay* display, uint64_t window, int32_t format, bool srgb) {
  if (display == nullptr || window == 0) {
    return nullptr;
  }
  void* surface = display->backend->CreateWindowSurface(window, format, srgb);
  if (surface == nullptr) {
    return nullptr;
  }
  // The reference is taken only once the surface exists, so the failure returns above have nothing
  // to give back.
  RetainGLDisplay(display);
  return new GLDrawable{display, surface, format};
}

GLDrawable* CreateGLPbufferDrawable(GLDisplay* display, int32_t format, int32_t width, int32_t height) {
  if (display == nullptr || width <= 0 || height <= 0 || !HasGLPbuffers(display)) {
    return nullptr;
  }
  void* surface = display->backend->CreatePbufferSurface(format, width, height);
  if (surface == nullptr) {
    return nullptr;
  }
  RetainGLDisplay(display);
  return new GLDrawable{display, surface, format};
}

GLDrawable* CreateGLSurfacelessDrawable(GLDisplay* display, int32_t format) {
  if (display == nullptr || !display->backend->RendersWithoutSurface()) {
    return nullptr;
  }
  // Format 0 lets the backend pick one with at least 24 colour bits, 8 per channel, and no demand
  // on alpha, depth or stencil. It is asked directly, so hidden pbuffers do not matter here.
  if (format == 0) {
    const GLFormatRequest any{0, 24, 8, 0, 0, 0};
    if (display->backend->ChooseFormats(glDrawPbuffer, any, &format, 1) != 1) {
      return nullptr;
    }
  }
  RetainGLDisplay(display);
  return new GLDrawable{display, nullptr, format};
}

void DestroyGLDrawable(GLDrawable* drawable) {
  if (drawable == nullptr) {
    return;
  }
  if (drawable->surface != nullptr) {
    // The surface must go first: releasing the display may delete the backend that destroys it.
    drawable->display->backend->DestroySurface(drawable->surface);
  }
  ReleaseGLDisplay(drawable->display);
  delete drawable;
}

int32_t GetGLDrawableFormat(GLDrawable* drawable) { return drawable != nullptr ? drawable->format : 0; }

GLContext* CreateGLContext(GLDrawable* drawable, GLContext* share) {
  // Objects can be shared only within one display, so a share context from another is refused
  // before the backend sees it.
  if (drawable == nullptr || (share != nullptr && share->display != drawable->display)) {
    return nullptr;
  }
  void* context =
      drawable->display->backend->CreateContext(drawable->format, share != nullptr ? share->context : nullptr);
  if (context == nullptr) {
    return nullptr;
  }
  RetainGLDisplay(drawable->display);
  return new GLContext{drawable->display, context};
}

void DestroyGLContext(GLContext* context) {
  if (context == nullptr) {
    return;
  }
  // As with drawables, the backend is used before the reference that keeps it alive is dropped.
  context->display->backend->DestroyContext(context->context);
  ReleaseGLDisplay(context->display);
  delete context;
}

bool MakeGLCurrent(GLDrawable* drawable, GLContext* context) {
  if (drawable == nullptr || context == nullptr || context->display != drawable->display) {
    return false;
  }
  if (!drawable->display->backend->MakeCurrent(drawable->surface, context->context)) {
    return false;
  }
  // Recorded only after success, so a refused call leaves the thread's name lookups as they were.
  t_pCurrentGLResolver = DrawableResolver(drawable);
  return true;
}

bool ReleaseGLCurrent(GLDrawable* drawable) {
  return drawable != nullptr && drawable->display->backend->ReleaseCurrent();
}

bool SwapGLBuffers(GLDrawable* drawable) {
  // A surfaceless drawable has nothing to present and gives false without reaching the backend.
  return drawable != nullptr && drawable->surface != nullptr && drawable->display->backend->Swap(drawable->surface);
}

void* GetGLProcAddress(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // Null until some display has opened; names then resolve to null too.
  const GLResolver* resolver = t_pCurrentGLResolver != nullptr ? t_pCurrentGLResolver : s_pLastGLResolver.load();
  return resolver != nullptr ? ResolveGLName(*resolver, name) : nullptr;
}

const char* GetGLErrorText(uint32_t code) {
  using ErrorString = const unsigned char* (*)(unsigned);
  // Looked up once, on the first call from any thread. A failure is kept too, so GLU is not
  // searched for again, and the library is never closed because the pointer stays in use.
  static const ErrorString errorString = []() -> ErrorString {
    void* library = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<ErrorString>(dlsym(library, "gluErrorString")) : nullptr;
  }();
  const unsigned char* text = errorString != nullptr ? errorString(code) : nullptr;
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void SetGLLibraryNames(const char* egl, const char* glx) {
  GLDisplayRegistry& r = GLRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The names are read when a backend opens, so displays already open keep their libraries. Null
  // brings back the default.
  r.eglLibrary = egl != nullptr ? egl : kDefaultEGLLibrary;
  r.glxLibrary = glx != nullptr ? glx : kDefaultGLXLibrary;
}

void SetGLPbuffersHidden(bool hidden) { s_bGLPbuffersHidden.store(hidden); }

}  // namespace ZPlatform
