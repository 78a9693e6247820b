// ZorvikGL::ZGLSpriteBasicList: layout, scrolling, hover, selection, clicks,
// removal and stored data; ZGLSpriteMenuList and its text entry.
#include "common/zorvikglx/sprite/zglx_sprite_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/system/s_platform_services.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace ZorvikGL {

// The basic list is made only as a menu list's base or by Duplicate.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteBasicList, "ZorvikGL::ZGLSpriteBasicList", ZGLSprite)
VKLObject* zglNewSpriteMenuList() { return static_cast<ZGLSprite*>(new ZGLSpriteMenuList); }
ZGL_IMPLEMENT_CLASS_OF(ZGLSpriteMenuList, zglNewSpriteMenuList)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLSpriteMenuList, "ZorvikGL::ZGLSpriteMenuList", &ZGLSpriteBasicList::m_RuntimeClass,
                               ::ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLSpriteMenuList",
                                                                            &zglNewSpriteMenuList,
                                                                            &ZGLSpriteMenuList::m_RuntimeClass))
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteBasicList::Entry, "ZorvikGL::ZGLSpriteBasicList::Entry", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteMenuList::MenuEntry, "ZorvikGL::ZGLSpriteMenuList::MenuEntry",
                            ZGLSpriteBasicList::Entry)

namespace {

constexpr int32_t kEmptyRowStep = 16;    // the wheel step over an entry of no height
constexpr double kClickDistance = 10.0;  // pixels a click may be dragged
constexpr uint64_t kClickTime = 500;     // milliseconds a click may be held
constexpr uint64_t kDoubleClickTime = 600;
constexpr int32_t kWheelUnit = 256;
constexpr int32_t kTextMargin = 4;

uint64_t EngineClock(void*) { return SSystem::CurrentMilliSec(); }

}  // namespace

// --- Entry.

void ZGLSpriteBasicList::Entry::OnRemove(ZGLSpriteBasicList*) {}
void ZGLSpriteBasicList::Entry::OnPress(ZGLSpriteBasicList*) {}
void ZGLSpriteBasicList::Entry::OnRelease(ZGLSpriteBasicList*) {}
void ZGLSpriteBasicList::Entry::OnClick(ZGLSpriteBasicList*) {}
void ZGLSpriteBasicList::Entry::OnDoubleClick(ZGLSpriteBasicList*) {}
void ZGLSpriteBasicList::Entry::SetVisibility(ZGLSpriteBasicList*, int32_t state) { m_nVisibility = state; }
void ZGLSpriteBasicList::Entry::Draw(ZGLSpriteBasicList*, ZGLPaintContextInterface*, const ZGLImageRect&) {}

// --- Construction.

ZGLSpriteBasicList::ZGLSpriteBasicList() : m_pfnClock(&EngineClock) {}

ZGLSpriteBasicList::ZGLSpriteBasicList(const ZGLSpriteBasicList& source)
    : ZGLSprite(),
      ZGLSpriteScrollListener(),
      m_flagsList(source.m_flagsList),
      m_nMargin(source.m_nMargin),
      m_pfnClock(&EngineClock) {
  ZGLSpriteBasicList& from = const_cast<ZGLSpriteBasicList&>(source);
  if (from.m_nViewWidth != 0 && from.m_nViewHeight != 0) {
    SetViewSize(from.m_nViewWidth, from.m_nViewHeight, from.IsBuffered());
  }
}

ZGLSpriteBasicList::~ZGLSpriteBasicList() {
  RemoveAllItems();
  m_arrayRemoved.RemoveBetween(0, m_arrayRemoved.GetLength());
}

ZGLObject* ZGLSpriteBasicList::Duplicate() { return new ZGLSpriteBasicList(*this); }

void ZGLSpriteBasicList::SetClock(Clock clock, void* context) {
  m_pfnClock = clock != nullptr ? clock : &EngineClock;
  m_pClockContext = context;
}

// --- Stored data.

