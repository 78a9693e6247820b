// ZorvikGL::ZGLMenuHandle: a menu as the window system holds it, the engine's
// own here: a menu bar or a popup menu, its items in order, each a text or a
// separator with its state, its command id and a popup menu below it. The
// window menu builds them; the menu view draws and tracks them.
//
// Items are described by ZGLMenuItemInfo, whose mask says which of its
// fields a call reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZorvikGL {

class ZGLMenuHandle;

// Mask bits of ZGLMenuItemInfo.
constexpr uint32_t menuInfoState = 0x1;
constexpr uint32_t menuInfoId = 0x2;
constexpr uint32_t menuInfoSubMenu = 0x4;
constexpr uint32_t menuInfoString = 0x40;
constexpr uint32_t menuInfoType = 0x100;
// Types.
constexpr uint32_t menuTypeSeparator = 0x800;
constexpr uint32_t menuTypeRadioCheck = 0x200;
// States.
constexpr uint32_t menuStateGrayed = 0x3;
constexpr uint32_t menuStateChecked = 0x8;

struct ZGLMenuItemInfo {
  uint32_t mask = 0;
  uint32_t type = 0;
  uint32_t state = 0;
  uint32_t id = 0;
  ZGLMenuHandle* subMenu = nullptr;  // borrowed
  std::string text;                  // UTF-8
};

class ZGLMenuHandle {
 public:
  explicit ZGLMenuHandle(bool popup) : m_bPopup(popup) {}
  ZGLMenuHandle(const ZGLMenuHandle&) = delete;
  ZGLMenuHandle& operator=(const ZGLMenuHandle&) = delete;
  // Destroys the popup menus below its items too.
  ~ZGLMenuHandle();

  bool IsPopup() const { return m_bPopup; }
  size_t GetItemCount() const { return m_items.size(); }
  // The item at position (an empty item past the end).
  const ZGLMenuItemInfo& GetItem(size_t position) const;
  // Inserts at position (at the end when past it) the fields the mask names;
  // the menu takes over the item's popup menu.
  void InsertItem(size_t position, const ZGLMenuItemInfo& info);
  // Changes the fields the mask names of the item at position; false past
  // the end. A popup menu other than the item's own is taken over and the
  // old one destroyed, so every popup menu has one owner: command ids are
  // no key for this, items of one command name share theirs.
  bool SetItemAt(size_t position, const ZGLMenuItemInfo& info);

 private:
  static void Apply(ZGLMenuItemInfo& item, const ZGLMenuItemInfo& info);

  bool m_bPopup;
  std::vector<ZGLMenuItemInfo> m_items;
};

}  // namespace ZorvikGL
