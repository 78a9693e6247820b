// ZorvikGL::ZGLSpriteBasicList and ZorvikGL::ZGLSpriteMenuList: a vertical
// list of entries inside a fixed view rectangle at the sprite's origin.
//
// Entries are engine objects of their own (ZGLSpriteBasicList::Entry), not
// sprites: each reports its height, draws itself into the rectangle the
// list hands it and keeps four states that the list sets and reads
// (highlighted, checked, disabled, visibility). The list stacks them from
// the top, scrolls them by the wheel, by dragging or through an attached
// scroll bar, tells each whether it lies in the view (1), near it (0,
// within the margin) or far from it (-1), turns left presses into clicks
// and double clicks, keeps a hover highlight and a selection, and can hold
// back the deletion of removed entries until the window's procedure queue
// has gone idle.
//
// Geometry: bottoms[i] is the sum of the heights of entries 0..i (a null
// entry has height 0); the top of entry i is bottoms[i - 1] - scroll y.
//
// Stored data after the sprite's: u32 buffer word (bit 0: the sprite has an
// off-screen buffer), u32 list flags, i32 view width and height, i32
// visibility margin, i32 scroll x and y. Entries are not stored.
//
// Locking: the selection, highlight, check and disable steps, the entry
// bottoms and visibility run under the sprite lock; drawing and the click
// notifications call the entries outside it.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_procedure.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteBasicList : public ZGLSprite, public ZGLSpriteScrollListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteBasicList, ZGLSprite, ZGLSpriteScrollListener)

 public:
  class Entry;
  class PrepareToDrawProc;

  using ZGLSprite::operator new;
  using ZGLSprite::operator delete;

  // List flags.
  static constexpr uint32_t listWheelScroll = 0x1;
  static constexpr uint32_t listDragScroll = 0x2;
  static constexpr uint32_t listReleaseRemoved = 0x10;

  // Visibility states of entries.
  static constexpr int32_t visibleIn = 1;
  static constexpr int32_t visibleNear = 0;
  static constexpr int32_t visibleFar = -1;

  // The default margin around the view within which entries are near.
  static constexpr int32_t kDefaultMargin = 500;

  ZGLSpriteBasicList();
  // A fresh sprite part (not a copy of the source's) with the source's list
  // flags, margin and view size (buffered as the source is); no entries.
  ZGLSpriteBasicList(const ZGLSpriteBasicList& source);
  ZGLSpriteBasicList& operator=(const ZGLSpriteBasicList&) = delete;
  // Removes every entry (releasing them as the list flags say) and deletes
  // them.
  ~ZGLSpriteBasicList() override;

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // A short read restores the defaults of the fields it did not reach and
  // answers 1.
  int ReadObject(SSystem::SFileInterface* file) override;

  void UpdateChildBuffers(int view) override;
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  bool IsHitSprite(double x, double y) override;
  // Scroll x for direction 1, scroll y for any other.
  int64_t GetScrollPos(int direction) override;
  void SetScrollPos(int64_t value, int direction) override;
  int64_t GetScrollRange(int direction) override;
  // Directions 0 and 2 only.
  void AttachScrollBar(ZGLSprite* scrollBar, int direction) override;
  void DetachScrollBar(ZGLSprite* scrollBar, int direction) override;
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;

  // The bar moved: scroll y follows its position; false, so the bar goes on
  // with its own handling.
  bool OnScroll(ZGLSpriteScrollBar* bar, int code) override;

  // --- Entry states.
  virtual void SelectItem(int32_t index, bool select);
  // highlight: on for index, off for every other entry (an index of no
  // entry clears them all); !highlight: off for index only.
  virtual void HighlightItem(int32_t index, bool highlight);
  virtual int32_t GetHighlightedItem();
  // check && exclusive: on for index, off for every other entry; !check:
  // off for index only.
  virtual void CheckItem(int32_t index, bool check, bool exclusive);
  virtual bool IsItemChecked(int32_t index);
  virtual void DisableItem(int32_t index, bool disable);
  virtual bool IsItemDisabled(int32_t index);

  // --- Entries.
  // Appends entry (owned; null is kept as an empty slot of height 0) and
  // lays the list out again.
  void AddItem(Entry* entry);
  unsigned GetItemCount() const { return m_arrayEntries.GetLength(); }
  Entry* GetItem(int32_t index) const;
  int32_t IndexOfItem(const Entry* entry) const;
  void RemoveAllItems();
  // Waits (without holding the window lock) until the window's procedure
  // queue is idle, then deletes the removed entries; keeps them when no
  // window sprite is above the list.
  void ReleaseRemovedItems();
  unsigned GetRemovedItemCount() const { return m_arrayRemoved.GetLength(); }
  void RebuildItemBottoms();
  void RefreshItemVisibility();
  void UpdateScrollBars();
  // The entry under y (view coordinates) or the nearest end entry; 0 for
  // an empty list.
  int32_t GetItemIndexAt(int32_t y);
  // The entry under y, -1 when none.
  int32_t HitTestItem(int32_t y);
  int32_t GetContentHeight() const;
  int32_t GetItemTop(int32_t index) const;
  int32_t GetItemBottom(int32_t index) const;

  // --- View.
  // 0, or the buffer's error (the list is then without a view).
  int SetViewSize(int32_t width, int32_t height, bool buffered);
  void ClearViewSize();
  int32_t GetViewWidth() const { return m_nViewWidth; }
  int32_t GetViewHeight() const { return m_nViewHeight; }
  uint32_t GetListFlags() const { return m_flagsList; }
  void SetListFlags(uint32_t flags) { m_flagsList = flags; }
  int32_t GetMargin() const { return m_nMargin; }
  void SetMargin(int32_t margin) { m_nMargin = margin; }
  int32_t GetSelectedIndex() const { return m_nSelected; }
  int32_t GetHoverIndex() const { return m_nHover; }

  // Milliseconds of a clock (SSystem::CurrentMilliSec unless tests set
  // another).
  using Clock = uint64_t (*)(void* context);
  void SetClock(Clock clock, void* context);

 protected:
  // Scroll y limited to the content: never past its end, never below 0.
  void ClampScrollY();
  // The first and last visible index, to tell whether a scroll changed them.
  void VisibleRange(int32_t range[2]);
  uint64_t Now() const { return m_pfnClock(m_pClockContext); }
  using StateGetter = bool (Entry::*)();
  using StateSetter = void (Entry::*)(bool);
  bool ChangeItemState(int32_t index, bool exclusive, StateGetter get, StateSetter set);

  uint32_t m_flagsList = 0;
  int32_t m_nViewWidth = 0;
  int32_t m_nViewHeight = 0;
  int32_t m_nMargin = kDefaultMargin;
  int32_t m_nScrollX = 0;
  int32_t m_nScrollY = 0;
  SSystem::SObjectArray<Entry> m_arrayEntries;
  SSystem::SArray<int32_t> m_arrayBottoms;
  SSystem::SObjectArray<Entry> m_arrayRemoved;
  SSystem::SSmartReference<ZGLSprite> m_refScrollBar;
  bool m_bDragging = false;
  uint64_t m_tPress = 0;
  double m_rMoved = 0.0;
  double m_xLast = 0.0;
  double m_yLast = 0.0;
  uint64_t m_tLastClick = 0;
  const Entry* m_pLastClick = nullptr;
  int32_t m_nSelected = -1;
  int32_t m_nHover = -1;
  Entry* m_pPressed = nullptr;
  Clock m_pfnClock;
  void* m_pClockContext = nullptr;
};

