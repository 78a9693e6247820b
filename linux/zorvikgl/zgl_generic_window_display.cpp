// The display side of the generic window: where it is created and where it
// stands, conversions between display coordinates and the screen, the
// pointer, the monitor's refresh rate, the icon from the settings and the
// images of a layered window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/system/s_environment_interface.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/window/zgl_window_display_method.h"
#include "common/zorvikgl/window/zgl_window_display_method_producer.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "common/zorvikgl/zgl_display_mode.h"
#include "common/zorvikgl/zgl_image.h"
#include "linux/platform/pf_display_input.h"
#include "linux/platform/pf_display_windows.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "linux/zorvikgl/zgl_menu_view.h"
#include "linux/zorvikgl/zgl_window_menu.h"

namespace ZorvikGL {

// A level above 2 takes up the new setting by going down to 0 and back: at level 3 the calls are
// 3, 0, 3. At 2 or less, without a window, or when the value is unchanged, only the flag is
// stored.
int ZGLGenericWindow::EnableChangePhysicalMode(bool enable) {
  const bool changed = enable != m_bChangePhysicalMode;
  m_bChangePhysicalMode = enable;
  if (m_bExists.load() && changed && m_nLevel > 2) {
    // Kept in a local so that the second call asks for the level held before the first one,
    // whatever m_nLevel has become by then.
    const int level = m_nLevel;
    ChangeCooperationLevel(0);
    ChangeCooperationLevel(level);
  }
  return 0;
}

int ZGLGenericWindow::InitWindowPosition(int x, int y, const int32_t* exteriorSize) {
  m_ptInitial[0] = x;
  m_ptInitial[1] = y;
  m_bInitialPosition = true;
  // A null size leaves the size and flag of an earlier call in force, so position and size can be
  // set independently.
  if (exteriorSize != nullptr) {
    m_sizeInitial[0] = exteriorSize[0];
    m_sizeInitial[1] = exteriorSize[1];
    m_bInitialSize = true;
  }
  return 0;
}

// On failure point and size are left untouched, so a caller must test the result before reading
// them. size may be null when only the corner is wanted.
int ZGLGenericWindow::GetNormalWindowPosition(int32_t point[2], int32_t* size) {
  if (!m_bExists.load()) {
    return 1;
  }
  // Lives on the caller's stack; that works because the marshalled call hands back its result only
  // once the lambda has run or will not run.
  struct Query {
    int32_t frame[4];
  } query{};
  const int result = CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        int32_t* frame = static_cast<Query*>(argument)->frame;
        int32_t client[4], borders[4];
        const int32_t* saved = window->m_bordersSaved;
        // From level 3 up the client area covers the monitor, so the rectangle and borders saved
        // earlier stand in for the live ones. Otherwise both are read from the platform window.
        if (window->m_nLevel >= 3) {
          std::copy(window->m_rectSaved, window->m_rectSaved + 4, client);
        } else if (ZPlatform::GetNativeClientRect(window->m_hWindow.load(), client)) {
          ZPlatform::GetNativeFrameExtents(window->m_hWindow.load(), borders);
          saved = borders;
        } else {
          return 1;
        }
        // The whole window: the client area with the frame around it.
        frame[0] = client[0] - saved[0];
        // Rectangles are x, y, width, height; borders are left, top, right, bottom. A client area
        // of 100, 80, 640, 480 with borders 4, 30, 4, 4 gives a frame of 96, 50, 648, 514.
        frame[1] = client[1] - saved[1];
        frame[2] = client[2] + saved[0] + saved[2];
        frame[3] = client[3] + saved[1] + saved[3];
        return 0;
      },
      &query);
  if (result != 0) {
    return 1;
  }
  point[0] = query.frame[0];
  point[1] = query.frame[1];
  if (size != nullptr) {
    size[0] = query.frame[2];
    size[1] = query.frame[3];
  }
  return 0;
}

