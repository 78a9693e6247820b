/*
 * Shows a window's image, or a pair of eye images merged into one, by putting 32-bit pixels into
 * the native window. The stereo methods share one path: PresentEyes locks both eyes, has a compose
 * function write the merged picture into the window's shared pixels or into an image kept by the
 * method, and puts the result. That kept image also sets the size of the composition, so
 * OnClientSizeChanged has to run before eyes can be merged. With one image missing, both stereo
 * methods fall back to the plain copy. The interleaved method also follows the window's screen
 * position, because the choice of eye for a line depends on it.
 */
#include "linux/zorvikgl/zgl_gdi_display_method.h"

#include <cstring>

#include "common/system/s_string.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "linux/platform/pf_window.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowGDIDisplayMethod, "ZorvikGL::ZGLWindowGDIDisplayMethod", ZGLWindowDisplayMethod)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAnaglyphGDIDisplayMethod, "ZorvikGL::ZGLAnaglyphGDIDisplayMethod",
                            ZGLWindowGDIDisplayMethod)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLInterleavedGDIDisplayMethod, "ZGLInterleavedGDIDisplayMethod",
                            ZGLWindowGDIDisplayMethod)

namespace {

constexpr char16_t kGdiAnaglyphView[] = u"AnaglyphView";
constexpr char16_t kGdiInterleavedView[] = u"InterleavedView";

// A null method is replaced before the comparison, so Compare is given a real string on both
// sides.
bool GdiIsMethod(const char16_t* method, const char16_t* name) {
  return SSystem::SString::Compare(method != nullptr ? method : u"", name) == 0;
}

// The two eye images, locked read-only for one composition.
class GdiEyeLocks {
 public:
  // Either lock may fail alone; its pointer then stays null, and the destructor releases only what
  // was locked. Callers test Composable before they read any pixels.
  GdiEyeLocks(ZGLImage& first, ZGLImage& second) : m_first(first), m_second(second) {
    f = first.LockBuffer(&fInfo, lockRead, nullptr);
    s = second.LockBuffer(&sInfo, lockRead, nullptr);
  }
  ~GdiEyeLocks() {
    if (f != nullptr) {
      m_first.UnlockBuffer(lockRead);
    }
    if (s != nullptr) {
      m_second.UnlockBuffer(lockRead);
    }
  }
  GdiEyeLocks(const GdiEyeLocks&) = delete;
  GdiEyeLocks& operator=(const GdiEyeLocks&) = delete;

  // Both locked, of 32 bits, of the size.
  bool Composable(int32_t width, int32_t height) const {
    // The size asked for is that of the composed image. The compose loops take their bounds from
    // the target alone, so a smaller eye would be read past its end without this test.
    return f != nullptr && s != nullptr && fInfo.depth == 32 && sInfo.depth == 32 && fInfo.width == width &&
           fInfo.height == height && sInfo.width == width && sInfo.height == height;
  }

  ZGLImageInfo fInfo{}, sInfo{};
  // These pointers are good only while this object lives, since its destructor unlocks the images.
  const uint8_t* f = nullptr;
  const uint8_t* s = nullptr;

 private:
  ZGLImage& m_first;
  ZGLImage& m_second;
};

bool GdiIsRGBOrder(const ZGLImageInfo& info) { return (info.format & formatTypeMask) == formatBGR; }

}  // namespace

// GDI base: one image to the window.

void ZGLWindowGDIDisplayMethod::OnClientSizeChanged(ZGLAbstractWindow*, int32_t, int32_t) {}
void ZGLWindowGDIDisplayMethod::OnWindowCreated(ZGLAbstractWindow*) {}
void ZGLWindowGDIDisplayMethod::OnWindowDestroyed(ZGLAbstractWindow*) {}
void ZGLWindowGDIDisplayMethod::OnWindowMoved(ZGLAbstractWindow*) {}
bool ZGLWindowGDIDisplayMethod::EnterFullScreen(ZGLAbstractWindow*, uint32_t, uint32_t, bool, const char*) {
  return false;
}
void ZGLWindowGDIDisplayMethod::LeaveFullScreen(ZGLAbstractWindow*) {}

