/*
 * Lays out, paints and tracks menus, composing their pixels in memory. Painting, hit testing and
 * placing share the same layout functions, so a row is hit where it is drawn. A popup runs in a
 * nested message loop: PopupTracker keeps a stack of open levels, lets pointer and keys move the
 * hot row, and ends once an id is chosen or the menu is dismissed. A menu bar is an embedded
 * window whose clicks and keys lead to OpenItem, which starts that loop; chosen ids are then
 * posted to the owner.
 */
#include "linux/zorvikgl/zgl_menu_view.h"

#include <algorithm>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font_object.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/zgl_menu_handle.h"
#include "linux/zorvikgl/zgl_windows_font.h"

namespace ZorvikGL {

namespace {

// Layout, in pixels.
constexpr int32_t kMenuFontSize = 15;
constexpr int32_t kMenuRowHeight = kMenuFontSize + 8;
constexpr int32_t kMenuSeparatorHeight = 9;
constexpr int32_t kMenuBorder = 1;
// Popup rows reserve the mark and arrow columns whether or not they are used, so the texts of a
// menu line up.
constexpr int32_t kMenuMarkColumn = 20;
constexpr int32_t kMenuArrowColumn = 16;
constexpr int32_t kMenuRightPad = 12;
constexpr int32_t kMenuBarPad = 8;
// Colours (0xAARRGGBB).
constexpr uint32_t kMenuBackground = 0xFFF0F0F0;
constexpr uint32_t kMenuFrame = 0xFF808080;
constexpr uint32_t kMenuText = 0xFF000000;
constexpr uint32_t kMenuGrayText = 0xFF9A9A9A;
constexpr uint32_t kMenuHot = 0xFF3070C0;
constexpr uint32_t kMenuHotText = 0xFFFFFFFF;
// Virtual keys.
constexpr uint32_t kKeyReturn = 0x0D, kKeyEscape = 0x1B, kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27,
                   kKeyDown = 0x28, kKeyAlt = 0x12, kKeyF10 = 0x79;

// The engine's default face at the menu size.
class MenuFont {
 public:
  MenuFont() {
    const ZGLFontStyle style = {0, kMenuFontSize, u"Default"};
    m_font.SetStyle(&style);
  }
  // The next code point of text at index (a surrogate pair is one).
  static unsigned NextCode(const char16_t* text, size_t& index) {
    const unsigned unit = text[index++];
    // A high surrogate at the end of the text is followed by the terminating 0, which is no low
    // surrogate, so the read stays inside the string and the lone unit is returned as it is.
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && text[index] >= 0xDC00 && text[index] < 0xE000) {
      return 0x10000 + ((unit - 0xD800) << 10) + (unsigned(text[index++]) - 0xDC00);
    }
    return unit;
  }
  int32_t Width(const char16_t* text) {
    int32_t width = 0;
    ZGLGlyphMetrics metrics;
    for (size_t i = 0; text[i] != 0;) {
      // A character without metrics adds nothing here and is skipped by MenuCanvas::Text too, so
      // the measured and the drawn width agree.
      if (m_font.GetMetrics(nullptr, 0, &metrics, NextCode(text, i)) == 0) {
        width += metrics.advance;
      }
    }
    return width;
  }
  ZGLWindowsFont m_font;
};

// Pixels of one menu window, B, G, R, A.
struct MenuCanvas {
  // Both sizes are at least 1, so a window without width still gets a pixel to put.
  MenuCanvas(int32_t w, int32_t h) : width(std::max(1, w)), height(std::max(1, h)), pixels(size_t(width) * height) {}
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    // Rows are clipped to the canvas: y = 20 and h = 9 on a canvas 23 high paint rows 20 to 22.
    for (int32_t row = std::max(0, y); row < std::min(height, y + h); ++row) {
      std::fill(&pixels[size_t(row) * width + std::max(0, x)], &pixels[size_t(row) * width + std::min(width, x + w)],
                color);
    }
  }
  void Frame(uint32_t color) {
    Fill(0, 0, width, 1, color);
    Fill(0, height - 1, width, 1, color);
    Fill(0, 0, 1, height, color);
    Fill(width - 1, 0, 1, height, color);
  }
  // Text with its cell's top at y, each glyph's coverage blended over.
  void Text(MenuFont& font, int32_t x, int32_t y, const char16_t* text, uint32_t color) {
    ZGLGlyphMetrics metrics;
    std::vector<uint8_t> coverage;
    for (size_t i = 0; text[i] != 0;) {
      const unsigned code = MenuFont::NextCode(text, i);
      if (font.m_font.GetMetrics(nullptr, 0, &metrics, code) != 0) {
        continue;
      }
      // The first call, without a buffer, gives the glyph's box; the second fills one coverage
      // byte per pixel of it. A glyph with an empty box, such as a space, draws nothing but still
      // moves x on by its advance.
      coverage.assign(size_t(metrics.boxWidth) * size_t(metrics.boxHeight), 0);
      if (!coverage.empty() &&
          font.m_font.GetMetrics(coverage.data(), unsigned(coverage.size()), &metrics, code) == 0) {
        Blend(x + metrics.originX, y + metrics.originY, metrics.boxWidth, metrics.boxHeight, coverage.data(), color);
      }
      x += metrics.advance;
    }
  }
  void Blend(int32_t x0, int32_t y0, int32_t w, int32_t h, const uint8_t* coverage, uint32_t color) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t px = x0 + x, py = y0 + y;
        const uint32_t a = coverage[size_t(y) * w + x];
        // Clipping is done per pixel, so glyphs may hang over any edge of the canvas.
        if (a == 0 || px < 0 || py < 0 || px >= width || py >= height) {
          continue;
        }
        uint32_t& d = pixels[size_t(py) * width + px];
        uint32_t out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t s = (color >> shift) & 0xFF, t = (d >> shift) & 0xFF;
          // Mixes one colour channel by coverage; the 127 rounds to the nearest value. Black over
          // a background of 240 at coverage 128 gives (0 + 240 * 127 + 127) / 255 = 120. Alpha is
          // not mixed but set to opaque beforehand.
          out |= ((s * a + t * (255 - a) + 127) / 255) << shift;
        }
        d = out;
      }
    }
  }
  void Put(ZPlatform::NativeWindow* window) {
    ZPlatform::PutNativeWindowPixels(window, reinterpret_cast<const uint8_t*>(pixels.data()), width, height,
                                     width * 4);
  }

  // Width and height must stay declared before pixels: members are initialised in this order, and
  // the constructor sizes pixels from the other two.
  int32_t width;
  int32_t height;
  std::vector<uint32_t> pixels;
};

