#include "linux/zorvikgl/zgl_window_menu.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_menu_handle.h"
#include "linux/zorvikgl/zgl_menu_view.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowMenu, "ZorvikGL::ZGLWindowMenu", SSystem::SObject)
VKL_IMPLEMENT_INTERFACE_CLASS(ZGLWindowMenu::UpdateMenuBarProcedure, "ZorvikGL::ZGLWindowMenu::UpdateMenuBarProcedure")

namespace {

// The program's command names by id, and how many items hold each; a place
// no item holds has an empty name and is taken by the next new name, so the
// list is as long as the most names held at once. Guarded by
// SSystem::g_csmutexGlobal.
struct CommandNames {
  SSystem::SObjectArray<SSystem::SString> names;
  SSystem::SArray<uint32_t> holders;
};

CommandNames& TheCommandNames() {
  static CommandNames* names = new CommandNames;  // lives as long as the program
  return *names;
}

}  // namespace

ZGLWindowMenu::~ZGLWindowMenu() { DeleteMenu(); }

int ZGLWindowMenu::DeleteMenu() {
  if (ZGLAbstractWindow* window = m_refWindow.Get()) {
    window->AttachMenu(nullptr);  // the bar goes before its menu
  }
  delete m_hMenu;
  m_hMenu = nullptr;
  m_arrayItems.RemoveAll();
  for (unsigned i = 0; i < m_mapItems.GetLength(); ++i) {
    ReleaseCommandId(m_mapItems.GetValueAt(i)->m_idItem);
    delete m_mapItems.GetValueAt(i);
  }
  m_mapItems.RemoveAll();
  m_refWindow = nullptr;
  return 0;
}

namespace {

bool IsTerminatingRow(const ZGLWindowMenuRow& row) {
  return row.flags == 0 && row.commandId == 0 && row.text == nullptr && row.commandName == nullptr &&
         row.subTable == nullptr;
}

}  // namespace

void ZGLWindowMenu::AddMenuItems(SSystem::SArray<Item*>& list, const ZGLWindowMenuRow* table, int64_t count) {
  AddMenuItemsAt(list, table, count, 0);
}

void ZGLWindowMenu::AddMenuItemsAt(SSystem::SArray<Item*>& list, const ZGLWindowMenuRow* table, int64_t count,
                                   int depth) {
  if (table == nullptr) {
    return;
  }
  if (depth > menuMaxDepth) {
    // A sub-table that contains itself would nest without end.
    SSystem::Trace("menu table nested deeper than %d levels: the rows below are left out\n", menuMaxDepth);
    return;
  }
  if (count < 0) {
    for (count = 0; !IsTerminatingRow(table[count]); ++count) {
    }
  }
  for (int64_t r = 0; r < count; ++r) {
    const ZGLWindowMenuRow& row = table[r];
    auto* item = new Item;
    item->m_flags = row.flags;
    item->m_nCommandID = row.commandId;
    item->m_strText = row.text != nullptr ? row.text : u"";
    item->m_strCommand = row.commandName != nullptr ? row.commandName : u"";
    m_mapItems.Insert(item->m_strCommand.GetString(), item);
    list.Add(item);
    if ((row.flags & menuItemSubMenu) != 0) {
      AddMenuItemsAt(item->m_arraySubItems, row.subTable, row.subCount, depth + 1);
    }
  }
}

uint32_t ZGLWindowMenu::HoldCommandId(const SSystem::SString& name) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  CommandNames& known = TheCommandNames();
  const unsigned count = known.names.GetLength();
  unsigned free = count;
  for (unsigned i = 0; i < count; ++i) {
    if (known.holders[i] == 0) {
      free = std::min(free, i);
    } else if (*known.names[i] == name.GetString()) {
      ++known.holders[i];
      return menuCommandIdBase + i;
    }
  }
  if (free == count) {
    known.names.Add(new SSystem::SString(name));
    known.holders.Add(1);
  } else {
    *known.names[free] = name;
    known.holders[free] = 1;
  }
  return menuCommandIdBase + free;
}

void ZGLWindowMenu::ReleaseCommandId(uint32_t id) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  CommandNames& known = TheCommandNames();
  if (id < menuCommandIdBase || id - menuCommandIdBase >= known.names.GetLength()) {
    return;
  }
  const unsigned at = id - menuCommandIdBase;
  if (known.holders[at] != 0 && --known.holders[at] == 0) {
    *known.names[at] = SSystem::SString();
  }
}

unsigned ZGLWindowMenu::GetHeldCommandNameCount() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  const CommandNames& known = TheCommandNames();
  unsigned held = 0;
  for (unsigned i = 0; i < known.holders.GetLength(); ++i) {
    held += known.holders[i] != 0 ? 1 : 0;
  }
  return held;
}