// Returns 0 when the pixels were put and 1 on any failure. The second image is ignored.
int ZGLWindowGDIDisplayMethod::Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage*) {
  if (window == nullptr || first == nullptr) {
    return 1;
  }
  ZGLImageInfo info{};
  const uint8_t* pixels = first->LockBuffer(&info, lockRead, nullptr);
  if (pixels == nullptr) {
    return 1;
  }
  // Only 32-bit images with a positive line pitch are put. The result is kept in a variable so
  // that the image is unlocked on both outcomes.
  const bool put = info.depth == 32 && info.pitchLine > 0 &&
                   ZPlatform::PutNativeWindowPixels(static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()),
                                                    pixels, info.width, info.height, info.pitchLine);
  first->UnlockBuffer(lockRead);
  return put ? 0 : 1;
}

// 0 means the method name is accepted and -1 that it is not; the two parameters have no effect
// here.
int ZGLWindowGDIDisplayMethod::SetStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method, uint32_t, uint32_t) {
  return GdiIsMethod(method, u"") ? 0 : -1;
}

bool ZGLWindowGDIDisplayMethod::IsStereo() { return false; }

bool ZGLWindowGDIDisplayMethod::IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method) {
  return GdiIsMethod(method, u"");
}

// Makes a new buffer only when the size really changes, so repeated size messages with the same
// numbers cost nothing.
void ZGLWindowGDIDisplayMethod::ResizeComposedImage(ZGLImage& composed, int32_t width, int32_t height) {
  const ZGLSize size = composed.GetSize();
  if (size.w == width && size.h == height) {
    return;
  }
  composed.CreateBuffer(width, height, formatARGB, 32);
}

// Tries three ways in turn: compose into the window's shared pixels, compose into the kept image
// and put that, or put the kept image as it is.
int ZGLWindowGDIDisplayMethod::PresentEyes(ZGLAbstractWindow* window, ZGLImage& composed, ZGLImage& first,
                                           ZGLImage& second, ComposeFunction compose) {
  const ZGLSize size = composed.GetSize();
  {
    // The inner block ends the eye locks before the final Present, which needs only the composed
    // image.
    GdiEyeLocks eyes(first, second);
    if (eyes.Composable(size.w, size.h)) {
      auto* handle = static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle());
      int32_t pitch = 0;
      if (uint8_t* shared = ZPlatform::AcquireNativeWindowPixels(handle, size.w, size.h, pitch)) {
        // Describes the shared pixels as a 32-bit image of 4 bytes a pixel. The line pitch is the
        // one the platform reported, which need not be the width times 4.
        const ZGLImageInfo target = {formatARGB, 32, size.w, size.h, {0, 0}, 0, 4, pitch, 0};
        compose(this, target, shared, eyes.fInfo, eyes.f, eyes.sInfo, eyes.s);
        // On this way the kept image is not written, so it still holds whatever an earlier
        // composition left there.
        return ZPlatform::PutAcquiredNativeWindowPixels(handle) ? 0 : 1;
      }
      ZGLImageInfo info{};
      if (uint8_t* out = composed.LockBuffer(&info, lockReadWrite, nullptr)) {
        compose(this, info, out, eyes.fInfo, eyes.f, eyes.sInfo, eyes.s);
        composed.UnlockBuffer(lockReadWrite);
      }
    }
  }
  // Reached both after composing into the kept image and when nothing could be composed. Naming
  // the base class goes straight to the plain copy instead of back through an override.
  return ZGLWindowGDIDisplayMethod::Present(window, &composed, nullptr);
}

// Anaglyph.

void ZGLAnaglyphGDIDisplayMethod::OnClientSizeChanged(ZGLAbstractWindow*, int32_t width, int32_t height) {
  ResizeComposedImage(m_imageComposed, width, height);
}