bool IsSeparator(const ZGLMenuItemInfo& item) { return (item.type & menuTypeSeparator) != 0; }
// Either of the two bits in menuStateGrayed is enough to make an item unselectable.
bool IsSelectable(const ZGLMenuItemInfo& item) { return !IsSeparator(item) && (item.state & menuStateGrayed) == 0; }

// The string is returned by value, so a pointer taken from it with GetString is to be used within
// the same expression, as the callers here do.
SSystem::SString TextOf(const ZGLMenuItemInfo& item) { return SSystem::SString(item.text.c_str()); }

// The widest text decides, and the fixed parts add 2 + 20 + 12 + 16 = 50 pixels: a longest text of
// 80 gives a popup 130 wide.
int32_t PopupWidth(MenuFont& font, const ZGLMenuHandle* menu) {
  int32_t text = 0;
  for (size_t i = 0; i < menu->GetItemCount(); ++i) {
    text = std::max(text, font.Width(TextOf(menu->GetItem(i)).GetString()));
  }
  return 2 * kMenuBorder + kMenuMarkColumn + text + kMenuRightPad + kMenuArrowColumn;
}

// Gives {x, y, width, height} from the popup's corner by adding up the rows above. For an item, a
// separator and an item the rows start at y = 1, 24 and 33. The cost grows with position, as
// nothing is cached.
void PopupRowRect(const ZGLMenuHandle* menu, size_t position, int32_t width, int32_t rect[4]) {
  int32_t y = kMenuBorder;
  for (size_t i = 0; i < position && i < menu->GetItemCount(); ++i) {
    y += IsSeparator(menu->GetItem(i)) ? kMenuSeparatorHeight : kMenuRowHeight;
  }
  rect[0] = kMenuBorder;
  rect[1] = y;
  rect[2] = width - 2 * kMenuBorder;
  rect[3] = IsSeparator(menu->GetItem(position)) ? kMenuSeparatorHeight : kMenuRowHeight;
}

