// The GL stand-in over EGL: the X11 platform for windows (on a connection
// of its own), the surfaceless platform for contexts without one.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "linux/platform/pf_gl_backend.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {
namespace {

// libEGL's entry points, typed after its declarations (nothing is linked).
struct EGLEntryPoints {
  decltype(&eglGetProcAddress) GetProcAddress;
  decltype(&eglGetPlatformDisplay) GetPlatformDisplay;
  decltype(&eglInitialize) Initialize;
  decltype(&eglTerminate) Terminate;
  decltype(&eglQueryString) QueryString;
  decltype(&eglChooseConfig) ChooseConfig;
  decltype(&eglGetConfigs) GetConfigs;
  decltype(&eglGetConfigAttrib) GetConfigAttrib;
  decltype(&eglBindAPI) BindAPI;
  decltype(&eglCreateContext) CreateContext;
  decltype(&eglDestroyContext) DestroyContext;
  decltype(&eglCreatePlatformWindowSurface) CreatePlatformWindowSurface;
  decltype(&eglCreatePbufferSurface) CreatePbufferSurface;
  decltype(&eglDestroySurface) DestroySurface;
  decltype(&eglMakeCurrent) MakeCurrent;
  decltype(&eglSwapBuffers) SwapBuffers;
  decltype(&eglSwapInterval) SwapInterval;
};

// A library loaded once per file name and kept for the process's life.
struct EGLLibrary {
  // Set as the last step of LoadEGLLibrary, so an entry whose load stopped halfway stays false and
  // the next call for that file tries again.
  bool loaded = false;
  EGLEntryPoints e{};
  GLResolver resolver{};
};

template <class Function>
bool LoadEGLEntry(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Joined with & rather than &&, so each name is looked up and each field written even after one
// was absent. A single null makes the whole result false, and the library is refused.
bool LoadEGLEntries(void* lib, EGLEntryPoints& e) {
  return LoadEGLEntry(lib, "eglGetProcAddress", e.GetProcAddress) &
         LoadEGLEntry(lib, "eglGetPlatformDisplay", e.GetPlatformDisplay) &
         LoadEGLEntry(lib, "eglInitialize", e.Initialize) & LoadEGLEntry(lib, "eglTerminate", e.Terminate) &
         LoadEGLEntry(lib, "eglQueryString", e.QueryString) & LoadEGLEntry(lib, "eglChooseConfig", e.ChooseConfig) &
         LoadEGLEntry(lib, "eglGetConfigs", e.GetConfigs) &
         LoadEGLEntry(lib, "eglGetConfigAttrib", e.GetConfigAttrib) & LoadEGLEntry(lib, "eglBindAPI", e.BindAPI) &
         LoadEGLEntry(lib, "eglCreateContext", e.CreateContext) &
         LoadEGLEntry(lib, "eglDestroyContext", e.DestroyContext) &
         LoadEGLEntry(lib, "eglCreatePlatformWindowSurface", e.CreatePlatformWindowSurface) &
         LoadEGLEntry(lib, "eglCreatePbufferSurface", e.CreatePbufferSurface) &
         LoadEGLEntry(lib, "eglDestroySurface", e.DestroySurface) &
         LoadEGLEntry(lib, "eglMakeCurrent", e.MakeCurrent) & LoadEGLEntry(lib, "eglSwapBuffers", e.SwapBuffers) &
         LoadEGLEntry(lib, "eglSwapInterval", e.SwapInterval);
}

// eglGetProcAddress of the one library that resolvers call through.
decltype(&eglGetProcAddress) s_pfnEGLGetProcAddress = nullptr;
void* EGLProcAddress(const char* name) {
  return s_pfnEGLGetProcAddress != nullptr ? reinterpret_cast<void*>(s_pfnEGLGetProcAddress(name)) : nullptr;
}

const EGLLibrary* LoadEGLLibrary(const char* file) {
  static std::mutex lock;
  static std::map<std::string, EGLLibrary> libraries;
  std::lock_guard<std::mutex> guard(lock);
  // The first call for a name inserts an empty entry. Map nodes do not move when others are added
  // and none is erased here, so the returned pointer, and the references a backend takes from it,
  // stay valid.
  EGLLibrary& library = libraries[file];
  if (!library.loaded) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr || !LoadEGLEntries(handle, library.e)) {
      return nullptr;
    }
    // EGLProcAddress has no argument to tell libraries apart, so the first one loaded supplies the
    // pointer and a later file leaves it alone.
    if (s_pfnEGLGetProcAddress == nullptr) {
      s_pfnEGLGetProcAddress = library.e.GetProcAddress;
    }
    // The core functions of desktop GL without GLX.
    library.resolver = GLResolver{EGLProcAddress, dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL)};
    library.loaded = true;
  }
  return &library;
}