namespace {

// One line of the anaglyph; Blue is the shift of the eyes' blue channel (0
// for B, G, R, A bytes, 16 for R, G, B, A), constant so the loop vectorises.
template <unsigned Blue>
void GdiAnaglyphLine(uint32_t* out, const uint32_t* f, const uint32_t* s, int32_t width) {
  // Red and blue are bytes 0 and 2 in either order, so one shift follows from the other: 16 or 0.
  constexpr unsigned Red = 16 - Blue;
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t fp = f[x], sp = s[x];
    const uint32_t b = (((fp >> Blue) & 0xFF) + ((sp >> Blue) & 0xFF)) >> 1;
    const uint32_t g = (fp >> 8) & 0xFF;
    // Half of red and a quarter each of green and blue. Each part is shifted before the sum, so
    // the most it can reach is 127 + 63 + 63 = 253, which cannot carry into the next byte.
    const uint32_t r = (((sp >> Red) & 0xFF) >> 1) + (((sp >> 8) & 0xFF) >> 2) + (((sp >> Blue) & 0xFF) >> 2);
    // The top byte of the target is kept, and the colours are written as B, G, R whatever the
    // order of the eyes.
    out[x] = (out[x] & 0xFF000000u) | r << 16 | g << 8 | b;
  }
}

}  // namespace

// The first argument is unused; it is there so that the function fits ComposeFunction and can be
// handed to PresentEyes.
void ZGLAnaglyphGDIDisplayMethod::ComposeInto(const void*, const ZGLImageInfo& outInfo, uint8_t* out,
                                              const ZGLImageInfo& firstInfo, const uint8_t* first,
                                              const ZGLImageInfo& secondInfo, const uint8_t* second) {
  // The channels in the eyes' byte order (that of the first image).
  const auto line = GdiIsRGBOrder(firstInfo) ? GdiAnaglyphLine<16> : GdiAnaglyphLine<0>;
  for (int32_t y = 0; y < outInfo.height; ++y) {
    // The row number is widened to 64 bits before the multiplication, so the byte offset of a
    // large image cannot overflow. Each image steps by its own pitch.
    line(reinterpret_cast<uint32_t*>(out + int64_t(y) * outInfo.pitchLine),
         reinterpret_cast<const uint32_t*>(first + int64_t(y) * firstInfo.pitchLine),
         reinterpret_cast<const uint32_t*>(second + int64_t(y) * secondInfo.pitchLine), outInfo.width);
  }
}

// The same composition without a window. The composed image is locked only once the eyes are known
// to fit it, and unlocked again if it turns out not to have 32 bits.
bool ZGLAnaglyphGDIDisplayMethod::Compose(ZGLImage& composed, ZGLImage& first, ZGLImage& second) {
  const ZGLSize size = composed.GetSize();
  GdiEyeLocks eyes(first, second);
  ZGLImageInfo info{};
  uint8_t* out = eyes.Composable(size.w, size.h) ? composed.LockBuffer(&info, lockReadWrite, nullptr) : nullptr;
  if (out == nullptr || info.depth != 32) {
    if (out != nullptr) {
      composed.UnlockBuffer(lockReadWrite);
    }
    return false;
  }
  ComposeInto(nullptr, info, out, eyes.fInfo, eyes.f, eyes.sInfo, eyes.s);
  composed.UnlockBuffer(lockReadWrite);
  return true;
}

// With only one eye there is nothing to merge and first is shown plainly; if first is the missing
// one, the base method returns 1.
int ZGLAnaglyphGDIDisplayMethod::Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage* second) {
  if (second == nullptr || first == nullptr) {
    return ZGLWindowGDIDisplayMethod::Present(window, first, nullptr);
  }
  return PresentEyes(window, m_imageComposed, *first, *second, ComposeInto);
}

int ZGLAnaglyphGDIDisplayMethod::SetStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method, uint32_t,
                                                      uint32_t) {
  return GdiIsMethod(method, kGdiAnaglyphView) ? 0 : -1;
}

