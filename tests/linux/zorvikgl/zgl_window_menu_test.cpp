// The window menu: description tables into items and menus, command ids
// shared by the whole program, the flag rules of the items, the nesting
// limit, and menus on the test desktop: a popup clicked through XTest and a
// menu bar that comes and goes with its menu.
#include "linux/zorvikgl/zgl_window_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_generic_window.h"
#include "linux/zorvikgl/zgl_menu_handle.h"
#include "linux/zorvikgl/zgl_menu_view.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"
#include "window_test_support.h"

// Loading fontconfig's configuration (menus draw their text with the
// engine's fonts) leaves blocks of its own that only it can reach.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "print_suppressions=0";
}

namespace {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

unsigned HeldCommandNames() { return ZGLWindowMenu::GetHeldCommandNameCount(); }

// A file menu with a check, a radio pair, a gray item, a separator that
// carries a name and a sub-menu; an options menu; then the terminating row
// and a row after it that must not be read.
const ZGLWindowMenuRow kRecentRows[] = {
    {0, 11, u"one.txt", u"MENU_TEST_RECENT_ONE", nullptr, 0, 0, 0},
    {0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
    {0, 12, u"never", u"MENU_TEST_NEVER", nullptr, 0, 0, 0},
};
const ZGLWindowMenuRow kFileRows[] = {
    {0, 1, u"Open", u"MENU_TEST_OPEN", nullptr, 0, 0, 0},
    {menuItemCheckBox | menuItemChecked, 2, u"Check", u"MENU_TEST_CHECK", nullptr, 0, 0, 0},
    {menuItemRadio | menuItemChecked, 3, u"Radio", u"MENU_TEST_RADIO", nullptr, 0, 0, 0},
    {menuItemChecked, 4, u"Plain", u"MENU_TEST_PLAIN", nullptr, 0, 0, 0},
    {menuItemGrayed, 5, u"Gray", u"MENU_TEST_GRAY", nullptr, 0, 0, 0},
    {menuItemSeparator, 6, nullptr, u"MENU_TEST_SEPARATOR", nullptr, 0, 0, 0},
    {menuItemSubMenu, 7, u"Recent", nullptr, kRecentRows, -1, 0, 0},
    {menuItemSubMenu, 8, u"Empty", nullptr, nullptr, 0, 0, 0},
};
const ZGLWindowMenuRow kBarRows[] = {
    {menuItemSubMenu, 0, u"File", nullptr, kFileRows, 8, 0, 0},
    {0, 9, u"Help", u"MENU_TEST_OPEN", nullptr, 0, 0, 0},
};

void Build(ZGLWindowMenu& menu, const ZGLWindowMenuRow* rows, int64_t count, bool popup) {
  menu.DeleteMenu();
  menu.AddMenuItems(menu.m_arrayItems, rows, count);
  menu.m_hMenu = menu.BuildMenuHandle(menu.m_arrayItems, popup);
}

TEST(WindowMenuTest, TablesBuildItemsMenusAndProgramWideIds) {
  const unsigned base = HeldCommandNames();
  ZGLWindowMenu menu;
  Build(menu, kBarRows, 2, false);
  ASSERT_NE(menu.m_hMenu, nullptr);
  EXPECT_FALSE(menu.m_hMenu->IsPopup());
  EXPECT_EQ(menu.m_arrayItems.GetLength(), 2u);
  // Twelve rows in all (the row past the terminating one is not read).
  EXPECT_EQ(menu.m_mapItems.GetLength(), 2u + 8u + 1u);
  EXPECT_EQ(menu.FindItem(u"MENU_TEST_NEVER"), nullptr);
  // One id per name, each naming its command; "Help" shares "Open"'s.
  ZGLWindowMenu::Item* open = menu.FindItem(u"MENU_TEST_OPEN");
  ASSERT_NE(open, nullptr);
  const uint32_t radio = menu.FindItem(u"MENU_TEST_RADIO")->m_idItem;
  for (const char16_t* command : {u"MENU_TEST_OPEN", u"MENU_TEST_CHECK", u"MENU_TEST_RADIO"}) {
    const uint32_t id = menu.FindItem(command)->m_idItem;
    SSystem::SString name;
    EXPECT_GE(id, menuCommandIdBase);
    ASSERT_TRUE(ZGLWindowMenu::GetCommandName(id, name));
    EXPECT_EQ(name, command);
  }
  EXPECT_NE(open->m_idItem, radio);
  const ZGLMenuHandle* bar = menu.m_hMenu;
  EXPECT_EQ(bar->GetItem(1).id, open->m_idItem);
  SSystem::SString name;
  EXPECT_FALSE(ZGLWindowMenu::GetCommandName(0, name));

  // A second menu with the same names gets the same ids.
  ZGLWindowMenu other;
  Build(other, kFileRows, 8, true);
  EXPECT_EQ(other.FindItem(u"MENU_TEST_RADIO")->m_idItem, radio);

  // What the menu holds for each row.
  const ZGLMenuHandle* file = bar->GetItem(0).subMenu;
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsPopup());
  ASSERT_EQ(file->GetItemCount(), 8u);
  struct Expected {
    uint32_t mask, type, state;
    const char* text;
  };
  const Expected expected[] = {
      {menuInfoString | menuInfoState | menuInfoId, 0, 0, "Open"},
      {menuInfoString | menuInfoState | menuInfoId, 0, menuStateChecked, "Check"},
      {menuInfoString | menuInfoState | menuInfoId | menuInfoType, menuTypeRadioCheck, menuStateChecked, "Radio"},
      {menuInfoString | menuInfoState | menuInfoId, 0, 0, "Plain"},  // no mark without a kind
      {menuInfoString | menuInfoState | menuInfoId, 0, menuStateGrayed, "Gray"},
      {menuInfoType, menuTypeSeparator, 0, ""},  // no text, no id, though named
      {menuInfoString | menuInfoState | menuInfoSubMenu, 0, 0, "Recent"},
      {menuInfoString | menuInfoState | menuInfoSubMenu, 0, 0, "Empty"},
  };
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file->GetItem(i).mask, expected[i].mask);
    EXPECT_EQ(file->GetItem(i).type, expected[i].type);
    EXPECT_EQ(file->GetItem(i).state, expected[i].state);
    EXPECT_EQ(file->GetItem(i).text, expected[i].text);
  }
  EXPECT_EQ(menu.FindItem(u"MENU_TEST_SEPARATOR")->m_idItem, 0u);
  EXPECT_EQ(file->GetItem(6).subMenu->GetItemCount(), 1u);
  EXPECT_EQ(file->GetItem(7).subMenu->GetItemCount(), 0u);  // a null sub-table: an empty popup

  // A changed item shows in its menu.
  ZGLWindowMenu::Item* check = menu.FindItem(u"MENU_TEST_CHECK");
  check->m_flags = menuItemCheckBox | menuItemGrayed;
  check->m_strText = u"Checked no more";
  menu.RefreshItem(check);
  EXPECT_EQ(file->GetItem(1).state, menuStateGrayed);
  EXPECT_EQ(file->GetItem(1).text, "Checked no more");

  EXPECT_EQ(menu.DeleteMenu(), 0);
  EXPECT_EQ(menu.m_hMenu, nullptr);
  EXPECT_EQ(menu.m_mapItems.GetLength(), 0u);
  // The other menu still holds the names of its rows, and their ids.
  EXPECT_EQ(HeldCommandNames(), base + 6);
  ASSERT_TRUE(ZGLWindowMenu::GetCommandName(radio, name));
  EXPECT_EQ(name, u"MENU_TEST_RADIO");
  other.DeleteMenu();
  EXPECT_EQ(HeldCommandNames(), base);
  EXPECT_FALSE(ZGLWindowMenu::GetCommandName(radio, name));
}

