// Pixels of the window stand-in: windows with an alpha channel, the icon the
// window manager shows, and images put into a window's client area.
#include <X11/Xatom.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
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

namespace {

void ReleaseSharedImage(WindowUIThread& t, NativeWindow& w) {
  if (w.shmImage == nullptr) {
    return;
  }
  t.x->ShmDetach(t.display, &w.shmSegment);
  t.x->Sync(t.display, False);
  shmdt(w.shmSegment.shmaddr);
  w.shmImage->data = nullptr;
  XDestroyImage(w.shmImage);
  w.shmImage = nullptr;
  w.shmSegment = {};
}

// A shared-memory image of the size for the window (kept from put to put);
// null where the server shares no memory with this process.
XImage* SharedImageFor(WindowUIThread& t, NativeWindow& w, int32_t width, int32_t height) {
  if (w.shmImage != nullptr && w.shmImage->width == width && w.shmImage->height == height) {
    return w.shmImage;
  }
  ReleaseSharedImage(t, w);
  if (t.x->ShmPutImage == nullptr || !t.x->ShmQueryExtension(t.display)) {
    return nullptr;
  }
  // The image keeps a pointer to its segment record: the window's own.
  XShmSegmentInfo& segment = w.shmSegment;
  segment = {};
  XImage* image = t.x->ShmCreateImage(t.display, nullptr, unsigned(w.depth), ZPixmap, nullptr, &segment,
                                      unsigned(width), unsigned(height));
  if (image == nullptr) {
    return nullptr;
  }
  segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  segment.shmaddr = segment.shmid >= 0 ? static_cast<char*>(shmat(segment.shmid, nullptr, 0)) : nullptr;
  if (segment.shmaddr == nullptr || segment.shmaddr == reinterpret_cast<char*>(-1)) {
    if (segment.shmid >= 0) {
      shmctl(segment.shmid, IPC_RMID, nullptr);
    }
    XDestroyImage(image);
    segment = {};
    return nullptr;
  }
  image->data = segment.shmaddr;
  segment.readOnly = False;
  const bool attached = t.x->ShmAttach(t.display, &segment) != 0;
  t.x->Sync(t.display, False);
  // Gone with the last attachment (the server's and this process's).
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    segment = {};
    return nullptr;
  }
  w.shmImage = image;
  return image;
}

}  // namespace

void ReleaseWindowPixels(WindowUIThread& t, NativeWindow& w) {
  ReleaseSharedImage(t, w);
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

uint8_t* AcquireNativeWindowPixels(NativeWindow* window, int32_t width, int32_t height, int32_t& pitch) {
  if (!IsNativeWindowThread(window) || width <= 0 || height <= 0) {
    return nullptr;
  }
  XImage* shared = SharedImageFor(*window->thread, *window, width, height);
  if (shared == nullptr) {
    return nullptr;
  }
  pitch = shared->bytes_per_line;
  return reinterpret_cast<uint8_t*>(shared->data);
}

bool PutAcquiredNativeWindowPixels(NativeWindow* window) {
  if (!IsNativeWindowThread(window) || window->shmImage == nullptr) {
    return false;
  }
  WindowUIThread& t = *window->thread;
  if (window->gc == nullptr) {
    window->gc = t.x->CreateGC(t.display, window->xid, 0, nullptr);
  }
  XImage* shared = window->shmImage;
  t.x->ShmPutImage(t.display, window->xid, window->gc, shared, 0, 0, 0, window->insetTop, unsigned(shared->width),
                   unsigned(shared->height), False);
  // The memory is the next frame's once the server has read it.
  t.x->Sync(t.display, False);
  return true;
}

bool PutNativeWindowPixels(NativeWindow* window, const uint8_t* pixels, int32_t width, int32_t height,
                           int32_t pitch) {
  if (!IsNativeWindowThread(window) || pixels == nullptr || width <= 0 || height <= 0 || pitch < width * 4) {
    return false;
  }
  // 32 bits per pixel in the server's byte order, which on this host is
  // B, G, R, A for either depth.
  int32_t sharedPitch = 0;
  if (uint8_t* shared = AcquireNativeWindowPixels(window, width, height, sharedPitch)) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(shared + int64_t(y) * sharedPitch, pixels + int64_t(y) * pitch, size_t(width) * 4);
    }
    return PutAcquiredNativeWindowPixels(window);
  }
  WindowUIThread& t = *window->thread;
  if (window->gc == nullptr) {
    window->gc = t.x->CreateGC(t.display, window->xid, 0, nullptr);
  }
  // The image borrows the pixels.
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
