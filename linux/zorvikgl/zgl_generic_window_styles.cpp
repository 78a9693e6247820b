// The geometry side of the generic window: the optional flags as the window
// manager's hints, and the layout that docks a window against its parent.
#include <algorithm>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/window/zgl_window_view_producer.h"
#include "common/zorvikgl/window/zgl_window_layout.h"
#include "common/zorvikgl/zgl_display_mode.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"

namespace ZorvikGL {

namespace {

// Combines the computed style with the display size into the native hints. The returned values are
// positional and must keep the order of the frame structure's members. A window is held to a fixed
// size only when it has no sizing border and is not full screen.
ZPlatform::NativeWindowFrame NativeFrameOf(uint64_t flags, bool fullScreen, int level, const int32_t size[2]) {
  const ZGLWindowStyle style = ZGLComputeWindowStyle(flags, fullScreen, level);
  // Full screen the window manager sizes the window to the monitor.
  const bool fixedSize = !style.sizingBorder && !fullScreen;
  return {style.caption,     style.systemMenu,   style.closeBox, style.minimizeBox, style.maximizeBox,
          style.sizingBorder, style.popup,       fixedSize,      size[0],           size[1]};
}

}  // namespace

void ZGLGenericWindow::SetNativeStyle(ZPlatform::NativeWindow* handle, bool fullScreen) {
  const uint64_t flags = m_flagsOptional.load();
  ZPlatform::SetNativeWindowDoubleClicks(handle, (flags & flagUseDblClick) != 0);
  ZPlatform::SetNativeWindowFrame(handle, NativeFrameOf(flags, fullScreen, m_nLevel, m_sizeDisplay));
}

// An invisible window stays unmapped until its flags say otherwise.
void ZGLGenericWindow::ShowCreatedWindow() {
  if ((m_flagsOptional.load() & flagInvisibleWindow) != 0) {
    return;
  }
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  ZPlatform::ShowNativeWindow(handle, true);
  ZPlatform::ActivateNativeWindow(handle);
}

uint64_t ZGLGenericWindow::GetOptionalFlags() { return m_flagsOptional.load(); }

// Before the window exists the flags are only stored, and the return value is the flags;
// afterwards it is 0 and the change is made on the UI thread. The procedure reads the flags
// through the address of this parameter, so it must have run before this method returns.
uint64_t ZGLGenericWindow::SetOptionalFlags(uint64_t flags) {
  if (!m_bExists.load()) {
    m_flagsOptional.store(flags);
    return flags;
  }
  CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        window->m_flagsOptional.store(*static_cast<uint64_t*>(argument));
        window->ApplyWindowStyles(window->m_bFullScreen);
        return 0;
      },
      &flags);
  return 0;
}

// Brings the native window in line with the flags, in the order hints, mapping, size and one-shot
// requests. Without a handle it returns before the one-shot flags are cleared, so they stay
// pending for the next call.
void ZGLGenericWindow::ApplyWindowStyles(bool fullScreen) {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (handle == nullptr) {
    return;
  }
  SetNativeStyle(handle, fullScreen);
  const uint64_t flags = m_flagsOptional.load();
  const bool visible = (flags & flagInvisibleWindow) == 0;
  // The show call is made only when the mapped state differs from the wanted one, so restyling a
  // visible window does not map it again.
  if (visible != ZPlatform::IsNativeWindowMapped(handle)) {
    ZPlatform::ShowNativeWindow(handle, visible);
  }
  // A fixed-size window shows the display size (so it also has it back
  // after full screen).
  if (!fullScreen && (flags & flagVariableWindowSize) == 0) {
    FitWindowToDisplaySize();
  }
  // When several one-shot flags are set, minimising wins over maximising and maximising over
  // normalising. Maximising is ignored in full screen and for windows of fixed size, normalising
  // in full screen.
  if ((flags & flagDoMinimize) != 0) {
    ZPlatform::IconifyNativeWindow(handle);
  } else if ((flags & flagDoMaximize) != 0) {
    if (!fullScreen && (flags & flagVariableWindowSize) != 0) {
      ZPlatform::MaximizeNativeWindow(handle);
    }
  } else if ((flags & flagDoNormalize) != 0 && !fullScreen) {
    FitWindowToDisplaySize();
  }
  // Only the one-shot bits are removed, atomically, so other bits stored meanwhile survive. Left
  // set, they would minimise or maximise the window again at the next style change.
  m_flagsOptional.fetch_and(~flagsOneShot);
}