// Looks for a whole word in the space-separated list: a word is compared only when its length
// equals that of the name. In a list holding just EGL_KHR_image_base (18 characters), the name
// EGL_KHR_image (13) is therefore not found, although the longer word begins with it. A null list
// counts as empty.
bool HasEGLExtension(const char* list, const char* name) {
  if (list == nullptr) {
    return false;
  }
  const size_t length = std::char_traits<char>::length(name);
  for (const char* p = list; *p != '\0';) {
    while (*p == ' ') {
      ++p;
    }
    const char* end = p;
    while (*end != '\0' && *end != ' ') {
      ++end;
    }
    if (size_t(end - p) == length && std::char_traits<char>::compare(p, name, length) == 0) {
      return true;
    }
    p = end;
  }
  return false;
}

struct EGLSurfaceRecord {
  EGLSurface surface;
  bool window;
  bool intervalSet;
};

class EGLBackend final : public GLBackend {
 public:
  EGLBackend(const EGLLibrary* library, bool x11) : m_e(library->e), m_library(library), m_bX11(x11) {}
  // The thread's context is let go first, as a current one would outlive eglTerminate. The X
  // connection goes last because the EGL display was made on it. After an Open that got no display
  // the first part is skipped.
  ~EGLBackend() override {
    if (m_display != EGL_NO_DISPLAY) {
      m_e.MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      m_e.Terminate(m_display);
    }
    if (m_x.IsOpen()) {
      ReleaseX11Connection(m_x.display);
    }
  }

  bool Open() {
    void* native = EGL_DEFAULT_DISPLAY;
    if (m_bX11) {
      if (!m_x.Open()) {
        return false;
      }
      // Errors of the server's answers on this connection are never fatal.
      AdoptX11Connection(m_x.display, m_x.x.SetErrorHandler);
      native = m_x.display;
    }
    m_display = m_e.GetPlatformDisplay(m_bX11 ? EGL_PLATFORM_X11_KHR : EGL_PLATFORM_SURFACELESS_MESA, native, nullptr);
    EGLint major = 0, minor = 0;
    if (m_display == EGL_NO_DISPLAY || !m_e.Initialize(m_display, &major, &minor)) {
      // Cleared so that the destructor does not terminate a display that was never initialized.
      m_display = EGL_NO_DISPLAY;
      return false;
    }
    // EGL 1.5 is the least accepted, since platform displays, platform window surfaces and the
    // versioned context attributes are core from there on: 1.4 is refused, 1.5 passes. A failure
    // here leaves m_display set, so the destructor terminates it.
    if (major < 1 || (major == 1 && minor < 5) || !m_e.BindAPI(EGL_OPENGL_API)) {
      return false;
    }
    const char* extensions = m_e.QueryString(m_display, EGL_EXTENSIONS);
    m_bColorspace = HasEGLExtension(extensions, "EGL_KHR_gl_colorspace");
    m_bSurfaceless = HasEGLExtension(extensions, "EGL_KHR_surfaceless_context");
    // Without X11 this backend makes no window surfaces, so contexts must be able to be current
    // without one. On X11 the extension is optional.
    return m_bX11 || m_bSurfaceless;
  }

  GLSystem System() const override { return glSystemEGL; }
  const GLResolver& Resolver() const override { return m_library->resolver; }

  bool HasPbuffers() override {
    EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    return m_e.ChooseConfig(m_display, attributes, &config, 1, &count) && count > 0;
  }