int ZGLSpriteBasicList::WriteObject(SSystem::SFileInterface* file) {
  const int result = ZGLSprite::WriteObject(file);
  if (result != 0) {
    return result;
  }
  ZGLRecordWriter writer;
  writer.U32(GetBuffer() != nullptr ? 1 : 0)
      .U32(m_flagsList)
      .I32(m_nViewWidth)
      .I32(m_nViewHeight)
      .I32(m_nMargin)
      .I32(m_nScrollX)
      .I32(m_nScrollY);
  writer.WriteTo(file);
  return 0;
}

// Each field is read on its own, so a stream that ends early leaves the
// fields it did not reach at their start values instead of half-read counts
// driving the layout.
int ZGLSpriteBasicList::ReadObject(SSystem::SFileInterface* file) {
  const int result = ZGLSprite::ReadObject(file);
  if (result != 0) {
    return result;
  }
  uint32_t bufferWord = 0;
  uint32_t* const words[] = {&bufferWord,
                             &m_flagsList,
                             reinterpret_cast<uint32_t*>(&m_nViewWidth),
                             reinterpret_cast<uint32_t*>(&m_nViewHeight),
                             reinterpret_cast<uint32_t*>(&m_nMargin),
                             reinterpret_cast<uint32_t*>(&m_nScrollX),
                             reinterpret_cast<uint32_t*>(&m_nScrollY)};
  const uint32_t defaults[] = {0, 0, 0, 0, uint32_t(kDefaultMargin), 0, 0};
  bool shortRead = false;
  for (size_t i = 0; i < std::size(words); ++i) {
    ZGLRecordReader reader;
    shortRead = shortRead || !reader.Load(file, 4);
    *words[i] = shortRead ? defaults[i] : reader.U32();
  }
  if (m_nViewWidth != 0 && m_nViewHeight != 0) {
    SetViewSize(m_nViewWidth, m_nViewHeight, (bufferWord & 1) != 0);
  } else {
    ClearViewSize();
  }
  return shortRead ? 1 : 0;
}

// --- Geometry.

int32_t ZGLSpriteBasicList::GetContentHeight() const {
  const unsigned count = m_arrayBottoms.GetLength();
  return count != 0 ? m_arrayBottoms[count - 1] : 0;
}

int32_t ZGLSpriteBasicList::GetItemTop(int32_t index) const {
  if (index <= 0 || uint32_t(index) >= m_arrayBottoms.GetLength()) {
    return -m_nScrollY;
  }
  return m_arrayBottoms[unsigned(index) - 1] - m_nScrollY;
}

int32_t ZGLSpriteBasicList::GetItemBottom(int32_t index) const {
  if (index < 0 || uint32_t(index) >= m_arrayBottoms.GetLength()) {
    return -m_nScrollY;
  }
  return m_arrayBottoms[unsigned(index)] - m_nScrollY;
}

int32_t ZGLSpriteBasicList::GetItemIndexAt(int32_t y) {
  AutoLock lock(this, __LINE__);
  const int64_t target = int64_t(y) + m_nScrollY;
  const int32_t count = int32_t(m_arrayBottoms.GetLength());
  if (count == 0 || target <= 0) {
    return 0;
  }
  int32_t low = 0;
  int32_t high = count - 1;
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (target < m_arrayBottoms[unsigned(middle)]) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

int32_t ZGLSpriteBasicList::HitTestItem(int32_t y) {
  AutoLock lock(this, __LINE__);
  const int32_t index = GetItemIndexAt(y);
  if (m_arrayBottoms.GetLength() == 0) {
    return -1;
  }
  return GetItemTop(index) <= y && y < GetItemBottom(index) ? index : -1;
}

void ZGLSpriteBasicList::RebuildItemBottoms() {
  AutoLock lock(this, __LINE__);
  m_arrayBottoms.RemoveAll();
  int32_t sum = 0;
  for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
    if (Entry* entry = m_arrayEntries[i]) {
      sum += entry->GetHeight();
    }
    m_arrayBottoms.Add(sum);
  }
}

void ZGLSpriteBasicList::VisibleRange(int32_t range[2]) {
  range[0] = GetItemIndexAt(0);
  range[1] = GetItemIndexAt(m_nViewHeight);
}

