// A window with a tree of sprites that the engine draws through OpenGL: a
// background, three rectangles (one turned, one half transparent) and a
// child of a moving parent. Once the frames are on the screen the program
// reads its own window back through the engine's display capture and checks
// that the middle of each opaque rectangle shows its colour; then it keeps
// the window open for the seconds asked for, moving the parent a little
// each frame, and closes it.
//   example_sprite_window [SECONDS]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/system/s_signal_event.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_display_capture.h"
#include "linux/platform/pf_window.h"

namespace {

using ZorvikGL::ZGLSprite;
using ZorvikGL::ZGLSpriteRectangle;
using ZorvikGL::ZGLWindowSprite;

constexpr int kWidth = 240;
constexpr int kHeight = 160;

ZGLSpriteRectangle* Rectangle(double x, double y, int width, int height, uint32_t argb) {
  auto* sprite = new ZGLSpriteRectangle;
  sprite->SetRectStyle({width, height, argb});
  sprite->SetPosition(x, y);
  return sprite;
}

// Waits until a frame that begins after the call has been presented: the
// second render pass to end from now (the first may have begun before).
bool WaitForPresentedFrame(ZGLWindowSprite& window) {
  for (int pass = 0; pass < 2; ++pass) {
    SSystem::SSignalEvent ended;
    ended.Create(false);
    window.PostMonitorEvent(&ended);
    window.ZorvikGL::ZGLWindow::PostUpdate(nullptr);
    if (ended.Wait(20000) != 0) {
      return false;
    }
  }
  return true;
}

// Whether each channel of the pixel (0x..RRGGBB) lies within 2 of argb's.
bool ShowsColour(uint32_t pixel, uint32_t argb) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((pixel >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) > 2) {
      return false;
    }
  }
  return true;
}

// The window's client area as its pixels now stand, read back by the
// display capture; empty when the display cannot capture it.
std::vector<uint32_t> ReadWindow(ZGLWindowSprite& window) {
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  const ZPlatform::DisplayCaptureTarget target = {reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight,
                                                  kWidth * 4, -1, nullptr};
  const uint64_t id = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window.GetWindowHandle()));
  ZPlatform::DisplayCapture capture;
  if (capture.CaptureWindow(id, target) != ZPlatform::displayCaptured) {
    pixels.clear();
  }
  return pixels;
}

int Run(ZGLWindowSprite& window, double seconds) {
  window.SetFillBackColor(0xFF203040, true);
  window.AddOwnedChild(Rectangle(20, 30, 60, 40, 0xFFE04020));
  ZGLSprite* turned = Rectangle(140, 30, 50, 30, 0xFF30C060);
  turned->SetCenterPosition(25, 15);
  turned->SetRotation(30);
  window.AddOwnedChild(turned);
  ZGLSprite* faded = Rectangle(60, 100, 120, 40, 0xFF4060F0);
  faded->SetTransparency(128);
  window.AddOwnedChild(faded);
  // A parent that moves carries its child along.
  ZGLSpriteRectangle* parent = Rectangle(170, 90, 50, 50, 0xFFF0E040);
  parent->AddOwnedChild(Rectangle(10, 10, 30, 30, 0xFF802080));
  window.AddOwnedChild(parent);

  if (window.CreateWindow(u"Sprites", kWidth, kHeight, 0, nullptr) != 0 || !WaitForPresentedFrame(window)) {
    std::fprintf(stderr, "the window did not open or show a frame\n");
    return 1;
  }
  const std::vector<uint32_t> screen = ReadWindow(window);
  const struct {
    int x, y;
    uint32_t argb;
  } expected[] = {{50, 50, 0xFFE04020}, {140, 30, 0xFF30C060}, {195, 115, 0xFF802080}, {5, 5, 0xFF203040}};
  int wrong = 0;
  for (const auto& point : expected) {
    const uint32_t pixel = screen.empty() ? 0 : screen[size_t(point.y) * kWidth + point.x];
    if (!ShowsColour(pixel, point.argb)) {
      std::fprintf(stderr, "(%d, %d) shows %06X, not %06X\n", point.x, point.y, pixel & 0xFFFFFF,
                   point.argb & 0xFFFFFF);
      ++wrong;
    }
  }
  if (wrong == 0) {
    std::printf("the window shows its sprites\n");
  }
  for (int frame = 0; frame < seconds * 60; ++frame) {
    parent->SetPosition(170 - 20 * std::sin(frame / 30.0), 90);
    WaitForPresentedFrame(window);
  }
  window.CloseWindow();
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ZPlatform::IsWindowSystemAvailable()) {
    std::fprintf(stderr, "no display to open a window on\n");
    return 2;
  }
  ZorvikGL::Initialize();
  int status;
  {
    ZGLWindowSprite window;
    status = Run(window, argc > 1 ? std::atof(argv[1]) : 0.0);
  }
  ZorvikGL::Finalize();
  return status;
}