  // Returns how many config IDs were written to formats, at most capacity, or 0 when nothing fits.
  // The sizes are minimums to eglChooseConfig, so a request for 16 depth bits can also bring
  // configs with 24. The order is EGL's.
  int ChooseFormats(GLDrawableKind kind, const GLFormatRequest& request, int32_t* formats, int capacity) override {
    // No stereo attribute is passed to EGL below, so such a request is refused outright. sRGB
    // belongs to the surface in EGL and not to the config, so it depends on the extension alone.
    if ((request.flags & GLFormatRequest::kStereo) != 0 ||
        ((request.flags & GLFormatRequest::kSRGB) != 0 && !m_bColorspace)) {
      return 0;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 kind == glDrawWindow ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_COLOR_BUFFER_TYPE,
                                 EGL_RGB_BUFFER,
                                 EGL_BUFFER_SIZE,
                                 request.colorBits,
                                 EGL_RED_SIZE,
                                 request.channelBits,
                                 EGL_GREEN_SIZE,
                                 request.channelBits,
                                 EGL_BLUE_SIZE,
                                 request.channelBits,
                                 EGL_ALPHA_SIZE,
                                 request.alphaBits,
                                 EGL_DEPTH_SIZE,
                                 request.depthBits,
                                 EGL_STENCIL_SIZE,
                                 request.stencilBits,
                                 EGL_NONE};
    return Collect(attributes, formats, capacity);
  }

  int WindowFormats(int32_t* formats, int capacity) override {
    const EGLint attributes[] = {EGL_SURFACE_TYPE,      EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_NONE};
    return Collect(attributes, formats, capacity);
  }

  // Leaves d untouched when the ID is unknown. The red size stands for all three channels, and
  // sRGB is reported for every config once the extension is there, in line with ChooseFormats.
  bool Describe(int32_t format, GLFormatRequest& d) override {
    EGLConfig config;
    if (!FindConfig(format, config)) {
      return false;
    }
    EGLint red = 0, buffer = 0;
    m_e.GetConfigAttrib(m_display, config, EGL_BUFFER_SIZE, &buffer);
    m_e.GetConfigAttrib(m_display, config, EGL_RED_SIZE, &red);
    m_e.GetConfigAttrib(m_display, config, EGL_ALPHA_SIZE, &d.alphaBits);
    m_e.GetConfigAttrib(m_display, config, EGL_DEPTH_SIZE, &d.depthBits);
    m_e.GetConfigAttrib(m_display, config, EGL_STENCIL_SIZE, &d.stencilBits);
    d.colorBits = buffer;
    d.channelBits = red;
    d.flags = m_bColorspace ? GLFormatRequest::kSRGB : 0;
    return true;
  }

  void* CreateWindowSurface(uint64_t window, int32_t format, bool srgb) override {
    EGLConfig config;
    if (!m_bX11 || !FindConfig(format, config)) {
      return nullptr;
    }
    // Filled with EGL_NONE, so the list is empty as it stands. For sRGB the first two entries
    // become a pair and the third still ends it.
    EGLAttrib attributes[3] = {EGL_NONE, EGL_NONE, EGL_NONE};
    if (srgb && m_bColorspace) {
      attributes[0] = EGL_GL_COLORSPACE_KHR;
      attributes[1] = EGL_GL_COLORSPACE_SRGB_KHR;
    }
    // On the X11 platform the call takes a pointer to the window ID, not the ID itself, so the
    // value needs an address.
    unsigned long native = window;
    XErrorTrap trap(m_x);
    EGLSurface surface = m_e.CreatePlatformWindowSurface(m_display, config, &native, attributes);
    if (surface == EGL_NO_SURFACE) {
      return nullptr;
    }
    return new EGLSurfaceRecord{surface, true, false};
  }

  void* CreatePbufferSurface(int32_t format, int32_t width, int32_t height) override {
    EGLConfig config;
    if (!FindConfig(format, config)) {
      return nullptr;
    }
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = m_e.CreatePbufferSurface(m_display, config, attributes);
    if (surface == EGL_NO_SURFACE) {
      return nullptr;
    }
    return new EGLSurfaceRecord{surface, false, false};
  }

  bool RendersWithoutSurface() override { return m_bSurfaceless; }

  void DestroySurface(void* surface) override {
    auto* record = static_cast<EGLSurfaceRecord*>(surface);
    m_e.DestroySurface(m_display, record->surface);
    delete record;
  }