// One entry of a list. Every operation here keeps the state the list sets
// and answers it back; OnRemove, OnPress, OnRelease, OnClick and
// OnDoubleClick do nothing; the height is 0 and nothing is drawn.
class ZORVIK_API ZGLSpriteBasicList::Entry : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(Entry, VKLObject)

 public:
  virtual void OnRemove(ZGLSpriteBasicList* list);
  virtual bool IsHighlighted() { return m_bHighlighted; }
  virtual void SetHighlight(bool highlight) { m_bHighlighted = highlight; }
  virtual bool IsChecked() { return m_bChecked; }
  virtual void SetCheck(bool check) { m_bChecked = check; }
  virtual bool IsDisabled() { return m_bDisabled; }
  virtual void SetDisable(bool disable) { m_bDisabled = disable; }
  virtual void OnPress(ZGLSpriteBasicList* list);
  virtual void OnRelease(ZGLSpriteBasicList* list);
  virtual void OnClick(ZGLSpriteBasicList* list);
  virtual void OnDoubleClick(ZGLSpriteBasicList* list);
  virtual int32_t GetVisibility() { return m_nVisibility; }
  virtual void SetVisibility(ZGLSpriteBasicList* list, int32_t state);
  virtual int32_t GetHeight() { return 0; }
  // rect: x, y, width, height in the list's coordinates.
  virtual void Draw(ZGLSpriteBasicList* list, ZGLPaintContextInterface* context, const ZGLImageRect& rect);

 private:
  bool m_bHighlighted = false;
  bool m_bChecked = false;
  bool m_bDisabled = false;
  int32_t m_nVisibility = visibleFar;
};

// Run before the entries are drawn (no behaviour of its own).
class ZORVIK_API ZGLSpriteBasicList::PrepareToDrawProc : public SSystem::SProcedure {
 public:
  void Run() override {}
};

// The list class made by class name: a basic list with the menu's strings
// and text style.
class ZORVIK_API ZGLSpriteMenuList : public ZGLSpriteBasicList {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMenuList, ZGLSpriteBasicList)

 public:
  class MenuEntry;

  ZGLSpriteMenuList() = default;
  ~ZGLSpriteMenuList() override;

  // The text style of the menu's entries.
  ZGLSpriteText::TextStyle& GetTextStyle() { return m_style; }

 private:
  SSystem::SString m_strings[3];
  ZGLSpriteText::TextStyle m_style;
  // Kept for the entries a menu lays out; nothing reads it yet.
  [[maybe_unused]] int32_t m_nEntryHeight = 32;
};

// A text entry: a line of text on a background whose colour shows the
// entry's state.
class ZORVIK_API ZGLSpriteMenuList::MenuEntry : public ZGLSpriteBasicList::Entry {
  VKL_DECLARE_RUNTIME_CLASS(MenuEntry, ZGLSpriteBasicList::Entry)

 public:
  struct Colors {
    uint32_t normal = 0xFF202020;
    uint32_t highlighted = 0xFF3060A0;
    uint32_t checked = 0xFF305030;
    uint32_t disabled = 0xFF101010;
  };

  MenuEntry(const char16_t* text, int32_t height);
  ~MenuEntry() override;

  const SSystem::SString& GetText() const { return m_strText; }
  void SetColors(const Colors& colors) { m_colors = colors; }
  // The background colour of the current state.
  uint32_t GetStateColor();
  int32_t GetHeight() override { return m_nHeight; }
  // The background, then the text (laid out in the list's text style when
  // the list is a menu list) left-aligned and centred vertically.
  void Draw(ZGLSpriteBasicList* list, ZGLPaintContextInterface* context, const ZGLImageRect& rect) override;

 private:
  SSystem::SString m_strText;
  int32_t m_nHeight;
  Colors m_colors;
  ZGLImage* m_pTextImage = nullptr;
  ZGLPoint m_ptText = {0, 0};
};

}  // namespace ZorvikGL
