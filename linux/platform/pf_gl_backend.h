// The window-system interfaces behind the GL stand-in (pf_gl.h): EGL and
// GLX, each over its library loaded at run time. For pf_gl*.cpp only.
#pragma once

#include <cstdint>

#include "linux/platform/pf_gl.h"

namespace ZPlatform {

// How a loaded library resolves GL names: its get-proc-address function,
// then the library that exports the core functions.
struct GLResolver {
  void* (*getProcAddress)(const char* name);
  void* coreLibrary;
};
void* ResolveGLName(const GLResolver& resolver, const char* name);

// One open display of one interface. Surfaces and contexts are the
// interface's own records behind void pointers.
class GLBackend {
 public:
  virtual ~GLBackend() = default;
  virtual GLSystem System() const = 0;
  virtual const GLResolver& Resolver() const = 0;
  virtual bool HasPbuffers() = 0;
  virtual int ChooseFormats(GLDrawableKind kind, const GLFormatRequest& request, int32_t* formats,
                            int capacity) = 0;
  // Every format that windows can use, in the interface's own order.
  virtual int WindowFormats(int32_t* formats, int capacity) = 0;
  virtual bool Describe(int32_t format, GLFormatRequest& description) = 0;
  virtual void* CreateWindowSurface(uint64_t window, int32_t format, bool srgb) = 0;
  virtual void* CreatePbufferSurface(int32_t format, int32_t width, int32_t height) = 0;
  // Whether a context may be current without a surface (null surface).
  virtual bool RendersWithoutSurface() = 0;
  virtual void DestroySurface(void* surface) = 0;
  virtual void* CreateContext(int32_t format, void* share) = 0;
  virtual void DestroyContext(void* context) = 0;
  virtual bool MakeCurrent(void* surface, void* context) = 0;
  virtual bool ReleaseCurrent() = 0;
  virtual bool Swap(void* surface) = 0;
};

// Null when the library, the display or a usable version is missing.
// x11 chooses the X11 platform (a connection of its own to DISPLAY), else
// the surfaceless one.
GLBackend* OpenEGLBackend(const char* library, bool x11);
GLBackend* OpenGLXBackend(const char* library);

// Context versions tried from the first on, highest first: the driver
// gives the highest it has in the compatibility profile.
struct GLContextVersion {
  int major;
  int minor;
};
inline constexpr GLContextVersion kGLContextVersions[] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1},
                                                          {4, 0}, {3, 3}, {3, 2}, {3, 1}, {3, 0}};

// Whether a format's sizes meet a request (stereo and sRGB aside).
bool GLFormatMeets(const GLFormatRequest& format, const GLFormatRequest& request);

}  // namespace ZPlatform