bool ZGLAnaglyphGDIDisplayMethod::IsStereo() { return true; }

bool ZGLAnaglyphGDIDisplayMethod::IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method) {
  return GdiIsMethod(method, kGdiAnaglyphView);
}

// Interleaved.

void ZGLInterleavedGDIDisplayMethod::OnClientSizeChanged(ZGLAbstractWindow*, int32_t width, int32_t height) {
  ResizeComposedImage(m_imageComposed, width, height);
}

// Finds where the client area's corner lies on the screen and keeps whether that row, or column,
// is odd. Without a native window the old parity stays.
void ZGLInterleavedGDIDisplayMethod::OnWindowMoved(ZGLAbstractWindow* window) {
  auto* handle = window != nullptr ? static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle()) : nullptr;
  if (handle == nullptr) {
    return;
  }
  int32_t x = 0, y = 0;
  ZPlatform::NativeClientToScreen(handle, x, y);
  // The odd bit is doubled to stand at bit 1, the place of the exchange bit in m_nParameter, so
  // ComposeInto can combine the two with one XOR. A client area starting at screen row 101 gives
  // 2, one at row 100 gives 0.
  const uint32_t parity = (m_nParameter & 1) != 0 ? uint32_t(x & 1) * 2 : uint32_t(y & 1) * 2;
  // A move by an even number of lines leaves the picture right as it is, so only a change of
  // parity asks for a repaint.
  if (parity != m_nParity) {
    m_nParity = parity;
    window->PostUpdate(nullptr);
  }
}

