// Pixels of the window stand-in: windows with an alpha channel, the icon the
// window manager shows, and images put into a window's client area.
#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "linux/platform/pf_window_internal.h"

namespace ZPlatform {

Visual* AlphaVisualFor(WindowUIThread& t, XSetWindowAttributes& attributes, unsigned long& mask) {
  XVisualInfo info{};
  if (t.x->MatchVisualInfo(t.display, DefaultScreen(t.display), 32, TrueColor, &info) == 0) {
    return nullptr;
  }
  attributes.colormap = t.x->CreateColormap(t.display, DefaultRootWindow(t.display), info.visual, AllocNone);
  attributes.background_pixel = 0;  // transparent until the first put
  attributes.border_pixel = 0;      // a window of another depth needs its own border
  mask |= CWColormap | CWBorderPixel | CWBackPixel;
  return info.visual;
}

void ReleaseWindowPixels(WindowUIThread& t, NativeWindow& w) {
  if (w.gc != nullptr) {
    t.x->FreeGC(t.display, w.gc);
    w.gc = nullptr;
  }
  if (w.colormap != None) {
    t.x->FreeColormap(t.display, w.colormap);
    w.colormap = None;
  }
}

void SetNativeWindowIcon(NativeWindow* window, int32_t width, int32_t height, const uint32_t* argb) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  const Atom icon = t.x->InternAtom(t.display, "_NET_WM_ICON", False);
  if (argb == nullptr || width <= 0 || height <= 0) {
    t.x->ChangeProperty(t.display, window->xid, icon, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    t.x->Flush(t.display);
    return;
  }
  // Width, height, then the pixels, each a long on the client side as
  // format 32 wants.
  const size_t count = size_t(width) * size_t(height);
  std::vector<long> items(count + 2);
  items[0] = width;
  items[1] = height;
  for (size_t i = 0; i < count; ++i) {
    items[i + 2] = long(argb[i]);
  }
  t.x->ChangeProperty(t.display, window->xid, icon, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(items.data()), int(items.size()));
  t.x->Flush(t.display);
}

bool IsNativeWindowLayered(NativeWindow* window) { return IsNativeWindowThread(window) && window->depth == 32; }

bool PutNativeWindowPixels(NativeWindow* window, const uint8_t* pixels, int32_t width, int32_t height,
                           int32_t pitch) {
  if (!IsNativeWindowThread(window) || pixels == nullptr || width <= 0 || height <= 0 || pitch < width * 4) {
    return false;
  }
  WindowUIThread& t = *window->thread;
  if (window->gc == nullptr) {
    window->gc = t.x->CreateGC(t.display, window->xid, 0, nullptr);
  }
  // The image borrows the pixels: 32 bits per pixel in the server's byte
  // order, which on this host is B, G, R, A for either depth.
  XImage* image = t.x->CreateImage(t.display, nullptr, unsigned(window->depth), ZPixmap, 0,
                                   reinterpret_cast<char*>(const_cast<uint8_t*>(pixels)), unsigned(width),
                                   unsigned(height), 32, pitch);
  if (image == nullptr) {
    return false;
  }
  t.x->PutImage(t.display, window->xid, window->gc, image, 0, 0, 0, window->insetTop, unsigned(width),
                unsigned(height));
  image->data = nullptr;  // not the image's to free
  XDestroyImage(image);
  t.x->Flush(t.display);
  return true;
}

void SetNativeWindowTopInset(NativeWindow* window, int32_t rows) {
  if (!IsNativeWindowThread(window) || rows < 0 || rows == window->insetTop) {
    return;
  }
  int32_t client[4];
  GetNativeClientRect(window, client);
  window->insetTop = rows;
  // The same client size below the new rows.
  ResizeNativeWindow(window, client[2], client[3]);
}

int32_t GetNativeWindowTopInset(NativeWindow* window) { return IsNativeWindowThread(window) ? window->insetTop : 0; }

void PlaceNativeWindow(NativeWindow* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (IsNativeWindowThread(window)) {
    WindowUIThread& t = *window->thread;
    t.x->MoveResizeWindow(t.display, window->xid, x, y, unsigned(std::max(1, width)), unsigned(std::max(1, height)));
    t.x->Flush(t.display);
  }
}

}  // namespace ZPlatform