// A host that makes menus again and again (a script's context menu, an
// editor's documents) holds only the names of the menus that live: the
// program's list does not grow with each new name, and a menu built again
// keeps its ids.
TEST(WindowMenuTest, CommandNamesGoWithTheLastMenuThatHoldsThem) {
  const unsigned base = HeldCommandNames();
  ZGLWindowMenu kept;
  Build(kept, kFileRows, 8, true);
  const uint32_t open = kept.FindItem(u"MENU_TEST_OPEN")->m_idItem;
  ZGLMenuHandle* built = kept.m_hMenu;
  kept.m_hMenu = kept.BuildMenuHandle(kept.m_arrayItems, true);
  delete built;
  EXPECT_EQ(kept.FindItem(u"MENU_TEST_OPEN")->m_idItem, open);
  EXPECT_EQ(HeldCommandNames(), base + 6);
  uint32_t first = 0;
  for (int round = 0; round < 200; ++round) {
    const std::u16string command = u"MENU_TEST_ROUND_" + std::u16string(1, char16_t(u'A' + round % 26)) +
                                   std::u16string(round / 26 + 1, u'x');
    const ZGLWindowMenuRow rows[] = {{0, 1, u"once", command.c_str(), nullptr, 0, 0, 0}};
    ZGLWindowMenu menu;
    Build(menu, rows, 1, true);
    // Each round's name takes the place the one before gave back.
    const uint32_t id = menu.FindItem(command.c_str())->m_idItem;
    first = round == 0 ? id : first;
    EXPECT_EQ(id, first);
    EXPECT_EQ(HeldCommandNames(), base + 7);
  }
  EXPECT_EQ(HeldCommandNames(), base + 6);
  SSystem::SString name;
  ASSERT_TRUE(ZGLWindowMenu::GetCommandName(open, name));
  EXPECT_EQ(name, u"MENU_TEST_OPEN");
}