void ZGLSpriteBasicList::RefreshItemVisibility() {
  AutoLock lock(this, __LINE__);
  const int32_t first = GetItemIndexAt(0);
  const int32_t last = GetItemIndexAt(m_nViewHeight);
  const int32_t nearFirst = GetItemIndexAt(-m_nMargin);
  const int32_t nearLast = GetItemIndexAt(m_nViewHeight + m_nMargin);
  for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
    Entry* entry = m_arrayEntries[i];
    if (entry == nullptr) {
      continue;
    }
    const int32_t index = int32_t(i);
    const int32_t state = first <= index && index <= last           ? visibleIn
                          : nearFirst <= index && index <= nearLast ? visibleNear
                                                                    : visibleFar;
    if (entry->GetVisibility() != state) {
      entry->SetVisibility(this, state);
    }
  }
}

void ZGLSpriteBasicList::UpdateScrollBars() {
  AutoLock lock(this, __LINE__);
  if (ZGLSprite* bar = m_refScrollBar.Get()) {
    bar->SetScrollRange(int64_t(GetContentHeight()) - m_nViewHeight, 0);
    bar->SetScrollPos(m_nScrollY, 0);
  }
}

void ZGLSpriteBasicList::ClampScrollY() {
  int32_t content = 0;
  {
    AutoLock lock(this, __LINE__);
    content = GetContentHeight();
  }
  if (m_nViewHeight + m_nScrollY > content) {
    m_nScrollY = content - m_nViewHeight;
  }
  if (m_nScrollY < 0) {
    m_nScrollY = 0;
  }
}

// --- Entries.

void ZGLSpriteBasicList::AddItem(Entry* entry) {
  {
    AutoLock lock(this, __LINE__);
    m_arrayEntries.Add(entry);
    RebuildItemBottoms();
    RefreshItemVisibility();
  }
  PostUpdateRect(nullptr);
}

ZGLSpriteBasicList::Entry* ZGLSpriteBasicList::GetItem(int32_t index) const {
  return uint32_t(index) < m_arrayEntries.GetLength() ? m_arrayEntries[uint32_t(index)] : nullptr;
}

int32_t ZGLSpriteBasicList::IndexOfItem(const Entry* entry) const {
  for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
    if (m_arrayEntries[i] == entry) {
      return int32_t(i);
    }
  }
  return -1;
}

void ZGLSpriteBasicList::RemoveAllItems() {
  bool moved = false;
  {
    AutoLock lock(this, __LINE__);
    for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
      if (Entry* entry = m_arrayEntries[i]) {
        entry->OnRemove(this);
        m_arrayRemoved.Add(entry);
        moved = true;
      }
    }
    // The entries now belong to the removed array: the slots go without
    // deleting them.
    static_cast<SSystem::SPointerArray<Entry>&>(m_arrayEntries).SetLength(0);
    RebuildItemBottoms();
    PostUpdateRect(nullptr);
  }
  if (moved && (m_flagsList & listReleaseRemoved) != 0) {
    ReleaseRemovedItems();
  }
}

void ZGLSpriteBasicList::ReleaseRemovedItems() {
  ZGLWindowSprite* window = ZGLWindowSprite::FindWindowSprite(this, nullptr);
  if (window == nullptr) {
    return;
  }
  const int depth = window->UnlockAll();
  window->WaitProcedureIdle(SSystem::WAIT_INFINITE);
  window->Relock(depth);
  AutoLock lock(this, __LINE__);
  m_arrayRemoved.RemoveBetween(0, m_arrayRemoved.GetLength());
}

// --- View.

void ZGLSpriteBasicList::ClearViewSize() {
  if (m_nViewWidth == 0 || m_nViewHeight == 0) {
    return;
  }
  if (GetBuffer() != nullptr) {
    AutoLock lock(this, __LINE__);
    ReleaseBuffer();
  }
  m_nViewWidth = m_nViewHeight = 0;
}

int ZGLSpriteBasicList::SetViewSize(int32_t width, int32_t height, bool buffered) {
  ClearViewSize();
  if (buffered) {
    const int result = CreateBuffer(width, height, 0, 32, 0, false, false, 1);
    if (result != 0) {
      AutoLock lock(this, __LINE__);
      ReleaseBuffer();
      return result;
    }
  }
  m_nViewWidth = width;
  m_nViewHeight = height;
  return 0;
}