int32_t PopupHeight(const ZGLMenuHandle* menu) {
  int32_t rect[4];
  // Asking for the position just past the last item yields the bottom of the rows. With an item, a
  // separator and an item that is 1 + 23 + 9 + 23 = 56, so the popup is 57 high; an empty menu is
  // 2 high.
  PopupRowRect(menu, menu->GetItemCount(), 0, rect);
  return rect[1] + kMenuBorder;
}

// The mark in front of a checked item: a dot for a radio item, else a tick.
void DrawMark(MenuCanvas& canvas, const ZGLMenuItemInfo& item, int32_t y, uint32_t color) {
  const int32_t cx = kMenuBorder + kMenuMarkColumn / 2, cy = y + kMenuRowHeight / 2;
  if ((item.type & menuTypeRadioCheck) != 0) {
    // Two crossed bars, 6 by 4 and 4 by 6, make a 6 by 6 dot with its corners cut off.
    canvas.Fill(cx - 3, cy - 2, 6, 4, color);
    canvas.Fill(cx - 2, cy - 3, 4, 6, color);
    return;
  }
  for (int32_t i = 0; i < 7; ++i) {
    // The tick goes down one pixel per column, then up two: dy runs 0, 1, 2, 0, -2, -4, -6.
    const int32_t x = cx - 4 + i, dy = i < 3 ? i : 2 - (i - 2) * 2;
    canvas.Fill(x, cy + dy, 1, 2, color);
  }
}

// Repaints the whole popup from the menu's present state. Row rectangles lie inside the border, so
// the highlight of a row leaves the frame drawn before it intact.
void PaintPopup(ZPlatform::NativeWindow* window, const ZGLMenuHandle* menu, int hot) {
  MenuFont font;
  MenuCanvas canvas(PopupWidth(font, menu), PopupHeight(menu));
  canvas.Fill(0, 0, canvas.width, canvas.height, kMenuBackground);
  canvas.Frame(kMenuFrame);
  for (size_t i = 0; i < menu->GetItemCount(); ++i) {
    const ZGLMenuItemInfo& item = menu->GetItem(i);
    int32_t row[4];
    PopupRowRect(menu, i, canvas.width, row);
    if (IsSeparator(item)) {
      canvas.Fill(row[0] + 4, row[1] + row[3] / 2, row[2] - 8, 1, kMenuFrame);
      continue;
    }
    const bool grayed = (item.state & menuStateGrayed) != 0;
    // The pointer can make a grayed row hot, but such a row is not highlighted.
    const bool lit = int(i) == hot && !grayed;
    if (lit) {
      canvas.Fill(row[0], row[1], row[2], row[3], kMenuHot);
    }
    const uint32_t color = grayed ? kMenuGrayText : lit ? kMenuHotText : kMenuText;
    if ((item.state & menuStateChecked) != 0) {
      DrawMark(canvas, item, row[1], color);
    }
    canvas.Text(font, kMenuBorder + kMenuMarkColumn, row[1] + (kMenuRowHeight - kMenuFontSize) / 2,
                TextOf(item).GetString(), color);
    if (item.subMenu != nullptr) {
      const int32_t ax = canvas.width - kMenuBorder - kMenuArrowColumn / 2, ay = row[1] + kMenuRowHeight / 2;
      // Four columns of height 7, 5, 3 and 1 form a triangle pointing right.
      for (int32_t i2 = 0; i2 < 4; ++i2) {
        canvas.Fill(ax - 2 + i2, ay - 3 + i2, 1, 7 - 2 * i2, color);
      }
    }
  }
  canvas.Put(window);
}

