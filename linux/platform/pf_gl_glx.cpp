// The GL stand-in over GLX, the first choice for windows: Mesa's software
// renderer presents a GLX window's frames through shared memory. Its own
// connection; requests that can fail run under an error trap, since GLX
// reports failures as X errors.
#include <GL/glx.h>
#include <GL/glxext.h>
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "linux/platform/pf_gl_backend.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {
namespace {

struct GLXEntryPoints {
  decltype(&glXQueryVersion) QueryVersion;
  decltype(&glXQueryExtensionsString) QueryExtensionsString;
  decltype(&glXChooseFBConfig) ChooseFBConfig;
  decltype(&glXGetFBConfigAttrib) GetFBConfigAttrib;
  decltype(&glXCreateWindow) CreateWindow;
  decltype(&glXDestroyWindow) DestroyWindow;
  decltype(&glXCreatePbuffer) CreatePbuffer;
  decltype(&glXDestroyPbuffer) DestroyPbuffer;
  decltype(&glXCreateNewContext) CreateNewContext;
  decltype(&glXDestroyContext) DestroyContext;
  decltype(&glXMakeContextCurrent) MakeContextCurrent;
  decltype(&glXSwapBuffers) SwapBuffers;
  decltype(&glXGetProcAddressARB) GetProcAddressARB;
};

struct GLXLibrary {
  bool loaded = false;
  GLXEntryPoints g{};
  GLResolver resolver{};
  // This and the two pointers below are extension functions, looked up by name at load time. They
  // can be null, so their callers test them first.
  PFNGLXCREATECONTEXTATTRIBSARBPROC CreateContextAttribs = nullptr;
  PFNGLXSWAPINTERVALEXTPROC SwapIntervalEXT = nullptr;
  PFNGLXSWAPINTERVALMESAPROC SwapIntervalMESA = nullptr;
};

template <class Function>
bool LoadGLXEntry(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool LoadGLXEntries(void* lib, GLXEntryPoints& g) {
  return LoadGLXEntry(lib, "glXQueryVersion", g.QueryVersion) &
         LoadGLXEntry(lib, "glXQueryExtensionsString", g.QueryExtensionsString) &
         LoadGLXEntry(lib, "glXChooseFBConfig", g.ChooseFBConfig) &
         LoadGLXEntry(lib, "glXGetFBConfigAttrib", g.GetFBConfigAttrib) &
         LoadGLXEntry(lib, "glXCreateWindow", g.CreateWindow) &
         LoadGLXEntry(lib, "glXDestroyWindow", g.DestroyWindow) &
         LoadGLXEntry(lib, "glXCreatePbuffer", g.CreatePbuffer) &
         LoadGLXEntry(lib, "glXDestroyPbuffer", g.DestroyPbuffer) &
         LoadGLXEntry(lib, "glXCreateNewContext", g.CreateNewContext) &
         LoadGLXEntry(lib, "glXDestroyContext", g.DestroyContext) &
         LoadGLXEntry(lib, "glXMakeContextCurrent", g.MakeContextCurrent) &
         LoadGLXEntry(lib, "glXSwapBuffers", g.SwapBuffers) &
         LoadGLXEntry(lib, "glXGetProcAddressARB", g.GetProcAddressARB);
}

decltype(&glXGetProcAddressARB) s_pfnGLXGetProcAddress = nullptr;
void* GLXProcAddress(const char* name) {
  return s_pfnGLXGetProcAddress != nullptr
             ? reinterpret_cast<void*>(s_pfnGLXGetProcAddress(reinterpret_cast<const GLubyte*>(name)))
             : nullptr;
}

const GLXLibrary* LoadGLXLibrary(const char* file) {
  static std::mutex lock;
  static std::map<std::string, GLXLibrary> libraries;
  std::lock_guard<std::mutex> guard(lock);
  GLXLibrary& library = libraries[file];
  if (!library.loaded) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr || !LoadGLXEntries(handle, library.g)) {
      return nullptr;
    }
    if (s_pfnGLXGetProcAddress == nullptr) {
      s_pfnGLXGetProcAddress = library.g.GetProcAddressARB;
    }
    // libGL exports the core GL functions itself, so the same handle serves as the core library,
    // where the EGL side opens a separate one. The handle is not closed after a successful load,
    // as the pointers taken from it stay in use.
    library.resolver = GLResolver{GLXProcAddress, handle};
    library.CreateContextAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        library.g.GetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    library.SwapIntervalEXT = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
        library.g.GetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    library.SwapIntervalMESA = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
        library.g.GetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    library.loaded = true;
  }
  return &library;
}