// Items of one command name share its id; a refresh shows each item's
// change at its own place, and each popup menu keeps one owner however the
// items are refreshed (a script table of 39 bytes once handed the refreshed
// item's popup to the first item of its id as well, and deleting the menu
// freed that popup twice).
TEST(WindowMenuTest, ItemsSharingACommandNameKeepTheirOwnPlacesAndPopups) {
  static const ZGLWindowMenuRow inner[] = {
      {0, 1, u"inner", u"MENU_TEST_SAME", nullptr, 0, 0, 0},
  };
  static const ZGLWindowMenuRow rows[] = {
      {menuItemSubMenu, 1, u"first", u"MENU_TEST_SAME", inner, 1, 0, 0},
      {0, 2, u"plain", u"MENU_TEST_SAME", nullptr, 0, 0, 0},
      {menuItemSubMenu, 3, u"last", u"MENU_TEST_SAME", nullptr, 0, 0, 0},
  };
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    ZGLWindowMenu menu;
    Build(menu, rows, 3, false);
    const ZGLMenuHandle* bar = menu.m_hMenu;
    ASSERT_EQ(bar->GetItemCount(), 3u);
    const ZGLMenuHandle* firstPopup = bar->GetItem(0).subMenu;
    const ZGLMenuHandle* lastPopup = bar->GetItem(2).subMenu;
    ASSERT_NE(firstPopup, nullptr);
    ASSERT_NE(lastPopup, nullptr);
    ASSERT_EQ(menu.m_mapItems.GetLength(), 4u);
    const uint32_t id = menu.m_mapItems.GetValueAt(0)->m_idItem;
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(menu.m_mapItems.GetValueAt(i)->m_idItem, id);
    }
    // Every item renamed after its first text and refreshed, in either order.
    for (unsigned n = 0; n < 4; ++n) {
      ZGLWindowMenu::Item* item = menu.m_mapItems.GetValueAt(reversed ? 3 - n : n);
      item->m_strText = SSystem::SString(u"new ") + item->m_strText;
      item->m_flags |= menuItemGrayed;
      menu.RefreshItem(item);
    }
    const char* expected[] = {"new first", "new plain", "new last"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(bar->GetItem(i).text, expected[i]);
      EXPECT_EQ(bar->GetItem(i).state & menuStateGrayed, menuStateGrayed);
    }
    EXPECT_EQ(bar->GetItem(0).subMenu, firstPopup);
    EXPECT_EQ(bar->GetItem(1).subMenu, nullptr);
    EXPECT_EQ(bar->GetItem(2).subMenu, lastPopup);
    EXPECT_EQ(firstPopup->GetItem(0).text, "new inner");
    EXPECT_EQ(lastPopup->GetItemCount(), 0u);
    EXPECT_EQ(menu.DeleteMenu(), 0);  // each popup destroyed once
  }
}

