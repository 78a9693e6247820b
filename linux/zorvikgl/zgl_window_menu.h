// ZorvikGL::ZGLWindowMenu: a menu bar or popup menu built from a static
// description table. Every named item gets a command id (0x1000 + the
// name's place in the program's command-name list, kept while any item of
// any menu holds it) that the window maps back to the name it sends to its
// command interface; items stay reachable by command name, so callers can
// check, gray or rename them later.
//
// A caller makes a menu with DeleteMenu, AddMenuItems(top-level list, table,
// count) and BuildMenuHandle(top-level list, popup) stored as m_hMenu; a
// window shows it once attached (ZGLAbstractWindow::AttachMenu).
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_procedure.h"
#include "common/system/s_reference.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class ZGLAbstractWindow;
class ZGLMenuHandle;
struct ZGLMenuItemInfo;

// Item flags of description rows.
constexpr uint32_t menuItemChecked = 0x1;
constexpr uint32_t menuItemGrayed = 0x2;
constexpr uint32_t menuItemCheckBox = 0x10;
constexpr uint32_t menuItemRadio = 0x20;
constexpr uint32_t menuItemSeparator = 0x1000;
constexpr uint32_t menuItemSubMenu = 0x2000;
// First command id of named items.
constexpr uint32_t menuCommandIdBase = 0x1000;
// Sub-tables nested deeper than this add nothing (a table containing itself
// would never end).
constexpr int menuMaxDepth = 16;

// One row of a description table; the last two fields are not read. A row
// count of -1 runs up to the first row whose flags, command id, text,
// command name and sub-table are all zero.
struct ZGLWindowMenuRow {
  uint32_t flags;
  uint32_t commandId;
  const char16_t* text;         // may be null
  const char16_t* commandName;  // may be null
  const ZGLWindowMenuRow* subTable;
  int64_t subCount;
  int64_t reserved1;
  int64_t reserved2;
};

class ZORVIK_API ZGLWindowMenu : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowMenu, SSystem::SObject)

 public:
  class UpdateMenuBarProcedure;

  struct ZORVIK_API Item {
    uint32_t m_flags = 0;
    uint32_t m_nCommandID = 0;
    SSystem::SString m_strText;
    SSystem::SString m_strCommand;
    SSystem::SArray<Item*> m_arraySubItems;  // borrowed from the item map
    ZGLMenuHandle* m_hSubMenu = nullptr;
    ZGLMenuHandle* m_hContainer = nullptr;  // the menu that holds the item
    uint32_t m_nPosition = 0;               // its place in that menu
    uint32_t m_idItem = 0;                  // 0x1000 + index, 0 unnamed

    // The item as the menu shows it: a separator only, or its text, check
    // or radio mark, gray state, sub-menu and id.
    void FillMenuItemInfo(ZGLMenuItemInfo& info) const;
  };

  ZGLWindowMenu() = default;
  ~ZGLWindowMenu() override;
  ZGLWindowMenu(const ZGLWindowMenu&) = delete;
  ZGLWindowMenu& operator=(const ZGLWindowMenu&) = delete;

  // Detaches from the window, destroys the menu and every item. 0.
  int DeleteMenu();
  // Appends the rows (and the rows of their sub-tables) to list.
  void AddMenuItems(SSystem::SArray<Item*>& list, const ZGLWindowMenuRow* table, int64_t count);
  // A new menu (bar or popup) of the items of list, sub-menus included.
  ZGLMenuHandle* BuildMenuHandle(const SSystem::SArray<Item*>& list, bool popup);
  // Shows the menu as a popup at the display point (x, y) of window, on its
  // UI thread (at once when called there, returning after it closed). 1.
  int ShowPopupMenu(ZGLAbstractWindow* window, double x, double y);
  // The first item filed under the command name, or null.
  Item* FindItem(const char16_t* commandName);
  // Shows an item's changed flags or text in the menu, at the item's own
  // place (other items may share its command id).
  void RefreshItem(Item* item);

  // The command name of a command id (false when it has none).
  static bool GetCommandName(uint32_t id, SSystem::SString& name);
  // The id of a command name for one more item that holds it; a new name
  // takes the first free place in the program's list.
  static uint32_t HoldCommandId(const SSystem::SString& name);
  // One item lets go of the id; the name's place is freed with its last
  // holder. 0 is no id.
  static void ReleaseCommandId(uint32_t id);
  // How many command names items hold now.
  static unsigned GetHeldCommandNameCount();

  ZGLMenuHandle* m_hMenu = nullptr;
  SSystem::SSmartReference<ZGLAbstractWindow> m_refWindow;
  SSystem::SStrSortArray<Item*> m_mapItems;  // owns the items
  SSystem::SArray<Item*> m_arrayItems;       // the top level

 private:
  void AddMenuItemsAt(SSystem::SArray<Item*>& list, const ZGLWindowMenuRow* table, int64_t count, int depth);
};

// Shows a menu as a popup on the window's UI thread, then deletes itself.
class ZORVIK_API ZGLWindowMenu::UpdateMenuBarProcedure : public SSystem::SProcedure {
  VKL_DECLARE_INTERFACE_CLASS(UpdateMenuBarProcedure, SSystem::SProcedure)

 public:
  UpdateMenuBarProcedure(ZGLMenuHandle* menu, int x, int y, void* window)
      : m_hMenu(menu), m_x(x), m_y(y), m_hWindow(window) {}
  void Run() override;
  void OnEnd() override;

 private:
  ZGLMenuHandle* m_hMenu;
  int m_x;
  int m_y;
  void* m_hWindow;
};

}  // namespace ZorvikGL