// A drawable of this interface: a GLX window or pbuffer.
struct GLXSurfaceRecord {
  GLXDrawable drawable;
  bool window;
  bool intervalSet;
};

class GLXBackend final : public GLBackend {
 public:
  explicit GLXBackend(const GLXLibrary* library) : m_g(library->g), m_library(library) {}
  // Lets the context go before the connection closes, since it is bound through that display. When
  // m_x never opened there is nothing to undo.
  ~GLXBackend() override {
    if (m_x.IsOpen()) {
      m_g.MakeContextCurrent(m_x.display, None, None, nullptr);
      ReleaseX11Connection(m_x.display);
    }
  }

  bool Open() {
    if (!m_x.Open()) {
      return false;
    }
    AdoptX11Connection(m_x.display, m_x.x.SetErrorHandler);
    int major = 0, minor = 0;
    // GLX 1.3 is the least accepted because it brought the framebuffer configurations, GLX windows
    // and pbuffers that this class works with: 1.2 is refused, 1.3 and 1.4 pass.
    if (!m_g.QueryVersion(m_x.display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
      return false;
    }
    m_nScreen = DefaultScreen(m_x.display);
    const char* extensions = m_g.QueryExtensionsString(m_x.display, m_nScreen);
    // Either extension will do, as both define the same configuration attribute. Where neither is
    // listed the attribute may be unknown to GLX, so the other methods ask for it only when this
    // is true.
    m_bSRGB = extensions != nullptr && (std::strstr(extensions, "GLX_ARB_framebuffer_sRGB") != nullptr ||
                                        std::strstr(extensions, "GLX_EXT_framebuffer_sRGB") != nullptr);
    return true;
  }

  GLSystem System() const override { return glSystemGLX; }
  const GLResolver& Resolver() const override { return m_library->resolver; }

  bool HasPbuffers() override {
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int32_t format;
    return Collect(attributes, &format, 1, false) > 0;
  }

  // Returns how many configuration IDs were written to formats, at most capacity, or 0 when
  // nothing fits. The sizes are minimums, so larger ones match as well.
  int ChooseFormats(GLDrawableKind kind, const GLFormatRequest& request, int32_t* formats, int capacity) override {
    if ((request.flags & GLFormatRequest::kSRGB) != 0 && !m_bSRGB) {
      return 0;
    }
    // Room for the longest list: a window request with sRGB adds 13 pairs, which makes 26 numbers,
    // and the closing None is the 27th. Up to 15 pairs would fit.
    int attributes[32];
    int n = 0;
    auto add = [&](int name, int value) {
      attributes[n++] = name;
      attributes[n++] = value;
    };
    add(GLX_DRAWABLE_TYPE, kind == glDrawWindow ? GLX_WINDOW_BIT : GLX_PBUFFER_BIT);
    add(GLX_RENDER_TYPE, GLX_RGBA_BIT);
    // Swap presents a back buffer, and X must be able to draw to a window's visual, so both are
    // demanded for windows. For pbuffers they are left open.
    if (kind == glDrawWindow) {
      add(GLX_X_RENDERABLE, True);
      add(GLX_DOUBLEBUFFER, True);
    }
    // Passed either way because stereo is matched exactly: False keeps stereo configurations out
    // of an ordinary request.
    add(GLX_STEREO, (request.flags & GLFormatRequest::kStereo) != 0 ? True : False);
    add(GLX_BUFFER_SIZE, request.colorBits);
    add(GLX_RED_SIZE, request.channelBits);
    add(GLX_GREEN_SIZE, request.channelBits);
    add(GLX_BLUE_SIZE, request.channelBits);
    add(GLX_ALPHA_SIZE, request.alphaBits);
    add(GLX_DEPTH_SIZE, request.depthBits);
    add(GLX_STENCIL_SIZE, request.stencilBits);
    const bool srgb = (request.flags & GLFormatRequest::kSRGB) != 0;
    if (srgb) {
      add(GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB, True);
    }
    attributes[n] = None;
    // An sRGB-capable configuration would convert what a linear window
    // draws once the renderer enables sRGB writes: a request without sRGB
    // is given linear configurations where the display has any.
    const int linear = srgb || !m_bSRGB ? 0 : Collect(attributes, formats, capacity, true);
    // If 3 of 8 matches are linear, a request without sRGB yields those 3. If all 8 are
    // sRGB-capable, linear is 0 and the second search writes formats from its start and yields the
    // 8, capacity allowing. An sRGB request goes straight to the second search.
    return linear > 0 ? linear : Collect(attributes, formats, capacity, false);
  }

  int WindowFormats(int32_t* formats, int capacity) override {
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_X_RENDERABLE,
                              True,              None};
    return Collect(attributes, formats, capacity, false);
  }

