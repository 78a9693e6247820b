// OpenGL contexts and the drawables they render into.
//
// Windows get their GL from GLX, over a connection to the X server of the
// stand-in's own (Mesa's software renderer puts GLX frames into the window
// through shared memory, EGL's X11 platform down the socket); where GLX
// cannot open that display, EGL on the X11 platform serves them on the
// same kind of connection. Contexts without any window use EGL's
// surfaceless platform, which needs no X server at all.
// Every context is desktop OpenGL in the compatibility profile, at the
// highest version the driver offers. libEGL, libGL, libOpenGL and libGLU
// are loaded at run time, so the engine loads and runs where they are
// missing: the displays then do not open and every creation gives null.
//
// A display is shared and counted: each drawable and context holds it, and
// it closes (its connection too) when the last of them and its last opener
// let go. Libraries once loaded stay loaded for the life of the process.
//
// Pixel formats are numbers the window system gives its framebuffer
// configurations (never 0). All functions may be called from any thread;
// a context is current on at most one thread at a time, as GL demands.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct GLDisplay;
struct GLDrawable;
struct GLContext;

// What a pixel format must offer. Sizes are minimums in bits; colour bits
// count red, green, blue and alpha together.
struct GLFormatRequest {
  static constexpr uint32_t kStereo = 1;  // left and right buffers
  static constexpr uint32_t kSRGB = 2;    // sRGB-capable frame buffer
  uint32_t flags;
  int32_t colorBits;
  int32_t channelBits;  // red, green and blue alike
  int32_t alphaBits;
  int32_t depthBits;
  int32_t stencilBits;
};

// Drawables a format is chosen for.
enum GLDrawableKind { glDrawWindow = 0, glDrawPbuffer = 1 };

// The interface behind a display.
enum GLSystem { glSystemNone = 0, glSystemEGL = 1, glSystemGLX = 2 };

constexpr int kMaxGLFormats = 64;

// The display for windows of the X server named by DISPLAY (GLX, else
// EGL), or null; each call takes a reference.
ZORVIK_API GLDisplay* OpenGLWindowDisplay();
// The display for contexts that draw into no window (EGL surfaceless), or
// null; each call takes a reference.
ZORVIK_API GLDisplay* OpenGLOffscreenDisplay();
ZORVIK_API void ReleaseGLDisplay(GLDisplay* display);
ZORVIK_API GLSystem GetGLDisplaySystem(GLDisplay* display);

// Whether off-screen buffers of a given size (pbuffers) can be made.
ZORVIK_API bool HasGLPbuffers(GLDisplay* display);
// Fills formats with those that offer the request, best first, and returns
// their count (at most capacity); 0 when none does, as for stereo, which no
// display offers here, and for sRGB where the display cannot make sRGB
// surfaces.
ZORVIK_API int ChooseGLFormats(GLDisplay* display, GLDrawableKind kind, const GLFormatRequest& request,
                               int32_t* formats, int capacity);
// The window format closest to the request, however far it falls short;
// 0 when the display has none for windows at all.
ZORVIK_API int32_t ChooseClosestGLFormat(GLDisplay* display, const GLFormatRequest& request);
// The sizes a format really has (zeroed for an unknown one).
ZORVIK_API bool DescribeGLFormat(GLDisplay* display, int32_t format, GLFormatRequest& description);

// Drawables hold the display. Null when the format does not suit the
// window (its visual) or the server refuses.
ZORVIK_API GLDrawable* CreateGLWindowDrawable(GLDisplay* display, uint64_t window, int32_t format, bool srgb);
ZORVIK_API GLDrawable* CreateGLPbufferDrawable(GLDisplay* display, int32_t format, int32_t width, int32_t height);
// A drawable without pixels: its context renders only into frame buffer
// objects. Null where the display cannot make a context current without a
// surface.
ZORVIK_API GLDrawable* CreateGLSurfacelessDrawable(GLDisplay* display, int32_t format);
ZORVIK_API void DestroyGLDrawable(GLDrawable* drawable);
ZORVIK_API int32_t GetGLDrawableFormat(GLDrawable* drawable);

// A context for the drawable's format that shares its objects (textures,
// buffers, programs) with share when given; null when the driver refuses.
ZORVIK_API GLContext* CreateGLContext(GLDrawable* drawable, GLContext* share);
// A context current on some thread is destroyed once that thread lets go.
ZORVIK_API void DestroyGLContext(GLContext* context);

// Makes context current on the calling thread with drawable; false when
// the window system refuses (the thread's current context is then
// unchanged).
ZORVIK_API bool MakeGLCurrent(GLDrawable* drawable, GLContext* context);
// Leaves the calling thread without a current context of the drawable's
// display.
ZORVIK_API bool ReleaseGLCurrent(GLDrawable* drawable);
// Presents a window drawable's back buffer; false when it failed.
ZORVIK_API bool SwapGLBuffers(GLDrawable* drawable);

// The address of a GL function (any version or extension), null when the
// loaded libraries know none. It needs no current context.
ZORVIK_API void* GetGLProcAddress(const char* name);
// The text GLU gives for a GL error code ("invalid enumerant"…); empty
// when GLU is missing or knows none.
ZORVIK_API const char* GetGLErrorText(uint32_t code);

// For tests: the library files the next displays load (null: libEGL.so.1
// and libGL.so.1), and whether pbuffers are taken as missing.
ZORVIK_API void SetGLLibraryNames(const char* egl, const char* glx);
ZORVIK_API void SetGLPbuffersHidden(bool hidden);

}  // namespace ZPlatform
