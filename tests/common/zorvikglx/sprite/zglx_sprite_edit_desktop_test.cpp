// The edit's context menu in a window sprite on the test desktop, driven by
// XTest: a right click opens the menu at the pointer with the commands the
// edit can take right now, and choosing copy, paste, undo and delete acts
// on the edit and the clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/system/s_string.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_ui_clipboard.h"
#include "linux/zorvikgl/zgl_menu_handle.h"
#include "linux/zorvikgl/zgl_menu_view.h"
#include "linux/zorvikgl/zgl_window_menu.h"
#include "support/wait_until.h"
#include "window_sprite_desktop_fixture.h"

namespace sprite_edit_desktop_test {

using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

// The rows of the context menu, separator included.
enum MenuRow { rowCut, rowCopy, rowPaste, rowClear, rowSelectAll, rowSeparator, rowUndo, rowRedo };

constexpr int kEditX = 10;
constexpr int kEditY = 10;

class OwnDesktopSpriteEditTest : public sprite_desktop_test::OwnDesktopWindowSpriteTest {
 protected:
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }

  void SetUp() override {
    OwnDesktopWindowSpriteTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    m_edit = new ZGLSpriteEdit;
    ASSERT_EQ(m_edit->CreateBuffer(180, 60, formatARGB, 32, 0, false, false, 0), 0);
    ZGLSpriteEdit::EditStyle style = m_edit->GetEditStyle();
    style.text.font = {0, 16, u"DejaVu Sans"};
    style.text.context.pitchLine = 20;
    m_edit->SetEditStyle(style);
    m_edit->SetPosition(kEditX, kEditY);
    m_edit->SetText(u"hello world");
    m_window->AddOwnedChild(m_edit);
  }

  std::u16string Text() {
    m_window->Lock(SSystem::WAIT_INFINITE);
    const SSystem::SString text = m_edit->GetText();
    m_window->Unlock();
    return std::u16string(text.GetString(), text.GetLength());
  }
  // The menu's background is light where an item has no text.
  bool MenuShownAt(int x, int y) { return (m_display.Pixel(m_display.Root(), x, y) & 0xFFFFFF) == 0xF0F0F0; }
  static bool Grayed(ZGLWindowMenu* menu, const char16_t* command) {
    ZGLWindowMenu::Item* item = menu->FindItem(command);
    return item != nullptr && (item->m_flags & menuItemGrayed) != 0;
  }
  ZGLWindowMenu* ContextMenu() {
    m_edit->Lock(SSystem::WAIT_INFINITE);
    ZGLWindowMenu* menu = m_edit->GetContextMenu();
    m_edit->Unlock();
    return menu;
  }
  // A point of a row's right end, where no text is drawn, on the screen.
  int ProbeX(MenuRow row) const { return m_menuX + m_rows[row][0] + m_rows[row][2] - 3; }
  int ProbeY(MenuRow row) const { return m_menuY + m_rows[row][1] + m_rows[row][3] / 2; }
  // Right-clicks at a client point and waits until the menu shows. On the
  // window's thread the menu runs inside the click's handling, with the
  // window and the edit locked: the places of its rows come from a menu
  // the edit builds beforehand (the rows are the same each time), and
  // the gray rows of the shown one, kept by the edit, are read once it is
  // closed.
  bool RightClick(int x, int y) {
    {
      std::unique_ptr<ZGLWindowMenu> expected(m_edit->CreateContextMenu());
      for (int row = rowCut; row <= rowRedo; ++row) {
        ZGLMenuView::GetPopupItemRect(expected->m_hMenu, static_cast<size_t>(row), m_rows[row]);
      }
    }
    PointAt(x, y);
    Click(3);
    m_menuX = m_originX + x;
    m_menuY = m_originY + y;
    return WaitUntil([&] { return MenuShownAt(ProbeX(rowCopy), ProbeY(rowCopy)); });
  }
  void Choose(MenuRow row) {
    m_display.MovePointer(m_menuX + m_rows[row][0] + m_rows[row][2] / 2, ProbeY(row));
    Click(1);
    EXPECT_TRUE(WaitUntil([&] { return !MenuShownAt(ProbeX(rowCopy), ProbeY(rowCopy)); })) << "row " << row;
  }

  ZGLSpriteEdit* m_edit = nullptr;
  int32_t m_rows[rowRedo + 1][4] = {};
  int m_menuX = 0;
  int m_menuY = 0;
};

TEST_F(OwnDesktopSpriteEditTest, ARightClickOpensTheMenuAndItsRowsAct) {
  Open();
  ASSERT_TRUE(UI::Clipboard::SetPlaneText(SSystem::SString(u"before")));
  // The rows of the menu shown last, gray ('g') or not ('-'), in order.
  auto grayRows = [&]() {
    m_window->Lock(SSystem::WAIT_INFINITE);
    std::string rows;
    ZGLWindowMenu* menu = m_edit->GetContextMenu();
    for (const char16_t* command : {u"ID_EDIT_CUT", u"ID_EDIT_COPY", u"ID_EDIT_PASTE", u"ID_EDIT_CLEAR",
                                    u"ID_EDIT_SELECT_ALL", u"ID_EDIT_UNDO", u"ID_EDIT_REDO"}) {
      rows += menu != nullptr && Grayed(menu, command) ? 'g' : '-';
    }
    m_window->Unlock();
    return rows;
  };
  // A right click keeps the selection it falls in; copy takes it.
  m_window->Lock(SSystem::WAIT_INFINITE);
  m_edit->SetSelection(0, 5);
  m_window->Unlock();
  ASSERT_TRUE(RightClick(kEditX + 8, kEditY + 10));
  Choose(rowCopy);
  ASSERT_TRUE(WaitUntil([&] {
    SSystem::SString text;
    return UI::Clipboard::GetPlaneText(text) && text == u"hello";
  }));
  EXPECT_EQ(grayRows(), "-----gg");

  // A right click past the text's end moves the caret there; paste puts
  // the copied word at it.
  ASSERT_TRUE(RightClick(kEditX + 170, kEditY + 10));
  Choose(rowPaste);
  ASSERT_TRUE(WaitUntil([&] { return Text() == u"hello worldhello"; }));
  EXPECT_EQ(grayRows(), "gg-g-gg");  // nothing selected, the caret at the end

  // Undo takes the paste back; select all and delete empty the edit.
  ASSERT_TRUE(RightClick(kEditX + 170, kEditY + 10));
  Choose(rowUndo);
  ASSERT_TRUE(WaitUntil([&] { return Text() == u"hello world"; }));
  EXPECT_EQ(grayRows(), "gg-g--g");
  ASSERT_TRUE(RightClick(kEditX + 170, kEditY + 10));
  Choose(rowSelectAll);
  EXPECT_EQ(grayRows(), "gg-g-g-");
  ASSERT_TRUE(RightClick(kEditX + 8, kEditY + 10));
  Choose(rowClear);
  ASSERT_TRUE(WaitUntil([&] { return Text().empty(); }));
  EXPECT_EQ(grayRows(), "-----g-");
}

}  // namespace sprite_edit_desktop_test