  bool Describe(int32_t format, GLFormatRequest& d) override {
    GLXFBConfig config;
    if (!FindConfig(format, config)) {
      return false;
    }
    int stereo = 0, srgb = 0;
    m_g.GetFBConfigAttrib(m_x.display, config, GLX_BUFFER_SIZE, &d.colorBits);
    m_g.GetFBConfigAttrib(m_x.display, config, GLX_RED_SIZE, &d.channelBits);
    m_g.GetFBConfigAttrib(m_x.display, config, GLX_ALPHA_SIZE, &d.alphaBits);
    m_g.GetFBConfigAttrib(m_x.display, config, GLX_DEPTH_SIZE, &d.depthBits);
    m_g.GetFBConfigAttrib(m_x.display, config, GLX_STENCIL_SIZE, &d.stencilBits);
    m_g.GetFBConfigAttrib(m_x.display, config, GLX_STEREO, &stereo);
    // Without the extension the attribute is not asked for and srgb stays 0, so kSRGB is not
    // reported there.
    if (m_bSRGB) {
      m_g.GetFBConfigAttrib(m_x.display, config, GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB, &srgb);
    }
    d.flags = (stereo != 0 ? GLFormatRequest::kStereo : 0) | (srgb != 0 ? GLFormatRequest::kSRGB : 0);
    return true;
  }

  // The sRGB argument is ignored: in GLX that property belongs to the configuration, so it was
  // settled when the format was chosen.
  void* CreateWindowSurface(uint64_t window, int32_t format, bool) override {
    GLXFBConfig config;
    if (!FindConfig(format, config)) {
      return nullptr;
    }
    XErrorTrap trap(m_x);
    const GLXWindow drawable = m_g.CreateWindow(m_x.display, config, Window(window), nullptr);
    // The ID is allotted on the client's side before the server has answered, so a value other
    // than None does not prove success. The trap tells whether the server refused.
    if (trap.Failed() || drawable == None) {
      return nullptr;
    }
    return new GLXSurfaceRecord{drawable, true, false};
  }

  void* CreatePbufferSurface(int32_t format, int32_t width, int32_t height) override {
    GLXFBConfig config;
    if (!FindConfig(format, config)) {
      return nullptr;
    }
    const int attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
    XErrorTrap trap(m_x);
    const GLXPbuffer drawable = m_g.CreatePbuffer(m_x.display, config, attributes);
    if (trap.Failed() || drawable == None) {
      return nullptr;
    }
    // intervalSet starts true because a pbuffer has no swaps to pace, so MakeCurrent leaves its
    // interval alone.
    return new GLXSurfaceRecord{drawable, false, true};
  }

  bool RendersWithoutSurface() override { return false; }

  void DestroySurface(void* surface) override {
    auto* record = static_cast<GLXSurfaceRecord*>(surface);
    XErrorTrap trap(m_x);
    if (record->window) {
      m_g.DestroyWindow(m_x.display, record->drawable);
    } else {
      m_g.DestroyPbuffer(m_x.display, record->drawable);
    }
    delete record;
  }