// One open popup of a tracking.
struct PopupLevel {
  ZGLMenuHandle* menu;
  ZPlatform::NativeWindow* window;
  int32_t rect[4];  // on the screen
  // Index of the hot row, -1 for none. The pointer can set it to a separator or a grayed item, so
  // it has to be checked with IsSelectable before it is acted on.
  int hot;
};

// Runs one modal tracking from the first popup to the chosen id. The windows get a raw pointer to
// this object as their user data, so it has to outlive them; the destructor closes whatever is
// still open.
class PopupTracker {
 public:
  explicit PopupTracker(ZPlatform::NativeWindow* owner) : m_pOwner(owner) {}
  ~PopupTracker() { CloseFrom(0); }

  uint32_t Track(ZGLMenuHandle* menu, int32_t x, int32_t y) {
    Open(menu, x, y);
    bool grabbed = false;
    // The loop also ends when the owner window is gone, in which case nothing has been chosen and
    // the result is 0.
    while (!m_bDone && ZPlatform::IsNativeWindow(m_pOwner)) {
      // The grab waits until the first popup is mapped and is tried again on later turns until it
      // succeeds. It is given to level 0 because that window stays open for the whole loop, while
      // deeper ones come and go.
      if (!grabbed && !m_levels.empty() && ZPlatform::IsNativeWindowMapped(m_levels[0].window)) {
        grabbed = ZPlatform::CaptureNativePointer(m_levels[0].window);
      }
      ZPlatform::WindowMessage message;
      if (!ZPlatform::PeekWindowMessage(message)) {
        ZPlatform::WaitWindowMessages(50);
        continue;
      }
      Route(message);
    }
    ZPlatform::ReleaseNativePointer();
    CloseFrom(0);
    return m_idChosen;
  }

 private:
  // Decides for each message taken from the queue whether it is dispatched, steers the menu or is
  // dropped. The last branch keeps other windows working, for example painting themselves, while
  // the menu is open.
  void Route(const ZPlatform::WindowMessage& message) {
    const uint32_t id = message.message;
    if (IsOurs(message.window)) {
      ZPlatform::DispatchWindowMessage(message);
    } else if (id == ZPlatform::kMsgKeyDown || id == ZPlatform::kMsgSysKeyDown) {
      OnKey(uint32_t(message.wParam));  // the keys of this thread's windows steer the menu
    } else if ((id >= ZPlatform::kMsgKeyDown && id <= ZPlatform::kMsgComposition) ||
               (id >= ZPlatform::kMsgMouseFirst && id <= ZPlatform::kMsgMouseLast) || id == ZPlatform::kMsgTouch) {
      // Input for other windows waits for no one while a menu is open.
    } else {
      ZPlatform::DispatchWindowMessage(message);
    }
  }

  bool IsOurs(ZPlatform::NativeWindow* window) const {
    return std::any_of(m_levels.begin(), m_levels.end(), [window](const PopupLevel& l) { return l.window == window; });
  }

  void Open(ZGLMenuHandle* menu, int32_t x, int32_t y) {
    MenuFont font;
    ZPlatform::NativeWindowParams params{};
    params.title = "";
    params.x = x;
    params.y = y;
    params.width = PopupWidth(font, menu);
    params.height = PopupHeight(menu);
    params.positioned = true;
    params.procedure = PopupProcedure;
    params.user = this;
    params.kind = ZPlatform::NativeWindowParams::kPopup;
    ZPlatform::NativeWindow* window = ZPlatform::CreateNativeWindow(params);
    if (window == nullptr) {
      // Without a first popup there is nothing to track, so the loop must end at once. When a
      // sub-menu's window fails, the levels already open go on.
      m_bDone = m_levels.empty();
      return;
    }
    // The level is recorded before the window is shown, because PopupProcedure finds the menu to
    // paint by looking the window up in m_levels.
    m_levels.push_back({menu, window, {x, y, params.width, params.height}, -1});
    ZPlatform::ShowNativeWindow(window, true);
  }