// A menu owns the popups below its items: a popup set in place of another
// is taken over and the one it replaces destroyed (the sanitizer sees a
// leak or a second release); a place past the end changes nothing.
TEST(WindowMenuTest, MenuHandleTakesOverThePopupsItIsGiven) {
  ZGLMenuHandle bar(false);
  ZGLMenuItemInfo info;
  info.mask = menuInfoString | menuInfoSubMenu;
  info.text = "File";
  info.subMenu = new ZGLMenuHandle(true);
  bar.InsertItem(0, info);
  ZGLMenuItemInfo renamed;
  renamed.mask = menuInfoString | menuInfoSubMenu;
  renamed.text = "Files";
  renamed.subMenu = bar.GetItem(0).subMenu;  // the same popup: kept
  EXPECT_TRUE(bar.SetItemAt(0, renamed));
  EXPECT_EQ(bar.GetItem(0).subMenu, renamed.subMenu);
  ZGLMenuItemInfo replaced;
  replaced.mask = menuInfoSubMenu;
  replaced.subMenu = new ZGLMenuHandle(true);
  EXPECT_TRUE(bar.SetItemAt(0, replaced));
  EXPECT_EQ(bar.GetItem(0).subMenu, replaced.subMenu);
  EXPECT_EQ(bar.GetItem(0).text, "Files");
  EXPECT_FALSE(bar.SetItemAt(1, renamed));
  EXPECT_EQ(bar.GetItemCount(), 1u);
}

// A table whose sub-menu row names the table itself stops at the nesting
// limit instead of recursing for ever.
TEST(WindowMenuTest, TableContainingItselfStopsAtTheNestingLimit) {
  static ZGLWindowMenuRow loop[2] = {};
  loop[0] = {menuItemSubMenu, 1, u"Again", nullptr, loop, 1, 0, 0};
  ZorvikTest::TraceCapture trace;
  ZGLWindowMenu menu;
  menu.AddMenuItems(menu.m_arrayItems, loop, 1);
  EXPECT_EQ(menu.m_mapItems.GetLength(), unsigned(menuMaxDepth + 1));
  EXPECT_TRUE(trace.Contains("nested deeper than 16 levels"));
  menu.m_hMenu = menu.BuildMenuHandle(menu.m_arrayItems, false);
  const ZGLMenuHandle* level = menu.m_hMenu;
  int depth = 0;
  while (level->GetItemCount() > 0) {
    level = level->GetItem(0).subMenu;
    ++depth;
  }
  EXPECT_EQ(depth, menuMaxDepth + 1);
}

// Records the menus' commands (the window's own ones are left out).
class MenuCommands : public ZGLCommandInterface {
 public:
  bool OnCommand(ZGLAbstractWindow* window, const char16_t* name, uint32_t, uint32_t, int64_t) override {
    const std::string text = SSystem::SString(name).GetMultiByte();
    if (text.rfind("MENU_TEST_", 0) == 0) {
      log.Add(window, text);
    }
    return true;
  }
  ZorvikTest::CallLog log;
};

class WindowMenuDesktopTest : public ZorvikTest::DesktopTest {
 protected:
  uint64_t XidOf(ZGLGenericWindow& window) {
    return ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(window.GetWindowHandle()));
  }
  void Click(int x, int y) {
    m_display.MovePointer(x, y);
    m_display.Button(1, true);
    m_display.Button(1, false);
  }
  // The menu's background is light; the windows under it are black.
  // (Probed where no text is drawn.)
  bool MenuShownAt(int x, int y) { return (m_display.Pixel(m_display.Root(), x, y) & 0xFFFFFF) == 0xF0F0F0; }
};

