/*
 * Holds a menu's items and owns the popup menus linked below them, so deleting the top menu
 * deletes the whole tree. Inserting and changing both go through Apply, which copies just the
 * fields the mask names.
 */
#include "linux/zorvikgl/zgl_menu_handle.h"

#include <algorithm>

namespace ZorvikGL {

ZGLMenuHandle::~ZGLMenuHandle() {
  for (ZGLMenuItemInfo& item : m_items) {
    delete item.subMenu;
  }
}

const ZGLMenuItemInfo& ZGLMenuHandle::GetItem(size_t position) const {
  static const ZGLMenuItemInfo kNone;
  return position < m_items.size() ? m_items[position] : kNone;
}

// Overwrites subMenu without deleting the old one, so SetItemAt has to do that first. Mask bits
// add up over calls.
void ZGLMenuHandle::Apply(ZGLMenuItemInfo& item, const ZGLMenuItemInfo& info) {
  item.mask |= info.mask;
  if ((info.mask & menuInfoType) != 0) {
    item.type = info.type;
  }
  if ((info.mask & menuInfoState) != 0) {
    item.state = info.state;
  }
  if ((info.mask & menuInfoId) != 0) {
    item.id = info.id;
  }
  if ((info.mask & menuInfoSubMenu) != 0) {
    item.subMenu = info.subMenu;
  }
  if ((info.mask & menuInfoString) != 0) {
    item.text = info.text;
  }
}

void ZGLMenuHandle::InsertItem(size_t position, const ZGLMenuItemInfo& info) {
  ZGLMenuItemInfo item;
  Apply(item, info);
  m_items.insert(m_items.begin() + long(std::min(position, m_items.size())), item);
}

bool ZGLMenuHandle::SetItemAt(size_t position, const ZGLMenuItemInfo& info) {
  if (position >= m_items.size()) {
    return false;
  }
  ZGLMenuItemInfo& item = m_items[position];
  // Setting the item's own popup menu again must not delete it, or Apply would store a dangling
  // pointer.
  if ((info.mask & menuInfoSubMenu) != 0 && info.subMenu != item.subMenu) {
    delete item.subMenu;
  }
  Apply(item, info);
  return true;
}

}  // namespace ZorvikGL
