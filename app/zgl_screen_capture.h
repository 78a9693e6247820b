// ZorvikGL::ZGLScreenCapture: what one streaming client sees: the capture
// target (an area of the desktop, or one window's client area) and the
// pictures each video frame is coded from; and zglInjectKeyEvent, a key of
// the client pressed or released on the desktop.
//
// The pictures belong to the target's shared capture (ZGLSharedCapture),
// which every client watching the same target uses: one capture per round
// serves them all. The client keeps a viewer of the layer it codes from
// (the captured picture, or its half-size reduction), through which it
// compares each frame with the one it coded last. The shared capture is
// taken at the first capture after the target changed, so a client that
// never streams holds no pixels.
//
// Threads: the target changes under the client's video lock; capture runs
// on the video thread.
#pragma once

#include <cstdint>

#include <shared_mutex>

#include "app/zgl_capture_layer.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace SSystem {
class SSignalEvent;
}

namespace ZorvikGL {

class ZGLSharedCapture;
struct ZGLImageBuffer;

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
  // What the client knows of changes to its target since its last capture.
  enum ChangeState {
    changesUnknown = 0,  // nothing tells (no Damage extension, nothing captured yet): capture to see
    unchanged = 1,
    changed = 2
  };

  ZGLScreenCapture();
  ~ZGLScreenCapture() override;
  ZGLScreenCapture(const ZGLScreenCapture&) = delete;
  ZGLScreenCapture& operator=(const ZGLScreenCapture&) = delete;

  // Stores the size of the picture; a window target's shared capture takes
  // it at the next capture.
  void Resize(int width, int height);
  // Brings the target's shared capture up to the round at roundTime (on the
  // clock of ZGLVideoFramePacer): captures it, unless a capture taken for a
  // round at or after roundTime is there already. whole reads all of the
  // target (a full refresh, an intra request).
  CaptureResult Capture(double roundTime, bool whole);
  // Whether the target changed since the client's last capture (a new
  // target counts as changed). Unless it cannot be told, event (borrowed
  // until StopWatching, or the next target) is set when the display next
  // reports a change.
  ChangeState WatchChanges(SSystem::SSignalEvent* event);
  void StopWatching();
  // Makes picture (32-bit pixels) the next captured picture, in a shared
  // capture of this client's own (tests, benchmarks): all of it, or only
  // the count rectangles of changes (ZGLSharedCapture::Feed).
  bool Feed(const ZGLImageBuffer* picture, const ZGLImageRect* changes = nullptr, unsigned count = 0);
  // The layer the client codes from: the captured picture, or its half-size
  // reduction; null before a capture, or when half the picture is empty.
  // Attaches the viewer to it (comparing the next frame with what the client
  // coded last, from whichever layer). Under GetLock() held exclusively.
  ZGLCaptureLayer* PrepareLayer(bool half);
  // The lock of the shared capture (after a capture or a feed).
  std::shared_mutex& GetLock();
  ZGLCaptureLayer::Viewer& GetViewer() { return m_viewer; }
  // The captured picture (null before a capture), for the client's tests
  // under the video lock; the shared capture it comes from.
  const ZGLImageBuffer* GetPicture();
  ZGLSharedCapture* GetShared() const { return m_pShared; }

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
  int32_t m_nWidth = 0;  // the picture's size
  int32_t m_nHeight = 0;

 private:
  // Leaves the current shared capture and takes next. With keepCoded the
  // picture coded last is saved whole when the next one has its size, so
  // that the next frame is compared with it (a client that goes keeps
  // nothing: a copy of a whole screen for each client leaving at once was
  // most of what a crowd of clients cost).
  void SwitchTo(ZGLSharedCapture* next, bool keepCoded);

  ZGLSharedCapture* m_pShared = nullptr;
  ZGLCaptureLayer::Viewer m_viewer;
  // The event that waits for the shared capture's changes, and the
  // generation of its captured picture the client saw last.
  SSystem::SSignalEvent* m_pWatching = nullptr;
  int64_t m_nSeen = -1;
};

}  // namespace ZorvikGL

extern "C" {

// Presses (release false) or releases the key of a virtual-key code (its
// low byte). Releasing Shift, left Shift or right Shift also releases Shift;
// releasing Control, left or right Control also releases Control. Does
// nothing without a display.
void zglInjectKeyEvent(int64_t code, bool release);

}  // extern "C"