TEST_F(WindowMenuDesktopTest, PopupFromAnotherThreadSendsTheClickedItemsCommand) {
  ZGLWindowMenu menu;
  Build(menu, kFileRows, 8, true);
  MenuCommands commands;
  ZGLGenericWindow window(new ZorvikTest::RecordingProducer);
  window.SetCommandInterface(&commands);
  EXPECT_EQ(menu.ShowPopupMenu(&window, 10, 10), 1);  // no window yet: nothing
  ASSERT_EQ(window.CreateWindow(u"popup", 400, 300, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  int cx = 0, cy = 0;
  m_display.ClientOrigin(xid, cx, cy);
  EXPECT_EQ(menu.ShowPopupMenu(&window, 20, 30), 1);
  int32_t row[4];
  ZGLMenuView::GetPopupItemRect(menu.m_hMenu, 2, row);  // "Radio"
  const int x = cx + 20 + row[0] + row[2] / 2, y = cy + 30 + row[1] + row[3] / 2;
  const int probe = cx + 20 + row[0] + row[2] - 3;
  ASSERT_TRUE(WaitUntil([&] { return MenuShownAt(probe, y); }));
  // A gray item does nothing; the radio item sends its command.
  ZGLMenuView::GetPopupItemRect(menu.m_hMenu, 4, row);
  Click(cx + 20 + row[0] + row[2] / 2, cy + 30 + row[1] + row[3] / 2);
  Click(x, y);
  EXPECT_TRUE(WaitUntil([&] { return commands.log.Has("MENU_TEST_RADIO"); }));
  EXPECT_EQ(commands.log.Calls().size(), 1u);
  EXPECT_EQ(commands.log.Unlocked(), "");
  EXPECT_TRUE(WaitUntil([&] { return !MenuShownAt(probe, y); }));

  // Escape closes it without a command.
  EXPECT_EQ(menu.ShowPopupMenu(&window, 20, 30), 1);
  ASSERT_TRUE(WaitUntil([&] { return MenuShownAt(probe, y); }));
  m_display.Focus(xid);
  m_display.Key(0xFF1B, true);  // XK_Escape
  m_display.Key(0xFF1B, false);
  EXPECT_TRUE(WaitUntil([&] { return !MenuShownAt(probe, y); }));
  EXPECT_EQ(commands.log.Calls().size(), 1u);
  EXPECT_EQ(window.CloseWindow(), 0);
}

TEST_F(WindowMenuDesktopTest, MenuBarSitsAboveTheClientAreaAndGoesWithDeleteMenu) {
  ZGLWindowMenu menu;
  Build(menu, kBarRows, 2, false);
  MenuCommands commands;
  ZGLGenericWindow window;
  window.SetCommandInterface(&commands);
  window.AttachMenu(&menu);
  ASSERT_EQ(window.CreateWindow(u"menu bar", 400, 300, 0, nullptr), 0);
  const uint64_t xid = XidOf(window);
  ASSERT_TRUE(WaitUntil([&] { return m_display.IsShown(xid); }));
  const int bar = ZGLMenuView::GetBarHeight();
  // The client area keeps its size below the bar.
  EXPECT_TRUE(WaitUntil([&] {
    int w = 0, h = 0;
    return m_display.Size(xid, w, h) && w == 400 && h == 300 + bar;
  }));
  int wx = 0, wy = 0;
  m_display.ClientOrigin(xid, wx, wy);
  EXPECT_TRUE(WaitUntil([&] { return MenuShownAt(wx + 396, wy + bar / 2); }));
  // "Help" sends its command from the bar.
  int32_t item[4];
  ZGLMenuView::GetBarItemRect(menu.m_hMenu, 1, item);
  Click(wx + item[0] + item[2] / 2, wy + bar / 2);
  EXPECT_TRUE(WaitUntil([&] { return commands.log.Has("MENU_TEST_OPEN"); }));
  // F10 opens "File"; Down, Down and Return choose "Check".
  m_display.Focus(xid);
  m_display.Key(0xFFC7, true);  // XK_F10
  m_display.Key(0xFFC7, false);
  int32_t row[4];
  ZGLMenuView::GetPopupItemRect(menu.m_hMenu->GetItem(0).subMenu, 0, row);
  ASSERT_TRUE(WaitUntil([&] { return MenuShownAt(wx + row[2] - 3, wy + bar + row[1] + row[3] / 2); }));
  for (uint32_t key : {0xFF54u, 0xFF54u, 0xFF0Du}) {  // Down, Down, Return
    m_display.Key(key, true);
    m_display.Key(key, false);
  }
  EXPECT_TRUE(WaitUntil([&] { return commands.log.Has("MENU_TEST_CHECK"); }));

  EXPECT_EQ(menu.DeleteMenu(), 0);
  EXPECT_TRUE(WaitUntil([&] {
    int w = 0, h = 0;
    return m_display.Size(xid, w, h) && w == 400 && h == 300;
  }));
  EXPECT_EQ(window.CloseWindow(), 0);
}

}  // namespace
