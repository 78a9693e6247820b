// Bitmaps and icons of the engine's own, and the cursor from the display.
#include "common/zorvikgl/zgl_native_bitmap.h"

#include <atomic>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/vkl_object.h"
#include "linux/platform/pf_display.h"

namespace {

using ZorvikGL::ZGLNativeBitmap;
using ZorvikGL::ZGLNativeIcon;

// Serials of icons made here count down from the top, away from the small
// numbers the display gives its cursors.
std::atomic<uint64_t> s_nextNativeIconSerial{~uint64_t{0}};

int32_t NativeBitmapStride(int width, int bitsPerPixel) {
  return bitsPerPixel == 32 ? width * 4 : ((width + 31) / 32) * 4;
}

HBITMAP CopyNativeBitmap(const ZGLNativeBitmap* bitmap) {
  return bitmap == nullptr ? nullptr
                           : zglCreateNativeBitmap(bitmap->width, bitmap->height, bitmap->bitsPerPixel, bitmap->bits);
}

void* AllocateForCursor(size_t bytes) { return SSystem::AllocateMemory(bytes); }

}  // namespace

extern "C" {

HBITMAP zglCreateNativeBitmap(int width, int height, int bitsPerPixel, const void* rows) {
  if ((bitsPerPixel != 32 && bitsPerPixel != 1) || width < 1 || height < 1 || width > SSystem::kMaxImageSide ||
      height > SSystem::kMaxImageSide) {
    return nullptr;
  }
  const int32_t stride = NativeBitmapStride(width, bitsPerPixel);
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  auto* bitmap = static_cast<ZGLNativeBitmap*>(SSystem::AllocateMemory(sizeof(ZGLNativeBitmap)));
  *bitmap = {width, height, bitsPerPixel, stride, static_cast<uint8_t*>(SSystem::AllocateMemory(bytes))};
  if (rows != nullptr) {
    std::memcpy(bitmap->bits, rows, bytes);
  } else {
    std::memset(bitmap->bits, 0, bytes);
  }
  return bitmap;
}

void zglDeleteNativeBitmap(HBITMAP bitmap) {
  if (bitmap != nullptr) {
    vkl_stub_free(bitmap->bits);
    vkl_stub_free(bitmap);
  }
}

HICON zglCreateNativeIcon(HBITMAP colour, HBITMAP mask, int hotX, int hotY) {
  if (colour == nullptr && mask == nullptr) {
    return nullptr;
  }
  auto* icon = static_cast<ZGLNativeIcon*>(SSystem::AllocateMemory(sizeof(ZGLNativeIcon)));
  *icon = {CopyNativeBitmap(colour), CopyNativeBitmap(mask), hotX, hotY,
           s_nextNativeIconSerial.fetch_sub(1, std::memory_order_relaxed)};
  return icon;
}

void zglDestroyNativeIcon(HICON icon) {
  if (icon != nullptr) {
    zglDeleteNativeBitmap(icon->colour);
    zglDeleteNativeBitmap(icon->mask);
    vkl_stub_free(icon);
  }
}

uint64_t zglGetNativeIconSerial(HICON icon) { return icon != nullptr ? icon->serial : 0; }

HICON zglGetCurrentCursorIcon(void) {
  ZPlatform::DisplayCursorImage image;
  if (!ZPlatform::ReadDisplayCursor(image, AllocateForCursor)) {
    return nullptr;
  }
  if (image.width < 1 || image.height < 1 || image.width > SSystem::kMaxImageSide ||
      image.height > SSystem::kMaxImageSide) {
    vkl_stub_free(image.pixels);
    return nullptr;
  }
  // The pixels become the colour bitmap as they are: no copy.
  auto* colour = static_cast<ZGLNativeBitmap*>(SSystem::AllocateMemory(sizeof(ZGLNativeBitmap)));
  *colour = {image.width, image.height, 32, image.width * 4, reinterpret_cast<uint8_t*>(image.pixels)};
  auto* icon = static_cast<ZGLNativeIcon*>(SSystem::AllocateMemory(sizeof(ZGLNativeIcon)));
  *icon = {colour, nullptr, image.hotX, image.hotY, image.serial};
  return icon;
}

}  // extern "C"