bool ZGLWindowMenu::GetCommandName(uint32_t id, SSystem::SString& name) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  const CommandNames& known = TheCommandNames();
  if (id < menuCommandIdBase || id - menuCommandIdBase >= known.names.GetLength() ||
      known.holders[id - menuCommandIdBase] == 0) {
    return false;
  }
  name = *known.names[id - menuCommandIdBase];
  return true;
}

ZGLMenuHandle* ZGLWindowMenu::BuildMenuHandle(const SSystem::SArray<Item*>& list, bool popup) {
  auto* menu = new ZGLMenuHandle(popup);
  for (unsigned i = 0; i < list.GetLength(); ++i) {
    Item* item = list[i];
    item->m_hContainer = menu;
    item->m_nPosition = static_cast<uint32_t>(menu->GetItemCount());
    if ((item->m_flags & menuItemSeparator) == 0) {
      if ((item->m_flags & menuItemSubMenu) != 0) {
        item->m_hSubMenu = BuildMenuHandle(item->m_arraySubItems, true);
      }
      // Held before the old one goes, so a menu built again keeps its ids.
      const uint32_t held = item->m_strCommand.IsEmpty() ? 0 : HoldCommandId(item->m_strCommand);
      ReleaseCommandId(item->m_idItem);
      item->m_idItem = held;
    }
    ZGLMenuItemInfo info;
    item->FillMenuItemInfo(info);
    menu->InsertItem(menu->GetItemCount(), info);
  }
  return menu;
}

void ZGLWindowMenu::Item::FillMenuItemInfo(ZGLMenuItemInfo& info) const {
  info = ZGLMenuItemInfo{};
  if ((m_flags & menuItemSeparator) != 0) {
    info.mask = menuInfoType;
    info.type = menuTypeSeparator;
    return;
  }
  info.mask = menuInfoString | menuInfoState;
  info.text = m_strText.GetMultiByte();
  if ((m_flags & menuItemRadio) != 0) {
    info.mask |= menuInfoType;
    info.type = menuTypeRadioCheck;
    info.state = (m_flags & menuItemChecked) != 0 ? menuStateChecked : 0;
  } else if ((m_flags & menuItemCheckBox) != 0) {
    info.state = (m_flags & menuItemChecked) != 0 ? menuStateChecked : 0;
  }
  if ((m_flags & menuItemGrayed) != 0) {
    info.state |= menuStateGrayed;
  }
  if ((m_flags & menuItemSubMenu) != 0) {
    info.mask |= menuInfoSubMenu;
    info.subMenu = m_hSubMenu;
  }
  if (m_idItem != 0) {
    info.mask |= menuInfoId;
    info.id = m_idItem;
  }
}

ZGLWindowMenu::Item* ZGLWindowMenu::FindItem(const char16_t* commandName) {
  unsigned position = 0;
  m_mapItems.Search(commandName != nullptr ? commandName : u"", position);
  if (position < m_mapItems.GetLength() && m_mapItems.GetKeyAt(position) == (commandName != nullptr ? commandName : u"")) {
    return m_mapItems.GetValueAt(position);
  }
  return nullptr;
}

void ZGLWindowMenu::RefreshItem(Item* item) {
  if (item == nullptr || item->m_hContainer == nullptr || item->m_idItem == 0) {
    return;
  }
  ZGLMenuItemInfo info;
  item->FillMenuItemInfo(info);
  item->m_hContainer->SetItemAt(item->m_nPosition, info);
  if (ZGLAbstractWindow* window = m_refWindow.Get()) {
    window->AttachMenu(this);  // the bar is drawn again
  }
}

int ZGLWindowMenu::ShowPopupMenu(ZGLAbstractWindow* window, double x, double y) {
  if (window == nullptr || m_hMenu == nullptr) {
    return 1;
  }
  double point[2] = {x, y};
  window->ScreenPositionFromClient(point);
  auto* procedure = new UpdateMenuBarProcedure(m_hMenu, int(std::trunc(point[0])), int(std::trunc(point[1])),
                                               window->GetWindowHandle());
  if (window->PostUIThread(procedure) != 0) {
    delete procedure;  // not taken: still the caller's
  }
  return 1;
}

void ZGLWindowMenu::UpdateMenuBarProcedure::Run() {
  ZGLMenuView::TrackPopupMenu(m_hMenu, m_x, m_y, static_cast<ZPlatform::NativeWindow*>(m_hWindow));
}

void ZGLWindowMenu::UpdateMenuBarProcedure::OnEnd() { delete this; }

}  // namespace ZorvikGL