// Levels above 2 mean full screen. Going from 1 to 3 enters it and from 3 to 2 leaves it; from 3
// to 7 EnterFullScreen runs again, because the level also decides the window's hints. The result
// is 1 when there is no window.
int ZGLGenericWindow::ChangeCooperationLevel(int level) {
  if (!m_bExists.load()) {
    return 1;
  }
  return CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        const int wanted = *static_cast<int*>(argument);
        if (wanted == window->m_nLevel) {
          return 0;
        }
        // Stored before the switch, since EnterFullScreen and the styles it applies read m_nLevel.
        window->m_nLevel = wanted;
        if (wanted > 2) {
          window->EnterFullScreen();
        } else {
          window->LeaveFullScreen();
        }
        return 0;
      },
      &level);
}

int ZGLGenericWindow::GetCooperationLevel() { return m_nLevel; }

// Remembers the windowed geometry, lets the producer take the monitor or changes the display mode
// itself, and then has the window manager cover the screen. It may be called while already in full
// screen.
void ZGLGenericWindow::EnterFullScreen() {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  if (handle == nullptr) {
    return;
  }
  // Saved only when coming from the windowed state; a second call would otherwise overwrite the
  // rectangle to return to with the full-screen one.
  if (!m_bFullScreen) {
    ZPlatform::GetNativeClientRect(handle, m_rectSaved);
    ZPlatform::GetNativeFrameExtents(handle, m_bordersSaved);
  }
  // The monitor the window stands on.
  SSystem::SString device;
  m_pDisplayMode->GetMonitorFromRect(device, {m_rectSaved[0], m_rectSaved[1], m_rectSaved[2] + 1, m_rectSaved[3] + 1},
                                     nullptr);
  if (m_pProducer != nullptr) {
    m_bProducerFullScreen = m_pProducer->EnterFullScreen(this, uint32_t(m_nBitsPerPixel), uint32_t(m_nFrequency),
                                                         m_bChangePhysicalMode, device.GetMultiByte());
  }
  // The mode is changed here only if the producer did not take over, a physical change is wanted,
  // none is in force already, and a matching mode is found for this monitor.
  if (!m_bProducerFullScreen && m_bChangePhysicalMode && !m_pDisplayMode->m_bChanged &&
      m_pDisplayMode->FindDisplayMode(unsigned(m_sizeDisplay[0]), unsigned(m_sizeDisplay[1]),
                                      unsigned(m_nBitsPerPixel), m_nFrequency, device.GetString()) > 0) {
    // A mode that cannot be shown leaves the monitor as it is.
    m_pDisplayMode->ChangeDisplayMode(device.GetString());
  }
  m_bFullScreen = true;
  // The window manager covers the monitor, at its new mode when it changed
  // (told before the styles may map the window).
  ZPlatform::SetNativeWindowFullScreen(handle, true, m_nLevel > 6);
  ApplyWindowStyles(true);
}

// The display mode and the producer are released first, even if the window is not in full screen
// or has no handle any more, which is what OnDestroy relies on. The rest puts the window back and
// is skipped while it is being destroyed.
void ZGLGenericWindow::LeaveFullScreen() {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  m_pDisplayMode->RestoreDisplayMode();
  if (m_pProducer != nullptr && m_bProducerFullScreen) {
    m_pProducer->LeaveFullScreen(this);
  }
  m_bProducerFullScreen = false;
  if (!m_bFullScreen || handle == nullptr) {
    return;
  }
  // Cleared before the window is resized and restyled, so what runs from there on sees a windowed
  // state.
  m_bFullScreen = false;
  if (m_bDestroying) {
    return;
  }
  ZPlatform::SetNativeWindowFullScreen(handle, false, false);
  // The size it had before; a plain window's display size follows it.
  if (!m_bDisplayCreated) {
    // While covering the monitor, OnSize may have set a plain window's display size to 1920x1080.
    // Taking back a saved 800x600 here keeps ApplyWindowStyles from fitting the window to the
    // monitor's size.
    m_sizeDisplay[0] = m_rectSaved[2];
    m_sizeDisplay[1] = m_rectSaved[3];
  }
  ZPlatform::ResizeNativeWindow(handle, m_rectSaved[2], m_rectSaved[3]);
  ApplyWindowStyles(false);
}

