// ZorvikGL::ZGLSharedCapture: the pictures of one capture target (an area of
// the desktop, or one window's client area) that every client watching it
// codes from. A round's capture serves every client whose round falls at or
// before it; clients at half scale share one reduction of it. Counted: each
// client that watches the target holds a reference, and the last release
// frees the pictures and gives back what the capture holds on the X server.
//
// Layer 0 is the captured picture; layer 1, made when a client first asks
// for it, its half-size reduction (the 2 × 2 means of the image operations),
// brought up to date only where layer 0 changed. Sources of the caller's own
// (CreatePrivate) are never shared and take their pictures from Feed.
//
// Threads: the registry has a lock of its own; captures, reductions, feeds
// and attaching viewers hold GetLock() exclusively, coding from the layers
// holds it shared. No other source's lock is taken under it.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "app/zgl_capture_layer.h"
#include "common/system/s_signal_event.h"
#include "common/system/vkl_object.h"
#include "linux/platform/pf_display_capture.h"

namespace ZorvikGL {

struct ZGLImageBuffer;

class ZGLSharedCapture : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSharedCapture, VKLObject)

 public:
  // What a source captures: window 0 for the area at (x, y) of the size
  // given, else that window (whose size follows the window; x and y are not
  // used).
  struct Target {
    uint64_t window;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
  };

  // The registered source of target, made when missing, with a reference
  // for the caller.
  static ZGLSharedCapture* Acquire(const Target& target);
  // A source of the caller's own with its one reference.
  static ZGLSharedCapture* CreatePrivate();
  // Registered sources (tests).
  static unsigned GetSourceCount();

  void AddRef();
  // The last release unregisters and deletes the source.
  void Release();

  std::shared_mutex& GetLock() { return m_lock; }
  // Captures taken of the target (reads of the display).
  uint64_t GetCaptureCount() const { return __atomic_load_n(&m_nCaptures, __ATOMIC_RELAXED); }
  bool IsPrivate() const { return m_bPrivate; }
  bool HasTarget(const Target& target) const;

  // What a capture came to: the values of ZGLScreenCapture::CaptureResult.
  // Under GetLock() held exclusively: makes layer 0 width × height (a window
  // target's size) and captures the target into it, unless the last capture
  // was taken for a round at or after roundTime (and whole, when whole is
  // asked for). Only the rows the display reports changed are read, and
  // only the blocks they touch compared; the whole target when whole is
  // asked for (a full refresh, a client's intra request), after a size
  // change, and where the display cannot tell (no Damage extension).
  //
  // The last capture also serves, without reading anything, when the
  // display tells that nothing changed since (unless whole is asked for):
  // the clients whose rounds one notice of a change started take one
  // capture between them.
  int Capture(int width, int height, double roundTime, bool whole);
  // What a viewer that last saw layer 0 at generation seen has to code (a
  // value of ZGLScreenCapture::ChangeState): changed when the display
  // reported a change not captured yet, or layer 0 moved on since; unknown
  // where the display cannot tell (no Damage extension, before the first
  // capture). Until event goes on the watch list (first), and is set
  // at the display's next report of a change.
  int WatchChanges(SSystem::SSignalEvent* event, int64_t seen);
  // Takes event off the watch list.
  void Unwatch(SSystem::SSignalEvent* event) { m_watchers.RemoveEvent(event); }
  // Under GetLock() held exclusively: picture (32-bit pixels) becomes layer
  // 0's next generation, as a capture that reads the whole target (changes
  // null) or, like one told what changed, only the count rectangles of
  // changes (the rest of picture must be as before).
  bool Feed(const ZGLImageBuffer* picture, const ZGLImageRect* changes, unsigned count);
  // Under GetLock() held exclusively: layer 0, or layer 1 brought up to
  // layer 0's generation (null when a half-size picture would be empty or
  // there is no memory).
  ZGLCaptureLayer& GetLayer() { return m_layers[0]; }
  ZGLCaptureLayer* GetHalfLayer();

 // Rows of the target read together.
  struct RowBand {
    int first;
    int count;
  };

 private:
  ZGLSharedCapture(const Target& target, bool shared);
  // The display's notice of a change (on its notice reader).
  static void OnDisplayChange(void* source);
  ZPlatform::DisplayCaptureResult ReadRows(const ZPlatform::DisplayCaptureTarget& target, int first, int count);
  ~ZGLSharedCapture() override;

  int m_nRefCount = 1;
  Target m_target;
  bool m_bPrivate;
  std::shared_mutex m_lock;
  ZPlatform::DisplayCapture* m_pDisplay = nullptr;
  ZGLCaptureLayer m_layers[2];
  // The round the last capture was taken for, whether it read the whole
  // target, and the layer-0 generation layer 1 was last reduced from.
  double m_rCaptureRound = -1;
  bool m_bCaptureWhole = false;
  int64_t m_nHalfSource = -1;
  uint64_t m_nCaptures = 0;
  // The events of the clients waiting for the target to change.
  SSystem::SEventSignalNotifier m_watchers;
  // The changes the display reported for the capture being taken.
  std::vector<ZPlatform::DisplayRect> m_changes;
  uint64_t m_nHalfResizes = 0;
};

}  // namespace ZorvikGL