  // Returns the first version of kGLContextVersions that the driver accepts, else a context made
  // without attributes, whose version the driver picks. A null share makes a context that shares
  // nothing.
  void* CreateContext(int32_t format, void* share) override {
    EGLConfig config;
    // The bound API is a per-thread setting and decides what kind of context EGL makes, so it is
    // bound again in case the caller's thread is not the one that ran Open.
    if (!FindConfig(format, config) || !m_e.BindAPI(EGL_OPENGL_API)) {
      return nullptr;
    }
    const EGLContext shared = share != nullptr ? static_cast<EGLContext>(share) : EGL_NO_CONTEXT;
    for (const GLContextVersion& version : kGLContextVersions) {
      // Profiles exist from 3.2 on. Below that the fifth entry becomes EGL_NONE and ends the list
      // early: 3.1 gives major 3, minor 1, end, and the profile bit behind it is not read, while
      // 3.3 passes all three pairs.
      const bool profile = version.major > 3 || (version.major == 3 && version.minor >= 2);
      const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   version.major,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   version.minor,
                                   profile ? EGL_CONTEXT_OPENGL_PROFILE_MASK : EGL_NONE,
                                   EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                   EGL_NONE};
      EGLContext context = m_e.CreateContext(m_display, config, shared, attributes);
      if (context != EGL_NO_CONTEXT) {
        return context;
      }
    }
    EGLContext context = m_e.CreateContext(m_display, config, shared, nullptr);
    return context != EGL_NO_CONTEXT ? context : nullptr;
  }

  void DestroyContext(void* context) override { m_e.DestroyContext(m_display, static_cast<EGLContext>(context)); }

  bool MakeCurrent(void* surface, void* context) override {
    auto* record = static_cast<EGLSurfaceRecord*>(surface);
    const EGLSurface drawable = record != nullptr ? record->surface : EGL_NO_SURFACE;
    if (!m_e.BindAPI(EGL_OPENGL_API) ||
        !m_e.MakeCurrent(m_display, drawable, drawable, static_cast<EGLContext>(context))) {
      return false;
    }
    // The engine paces its frames itself: a swap never waits for the
    // monitor.
    if (record != nullptr && record->window && !record->intervalSet) {
      // eglSwapInterval acts on the surface bound to the current context, so it has to follow
      // MakeCurrent. intervalSet limits the call to the first time a window is made current.
      m_e.SwapInterval(m_display, 0);
      record->intervalSet = true;
    }
    return true;
  }

  bool ReleaseCurrent() override {
    return m_e.BindAPI(EGL_OPENGL_API) &&
           m_e.MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }

  bool Swap(void* surface) override {
    return m_e.SwapBuffers(m_display, static_cast<EGLSurfaceRecord*>(surface)->surface) == EGL_TRUE;
  }

 private:
  // Turns the matching configs into their EGL_CONFIG_ID values, the format numbers that the other
  // methods take. EGL writes no more than capacity handles, so count stays within the vector and
  // within formats, which must have room for capacity entries.
  int Collect(const EGLint* attributes, int32_t* formats, int capacity) {
    std::vector<EGLConfig> configs(static_cast<size_t>(capacity));
    EGLint count = 0;
    if (!m_e.ChooseConfig(m_display, attributes, configs.data(), capacity, &count)) {
      return 0;
    }
    for (EGLint i = 0; i < count; ++i) {
      m_e.GetConfigAttrib(m_display, configs[size_t(i)], EGL_CONFIG_ID, &formats[i]);
    }
    return count;
  }

  // The reverse of Collect: finds the config handle for an ID. With EGL_CONFIG_ID in the list EGL
  // disregards the other criteria, so the surface type does not matter. The test of format comes
  // first because -1 is EGL_DONT_CARE and would not name one config.
  bool FindConfig(int32_t format, EGLConfig& config) {
    const EGLint attributes[] = {EGL_CONFIG_ID, format, EGL_NONE};
    EGLint count = 0;
    return format > 0 && m_e.ChooseConfig(m_display, attributes, &config, 1, &count) && count == 1;
  }

  const EGLEntryPoints& m_e;
  const EGLLibrary* m_library;
  bool m_bX11;
  X11Connection m_x;
  EGLDisplay m_display = EGL_NO_DISPLAY;
  bool m_bColorspace = false;
  bool m_bSurfaceless = false;
};

}  // namespace

GLBackend* OpenEGLBackend(const char* library, bool x11) {
  const EGLLibrary* loaded = LoadEGLLibrary(library);
  if (loaded == nullptr) {
    return nullptr;
  }
  auto* backend = new EGLBackend(loaded, x11);
  if (!backend->Open()) {
    delete backend;
    return nullptr;
  }
  return backend;
}

}  // namespace ZPlatform
#undef EGL_NO_X11