int ZGLGenericWindow::GetInternalDisplayPosition(int32_t renderRect[4], int32_t displayRect[4]) {
  if (!m_bExists.load() || m_pProducer == nullptr) {
    return 1;
  }
  // displayRect comes from the producer's viewport on both paths; only renderRect has a fallback
  // when the producer reports no internal rectangle.
  m_pProducer->GetViewportRect(displayRect);
  if (m_pProducer->GetInternalDisplayRect(renderRect)) {
    return 0;
  }
  // The client area as it stands (the size it was given last, so a
  // minimised window keeps its size).
  renderRect[0] = renderRect[1] = 0;
  renderRect[2] = m_sizeClient[0];
  renderRect[3] = m_sizeClient[1];
  return 0;
}

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Narrowing to float first absorbs tiny
// errors from the conversions, so 2.49999999 becomes 2.5 and then 3. Whole numbers stay exact up
// to 16777216.
int32_t RoundedCoordinate(double value) { return int32_t(std::lround(float(value))); }

}  // namespace

// Converts in place and returns the same pointer. Without a producer or a window the point comes
// back unchanged, which is how MoveCursorPosition ends up treating its input as screen pixels.
double* ZGLGenericWindow::ScreenPositionFromClient(double point[2]) {
  if (m_pProducer == nullptr || !m_bExists.load()) {
    return point;
  }
  CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        auto* p = static_cast<double*>(argument);
        // The producer's mapping runs first, in doubles, and rounding follows because the platform
        // call works on whole pixels.
        window->m_pProducer->DisplayToClient(p);
        int32_t x = RoundedCoordinate(p[0]), y = RoundedCoordinate(p[1]);
        ZPlatform::NativeClientToScreen(window->m_hWindow.load(), x, y);
        p[0] = x;
        p[1] = y;
        return 0;
      },
      point);
  return point;
}

// The reverse of ScreenPositionFromClient with the steps in opposite order: whole screen pixels to
// client pixels, then the producer's mapping, whose result may be fractional and is not rounded
// here.
double* ZGLGenericWindow::ClientPositionFromScreen(double point[2]) {
  if (m_pProducer == nullptr || !m_bExists.load()) {
    return point;
  }
  CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        auto* p = static_cast<double*>(argument);
        int32_t x = RoundedCoordinate(p[0]), y = RoundedCoordinate(p[1]);
        ZPlatform::NativeScreenToClient(window->m_hWindow.load(), x, y);
        p[0] = x;
        p[1] = y;
        window->m_pProducer->ClientToDisplay(p);
        return 0;
      },
      point);
  return point;
}

int ZGLGenericWindow::MoveCursorPosition(int x, int y, int64_t) {
  double point[2] = {double(x), double(y)};
  if (m_bExists.load()) {
    ScreenPositionFromClient(point);
  }
  ZPlatform::InjectPointerMove(RoundedCoordinate(point[0]), RoundedCoordinate(point[1]));
  return 0;
}

int ZGLGenericWindow::GetCursorPosition(int32_t point[2], int64_t) {
  int32_t x = 0, y = 0;
  ZPlatform::ReadDisplayPointer(x, y);
  double position[2] = {double(x), double(y)};
  if (m_bExists.load()) {
    ClientPositionFromScreen(position);
  }
  point[0] = RoundedCoordinate(position[0]);
  point[1] = RoundedCoordinate(position[1]);
  return 0;
}

int ZGLGenericWindow::GetMonitorFrequency() {
  if (!m_bExists.load()) {
    return 0;
  }
  int32_t rect[4];
  // The rectangle is fetched before the window lock is taken here, so this function does not
  // itself hold the lock while waiting for the UI thread, whose callbacks need it.
  const int found = CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        return ZPlatform::GetNativeClientRect(window->m_hWindow.load(), static_cast<int32_t*>(argument)) ? 0 : 1;
      },
      rect);
  if (found != 0) {
    return 0;
  }
  // Covers the use of m_pDisplayMode until the function returns. The device name filled in by the
  // rectangle lookup selects the monitor whose rate is read.
  WindowLock lock(*this);
  SSystem::SString device;
  if (m_pDisplayMode->GetMonitorFromRect(device, {rect[0], rect[1], rect[2], rect[3]}, nullptr) == nullptr) {
    return 0;
  }
  return m_pDisplayMode->GetDisplayFrequency(device.GetString());
}