bool ZGLSpriteBasicList::GetUpdateRect(ZGLRect* rect) {
  const bool hasView = m_nViewWidth != 0 && m_nViewHeight != 0;
  if (!ZGLSprite::GetUpdateRect(rect)) {
    if (!hasView) {
      return false;
    }
    *rect = {0, 0, m_nViewWidth - 1, m_nViewHeight - 1};
    return true;
  }
  if (hasView) {
    rect->left = std::min(rect->left, 0);
    rect->top = std::min(rect->top, 0);
    rect->right = std::max(rect->right, m_nViewWidth - 1);
    rect->bottom = std::max(rect->bottom, m_nViewHeight - 1);
  }
  return true;
}

bool ZGLSpriteBasicList::IsHitSprite(double x, double y) {
  if (m_nViewWidth != 0 && m_nViewHeight != 0) {
    return x >= 0 && x < m_nViewWidth && y >= 0 && y < m_nViewHeight;
  }
  return ZGLSprite::IsHitSprite(x, y);
}

// --- Drawing.

void ZGLSpriteBasicList::UpdateChildBuffers(int view) {
  ZGLSprite::UpdateChildBuffers(view);
  RebuildItemBottoms();
}

void ZGLSpriteBasicList::DrawChildren(ZGLPaintContextInterface* context, int view) {
  ZGLSprite::DrawChildren(context, view);
  const unsigned count = m_arrayEntries.GetLength();
  for (unsigned i = unsigned(GetItemIndexAt(0)); i < count && i < m_arrayEntries.GetLength(); ++i) {
    Entry* entry = m_arrayEntries[i];
    if (entry == nullptr) {
      continue;
    }
    const int32_t x = -m_nScrollX;
    int32_t y = 0;
    {
      AutoLock lock(this, __LINE__);
      y = GetItemTop(int32_t(i));
    }
    const ZGLImageRect rect = {x, y, m_nViewWidth - std::min(x, 0), entry->GetHeight()};
    entry->Draw(this, context, rect);
  }
}

// --- Scrolling.

int64_t ZGLSpriteBasicList::GetScrollPos(int direction) { return direction == 1 ? m_nScrollX : m_nScrollY; }

void ZGLSpriteBasicList::SetScrollPos(int64_t value, int direction) {
  {
    AutoLock lock(this, __LINE__);
    int32_t before[2];
    VisibleRange(before);
    (direction == 1 ? m_nScrollX : m_nScrollY) = int32_t(value);
    int32_t after[2];
    VisibleRange(after);
    if (before[0] != after[0] || before[1] != after[1]) {
      RefreshItemVisibility();
    }
  }
  PostUpdateRect(nullptr);
}

int64_t ZGLSpriteBasicList::GetScrollRange(int direction) {
  AutoLock lock(this, __LINE__);
  return direction == 1 ? 0 : GetContentHeight();
}

void ZGLSpriteBasicList::AttachScrollBar(ZGLSprite* scrollBar, int direction) {
  if (direction != 0 && direction != 2) {
    return;
  }
  m_refScrollBar = scrollBar;
  UpdateScrollBars();
}

void ZGLSpriteBasicList::DetachScrollBar(ZGLSprite* scrollBar, int direction) {
  if ((direction == 0 || direction == 2) && m_refScrollBar.Get() == scrollBar) {
    m_refScrollBar = nullptr;
  }
}

bool ZGLSpriteBasicList::OnScroll(ZGLSpriteScrollBar* bar, int) {
  AutoLock lock(this, __LINE__);
  int32_t before[2];
  VisibleRange(before);
  m_nScrollY = int32_t(bar->GetScrollPos(0));
  int32_t after[2];
  VisibleRange(after);
  if (before[0] != after[0] || before[1] != after[1]) {
    RefreshItemVisibility();
  }
  return false;
}

