// ARGB cursors over XRender.
#include "x_argb_cursor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <cstdlib>
#include <cstring>

namespace ZorvikTest {

unsigned long CreateArgbCursor(void* opaque, unsigned long drawable, const uint32_t* pixels, int width, int height,
                               int hotX, int hotY) {
  auto* display = static_cast<Display*>(opaque);
  // Without the Render extension there is no format; nothing has been created yet, so the plain
  // return leaks nothing.
  XRenderPictFormat* format = XRenderFindStandardFormat(display, PictStandardARGB32);
  if (format == nullptr) {
    return 0;
  }
  // The depth of 32 must match both the picture format and the image, or the alpha byte would have
  // no place and the server would reject the requests.
  const Pixmap pixmap = XCreatePixmap(display, drawable, static_cast<unsigned>(width), static_cast<unsigned>(height), 32);
  // The image's data belongs to the image: XDestroyImage frees it.
  auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
  std::memcpy(data, pixels, static_cast<size_t>(width) * height * 4);
  XImage* image = XCreateImage(display, nullptr, 32, ZPixmap, 0, data, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, width * 4);
  const GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFreeGC(display, gc);
  XDestroyImage(image);
  // XRender reads the pixmap only through a picture, which is why the pixels go there first.
  const Picture picture = XRenderCreatePicture(display, pixmap, format, 0, nullptr);
  const Cursor cursor = XRenderCreateCursor(display, picture, static_cast<unsigned>(hotX), static_cast<unsigned>(hotY));
  // The cursor exists on the server independently of its source, so picture and pixmap can go
  // while the id stays valid.
  XRenderFreePicture(display, picture);
  XFreePixmap(display, pixmap);
  return cursor;
}

}  // namespace ZorvikTest
