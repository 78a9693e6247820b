// The script menu object: script tables of 40-byte rows become the engine
// menu's items, sub-tables included; tables that run past their block or
// contain themselves stop there; items change by command name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_window_menu_object.h"
#include "linux/zorvikgl/zgl_menu_handle.h"
#include "qys_host_fixture.h"
#include "support/trace_capture.h"

namespace {

using QYSZorvik2::WindowMenuObject;
using ZorvikGL::ZGLWindowMenu;

// Builds menu tables in script memory, lets the natives convert them and checks the engine menu
// that results. A Row is the host's picture of one table row; Table and WriteRow lay it out as
// bytes, Create runs the conversion, and Update changes items by name. Results are read from the
// menu object's item arrays and its menu handle, not from the script table. Natives return an
// error text or null, and their own result comes back through Acc, so both are checked.
struct Row {
  uint32_t flags;
  uint32_t id;
  std::u16string text;
  std::u16string name;
  uint64_t sub;
  int32_t subCount;
};

class WindowMenuObjects : public ZorvikTest::HostTest {
 protected:
  // rows written at the start of a block of blockRows rows (zero-filled:
  // what follows the rows is an ending row).
  uint64_t Table(const std::vector<Row>& rows, uint32_t blockRows = 0) {
    // The extra row stays zero and ends the table: three rows take a block of 4 x 40 = 160 bytes.
    const uint32_t count = std::max<uint32_t>(blockRows, static_cast<uint32_t>(rows.size()) + 1);
    const uint64_t table = Block(count * WindowMenuObject::ROW_BYTES);
    for (size_t i = 0; i < rows.size(); ++i) {
      WriteRow(table + i * WindowMenuObject::ROW_BYTES, rows[i]);
    }
    return table;
  }
  // Puts the fields at offsets 0, 4, 8, 16, 24 and 32 and leaves the last 4 bytes zero. It
  // replaces a whole row, so a test can first allocate a table and then write a row that needs
  // that table's own address.
  void WriteRow(uint64_t at, const Row& row) {
    uint8_t bytes[WindowMenuObject::ROW_BYTES] = {};
    // An empty text or name is written as address 0, not as the address of an empty string.
    const uint64_t text = row.text.empty() ? 0 : ScriptText(row.text);
    const uint64_t name = row.name.empty() ? 0 : ScriptText(row.name);
    std::memcpy(bytes, &row.flags, 4);
    std::memcpy(bytes + 4, &row.id, 4);
    std::memcpy(bytes + 8, &text, 8);
    std::memcpy(bytes + 16, &name, 8);
    std::memcpy(bytes + 24, &row.sub, 8);
    std::memcpy(bytes + 32, &row.subCount, 4);
    std::memcpy(Host(at, sizeof bytes), bytes, sizeof bytes);
  }
  uint64_t NewMenu() { return Register(new WindowMenuObject); }
  WindowMenuObject* Menu(uint64_t menu) { return ObjectAt<WindowMenuObject>(menu); }
  // Gives the native's result from the accumulator, 0 for a menu that was built. The count is
  // sign-extended, so -1 arrives with all 64 bits set.
  uint64_t Create(uint64_t menu, uint64_t table, int32_t count, bool popup = false) {
    EXPECT_EQ(Invoke(popup ? qys_nakedcall_ZorvikGL_WindowMenu_CreatePopupMenu
                           : qys_nakedcall_ZorvikGL_WindowMenu_CreateMenu,
                     {menu, table, static_cast<uint64_t>(static_cast<int64_t>(count))}),
              nullptr);
    return Acc();
  }
  // Lists the top level alone, in table order; a row without text shows up as an empty string.
  std::vector<std::u16string> TopTexts(uint64_t menu) {
    std::vector<std::u16string> texts;
    for (unsigned i = 0; i < Menu(menu)->m_arrayItems.GetLength(); ++i) {
      texts.emplace_back(Menu(menu)->m_arrayItems[i]->m_strText.GetString());
    }
    return texts;
  }
  // Gives 0 when an item has the name and 1 when none does. The native itself must not raise an
  // error in either case.
  uint64_t Update(Native native, uint64_t menu, const std::u16string& name, uint64_t value) {
    EXPECT_EQ(Invoke(native, {menu, ScriptText(name), value}), nullptr);
    return Acc();
  }
};

// The middle row has neither text nor name, but its flags are not zero, so it does not end the
// table and converts to an item with empty text.
const std::vector<Row> kThree = {{0, 1, u"Open", u"ID_OPEN", 0, 0},
                                 {0x1000, 0, u"", u"", 0, 0},
                                 {0x10, 2, u"Grid", u"ID_GRID", 0, 0}};

TEST_F(WindowMenuObjects, CountsAndEndingRowsDecideTheRows) {
  const uint64_t table = Table(kThree);
  const struct {
    int32_t count;
    std::vector<std::u16string> texts;
  } cases[] = {{-1, {u"Open", u"", u"Grid"}}, {2, {u"Open", u""}}, {0, {}}, {3, {u"Open", u"", u"Grid"}}};
  // One menu object serves all cases, so each Create must replace the items of the one before;
  // otherwise the lists would grow.
  const uint64_t menu = NewMenu();
  for (const auto& c : cases) {
    EXPECT_EQ(Create(menu, table, c.count), 0u);
    // -1 reads up to the ending row, while 2 stops before Grid although the table goes on.
    EXPECT_EQ(TopTexts(menu), c.texts) << c.count;
    // Holds for count 0 too: a menu without items still has a handle.
    EXPECT_NE(Menu(menu)->m_hMenu, nullptr);
  }
  EXPECT_EQ(Create(menu, 0, -1), 0u) << "no table: an empty menu";
  EXPECT_TRUE(TopTexts(menu).empty());
}

TEST_F(WindowMenuObjects, SubTablesConvertOnTheirOwn) {
  // The sub-table is made first because the row that opens it stores its address.
  const uint64_t sub = Table({{0, 11, u"Small", u"ID_SMALL", 0, 0}, {0, 12, u"Large", u"ID_LARGE", 0, 0}});
  const uint64_t table = Table({{0x2000, 0, u"Size", u"", sub, -1}, {0, 1, u"Quit", u"ID_QUIT", 0, 0}});
  const uint64_t menu = NewMenu();
  Create(menu, table, -1);
  ASSERT_EQ(TopTexts(menu), (std::vector<std::u16string>{u"Size", u"Quit"}));
  ZGLWindowMenu::Item* size = Menu(menu)->m_arrayItems[0];
  ASSERT_EQ(size->m_arraySubItems.GetLength(), 2u);
  EXPECT_EQ(std::u16string(size->m_arraySubItems[1]->m_strText.GetString()), u"Large");
  // The name sits in the sub-menu, so FindItem has to look below the top level.
  EXPECT_NE(Menu(menu)->FindItem(u"ID_LARGE"), nullptr);
  // The sub-table's count caps it too.
  const uint64_t capped = Table({{0x2000, 0, u"Size", u"", sub, 1}});
  // This builds the items anew, so the pointer taken from the first menu is not used again and the
  // item is fetched afresh.
  Create(menu, capped, -1);
  EXPECT_EQ(Menu(menu)->m_arrayItems[0]->m_arraySubItems.GetLength(), 1u);
  EXPECT_EQ(Menu(menu)->FindItem(u"ID_LARGE"), nullptr) << "only the new menu's names";
  EXPECT_EQ(Menu(menu)->FindItem(u"ID_QUIT"), nullptr);
}

// A sub-table that names a table on its way down converts as empty; a
// table that runs past its block ends with the block.
TEST_F(WindowMenuObjects, CyclesAndTablesPastTheirBlockStop) {
  ZorvikTest::TraceCapture trace;
  const uint64_t table = Table({{0, 1, u"Open", u"ID_OPEN", 0, 0}, {0x2000, 0, u"Again", u"", 0, -1}});
  // The second row can name its own table only now that the table has an address.
  WriteRow(table + WindowMenuObject::ROW_BYTES, {0x2000, 0, u"Again", u"", table, -1});
  const uint64_t menu = NewMenu();
  Create(menu, table, -1);
  ASSERT_EQ(TopTexts(menu), (std::vector<std::u16string>{u"Open", u"Again"}));
  // The row that closes the circle keeps its item and text; just its sub-items are missing.
  EXPECT_EQ(Menu(menu)->m_arrayItems[1]->m_arraySubItems.GetLength(), 0u);
  EXPECT_TRUE(trace.Contains("contains itself"));
  // Two tables naming each other.
  const uint64_t first = Table({{0x2000, 0, u"A", u"", 0, -1}});
  const uint64_t second = Table({{0x2000, 0, u"B", u"", first, -1}});
  // Closes the circle: first leads to second, which leads back to first.
  WriteRow(first, {0x2000, 0, u"A", u"", second, -1});
  Create(menu, first, -1);
  ASSERT_EQ(TopTexts(menu), (std::vector<std::u16string>{u"A"}));
  ASSERT_EQ(Menu(menu)->m_arrayItems[0]->m_arraySubItems.GetLength(), 1u);
  // A holds B, and B's sub-table is first, which is still being converted, so B stays empty.
  EXPECT_EQ(Menu(menu)->m_arrayItems[0]->m_arraySubItems[0]->m_arraySubItems.GetLength(), 0u);

  // Three rows filling the end of their block, no ending row after them.
  const uint32_t rowBytes = WindowMenuObject::ROW_BYTES;
  const uint64_t end = BlockAtEnd(3 * rowBytes);
  for (uint32_t i = 0; i < 3; ++i) {
    WriteRow(end + i * rowBytes, {0, i + 1, u"Item", u"", 0, 0});
  }
  // The block's end must win over each count. With 0x7FFFFFFF rows of 40 bytes the table's size no
  // longer fits in 32 bits.
  for (int32_t count : {-1, 10, 0x7FFFFFFF}) {
    Create(menu, end, count);
    EXPECT_EQ(TopTexts(menu).size(), 3u) << count;
  }
  // The start is at byte 88 of 120, which leaves 32 bytes, less than one row.
  Create(menu, end + 2 * rowBytes + 8, -1);
  EXPECT_TRUE(TopTexts(menu).empty()) << "a row cut by the block's end";
}

TEST_F(WindowMenuObjects, ItemsChangeByCommandName) {
  const uint64_t menu = NewMenu();
  Create(menu, Table(kThree), -1);
  using Native = const char16_t* (*)(QYSZorvik2Processor::Context*, uint64_t*);
  const Native enable = qys_nakedcall_ZorvikGL_WindowMenu_EnableMenuItem;
  const Native check = qys_nakedcall_ZorvikGL_WindowMenu_CheckMenuItem;
  EXPECT_EQ(Update(enable, menu, u"ID_NOWHERE", 1), 1u);
  // The pointer is held across the updates below, so they have to change this item in place rather
  // than replace it.
  ZGLWindowMenu::Item* grid = Menu(menu)->FindItem(u"ID_GRID");
  ASSERT_NE(grid, nullptr);
  // The argument means enabled, so 0 sets the grayed flag and a non-zero value clears it.
  EXPECT_EQ(Update(enable, menu, u"ID_GRID", 0), 0u) << "built";
  EXPECT_EQ(grid->m_flags & ZorvikGL::menuItemGrayed, ZorvikGL::menuItemGrayed);
  // All 64 bits set must count as true, not just the value 1.
  EXPECT_EQ(Update(enable, menu, u"ID_GRID", ~uint64_t{0}), 0u);
  EXPECT_EQ(grid->m_flags & ZorvikGL::menuItemGrayed, 0u);
  EXPECT_EQ(Update(check, menu, u"ID_GRID", 1), 0u);
  EXPECT_EQ(grid->m_flags & ZorvikGL::menuItemChecked, ZorvikGL::menuItemChecked);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_WindowMenu_SetMenuItemText,
                   {menu, ScriptText(u"ID_GRID"), ScriptText(u"Raster")}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(std::u16string(grid->m_strText.GetString()), u"Raster");
  EXPECT_EQ(grid->m_flags & ZorvikGL::menuItemChecked, ZorvikGL::menuItemChecked) << "the check mark stays";
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_WindowMenu_DeleteMenu, {menu}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  // DeleteMenu drops the names with the items, so the name that worked before now gives 1.
  EXPECT_EQ(Update(check, menu, u"ID_GRID", 1), 1u) << "deleted";
}

// A script table whose rows share a command name, a sub-menu row among
// them (the shape of a fuzzer's 39-byte find): every update by that name
// and the menu's end free each popup once, under the sanitizer too.
TEST_F(WindowMenuObjects, RowsSharingACommandNameKeepOnePopupOwnerEach) {
  // The inner item has the shared name as well, so a lookup by name has candidates on both levels.
  const uint64_t sub = Table({{0, 11, u"Inner", u"ID_SAME", 0, 0}});
  // Flag 0x2000 marks a sub-menu row and 0x1000 a separator; 0x3000 carries both. The second and
  // third rows share one sub-table, and the last has none at all.
  const uint64_t table = Table({{0x0002, 1, u"Plain", u"ID_SAME", 0, 0},
                                {0x2002, 2, u"Popup", u"ID_SAME", sub, -1},
                                {0x3000, 3, u"", u"ID_SAME", sub, 1},
                                {0x2000, 4, u"Empty", u"ID_SAME", 0, 0}});
  using Native = const char16_t* (*)(QYSZorvik2Processor::Context*, uint64_t*);
  const Native check = qys_nakedcall_ZorvikGL_WindowMenu_CheckMenuItem;
  const Native enable = qys_nakedcall_ZorvikGL_WindowMenu_EnableMenuItem;
  for (const bool popup : {false, true}) {
    const uint64_t menu = NewMenu();
    // The second round creates over a menu that still holds the popups of the first, so replacing
    // them is tried as well as deleting them.
    for (int round = 0; round < 2; ++round) {
      Create(menu, table, -1, popup);
      EXPECT_EQ(Update(check, menu, u"ID_SAME", 1), 0u);
      EXPECT_EQ(Update(enable, menu, u"ID_SAME", 1), 0u);
      EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_WindowMenu_SetMenuItemText,
                       {menu, ScriptText(u"ID_SAME"), ScriptText(u"Renamed")}),
                nullptr);
      const ZorvikGL::ZGLMenuHandle* top = Menu(menu)->m_hMenu;
      ASSERT_NE(top, nullptr);
      ASSERT_EQ(top->GetItemCount(), 4u);
      // No popup is shown under two items.
      EXPECT_EQ(top->GetItem(0).subMenu, nullptr);
      EXPECT_NE(top->GetItem(1).subMenu, nullptr);
      EXPECT_EQ(top->GetItem(2).subMenu, nullptr) << "a separator has no popup";
      // A sub-menu row without a table still gets a popup of its own, though an empty one.
      EXPECT_NE(top->GetItem(3).subMenu, nullptr);
      // Updates by the shared name must not hand one item's popup to another, or two items would
      // own the same handle.
      EXPECT_NE(top->GetItem(1).subMenu, top->GetItem(3).subMenu);
    }
    EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_WindowMenu_DeleteMenu, {menu}), nullptr);
  }
}