  // Closes from the deepest level upwards and keeps the levels below the given index; CloseFrom(0)
  // closes them all.
  void CloseFrom(size_t level) {
    while (m_levels.size() > level) {
      ZPlatform::DestroyNativeWindow(m_levels.back().window, [](void*, const ZPlatform::WindowMessage&) {}, nullptr);
      m_levels.pop_back();
    }
  }

  static int64_t PopupProcedure(void* user, const ZPlatform::WindowMessage& message) {
    auto* tracker = static_cast<PopupTracker*>(user);
    if (message.message == ZPlatform::kMsgPaint) {
      for (const PopupLevel& level : tracker->m_levels) {
        if (level.window == message.window) {
          PaintPopup(level.window, level.menu, level.hot);
        }
      }
      ZPlatform::ValidateNativeWindow(message.window);
      return 0;
    }
    if (message.message >= ZPlatform::kMsgMouseFirst && message.message <= ZPlatform::kMsgMouseLast) {
      // The position is compared with the levels' screen rectangles, not with the receiving
      // window, so a message delivered to the grabbing popup can hit a row of another level.
      tracker->OnPointer(message.message, message.x, message.y);
      return 0;
    }
    return ZPlatform::DefaultWindowProcedure(message);
  }

  // The level and row under a screen point; false outside every level.
  bool HitTest(int32_t x, int32_t y, size_t& level, int& row) const {
    // Deeper levels are searched first because a sub-menu overlaps its parent by two pixels and
    // lies over it.
    for (size_t l = m_levels.size(); l-- > 0;) {
      const PopupLevel& p = m_levels[l];
      if (x < p.rect[0] || y < p.rect[1] || x >= p.rect[0] + p.rect[2] || y >= p.rect[1] + p.rect[3]) {
        continue;
      }
      level = l;
      // On the top or bottom border the point is inside the level but on no row, and row stays -1.
      row = -1;
      for (size_t i = 0; i < p.menu->GetItemCount(); ++i) {
        int32_t r[4];
        PopupRowRect(p.menu, i, p.rect[2], r);
        if (y - p.rect[1] >= r[1] && y - p.rect[1] < r[1] + r[3]) {
          row = int(i);
        }
      }
      return true;
    }
    return false;
  }

  void SetHot(size_t level, int row) {
    PopupLevel& p = m_levels[level];
    // Moves within one row change nothing, so they cause no repaint.
    if (p.hot != row) {
      p.hot = row;
      ZPlatform::InvalidateNativeWindow(p.window);
    }
  }

  // Opens the sub-menu of the hot row of level (closing deeper levels).
  void OpenSubMenu(size_t level) {
    const PopupLevel& p = m_levels[level];
    // A hot row of -1 turns into a huge position, for which GetItem returns its empty item; the
    // test below then rejects it.
    const ZGLMenuItemInfo& item = p.menu->GetItem(size_t(p.hot));
    if (p.hot < 0 || !IsSelectable(item) || item.subMenu == nullptr) {
      return;
    }
    // The wanted sub-menu is already open: keeping it stops pointer moves along its row from
    // destroying and recreating the window.
    if (m_levels.size() > level + 1 && m_levels[level + 1].menu == item.subMenu) {
      return;
    }
    CloseFrom(level + 1);
    int32_t r[4];
    PopupRowRect(p.menu, size_t(p.hot), p.rect[2], r);
    // The sub-menu is raised by its own border, so its first row lines up with the parent row. A
    // parent at (100, 200), 150 wide, with the hot row at y = 24 puts it at (248, 223), its first
    // row at 224. The arguments are computed before Open grows m_levels, which may invalidate p.
    Open(item.subMenu, p.rect[0] + p.rect[2] - 2, p.rect[1] + r[1] - kMenuBorder);
  }

  // Separators, grayed items, items with a sub-menu and a missing hot row are ignored, and
  // tracking goes on.
  void Choose(const PopupLevel& p) {
    const ZGLMenuItemInfo& item = p.menu->GetItem(size_t(p.hot));
    if (p.hot >= 0 && IsSelectable(item) && item.subMenu == nullptr) {
      m_idChosen = item.id;
      m_bDone = true;
    }
  }