void ZGLGenericWindow::LoadWindowIcon() {
  SSystem::SEnvironmentInterface::DefaultLease lease;
  SSystem::SEnvironmentInterface* environment = lease.Get();
  SSystem::SString path;
  // The second key is tried only when the first lookup fails. A first key that is found but holds
  // an empty path ends the search, and no icon is set.
  if (environment == nullptr || !(environment->GetEnvironmentString(path, u"script\\icon\\src") ||
                                  environment->GetEnvironmentString(path, u"veldrin\\icon\\src"))) {
    return;
  }
  ZGLImage icon;
  if (path.IsEmpty() || icon.LoadImageFile(path.GetString()) != 0 ||
      icon.NormalizeFormat(formatARGB, 32, 0, 0, 0) != 0) {
    return;
  }
  ZGLImageInfo info{};
  const uint8_t* pixels = icon.LockBuffer(&info, lockRead, nullptr);
  if (pixels == nullptr) {
    return;
  }
  // Rows packed one after another, top first, as the window manager reads them.
  std::vector<uint32_t> argb(size_t(info.width) * size_t(info.height));
  // Copied row by row since the image's line pitch may differ from width times 4: with a width of
  // 3 and a pitch of 16, 12 bytes are taken from offsets 0, 16, 32 and so on. The signed 64-bit
  // product also allows a negative pitch.
  for (int32_t y = 0; y < info.height; ++y) {
    std::memcpy(&argb[size_t(y) * size_t(info.width)], pixels + int64_t(y) * info.pitchLine, size_t(info.width) * 4);
  }
  icon.UnlockBuffer(lockRead);
  ZPlatform::SetNativeWindowIcon(m_hWindow.load(), info.width, info.height, argb.data());
}

void ZGLGenericWindow::PrepareLayeredBuffers() {
  if (!m_bExists.load() || !IsLayeredWindow()) {
    return;
  }
  if (m_pLayeredColor == nullptr) {
    m_pLayeredColor = new ZGLImage;
    m_pLayeredSecond = new ZGLImage;
  }
  // The colour image's size speaks for both, as the two are created together below. An unchanged
  // client size keeps the existing buffers.
  const ZGLSize size = m_pLayeredColor->GetSize();
  if (size.w == m_sizeClient[0] && size.h == m_sizeClient[1]) {
    return;
  }
  // B, G, R, A whatever the renderer's default: the bytes go to the window.
  m_pLayeredColor->CreateBuffer(m_sizeClient[0], m_sizeClient[1], formatARGB, 32);
  m_pLayeredSecond->CreateBuffer(m_sizeClient[0], m_sizeClient[1], formatZ, 32);
}

void ZGLGenericWindow::UpdateLayeredWindow() {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (!m_bExists.load() || !IsLayeredWindow() || m_pLayeredColor == nullptr) {
    return;
  }
  ZGLImageInfo info{};
  const uint8_t* pixels = m_pLayeredColor->LockBuffer(&info, lockRead, nullptr);
  if (pixels == nullptr) {
    return;
  }
  // Any other layout is skipped without an error, but the buffer is still unlocked below.
  if (info.depth == 32 && info.pitchLine > 0) {
    ZPlatform::PutNativeWindowPixels(handle, pixels, info.width, info.height, info.pitchLine);
  }
  m_pLayeredColor->UnlockBuffer(lockRead);
}

int ZGLGenericWindow::AttachMenu(ZGLWindowMenu* menu) {
  // The old menu's link to this window is cleared before m_refMenu is reassigned, so previous is
  // not used after that reference lets go of it. Attaching the same menu again skips this step.
  ZGLWindowMenu* previous = m_refMenu.Get();
  if (previous != nullptr && previous != menu) {
    previous->m_refWindow = nullptr;
  }
  m_refMenu = menu;
  if (menu != nullptr) {
    menu->m_refWindow = this;
  }
  // ApplyMenuBar works from this handle alone, so it must be set before the marshalled call.
  // Without a window only the fields change.
  m_hMenu = menu != nullptr ? menu->m_hMenu : nullptr;
  if (m_bExists.load()) {
    CallMethodOnUIThread(
        [](ZGLGenericWindow* window, void*) {
          window->ApplyMenuBar();
          return 0;
        },
        nullptr);
  }
  return 0;
}

void ZGLGenericWindow::ApplyMenuBar() {
  delete m_pMenuBar;
  // Cleared at once, so that no pointer to the deleted bar remains when there is no menu to show.
  m_pMenuBar = nullptr;
  if (m_hMenu != nullptr) {
    m_pMenuBar = ZGLMenuView::CreateMenuBar(m_hMenu, m_hWindow.load());
  }
}