namespace {

// One pixel to B, G, R, A from a source in R, G, B, A when swap is set.
inline uint32_t InterleavedPixel(uint32_t pixel, bool swap) {
  // Exchanges bytes 0 and 2 and leaves green and alpha in place: 0xFF102030 becomes 0xFF302010.
  return swap ? (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16 : pixel;
}

}  // namespace

// Row y of the result is row y of one eye, so each eye loses every other row rather than being
// scaled. The byte order of the even image is applied to both.
void ZGLInterleavedGDIDisplayMethod::InterleaveRows(const ZGLImageInfo& composed, uint8_t* out,
                                                    const ZGLImageInfo& even, const uint8_t* evenPixels,
                                                    const ZGLImageInfo& odd, const uint8_t* oddPixels) {
  const bool swap = GdiIsRGBOrder(even);
  for (int32_t y = 0; y < composed.height; ++y) {
    const bool fromEven = (y & 1) == 0;
    const auto* source = reinterpret_cast<const uint32_t*>(fromEven ? evenPixels + int64_t(y) * even.pitchLine
                                                                    : oddPixels + int64_t(y) * odd.pitchLine);
    auto* row = reinterpret_cast<uint32_t*>(out + int64_t(y) * composed.pitchLine);
    if (!swap) {
      // Copies the visible pixels only, width times 4 bytes, since the pitches of source and
      // target may differ.
      std::memcpy(row, source, size_t(composed.width) * 4);
      continue;
    }
    for (int32_t x = 0; x < composed.width; ++x) {
      row[x] = InterleavedPixel(source[x], true);
    }
  }
}

// Here the eye changes from pixel to pixel, so there is no whole row to copy, and each pixel goes
// through InterleavedPixel even when the order already fits.
void ZGLInterleavedGDIDisplayMethod::InterleaveColumns(const ZGLImageInfo& composed, uint8_t* out,
                                                       const ZGLImageInfo& even, const uint8_t* evenPixels,
                                                       const ZGLImageInfo& odd, const uint8_t* oddPixels) {
  const bool swap = GdiIsRGBOrder(even);
  for (int32_t y = 0; y < composed.height; ++y) {
    const auto* e = reinterpret_cast<const uint32_t*>(evenPixels + int64_t(y) * even.pitchLine);
    const auto* o = reinterpret_cast<const uint32_t*>(oddPixels + int64_t(y) * odd.pitchLine);
    auto* row = reinterpret_cast<uint32_t*>(out + int64_t(y) * composed.pitchLine);
    for (int32_t x = 0; x < composed.width; ++x) {
      row[x] = InterleavedPixel((x & 1) == 0 ? e[x] : o[x], swap);
    }
  }
}

void ZGLInterleavedGDIDisplayMethod::ComposeInto(const void* method, const ZGLImageInfo& outInfo, uint8_t* out,
                                                 const ZGLImageInfo& firstInfo, const uint8_t* first,
                                                 const ZGLImageInfo& secondInfo, const uint8_t* second) {
  // PresentEyes passes its own this as method, which is how a static function gets at the
  // parameter and the parity.
  const auto* self = static_cast<const ZGLInterleavedGDIDisplayMethod*>(method);
  // The eyes change places when just one of the exchange bit and the parity is set. With parameter
  // 0 and the window at screen row 100, client row 0 shows first; at row 101 the parity is 2,
  // client row 0 shows second, and client row 1, which is screen row 102, shows first. So first
  // stays on the even screen rows.
  const bool swap = ((self->m_nParameter ^ self->m_nParity) & 2) != 0;
  const ZGLImageInfo& evenInfo = swap ? secondInfo : firstInfo;
  const ZGLImageInfo& oddInfo = swap ? firstInfo : secondInfo;
  const uint8_t* even = swap ? second : first;
  const uint8_t* odd = swap ? first : second;
  if ((self->m_nParameter & 1) != 0) {
    InterleaveColumns(outInfo, out, evenInfo, even, oddInfo, odd);
  } else {
    InterleaveRows(outInfo, out, evenInfo, even, oddInfo, odd);
  }
}

int ZGLInterleavedGDIDisplayMethod::Present(ZGLAbstractWindow* window, ZGLImage* first, ZGLImage* second) {
  if (second == nullptr || first == nullptr) {
    return ZGLWindowGDIDisplayMethod::Present(window, first, nullptr);
  }
  return PresentEyes(window, m_imageComposed, *first, *second, ComposeInto);
}

// Returns -1, with nothing changed, for another method's name, and 0 otherwise.
int ZGLInterleavedGDIDisplayMethod::SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method,
                                                         uint32_t parameterLow, uint32_t parameterHigh) {
  if (!GdiIsMethod(method, kGdiInterleavedView)) {
    return -1;
  }
  // The same parameter again does nothing, unless parameterHigh is nonzero: that value is not
  // stored, but it lets the call go on to the repaint.
  if (parameterLow == m_nParameter && parameterHigh == 0) {
    return 0;
  }
  // Must be set before OnWindowMoved, which reads bit 0 to choose between the column and the row
  // of the window's position.
  m_nParameter = parameterLow;
  OnWindowMoved(window);
  // Asked for even when the parity stayed the same, because a new parameter alone changes the
  // picture and OnWindowMoved repaints only for a new parity.
  if (window != nullptr && window->GetWindowHandle() != nullptr) {
    window->PostUpdate(nullptr);
  }
  return 0;
}

bool ZGLInterleavedGDIDisplayMethod::IsStereo() { return true; }

bool ZGLInterleavedGDIDisplayMethod::IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method) {
  return GdiIsMethod(method, kGdiInterleavedView);
}

}  // namespace ZorvikGL

// "NVStereoBLT" has no device here: no method is made for it.
ZorvikGL::ZGLWindowDisplayMethod* zglCreateGDIDisplayMethod(const char16_t* method) {
  if (ZorvikGL::GdiIsMethod(method, ZorvikGL::kGdiAnaglyphView)) {
    return new ZorvikGL::ZGLAnaglyphGDIDisplayMethod;
  }
  if (ZorvikGL::GdiIsMethod(method, ZorvikGL::kGdiInterleavedView)) {
    return new ZorvikGL::ZGLInterleavedGDIDisplayMethod;
  }
  return nullptr;
}