  void OnPointer(uint32_t message, int32_t x, int32_t y) {
    size_t level = 0;
    int row = -1;
    const bool inside = HitTest(x, y, level, row);
    if (!inside) {
      // A press outside dismisses the menu, a release does not: the bar opens its menus on the
      // press, and letting go over the bar must leave them open.
      m_bDone = message == ZPlatform::kMsgLButtonDown || message == ZPlatform::kMsgRButtonDown;
      return;
    }
    // The hot row has to be set first, since OpenSubMenu and Choose read it from the level rather
    // than taking a row.
    SetHot(level, row);
    if (message == ZPlatform::kMsgMouseMove) {
      // The row is raised to 0 just to form a valid index; the next test still rejects -1, so
      // moving onto a border closes the deeper levels.
      const ZGLMenuItemInfo& item = m_levels[level].menu->GetItem(size_t(std::max(row, 0)));
      if (row >= 0 && item.subMenu != nullptr) {
        OpenSubMenu(level);
      } else {
        CloseFrom(level + 1);
      }
    } else if (message == ZPlatform::kMsgLButtonUp || message == ZPlatform::kMsgRButtonUp) {
      Choose(m_levels[level]);
    }
  }

  // The next selectable row from the hot one in direction step (wrapping).
  static int NextRow(const PopupLevel& p, int step) {
    const int count = int(p.menu->GetItemCount());
    int row = p.hot;
    for (int tries = 0; tries < count; ++tries) {
      // Adding count keeps the remainder from going negative: with 3 rows, going up from row 0
      // gives (0 - 1 + 3) % 3 = 2. With no hot row the search starts at the first or the last row.
      // At most count tries are made, so a menu without selectable rows ends in -1.
      row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
      if (IsSelectable(p.menu->GetItem(size_t(row)))) {
        return row;
      }
    }
    return -1;
  }

  // Keys act on the deepest open level, whichever level the pointer is over.
  void OnKey(uint32_t key) {
    if (m_levels.empty()) {
      return;
    }
    const size_t deepest = m_levels.size() - 1;
    PopupLevel& p = m_levels[deepest];
    switch (key) {
      case kKeyDown:
      case kKeyUp:
        SetHot(deepest, NextRow(p, key == kKeyDown ? 1 : -1));
        break;
      case kKeyRight:
        OpenSubMenu(deepest);
        // The hot row may have no sub-menu to open, so the new level is checked for. Opening can
        // reallocate m_levels, so p must not be used from here on.
        if (m_levels.size() > deepest + 1) {
          SetHot(deepest + 1, NextRow(m_levels[deepest + 1], 1));
        }
        break;
      case kKeyLeft:
      case kKeyEscape:
        // In a sub-menu Left and Escape go back one level; in the first level Left does nothing
        // and Escape ends the tracking without a choice.
        if (deepest > 0) {
          CloseFrom(deepest);
        } else {
          m_bDone = key == kKeyEscape;
        }
        break;
      case kKeyReturn:
        // Return on an item with a sub-menu enters it just as Right does.
        if (p.hot >= 0 && p.menu->GetItem(size_t(p.hot)).subMenu != nullptr) {
          OnKey(kKeyRight);
        } else {
          Choose(p);
        }
        break;
      default:
        break;
    }
  }

  ZPlatform::NativeWindow* m_pOwner;
  // Level 0 is the menu given to Track; the ones after it are sub-menus opened from a row of the
  // level before.
  std::vector<PopupLevel> m_levels;
  bool m_bDone = false;
  uint32_t m_idChosen = 0;
};

}  // namespace

// Blocks until the menu closes, while messages for other windows are still dispatched, so the
// owner's code can run in the meantime. An item whose id is 0 cannot be told from no choice and
// posts nothing. A caller that also handles the posted command should not act on the returned id,
// or the command runs twice.
uint32_t ZGLMenuView::TrackPopupMenu(ZGLMenuHandle* menu, int32_t x, int32_t y, ZPlatform::NativeWindow* owner) {
  if (menu == nullptr || !ZPlatform::IsNativeWindowThread(owner)) {
    return 0;
  }
  uint32_t chosen = 0;
  {
    // The inner block destroys the tracker, and with it any popup left open, before the command is
    // posted.
    PopupTracker tracker(owner);
    chosen = tracker.Track(menu, x, y);
  }
  if (chosen != 0) {
    ZPlatform::PostWindowMessage(owner, kMenuCommandMessage, chosen, 0);
  }
  return chosen;
}

