// ZorvikGL::ZGLScreenCapture: what one streaming client sees: the capture
// target (an area of the desktop, or one window's client area) and the
// image each video frame is captured into; and zglInjectKeyEvent, a key of
// the client pressed or released on the desktop.
//
// The image is a 32-bit formatRGB image (bytes blue, green, red and a fourth
// byte the display leaves as it is), rows from the top, whose pixels lie in
// shared image memory, so that the display server writes a frame straight
// into it. It is made at the first capture after its size changed, so a
// client that never streams holds no pixels.
//
// Threads: the target and the image change under the client's video lock;
// capture runs on the video thread.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZPlatform {
class DisplayCapture;
}

namespace ZorvikGL {

class ZGLScreenCapture : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLScreenCapture, VKLObject)

 public:
  // What a capture step came to.
  enum CaptureResult {
    captureDone = 0,
    captureSkipped = 1,     // nothing this frame (an iconified window, a size that changed meanwhile…)
    captureWindowGone = 2,  // the window no longer exists
    captureNoDisplay = 3    // no X display to read (none, or a session without X)
  };

  ZGLScreenCapture();
  ~ZGLScreenCapture() override;
  ZGLScreenCapture(const ZGLScreenCapture&) = delete;
  ZGLScreenCapture& operator=(const ZGLScreenCapture&) = delete;

  // Stores the size; the image is made anew (empty for a size of 0) at the
  // next capture when it differs from the stored one.
  void Resize(int width, int height);
  // Captures the target into the image.
  CaptureResult Capture();

  // The information of the pictures the server captures and codes: 32-bit
  // formatRGB pixels of width × height, rows from the top, packed.
  static ZGLImageInfo GetPictureInfo(int width, int height);

  // The whole primary screen: the primary monitor's area (the first
  // monitor's when none is primary), else the screen's; {0, 0, 0, 0}
  // without a display.
  static ZGLImageRect GetPrimaryScreenArea();

  uint64_t m_hWindow = 0;  // the window captured; 0 for the desktop
  // Set by every selection of a target; kept for the desktop's layered
  // windows, which the display always shows.
  bool m_bLayered = false;
  int32_t m_nSourceX = 0;  // the desktop area's top-left corner on the screen
  int32_t m_nSourceY = 0;
  int32_t m_nWidth = 0;  // the image's size
  int32_t m_nHeight = 0;
  ZGLImage m_image;

 private:
  // Makes the image when its size is not the stored one: false when there
  // is nothing to capture into.
  bool PrepareImage();

  ZPlatform::DisplayCapture* m_pDisplay;
};

}  // namespace ZorvikGL

extern "C" {

// Presses (release false) or releases the key of a virtual-key code (its
// low byte). Releasing Shift, left Shift or right Shift also releases Shift;
// releasing Control, left or right Control also releases Control. Does
// nothing without a display.
void zglInjectKeyEvent(int64_t code, bool release);

}  // extern "C"