bool ZGLSpriteBasicList::OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) {
  if ((m_flagsList & listWheelScroll) == 0) {
    return ZGLSprite::OnMouseWheel(delta, x, y, flags, extra);
  }
  int32_t step = 0;
  {
    AutoLock lock(this, __LINE__);
    const int32_t first = GetItemIndexAt(0);
    step = GetItemBottom(first) - GetItemTop(first);
  }
  if (step <= 0) {
    step = kEmptyRowStep;
  }
  m_nScrollY += -((delta * step) / kWheelUnit);
  ClampScrollY();
  RefreshItemVisibility();
  UpdateScrollBars();
  PostUpdateRect(nullptr);
  return true;
}

// --- Hover, selection and highlight.

// The exclusive steps of highlight and check: the state on for index only
// (an index of no entry clears it everywhere), or off for index only.
// Whether any entry changed.
bool ZGLSpriteBasicList::ChangeItemState(int32_t index, bool exclusive, StateGetter get, StateSetter set) {
  AutoLock lock(this, __LINE__);
  bool changed = false;
  if (exclusive) {
    for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
      Entry* entry = m_arrayEntries[i];
      const bool want = int32_t(i) == index;
      if (entry != nullptr && (entry->*get)() != want) {
        (entry->*set)(want);
        changed = true;
      }
    }
  } else if (Entry* entry = GetItem(index); entry != nullptr && (entry->*get)()) {
    (entry->*set)(false);
    changed = true;
  }
  return changed;
}

void ZGLSpriteBasicList::HighlightItem(int32_t index, bool highlight) {
  if (ChangeItemState(index, highlight, &Entry::IsHighlighted, &Entry::SetHighlight)) {
    PostUpdateRect(nullptr);
  }
}

void ZGLSpriteBasicList::SelectItem(int32_t index, bool select) {
  AutoLock lock(this, __LINE__);
  if (select) {
    HighlightItem(index, true);
    m_nSelected = index;
    return;
  }
  if (m_nHover >= 0) {
    HighlightItem(m_nHover, true);
  } else {
    HighlightItem(m_nSelected, false);
  }
  m_nSelected = -1;
}

int32_t ZGLSpriteBasicList::GetHighlightedItem() {
  AutoLock lock(this, __LINE__);
  for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
    if (Entry* entry = m_arrayEntries[i]; entry != nullptr && entry->IsHighlighted()) {
      return int32_t(i);
    }
  }
  return -1;
}

void ZGLSpriteBasicList::CheckItem(int32_t index, bool check, bool exclusive) {
  if (ChangeItemState(index, check && exclusive, &Entry::IsChecked, &Entry::SetCheck)) {
    PostUpdateRect(nullptr);
  }
}

bool ZGLSpriteBasicList::IsItemChecked(int32_t index) {
  AutoLock lock(this, __LINE__);
  Entry* entry = GetItem(index);
  return entry != nullptr && entry->IsChecked();
}

void ZGLSpriteBasicList::DisableItem(int32_t index, bool disable) {
  bool changed = false;
  {
    AutoLock lock(this, __LINE__);
    if (Entry* entry = GetItem(index); entry != nullptr && entry->IsDisabled() != disable) {
      entry->SetDisable(disable);
      changed = true;
    }
  }
  if (changed) {
    PostUpdateRect(nullptr);
  }
}

bool ZGLSpriteBasicList::IsItemDisabled(int32_t index) {
  AutoLock lock(this, __LINE__);
  Entry* entry = GetItem(index);
  return entry != nullptr && entry->IsDisabled();
}