void ZGLMenuView::GetPopupItemRect(const ZGLMenuHandle* menu, size_t position, int32_t rect[4]) {
  MenuFont font;
  PopupRowRect(menu, position, PopupWidth(font, menu), rect);
}

int32_t ZGLMenuView::GetBarHeight() { return kMenuRowHeight; }

// Items follow each other from the left, each as wide as its text plus 8 pixels on both sides:
// texts of 30 and 40 pixels give {0, 0, 46, 23} and {46, 0, 56, 23}. A position past the end gives
// a zero-width rectangle after the last item.
void ZGLMenuView::GetBarItemRect(const ZGLMenuHandle* menu, size_t position, int32_t rect[4]) {
  MenuFont font;
  int32_t x = 0;
  for (size_t i = 0; i <= position && i < menu->GetItemCount(); ++i) {
    const int32_t width = font.Width(TextOf(menu->GetItem(i)).GetString()) + 2 * kMenuBarPad;
    if (i == position) {
      rect[0] = x;
      rect[1] = 0;
      rect[2] = width;
      rect[3] = kMenuRowHeight;
      return;
    }
    x += width;
  }
  rect[0] = x;
  rect[1] = rect[2] = 0;
  rect[3] = kMenuRowHeight;
}

// The caller owns the returned view; the view borrows the menu and the owner window, which must
// stay valid while it is used.
ZGLMenuView* ZGLMenuView::CreateMenuBar(ZGLMenuHandle* menu, ZPlatform::NativeWindow* owner) {
  int32_t client[4];
  if (menu == nullptr || !ZPlatform::GetNativeClientRect(owner, client)) {
    return nullptr;
  }
  auto* view = new ZGLMenuView(menu, owner);
  ZPlatform::NativeWindowParams params{};
  params.title = "";
  params.width = client[2];
  params.height = kMenuRowHeight;
  params.parent = owner;
  params.procedure = BarProcedure;
  params.user = view;
  params.kind = ZPlatform::NativeWindowParams::kEmbedded;
  view->m_pBar = ZPlatform::CreateNativeWindow(params);
  if (view->m_pBar == nullptr) {
    // m_pBar is still null here, so the destructor returns early and leaves the owner's top inset
    // alone.
    delete view;
    return nullptr;
  }
  ZPlatform::SetNativeWindowTopInset(owner, kMenuRowHeight);
  ZPlatform::ShowNativeWindow(view->m_pBar, true);
  return view;
}

ZGLMenuView::~ZGLMenuView() {
  if (m_pBar == nullptr) {
    return;
  }
  ZPlatform::DestroyNativeWindow(m_pBar, [](void*, const ZPlatform::WindowMessage&) {}, nullptr);
  ZPlatform::SetNativeWindowTopInset(m_pOwner, 0);
}

// Takes the width from the owner's client area and repaints, since the bar's background and bottom
// line span all of it.
void ZGLMenuView::OnOwnerSized() {
  int32_t client[4];
  if (ZPlatform::GetNativeClientRect(m_pOwner, client)) {
    ZPlatform::PlaceNativeWindow(m_pBar, 0, 0, client[2], kMenuRowHeight);
    ZPlatform::InvalidateNativeWindow(m_pBar);
  }
}

// m_bAltAlone is set by pressing Alt and cleared by other keys passed in, so Alt down, F down, Alt
// up opens nothing, while Alt down, Alt up does. The press itself returns false and stays the
// owner's. When a menu is opened, the call returns after it has closed.
bool ZGLMenuView::OnOwnerKey(uint32_t message, uint32_t key) {
  const bool down = message == ZPlatform::kMsgKeyDown || message == ZPlatform::kMsgSysKeyDown;
  if (down && key == kKeyF10) {
    OpenItem(0);
    return true;
  }
  if (key == kKeyAlt) {
    const bool alone = m_bAltAlone;
    m_bAltAlone = down;
    if (!down && alone) {
      OpenItem(0);
      return true;
    }
    return false;
  }
  m_bAltAlone = false;
  return false;
}