// On the failure result 1 the caller's array is left unwritten.
int ZGLGenericWindow::GetDisplaySize(int32_t size[2]) {
  if (!m_bExists.load()) {
    return 1;
  }
  size[0] = m_sizeDisplay[0];
  size[1] = m_sizeDisplay[1];
  return 0;
}

int ZGLGenericWindow::ChangeDisplaySize(int width, int height, int bitsPerPixel, int frequency) {
  if (!m_bExists.load()) {
    return 1;
  }
  // The four values travel as one local array, whose address is valid only until this method
  // returns, so the UI thread must be done with it by then.
  int32_t wanted[4] = {width, height, bitsPerPixel, frequency};
  CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void* argument) {
        window->OnChangeDisplaySize(static_cast<const int32_t*>(argument));
        return 0;
      },
      wanted);
  return 0;
}

// Runs on the UI thread. The new values are stored first, then the producer hears of them, and a
// full-screen window goes back to windowed and in again so that the monitor mode is chosen anew.
// Nothing happens when all four values are unchanged.
void ZGLGenericWindow::OnChangeDisplaySize(const int32_t wanted[4]) {
  if (wanted[0] == m_sizeDisplay[0] && wanted[1] == m_sizeDisplay[1] && wanted[2] == m_nBitsPerPixel &&
      wanted[3] == m_nFrequency) {
    return;
  }
  {
    WindowLock lock(*this);
    m_sizeDisplay[0] = m_sizeLayout[0] = wanted[0];
    m_sizeDisplay[1] = m_sizeLayout[1] = wanted[1];
    m_nBitsPerPixel = wanted[2];
    m_nFrequency = wanted[3];
  }
  if (m_pProducer != nullptr) {
    m_pProducer->OnDisplaySizeChanged(this, wanted[0], wanted[1]);
  }
  if (m_bFullScreen) {
    // The window comes back at the new size.
    m_rectSaved[2] = wanted[0];
    // With the saved size replaced, LeaveFullScreen resizes the window to the new size, not the
    // one it had on entry: after a change from 800x600 to 1024x768 it comes back at 1024x768.
    m_rectSaved[3] = wanted[1];
    LeaveFullScreen();
  }
  if (!m_bDisplayCreated) {
    ApplyWindowLayout();
  }
  FitWindowToDisplaySize();
  // The level, not m_bFullScreen, decides here, because that flag was just cleared by
  // LeaveFullScreen.
  if (m_nLevel > 2) {
    EnterFullScreen();
  }
}

// The producer may replace the wanted size with its own. If the client area already has that size,
// nothing is sent to the window manager.
void ZGLGenericWindow::FitWindowToDisplaySize() {
  ZPlatform::NativeWindow* handle = m_hWindow.load();
  int32_t size[2] = {m_sizeDisplay[0], m_sizeDisplay[1]};
  if (m_pProducer != nullptr) {
    m_pProducer->GetDisplaySize(size);
  }
  int32_t client[4];
  if (handle == nullptr || !ZPlatform::GetNativeClientRect(handle, client) ||
      (client[2] == size[0] && client[3] == size[1])) {
    return;
  }
  // The whole window no larger than the work area; the window manager keeps
  // its place (what the client rectangle says may still be the place it
  // had in full screen).
  int32_t borders[4];
  ZPlatform::GetNativeFrameExtents(handle, borders);
  int position[2] = {client[0] - borders[0], client[1] - borders[1]};
  // The work area limits the whole frame, so the borders are added before the fit and taken off
  // after it. A size of 800x600 with borders 4, 30, 4, 4 makes a frame of 808x634; if that is cut
  // to 808x500, the client area becomes 800x466.
  int frame[2] = {size[0] + borders[0] + borders[2], size[1] + borders[1] + borders[3]};
  m_pDisplayMode->FitRectToWorkArea(position, frame, false);
  ZPlatform::ResizeNativeWindow(handle, frame[0] - borders[0] - borders[2], frame[1] - borders[1] - borders[3]);
}