TEST_F(WindowMenuObjects, CallsOnOtherObjectsRaiseTheirThisText) {
  // A live object of another class: its address is valid, so the native has to check the type and
  // not just that something is there.
  const uint64_t other = Register(new QYSZorvik2::BufferObject);
  const struct {
    Native native;
    const char16_t* text;
  } cases[] = {{qys_nakedcall_ZorvikGL_WindowMenu_CreateMenu, u"invalid this pointer at WindowMenu::CreateMenu"},
               {qys_nakedcall_ZorvikGL_WindowMenu_CreatePopupMenu,
                u"invalid this pointer at WindowMenu::CreatePopupMenu"},
               {qys_nakedcall_ZorvikGL_WindowMenu_DeleteMenu, u"invalid this pointer at WindowMenu::DeleteMenu"},
               {qys_nakedcall_ZorvikGL_WindowMenu_ShowPopupMenu,
                u"invalid this pointer at WindowMenu::ShowPopupMenu"},
               {qys_nakedcall_ZorvikGL_WindowMenu_EnableMenuItem,
                u"invalid this pointer at WindowMenu::EnableMenuItem"},
               {qys_nakedcall_ZorvikGL_WindowMenu_CheckMenuItem, u"invalid this pointer at WindowMenu::CheckMenuItem"},
               {qys_nakedcall_ZorvikGL_WindowMenu_SetMenuItemText,
                u"invalid this pointer at WindowMenu::SetMenuItemText"}};
  for (const auto& c : cases) {
    for (uint64_t self : {uint64_t{0}, other}) {
      const char16_t* error = Invoke(c.native, {self, 0, 0});
      EXPECT_EQ(Utf8(error), Utf8(c.text));
      // A refused call must leave the accumulator as it was, since the error text is its result.
      EXPECT_EQ(Acc(), kUntouched);
    }
  }
  const uint64_t menu = NewMenu();
  // With a proper menu and zeros for the rest, the failure is reported as 1 in the accumulator and
  // not raised as an error.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_WindowMenu_ShowPopupMenu, {menu, 0, 0, 0}), nullptr);
  EXPECT_EQ(Acc(), 1u) << "no window";
}

}  // namespace
