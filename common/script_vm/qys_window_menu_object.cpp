// QYSZorvik2::WindowMenuObject and the natives of "ZorvikGL::WindowMenu".
#include "common/script_vm/qys_window_menu_object.h"

#include <algorithm>
#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"

namespace QYSZorvik2 {

// Turns menu tables in script memory into engine menus and lets scripts change single items by
// command name. Creation deletes the old menu, converts the script rows recursively into tables
// and texts owned by this object, and builds the menu handle from them. The menu items point into
// that storage, so it may be replaced only after the menu is gone. Later updates find an item,
// change it and then refresh the shown menu.
VKL_IMPLEMENT_RUNTIME_CLASS(WindowMenuObject, "QYSZorvik2::WindowMenuObject", Object)

namespace {

// The fields of one 40-byte script row.
struct ScriptMenuRow {
  // A decoded row, filled field by field in ReadRow, so its layout in memory need not match the
  // script's.
  uint32_t flags;
  uint32_t commandId;
  uint64_t text;
  uint64_t commandName;
  uint64_t subTable;
  int32_t subCount;
};

// The offsets are the script's row format. Bytes 36 to 39 are not read, and memcpy allows rows at
// any alignment.
ScriptMenuRow ReadRow(const uint8_t* at) {
  ScriptMenuRow row;
  std::memcpy(&row.flags, at, 4);
  std::memcpy(&row.commandId, at + 4, 4);
  std::memcpy(&row.text, at + 8, 8);
  std::memcpy(&row.commandName, at + 16, 8);
  std::memcpy(&row.subTable, at + 24, 8);
  std::memcpy(&row.subCount, at + 32, 4);
  return row;
}

bool IsEndRow(const uint8_t* at) {
  // Only the first 32 bytes count, which are all fields except subCount. A row with nothing but
  // subCount set therefore ends a table too.
  return std::all_of(at, at + 32, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

WindowMenuObject::~WindowMenuObject() {
  // The menu goes first: its items point at the converted texts.
  DeleteMenu();
}

const char* WindowMenuObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* WindowMenuObject::GetScriptClassName() { return u"ZorvikGL::WindowMenu"; }

// Converts one script text and keeps it for the life of the menu. A text that cannot be read
// becomes an empty one, so a row always gets a valid pointer.
const char16_t* WindowMenuObject::KeepText(const BindingCall& call, uint64_t address) {
  auto text = std::make_unique<SSystem::SString>();
  if (!call.TextAt(address, *text)) {
    *text = u"";
  }
  // Each text sits in its own allocation, so pointers already handed out stay valid as m_texts
  // grows.
  m_texts.push_back(std::move(text));
  return m_texts.back()->GetString();
}

// Converts the table at address, and through recursion its sub-tables, and returns the first
// engine row. A negative count means that the table runs up to an end row. An empty, unreadable,
// too deep or self-containing table gives null with converted at 0, and its parent is still
// converted.
const ZorvikGL::ZGLWindowMenuRow* WindowMenuObject::ConvertAt(const BindingCall& call, uint64_t address,
                                                              int32_t count, unsigned depth,
                                                              std::vector<uint64_t>& path, int64_t& converted) {
  // Set first, so that each early return leaves a count that agrees with the null pointer.
  converted = 0;
  if (address == 0) {
    return nullptr;
  }
  // The top table has depth 0, so this admits kMaxScriptMenuDepth levels of sub-tables below it.
  if (depth > SSystem::kMaxScriptMenuDepth) {
    SSystem::Trace("menu table %016llX nested too deep: converted as empty\n",
                   static_cast<unsigned long long>(address));
    return nullptr;
  }
  // path holds only the tables being converted above this one. Two items may share a sub-table,
  // which is then converted twice; only a table that leads back to itself is cut off.
  if (std::find(path.begin(), path.end(), address) != path.end()) {
    SSystem::Trace("menu table %016llX contains itself: converted as empty\n",
                   static_cast<unsigned long long>(address));
    return nullptr;
  }
  uint32_t available = 0;
  const auto* rows = static_cast<const uint8_t*>(call.TranslateRest(address, available));
  if (rows == nullptr) {
    return nullptr;
  }
  // Counts whole rows only: with 40-byte rows, 100 available bytes hold 2. The row limit also
  // bounds the work for one table.
  const uint32_t inBlock = std::min(available / ROW_BYTES, SSystem::kMaxScriptMenuRows);
  uint32_t wanted = count >= 0 ? static_cast<uint32_t>(count) : 0;
  if (count < 0) {
    // The bound is tested before the row is read, so a table without an end row stops at the end
    // of its block.
    while (wanted < inBlock && !IsEndRow(rows + uint64_t{wanted} * ROW_BYTES)) {
      ++wanted;
    }
  }
  // Reached only with an explicit count, since the scan above never passes inBlock.
  if (wanted > inBlock) {
    SSystem::Trace("menu table %016llX ends after %u of %u rows\n", static_cast<unsigned long long>(address),
                   inBlock, wanted);
    wanted = inBlock;
  }
  if (wanted == 0) {
    return nullptr;
  }
  // The rows are read before any sub-table is converted: a script thread
  // may change its memory meanwhile, the copy stays as read.
  std::vector<ScriptMenuRow> script(wanted);
  for (uint32_t i = 0; i < wanted; ++i) {
    script[i] = ReadRow(rows + uint64_t{i} * ROW_BYTES);
  }
  // The table gets its full size at once and has its own allocation. The references to it and to
  // its rows, including row.subCount passed down below, therefore survive the tables that
  // recursion adds.
  m_tables.push_back(std::make_unique<Table>(wanted));
  Table& table = *m_tables.back();
  path.push_back(address);
  for (uint32_t i = 0; i < wanted; ++i) {
    ZorvikGL::ZGLWindowMenuRow& row = table[i];
    row = {};
    row.flags = script[i].flags;
    row.commandId = script[i].commandId;
    row.text = KeepText(call, script[i].text);
    row.commandName = KeepText(call, script[i].commandName);
    // Without the sub-menu flag the script's sub-table address is ignored.
    if ((row.flags & ZorvikGL::menuItemSubMenu) != 0) {
      row.subTable = ConvertAt(call, script[i].subTable, script[i].subCount, depth + 1, path, row.subCount);
    }
  }
  // Removed again so that a sibling may use the same table.
  path.pop_back();
  converted = wanted;
  return table.data();
}

// Frees the texts of the previous conversion, so no live menu item may still point at them.
// CreateFromScript meets this by calling DeleteMenu first.
const ZorvikGL::ZGLWindowMenuRow* WindowMenuObject::ConvertTable(const BindingCall& call, uint64_t address,
                                                                 int32_t count, int64_t& converted) {
  m_tables.clear();
  m_texts.clear();
  std::vector<uint64_t> path;
  return ConvertAt(call, address, count, 0, path, converted);
}

void WindowMenuObject::CreateFromScript(const BindingCall& call, uint64_t address, int32_t count, bool popup) {
  // The items of the old menu point at the old texts: they go first.
  DeleteMenu();
  int64_t converted = 0;
  const ZorvikGL::ZGLWindowMenuRow* rows = ConvertTable(call, address, count, converted);
  // A table that gives no rows is not an error: the handle is then built from an empty item list.
  if (rows != nullptr) {
    AddMenuItems(m_arrayItems, rows, converted);
  }
  m_hMenu = BuildMenuHandle(m_arrayItems, popup);
}

// Expects a non-null item whose fields are already changed. Without a container or an id there is
// nothing to refresh and the answer is 1, but the change stays in the item.
uint32_t WindowMenuObject::Refresh(Item* item) {
  if (item->m_hContainer == nullptr || item->m_idItem == 0) {
    return 1;
  }
  RefreshItem(item);
  return 0;
}

uint32_t WindowMenuObject::EnableItem(const char16_t* commandName, bool enable) {
  Item* item = FindItem(commandName);
  // An unknown command name gives 1, the same code that Refresh uses for an item it cannot
  // refresh.
  if (item == nullptr) {
    return 1;
  }
  // The bit is cleared before it may be set again, so other flags survive and repeating a call
  // changes nothing. Its sense is reversed: enabling removes the grayed bit.
  item->m_flags = (item->m_flags & ~ZorvikGL::menuItemGrayed) | (enable ? 0 : ZorvikGL::menuItemGrayed);
  return Refresh(item);
}

uint32_t WindowMenuObject::CheckItem(const char16_t* commandName, bool check) {
  Item* item = FindItem(commandName);
  if (item == nullptr) {
    return 1;
  }
  item->m_flags = (item->m_flags & ~ZorvikGL::menuItemChecked) | (check ? ZorvikGL::menuItemChecked : 0);
  return Refresh(item);
}

uint32_t WindowMenuObject::SetItemText(const char16_t* commandName, const char16_t* text) {
  Item* item = FindItem(commandName);
  if (item == nullptr) {
    return 1;
  }
  item->m_strText = text != nullptr ? text : u"";
  return Refresh(item);
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::WindowMenuObject;
using QYSZorvik2Processor::Context;

const char16_t* const kMenuNoError = nullptr;

const char16_t* CreateCall(Context* context, uint64_t* arguments, const char16_t* thisError, bool popup) {
  return CallMethod<WindowMenuObject>(context, arguments, thisError,
                                      [popup](const BindingCall& call, WindowMenuObject& menu) {
                                        // Int(2) is signed, so the negative count that asks for an
                                        // end-row scan gets through. The script receives 0 even
                                        // for a table that gave no rows.
                                        menu.CreateFromScript(call, call.Slot(1), call.Int(2), popup);
                                        call.SetInt(0);
                                        return kMenuNoError;
                                      });
}

// Shared path of the updates by name: argument 1 is the command name, and the value returned by
// update becomes the script's result.
template <class Update>
const char16_t* UpdateCall(Context* context, uint64_t* arguments, const char16_t* thisError, Update update) {
  return CallMethod<WindowMenuObject>(context, arguments, thisError,
                                      [&](const BindingCall& call, WindowMenuObject& menu) {
                                        // The temporary name lives until the whole expression
                                        // ends, so update may use its character pointer but must
                                        // not keep it.
                                        call.SetUint(update(call, menu, call.TextOrEmpty(1)));
                                        return kMenuNoError;
                                      });
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_WindowMenu() { return new WindowMenuObject; }

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_CreateMenu(Context* context, uint64_t* arguments) {
  return CreateCall(context, arguments, QYS_INVALID_THIS("WindowMenu::CreateMenu"), false);
}

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_CreatePopupMenu(Context* context, uint64_t* arguments) {
  return CreateCall(context, arguments, QYS_INVALID_THIS("WindowMenu::CreatePopupMenu"), true);
}

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_DeleteMenu(Context* context, uint64_t* arguments) {
  // Works on the engine base class, since neither this call nor ShowPopupMenu needs the table
  // conversion of WindowMenuObject.
  return CallMethod<ZorvikGL::ZGLWindowMenu>(context, arguments, QYS_INVALID_THIS("WindowMenu::DeleteMenu"),
                                             [](const BindingCall& call, ZorvikGL::ZGLWindowMenu& menu) {
                                               call.SetInt(menu.DeleteMenu());
                                               return kMenuNoError;
                                             });
}

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_ShowPopupMenu(Context* context, uint64_t* arguments) {
  return CallMethod<ZorvikGL::ZGLWindowMenu>(
      context, arguments, QYS_INVALID_THIS("WindowMenu::ShowPopupMenu"),
      [](const BindingCall& call, ZorvikGL::ZGLWindowMenu& menu) {
        call.SetInt(menu.ShowPopupMenu(call.As<ZorvikGL::ZGLAbstractWindow>(1), call.Double(2), call.Double(3)));
        return kMenuNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_EnableMenuItem(Context* context, uint64_t* arguments) {
  return UpdateCall(context, arguments, QYS_INVALID_THIS("WindowMenu::EnableMenuItem"),
                    [](const BindingCall& call, WindowMenuObject& menu, const SSystem::SString& name) {
                      return menu.EnableItem(name.GetString(), call.Bool(2));
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_CheckMenuItem(Context* context, uint64_t* arguments) {
  return UpdateCall(context, arguments, QYS_INVALID_THIS("WindowMenu::CheckMenuItem"),
                    [](const BindingCall& call, WindowMenuObject& menu, const SSystem::SString& name) {
                      return menu.CheckItem(name.GetString(), call.Bool(2));
                    });
}

const char16_t* qys_nakedcall_ZorvikGL_WindowMenu_SetMenuItemText(Context* context, uint64_t* arguments) {
  return UpdateCall(context, arguments, QYS_INVALID_THIS("WindowMenu::SetMenuItemText"),
                    [](const BindingCall& call, WindowMenuObject& menu, const SSystem::SString& name) {
                      // The temporary text stays alive until SetItemText has returned, so passing
                      // its raw pointer is enough.
                      return menu.SetItemText(name.GetString(), call.TextOrEmpty(2).GetString());
                    });
}