void ZGLGenericWindow::OnMenuCommand(uint32_t id) {
  SSystem::SString name;
  if (!ZGLWindowMenu::GetCommandName(id, name)) {
    return;  // unnamed items reach no command
  }
  // The name is looked up before locking; m_pCommand is tested and called under the same lock, so
  // it is not tested in one hold and used in another.
  WindowLock lock(*this);
  if (m_pCommand != nullptr) {
    m_pCommand->OnCommand(this, name.GetString(), 0, 0, 0);
  }
}

int ZGLGenericWindow::SetExteriorBackgroundFrame(int flags, uint32_t rgb, ZGLImage* tile, ZGLImage* left,
                                                 ZGLImage* right, ZGLImage* upper, ZGLImage* under) {
  WindowLock lock(*this);
  m_framework.SetExteriorBackground(flags, rgb, tile, left, right, upper, under);
  if (m_bExists.load()) {
    PostUpdate(nullptr);
  }
  return 0;
}

bool ZGLGenericWindow::IsSupportedStereoDisplayMode(const char16_t* method) {
  return m_pProducer != nullptr && m_pProducer->IsSupportedStereoDisplayMode(this, method);
}

int ZGLGenericWindow::SetStereoDisplayMode(const char16_t* method, uint64_t parameter) {
  struct Call {
    const char16_t* method;
    uint64_t parameter;
  } call{method, parameter};
  auto run = [](ZGLGenericWindow* window, void* argument) {
    const auto* c = static_cast<Call*>(argument);
    return window->OnSetStereoDisplayMode(c->method, c->parameter);
  };
  // Without the platform window the producer is changed here and now.
  return m_bExists.load() ? CallMethodOnUIThread(run, &call) : run(this, &call);
}

// If the current producer does not support the method, a display method is looked for.
// "AnaglyphView" then wraps a plain producer, a following "InterleavedView" reuses that wrapper
// with its method exchanged, and an id with no display method removes the wrapper. The producer
// left standing gives the answer.
int ZGLGenericWindow::OnSetStereoDisplayMode(const char16_t* method, uint64_t parameter) {
  if (m_pProducer == nullptr) {
    return 1;
  }
  if (!IsSupportedStereoDisplayMode(method)) {
    auto* wrapper = vkl_cast<ZGLWindowDisplayMethodProducer>(m_pProducer);
    if (ZGLWindowDisplayMethod* displayMethod = zglCreateGDIDisplayMethod(method)) {
      if (wrapper == nullptr) {
        // The producer goes inside one that shows its frames by the method.
        wrapper = new ZGLWindowDisplayMethodProducer(this, m_pProducer);
        // The wrapper was allocated here, so the window has to own it. It has not yet been told
        // any sizes, hence the read that follows.
        m_pProducer = wrapper;
        m_bOwnProducer = true;
        ReadClientSize();
      }
      wrapper->ExchangeDisplayMethod(displayMethod);
    } else if (wrapper != nullptr) {
      // The inner producer is taken out before its wrapper is deleted, and is then told the
      // current sizes.
      m_pProducer = wrapper->TakeInnerProducer();
      delete wrapper;
      ReadClientSize();
    }
  }
  const int result = m_pProducer != nullptr ? m_pProducer->SetStereoDisplayMode(this, method, parameter, 0) : 1;
  if (result == 0) {
    ReadClientSize();
  }
  return result;
}

// Also serves to tell a newly installed producer its sizes: when the rectangle cannot be read, the
// stored sizes are kept and still passed on.
void ZGLGenericWindow::ReadClientSize() {
  int32_t rect[4];
  if (ZPlatform::GetNativeClientRect(m_hWindow.load(), rect)) {
    m_sizeClient[0] = rect[2];
    m_sizeClient[1] = rect[3];
    // Without a created display, the display size follows the client area: 800 by 600 sets both.
    // With one, a 640 by 480 display in a 1024 by 768 client area keeps its own size, and the
    // producer hears both.
    if (!m_bDisplayCreated) {
      m_sizeDisplay[0] = rect[2];
      m_sizeDisplay[1] = rect[3];
    }
  }
  if (m_pProducer != nullptr) {
    m_pProducer->OnDisplaySizeChanged(this, m_sizeDisplay[0], m_sizeDisplay[1]);
    m_pProducer->OnClientSizeChanged(this, m_sizeClient[0], m_sizeClient[1]);
  }
}

}  // namespace ZorvikGL
