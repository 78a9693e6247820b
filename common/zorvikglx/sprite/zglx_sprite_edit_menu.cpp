// ZorvikGL::ZGLSpriteEdit: the context menu and the editing commands it and
// the window's menus send.
//
// The menu lives from a right release to the next right press or the
// edit's end; it is shown on its window's UI thread, so the edit's lock is
// never held while it is open.
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/zorvikgl/zgl_window_menu.h"

namespace ZorvikGL {

namespace {

// A row of the context menu: text, command, and whether it is gray.
ZGLWindowMenuRow EditMenuRow(const char16_t* text, const char16_t* command, bool gray) {
  return {gray ? menuItemGrayed : 0u, 0, text, command, nullptr, 0, 0, 0};
}

}  // namespace

void ZGLSpriteEdit::DeleteContextMenu() {
  std::unique_ptr<ZGLWindowMenu> menu;
  {
    AutoLock lock(this, __LINE__);
    menu.swap(m_pMenu);
  }
  if (menu != nullptr) {
    menu->DeleteMenu();
  }
}

ZGLWindowMenu* ZGLSpriteEdit::CreateContextMenu() {
  AutoLock lock(this, __LINE__);
  const ZGLWindowMenuRow rows[] = {
      EditMenuRow(u"切り取り\tCtrl+X", u"ID_EDIT_CUT", !CanCut()),
      EditMenuRow(u"コピー\tCtrl+C", u"ID_EDIT_COPY", !CanCopy()),
      EditMenuRow(u"貼り付け\tCtrl+V", u"ID_EDIT_PASTE", !CanPaste()),
      EditMenuRow(u"削除\tDel", u"ID_EDIT_CLEAR", !CanCut()),
      EditMenuRow(u"全て選択\tCtrl+A", u"ID_EDIT_SELECT_ALL", false),
      {menuItemSeparator, 0, nullptr, nullptr, nullptr, 0, 0, 0},
      EditMenuRow(u"元に戻す\tCtrl+Z", u"ID_EDIT_UNDO", !CanUndo()),
      EditMenuRow(u"やり直し\tCtrl+Y", u"ID_EDIT_REDO", !CanRedo()),
  };
  auto* menu = new ZGLWindowMenu;
  menu->AddMenuItems(menu->m_arrayItems, rows, static_cast<int64_t>(std::size(rows)));
  menu->m_hMenu = menu->BuildMenuHandle(menu->m_arrayItems, true);
  return menu;
}

// Called on the window's UI thread the menu runs there before this returns.
bool ZGLSpriteEdit::OnRButtonUp(double x, double y, uint64_t, uint64_t) {
  ZGLDoublePoint point{x, y};
  ZGLWindowSprite* window = ZGLWindowSprite::FindWindowSprite(this, &point);
  if (window == nullptr) {
    return false;
  }
  DeleteContextMenu();
  ZGLWindowMenu* menu = CreateContextMenu();
  {
    AutoLock lock(this, __LINE__);
    m_pMenu.reset(menu);
  }
  SetKeyFocus();
  menu->ShowPopupMenu(window, point.x, point.y);
  return true;
}

bool ZGLSpriteEdit::DispatchCommand(const char16_t* name) {
  const SSystem::SString command(name != nullptr ? name : u"");
  if (command == u"ID_EDIT_CUT") {
    Cut();
  } else if (command == u"ID_EDIT_COPY") {
    Copy();
  } else if (command == u"ID_EDIT_PASTE") {
    Paste();
  } else if (command == u"ID_EDIT_CLEAR") {
    Clear();
  } else if (command == u"ID_EDIT_UNDO") {
    Undo();
  } else if (command == u"ID_EDIT_REDO") {
    Redo();
  } else if (command == u"ID_EDIT_SELECT_ALL") {
    SetSelection(0, -1);
  } else {
    return false;
  }
  return true;
}

bool ZGLSpriteEdit::RouteCommandToFocus(const char16_t* command, uint64_t param, uint64_t code) {
  return DispatchCommand(command) || ZGLSprite::RouteCommandToFocus(command, param, code);
}

}  // namespace ZorvikGL