  // Works through kGLContextVersions when glXCreateContextAttribsARB was found, and falls back to
  // glXCreateNewContext, which takes no version. The True in both calls asks for direct rendering.
  // A null share makes a context that shares nothing.
  void* CreateContext(int32_t format, void* share) override {
    GLXFBConfig config;
    if (!FindConfig(format, config)) {
      return nullptr;
    }
    const GLXContext shared = static_cast<GLXContext>(share);
    if (m_library->CreateContextAttribs != nullptr) {
      for (const GLContextVersion& version : kGLContextVersions) {
        // Profiles begin with 3.2. For 3.1 and 3.0 the fifth number is 0, the value of None, and
        // ends the list after the version, so the profile bit behind it is not read.
        const bool profile = version.major > 3 || (version.major == 3 && version.minor >= 2);
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  version.major,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  version.minor,
                                  profile ? GLX_CONTEXT_PROFILE_MASK_ARB : 0,
                                  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                                  None};
        // A version the driver lacks comes back as an X error. The trap is made anew inside the
        // loop so that each attempt is judged by itself and a refused 4.6 does not count against
        // 4.5.
        XErrorTrap trap(m_x);
        GLXContext context = m_library->CreateContextAttribs(m_x.display, config, shared, True, attributes);
        if (!trap.Failed() && context != nullptr) {
          return context;
        }
      }
    }
    XErrorTrap trap(m_x);
    GLXContext context = m_g.CreateNewContext(m_x.display, config, GLX_RGBA_TYPE, shared, True);
    return trap.Failed() ? nullptr : context;
  }

  void DestroyContext(void* context) override {
    XErrorTrap trap(m_x);
    m_g.DestroyContext(m_x.display, static_cast<GLXContext>(context));
  }

  // Refuses a null surface, in step with RendersWithoutSurface.
  bool MakeCurrent(void* surface, void* context) override {
    auto* record = static_cast<GLXSurfaceRecord*>(surface);
    if (record == nullptr) {
      return false;
    }
    XErrorTrap trap(m_x);
    const bool made =
        m_g.MakeContextCurrent(m_x.display, record->drawable, record->drawable, static_cast<GLXContext>(context));
    // A window gets its interval once, the first time it is made current. A failed attempt leaves
    // intervalSet false, so the next one tries again.
    if (made && !record->intervalSet) {
      SwapWithoutWaiting(record->drawable);
      record->intervalSet = true;
    }
    return !trap.Failed() && made;
  }

  bool ReleaseCurrent() override {
    XErrorTrap trap(m_x);
    const bool released = m_g.MakeContextCurrent(m_x.display, None, None, nullptr);
    return !trap.Failed() && released;
  }

  // glXSwapBuffers returns nothing, so an error caught by the trap is the one sign of failure.
  bool Swap(void* surface) override {
    XErrorTrap trap(m_x);
    m_g.SwapBuffers(m_x.display, static_cast<GLXSurfaceRecord*>(surface)->drawable);
    return !trap.Failed();
  }

 private:
  // The frame loop paces frames itself: a window's swaps never wait for
  // the monitor. Needs the window's context current (the MESA form).
  void SwapWithoutWaiting(GLXDrawable drawable) {
    // The EXT form names its drawable and is taken first. With neither function found the driver's
    // default interval stays.
    if (m_library->SwapIntervalEXT != nullptr) {
      m_library->SwapIntervalEXT(m_x.display, drawable, 0);
    } else if (m_library->SwapIntervalMESA != nullptr) {
      m_library->SwapIntervalMESA(0);
    }
  }

  // The configurations that match, in GLX's order; linearOnly leaves out
  // the sRGB-capable ones.
  int Collect(const int* attributes, int32_t* formats, int capacity, bool linearOnly) {
    int count = 0;
    GLXFBConfig* configs = m_g.ChooseFBConfig(m_x.display, m_nScreen, attributes, &count);
    if (configs == nullptr) {
      return 0;
    }
    int kept = 0;
    // i counts what was looked at and kept what was written. With linearOnly, capacity 2 and the
    // matches linear, sRGB, linear, linear, the third fills formats[1] and the loop ends before
    // the fourth. Without linearOnly srgb stays 0 and nothing is left out until capacity is
    // reached.
    for (int i = 0; i < count && kept < capacity; ++i) {
      int srgb = 0;
      if (linearOnly) {
        m_g.GetFBConfigAttrib(m_x.display, configs[i], GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB, &srgb);
      }
      if (srgb == 0) {
        m_g.GetFBConfigAttrib(m_x.display, configs[i], GLX_FBCONFIG_ID, &formats[kept++]);
      }
    }
    // GLX allocated the array, so it is given back through Xlib. The IDs have been copied out by
    // then.
    m_x.x.Free(configs);
    return kept;
  }

  // Turns an ID from Collect back into a handle; GLX disregards the other criteria when an ID is
  // given. An ID of 0 or less is not looked up, as -1 equals GLX_DONT_CARE and would not name one
  // configuration.
  bool FindConfig(int32_t format, GLXFBConfig& config) {
    const int attributes[] = {GLX_FBCONFIG_ID, format, None};
    int count = 0;
    GLXFBConfig* configs = format > 0 ? m_g.ChooseFBConfig(m_x.display, m_nScreen, attributes, &count) : nullptr;
    if (configs == nullptr) {
      return false;
    }
    // Taken out before the array is freed. The handle stays valid, since freeing the array does
    // not free the configurations.
    config = configs[0];
    m_x.x.Free(configs);
    return count > 0;
  }

  const GLXEntryPoints& m_g;
  const GLXLibrary* m_library;
  X11Connection m_x;
  int m_nScreen = 0;
  bool m_bSRGB = false;
};

}  // namespace

GLBackend* OpenGLXBackend(const char* library) {
  const GLXLibrary* loaded = LoadGLXLibrary(library);
  if (loaded == nullptr) {
    return nullptr;
  }
  auto* backend = new GLXBackend(loaded);
  if (!backend->Open()) {
    delete backend;
    return nullptr;
  }
  return backend;
}

}  // namespace ZPlatform