int ZGLGenericWindow::SetWindowCaption(const char16_t* text) {
  if (!m_bExists.load()) {
    return 1;
  }
  {
    // The title is written on the caller's thread and read on the UI thread, so both sides hold
    // the global mutex. The UI side copies it and releases the mutex before the native call.
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    m_strTitle = text != nullptr ? text : u"";
  }
  return CallMethodOnUIThread(
      [](ZGLGenericWindow* window, void*) {
        SSystem::SString title;
        {
          SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
          title = window->m_strTitle;
        }
        ZPlatform::SetNativeWindowTitle(window->m_hWindow.load(), title.GetMultiByte());
        return 0;
      },
      nullptr);
}

// The layout is stored even if no window exists yet, together with the current display size as the
// size to place. ApplyWindowLayout uses it whenever it next runs.
int ZGLGenericWindow::SetWindowLayout(uint64_t layout, int x, int y) {
  {
    WindowLock lock(*this);
    m_flagsLayout = layout;
    m_ptLayout[0] = x;
    m_ptLayout[1] = y;
    m_sizeLayout[0] = m_sizeDisplay[0];
    m_sizeLayout[1] = m_sizeDisplay[1];
  }
  if (m_bExists.load()) {
    CallMethodOnUIThread(
        [](ZGLGenericWindow* window, void*) {
          window->ApplyWindowLayout();
          return 0;
        },
        nullptr);
  }
  return 0;
}

namespace {

// Turns position and size into edges: {10, 20, 300, 200} becomes {10, 20, 310, 220}.
ZGLLayoutRect LayoutRectOf(const int32_t rect[4]) { return {rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]}; }

}  // namespace

// Places this window against its parent's client and frame rectangles, then goes down through the
// children, so one move of a parent carries the whole tree along. A window with no layout flags
// stays put, but its children are still visited.
void ZGLGenericWindow::ApplyWindowLayout() {
  {
    WindowLock lock(*this);
    ZPlatform::NativeWindow* handle = m_hWindow.load();
    ZGLAbstractWindow* parent = m_refParent.Get();
    auto* parentHandle = parent != nullptr ? static_cast<ZPlatform::NativeWindow*>(parent->GetWindowHandle()) : nullptr;
    int32_t client[4], frame[4], borders[4];
    if (handle != nullptr && m_flagsLayout != 0 && ZPlatform::GetNativeClientRect(parentHandle, client)) {
      ZPlatform::GetNativeFrameExtents(parentHandle, frame);
      ZPlatform::GetNativeFrameExtents(handle, borders);
      ZGLWindowLayoutInput input{};
      input.flags = m_flagsLayout;
      input.x = m_ptLayout[0];
      input.y = m_ptLayout[1];
      input.width = m_sizeLayout[0];
      input.height = m_sizeLayout[1];
      input.clientWidth = m_sizeClient[0];
      input.clientHeight = m_sizeClient[1];
      input.parentClient = LayoutRectOf(client);
      input.parentWindow = {input.parentClient.left - frame[0], input.parentClient.top - frame[1],
                            input.parentClient.right + frame[2], input.parentClient.bottom + frame[3]};
      input.borders = {borders[0], borders[1], borders[2], borders[3]};
      ZGLWindowPlacement placement{};
      if (ZGLComputeWindowLayout(input, placement)) {
        int position[2] = {placement.x, placement.y}, size[2] = {placement.width, placement.height};
        m_pDisplayMode->FitRectToWorkArea(position, size, true);
        // The position is the frame's corner, as the window manager places it.
        ZPlatform::MoveNativeWindow(handle, position[0], position[1]);
        // The placement describes the whole frame while the native call sizes the client area: a
        // width of 300 with borders of 4 on each side asks for 292.
        ZPlatform::ResizeNativeWindow(handle, placement.width - borders[0] - borders[2],
                                      placement.height - borders[1] - borders[3]);
      }
    }
  }
  // The children are handled after the lock is released, each taking its own. A child that does
  // not pass the thread test is left where it is.
  for (ZGLGenericWindow* child : LiveChildren()) {
    if (ZPlatform::IsNativeWindowThread(child->m_hWindow.load())) {
      child->ApplyWindowLayout();
    }
  }
}

}  // namespace ZorvikGL
