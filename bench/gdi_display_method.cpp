// One anaglyph frame of 1280 x 720: the engine's display method (compose the
// two eye images into its composed image, put it into the window through
// shared memory) next to a plain loop doing the same arithmetic straight
// into a shared-memory image of its own and putting that (XShmPutImage,
// then a round trip, as the engine does). Run inside a test desktop
// (scripts/desktop-session.sh); frames per second are the items per second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_gdi_display_method.h"
#include "support/bare_window.h"

namespace {

constexpr int kFrameWidth = 1280, kFrameHeight = 720;

// Eye pixels, B, G, R, A, the same for both sides.
std::vector<uint32_t> EyePixels(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> pixels(size_t(kFrameWidth) * kFrameHeight);
  for (uint32_t& p : pixels) {
    p = random() | 0xFF000000u;
  }
  return pixels;
}

void FillEye(ZorvikGL::ZGLImage& image, const std::vector<uint32_t>& pixels) {
  image.CreateBuffer(kFrameWidth, kFrameHeight, ZorvikGL::formatARGB, 32);
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* out = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  for (int y = 0; y < kFrameHeight; ++y) {
    std::memcpy(out + int64_t(y) * info.pitchLine, &pixels[size_t(y) * kFrameWidth], kFrameWidth * 4);
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

int64_t IgnoreMessage(void*, const ZPlatform::WindowMessage& message) {
  return ZPlatform::DefaultWindowProcedure(message);
}

void EngineAnaglyph(benchmark::State& state) {
  SSystem::Initialize();
  {
    ZPlatform::NativeWindowParams params{};
    params.title = "anaglyph";
    params.width = kFrameWidth;
    params.height = kFrameHeight;
    params.procedure = IgnoreMessage;
    ZPlatform::NativeWindow* native = ZPlatform::CreateNativeWindow(params);
    if (native == nullptr) {
      state.SkipWithError("no display: run inside scripts/desktop-session.sh");
      SSystem::Finalize();
      return;
    }
    ZPlatform::ShowNativeWindow(native, true);
    ZorvikTest::BareWindow window(native);
    ZorvikGL::ZGLImage right, left;
    FillEye(right, EyePixels(1));
    FillEye(left, EyePixels(2));
    ZorvikGL::ZGLAnaglyphGDIDisplayMethod method;
    method.OnClientSizeChanged(&window, kFrameWidth, kFrameHeight);
    for (auto _ : state) {
      if (method.Present(&window, &right, &left) != 0) {
        state.SkipWithError("the frame was not put");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
    ZPlatform::DestroyNativeWindow(native, [](void*, const ZPlatform::WindowMessage&) {}, nullptr);
  }
  SSystem::Finalize();
}

// The same frame as a C programmer would write it with Xlib alone.
void PlainAnaglyph(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh");
    return;
  }
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kFrameWidth, kFrameHeight,
                                            0, 0, 0);
  XMapWindow(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                  ZPixmap, nullptr, &segment, kFrameWidth, kFrameHeight);
  segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * kFrameHeight, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  const std::vector<uint32_t> right = EyePixels(1), left = EyePixels(2);
  for (auto _ : state) {
    for (int y = 0; y < kFrameHeight; ++y) {
      const uint32_t* f = &right[size_t(y) * kFrameWidth];
      const uint32_t* s = &left[size_t(y) * kFrameWidth];
      auto* out = reinterpret_cast<uint32_t*>(image->data + y * image->bytes_per_line);
      for (int x = 0; x < kFrameWidth; ++x) {
        const uint32_t blue = ((f[x] & 0xFF) + (s[x] & 0xFF)) >> 1;
        const uint32_t green = (f[x] >> 8) & 0xFF;
        const uint32_t red = ((s[x] >> 16 & 0xFF) >> 1) + ((s[x] >> 8 & 0xFF) >> 2) + ((s[x] & 0xFF) >> 2);
        out[x] = (out[x] & 0xFF000000u) | red << 16 | green << 8 | blue;
      }
    }
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, kFrameWidth, kFrameHeight, False);
    XSync(display, False);
  }
  state.SetItemsProcessed(state.iterations());
  XShmDetach(display, &segment);
  XSync(display, False);
  shmdt(segment.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

BENCHMARK(EngineAnaglyph)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(PlainAnaglyph)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