void ZGLMenuView::OpenItem(size_t position) {
  const ZGLMenuItemInfo& item = m_hMenu->GetItem(position);
  // An empty bar is covered too: F10 and Alt ask for position 0 without checking that there is
  // one.
  if (position >= m_hMenu->GetItemCount() || !IsSelectable(item)) {
    return;
  }
  if (item.subMenu == nullptr) {
    if (item.id != 0) {
      ZPlatform::PostWindowMessage(m_pOwner, kMenuCommandMessage, item.id, 0);
    }
    return;
  }
  int32_t rect[4];
  GetBarItemRect(m_hMenu, position, rect);
  // The bar sits above the client area: its bottom is the client's top.
  int32_t x = rect[0], y = 0;
  ZPlatform::NativeClientToScreen(m_pOwner, x, y);
  TrackPopupMenu(item.subMenu, x, y, m_pOwner);
}

int64_t ZGLMenuView::BarProcedure(void* user, const ZPlatform::WindowMessage& message) {
  auto* view = static_cast<ZGLMenuView*>(user);
  if (message.message == ZPlatform::kMsgPaint) {
    view->Paint();
    ZPlatform::ValidateNativeWindow(message.window);
    return 0;
  }
  const uint32_t id = message.message;
  if (id == ZPlatform::kMsgKeyDown || id == ZPlatform::kMsgKeyUp || id == ZPlatform::kMsgChar ||
      id == ZPlatform::kMsgSysKeyDown) {
    // Keys reach the window under the pointer: with the pointer over the
    // bar they are still the window's.
    if (!view->OnOwnerKey(id, uint32_t(message.wParam))) {
      // A key the bar does not use is passed on to the owner with its parameters unchanged.
      ZPlatform::PostWindowMessage(view->m_pOwner, id, message.wParam, message.lParam);
    }
    return 0;
  }
  if (id == ZPlatform::kMsgLButtonDown) {
    // The low 16 bits are read as signed, so 0xFFFE means -2 and hits no item instead of 65534.
    const int32_t x = int32_t(int16_t(message.lParam & 0xFFFF));
    for (size_t i = 0; i < view->m_hMenu->GetItemCount(); ++i) {
      int32_t rect[4];
      GetBarItemRect(view->m_hMenu, i, rect);
      // The right edge is excluded: with a first item 46 wide, x = 45 belongs to it and x = 46 to
      // the next.
      if (x >= rect[0] && x < rect[0] + rect[2]) {
        view->OpenItem(i);
        // OpenItem may have run a whole tracking, so the search stops here without reading the
        // menu again.
        break;
      }
    }
    return 0;
  }
  return ZPlatform::DefaultWindowProcedure(message);
}

void ZGLMenuView::Paint() {
  int32_t client[4];
  if (!ZPlatform::GetNativeClientRect(m_pOwner, client)) {
    return;
  }
  MenuFont font;
  MenuCanvas canvas(client[2], kMenuRowHeight);
  canvas.Fill(0, 0, canvas.width, canvas.height, kMenuBackground);
  // The grey line in the last row divides the bar from the client area below it.
  canvas.Fill(0, canvas.height - 1, canvas.width, 1, kMenuFrame);
  for (size_t i = 0; i < m_hMenu->GetItemCount(); ++i) {
    const ZGLMenuItemInfo& item = m_hMenu->GetItem(i);
    int32_t rect[4];
    GetBarItemRect(m_hMenu, i, rect);
    canvas.Text(font, rect[0] + kMenuBarPad, (kMenuRowHeight - kMenuFontSize) / 2, TextOf(item).GetString(),
                (item.state & menuStateGrayed) != 0 ? kMenuGrayText : kMenuText);
  }
  canvas.Put(m_pBar);
}

}  // namespace ZorvikGL
