// ZorvikGL::ZGLMenuView: menus on the screen, drawn by the engine. A popup
// menu is a window the window manager leaves alone, tracked modally on the
// UI thread: the pointer picks and opens sub-menus, the arrows move, Return
// chooses and Escape closes; a click outside closes every level. A menu bar
// is a strip at the top of its window, above the client area; a click or
// F10 (or Alt pressed alone) opens its menus. Text is drawn with the
// engine's fonts into pixels put into the windows.
//
// A chosen item's command id reaches the owner window as a command message
// (kMsgCommand, wParam the id).
#pragma once

#include <cstdint>

namespace ZPlatform {
struct NativeWindow;
struct WindowMessage;
}  // namespace ZPlatform

namespace ZorvikGL {

class ZGLMenuHandle;

// The command message of a chosen menu item: wParam the command id.
constexpr uint32_t kMenuCommandMessage = 0x0111;

class ZGLMenuView {
 public:
  // Shows menu at the screen point and tracks it until it closes (UI
  // thread of owner); the chosen id (0 for none), which is also posted to
  // owner as a command message.
  static uint32_t TrackPopupMenu(ZGLMenuHandle* menu, int32_t x, int32_t y, ZPlatform::NativeWindow* owner);
  // The rectangle {x, y, width, height} of item position in a popup of
  // menu, from the popup's corner.
  static void GetPopupItemRect(const ZGLMenuHandle* menu, size_t position, int32_t rect[4]);
  // The rectangle of a top-level item in a menu bar, from the bar's corner.
  static void GetBarItemRect(const ZGLMenuHandle* menu, size_t position, int32_t rect[4]);
  // The height of a menu bar.
  static int32_t GetBarHeight();

  // A menu bar on owner (UI thread): the owner keeps its client size and
  // grows by the bar. Null when it cannot be made.
  static ZGLMenuView* CreateMenuBar(ZGLMenuHandle* menu, ZPlatform::NativeWindow* owner);
  // Removes the bar (UI thread); the owner shrinks back to its client area.
  ~ZGLMenuView();
  ZGLMenuView(const ZGLMenuView&) = delete;
  ZGLMenuView& operator=(const ZGLMenuView&) = delete;

  // Keys of the owner: F10, or Alt pressed and let go alone, open the first
  // menu. True when the key was the bar's.
  bool OnOwnerKey(uint32_t message, uint32_t key);
  // The owner's client area changed width: the bar follows.
  void OnOwnerSized();
  // Opens the menu of the top-level item at position (a command item posts
  // its command).
  void OpenItem(size_t position);

 private:
  ZGLMenuView(ZGLMenuHandle* menu, ZPlatform::NativeWindow* owner) : m_hMenu(menu), m_pOwner(owner) {}
  static int64_t BarProcedure(void* user, const ZPlatform::WindowMessage& message);
  void Paint();

  ZGLMenuHandle* m_hMenu;
  ZPlatform::NativeWindow* m_pOwner;
  ZPlatform::NativeWindow* m_pBar = nullptr;
  bool m_bAltAlone = false;
};

}  // namespace ZorvikGL
