// QYSZorvik2::WindowMenuObject: the script class "ZorvikGL::WindowMenu", an
// engine window menu that lives in a machine's object heap.
//
// Scripts describe a menu as a table of 40-byte rows in script memory:
// flags, command id, the addresses of the item text and of the command
// name, the address and row count of a sub-table (flag 0x2000), 4 bytes not
// read. The object converts every row and every sub-table into engine rows
// and keeps them and their texts until the next conversion. Script tables
// are outside input: a table ends where its memory block ends, rows per
// table and nesting depth are capped, and a sub-table already on the way
// down (a cycle) converts as empty; each such cut is traced. Nothing of the
// menu is saved with the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/script_vm/qys_object.h"
#include "common/system/s_string.h"
#include "linux/zorvikgl/zgl_window_menu.h"

namespace QYSZorvik2 {

class BindingCall;

class ZORVIK_API WindowMenuObject : public Object, public ZorvikGL::ZGLWindowMenu {
  VKL_DECLARE_RUNTIME_CLASS(WindowMenuObject, Object, ZorvikGL::ZGLWindowMenu)

 public:
  using Object::operator new;
  using Object::operator delete;

  static constexpr uint32_t ROW_BYTES = 40;

  WindowMenuObject() = default;
  ~WindowMenuObject() override;
  const char* GetClassName() const override;
  // "ZorvikGL::WindowMenu".
  const char16_t* GetScriptClassName() override;

  // Converts the script table at address (count rows, -1: up to the row
  // whose first 32 bytes are zero) and builds the menu from it (a menu bar,
  // or a popup menu), in place of the one before. Detached.
  void CreateFromScript(const BindingCall& call, uint64_t address, int32_t count, bool popup);
  // Replaces what the last conversion made with the rows of the table.
  // The engine rows of the top level and their count.
  const ZorvikGL::ZGLWindowMenuRow* ConvertTable(const BindingCall& call, uint64_t address, int32_t count,
                                                 int64_t& converted);

  // Item updates by command name: 0 shown in the built menu; 1 not found,
  // or changed but not built yet (kept for the next build).
  uint32_t EnableItem(const char16_t* commandName, bool enable);
  uint32_t CheckItem(const char16_t* commandName, bool check);
  uint32_t SetItemText(const char16_t* commandName, const char16_t* text);

 private:
  using Table = std::vector<ZorvikGL::ZGLWindowMenuRow>;

  // One table into m_tables; null with converted 0 when it is empty.
  const ZorvikGL::ZGLWindowMenuRow* ConvertAt(const BindingCall& call, uint64_t address, int32_t count,
                                              unsigned depth, std::vector<uint64_t>& path, int64_t& converted);
  const char16_t* KeepText(const BindingCall& call, uint64_t address);
  uint32_t Refresh(Item* item);

  std::vector<std::unique_ptr<Table>> m_tables;
  std::vector<std::unique_ptr<SSystem::SString>> m_texts;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_WindowMenu();
#define QYS_WINDOW_MENU_NATIVE(Name)                                   \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_##Name( \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)
// (this, address of the first row, count) -> 0.
QYS_WINDOW_MENU_NATIVE(CreateMenu);
QYS_WINDOW_MENU_NATIVE(CreatePopupMenu);
QYS_WINDOW_MENU_NATIVE(DeleteMenu);
// (this, window, double x, double y) -> the menu's result.
QYS_WINDOW_MENU_NATIVE(ShowPopupMenu);
// (this, command name, bool / text) -> 0 or 1.
QYS_WINDOW_MENU_NATIVE(EnableMenuItem);
QYS_WINDOW_MENU_NATIVE(CheckMenuItem);
QYS_WINDOW_MENU_NATIVE(SetMenuItemText);
#undef QYS_WINDOW_MENU_NATIVE
}