bool ZGLSpriteBasicList::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  if (m_bDragging && (m_flagsList & listDragScroll) != 0) {
    const int32_t dy = int32_t(std::nearbyint(y - m_yLast));
    if (dy != 0) {
      int32_t before[2];
      VisibleRange(before);
      m_nScrollY -= dy;
      ClampScrollY();
      int32_t after[2];
      VisibleRange(after);
      if (before[0] != after[0] || before[1] != after[1]) {
        RefreshItemVisibility();
      }
      UpdateScrollBars();
      PostUpdateRect(nullptr);
      m_rMoved += std::abs(dy);
      m_xLast = x;
      m_yLast = y;
    }
    return ZGLSprite::OnMouseMove(x, y, flags, extra);
  }
  const int32_t index = HitTestItem(int32_t(y));
  if (index != m_nHover && !IsItemDisabled(index)) {
    HighlightItem(index, true);
    m_nHover = index;
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

void ZGLSpriteBasicList::OnMouseLeave(uint64_t flags, uint64_t extra) {
  if (m_nHover >= 0) {
    if (m_nSelected >= 0) {
      HighlightItem(m_nSelected, true);
    } else {
      HighlightItem(m_nHover, false);
    }
    m_nHover = -1;
  }
  if (m_pPressed != nullptr && IndexOfItem(m_pPressed) >= 0) {
    m_pPressed->OnRelease(this);
    m_pPressed = nullptr;
  }
  if (m_bDragging) {
    ReleaseMouseCapture();
    m_bDragging = false;
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

// --- Presses and clicks.

bool ZGLSpriteBasicList::OnLButtonDown(double x, double y, uint64_t, uint64_t) {
  if ((GetUIFlags() & uiFocusable) != 0) {
    SetKeyFocus();
  }
  m_bDragging = true;
  m_tPress = Now();
  m_rMoved = 0.0;
  m_xLast = x;
  m_yLast = y;
  SetMouseCapture();
  m_pPressed = GetItem(HitTestItem(int32_t(y)));
  if (m_pPressed != nullptr) {
    m_pPressed->OnPress(this);
  }
  return true;
}

bool ZGLSpriteBasicList::OnLButtonUp(double, double y, uint64_t, uint64_t) {
  if (m_pPressed != nullptr && IndexOfItem(m_pPressed) >= 0) {
    m_pPressed->OnRelease(this);
    m_pPressed = nullptr;
  }
  if (!m_bDragging) {
    return true;
  }
  ReleaseMouseCapture();
  m_bDragging = false;
  if (m_rMoved >= kClickDistance || Now() - m_tPress >= kClickTime) {
    return true;  // a drag or a long press is no click
  }
  Entry* entry = GetItem(HitTestItem(int32_t(y)));
  if (entry == nullptr || entry->IsDisabled()) {
    return true;
  }
  if (entry == m_pLastClick && Now() - m_tLastClick < kDoubleClickTime) {
    entry->OnDoubleClick(this);
    m_pLastClick = nullptr;
    return true;
  }
  entry->OnClick(this);
  m_pLastClick = entry;
  m_tLastClick = Now();
  return true;
}

// --- Menu list.

ZGLSpriteMenuList::~ZGLSpriteMenuList() = default;

ZGLSpriteMenuList::MenuEntry::MenuEntry(const char16_t* text, int32_t height)
    : m_strText(text != nullptr ? text : u""), m_nHeight(height) {}

ZGLSpriteMenuList::MenuEntry::~MenuEntry() { delete m_pTextImage; }

uint32_t ZGLSpriteMenuList::MenuEntry::GetStateColor() {
  if (IsDisabled()) {
    return m_colors.disabled;
  }
  if (IsHighlighted()) {
    return m_colors.highlighted;
  }
  return IsChecked() ? m_colors.checked : m_colors.normal;
}

void ZGLSpriteMenuList::MenuEntry::Draw(ZGLSpriteBasicList* list, ZGLPaintContextInterface* context,
                                        const ZGLImageRect& rect) {
  context->FillRectangle(rect.x, rect.y, rect.w, rect.h, GetStateColor(), 0, 0);
  if (m_pTextImage == nullptr && !m_strText.IsEmpty()) {
    auto* menu = vkl_cast<ZGLSpriteMenuList>(static_cast<ZGLSprite*>(list));
    const ZGLSpriteText::TextStyle style = menu != nullptr ? menu->GetTextStyle() : ZGLSpriteText::TextStyle();
    m_pTextImage = ZGLSpriteText::CreateTextImage(&m_ptText, style, m_strText.GetData());
  }
  if (m_pTextImage == nullptr) {
    return;
  }
  const ZGLSize size = m_pTextImage->GetSize();
  ZGLPaintParam param{};
  param.ptPaint = {rect.x + kTextMargin + m_ptText.x, rect.y + (rect.h - size.h) / 2};
  context->DrawImage(&param, m_pTextImage, nullptr);
}

}  // namespace ZorvikGL
