// ZorvikGL::ZGLSpriteEdit: the cache of laid-out lines and what reads it
// (cells, caret, hit tests, row counts), scrolling, bookmarks and drawing.
//
// Content coordinates start at the display start (the first visible line
// from the display offset) at (0, 0); sprite coordinates are content
// coordinates minus the scroll. A block is laid out from the view's top
// down to one line pitch below the view's bottom, so a row half in view
// is laid out too.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_glyph_cache.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_line_image.h"

namespace ZorvikGL {

namespace {

// The right edge of an unwrapped layout.
constexpr int32_t kEditLayoutUnbounded = 0x7FFFFFFF;
// Passes of a wrapped upward scroll over one logical line longer than the
// view (each lays a further part of it out).
constexpr int kEditScrollUpPasses = 8;

bool IsEditLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

int32_t EditClamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int64_t EditFloorDivide(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// While it lives, the edit's layouts measure cells only (a scroll that
// searches where its view starts); the flag's value comes back after.
class EditMeasuring {
 public:
  explicit EditMeasuring(bool& flag) : m_flag(flag), m_bBefore(flag) { m_flag = true; }
  ~EditMeasuring() { m_flag = m_bBefore; }
  EditMeasuring(const EditMeasuring&) = delete;
  EditMeasuring& operator=(const EditMeasuring&) = delete;

 private:
  bool& m_flag;
  bool m_bBefore;
};

// The rows a horizontal layout places above a bottom edge: the letterer
// starts a row only when the whole row fits, the first one always.
int64_t EditRowsWithin(int64_t bottom, int64_t pitch) { return std::max<int64_t>(1, EditFloorDivide(bottom + 1, pitch)); }

}  // namespace

// --- Hooks.

void ZGLSpriteEdit::OnLayoutLine(const SSystem::SString&, unsigned) {}

uint32_t ZGLSpriteEdit::GetLineBackColor(LineImage&, unsigned, unsigned) { return 0; }

void ZGLSpriteEdit::GetTextRunFormat(ZGLLetteringDecoration& decoration, uint32_t& rgbaBack, unsigned& runEnd,
                                     const LineImage& block, const SSystem::SString& text, unsigned start) {
  runEnd = std::min(runEnd, text.GetLength());
  const bool selected = start >= block.m_nSelStart && start < block.m_nSelEnd;
  if (selected) {
    decoration = m_style.selection;
    rgbaBack = m_style.rgbaSelectionBack;
    runEnd = std::min(runEnd, block.m_nSelEnd);
    return;
  }
  decoration = m_style.text.decoration;
  rgbaBack = 0;
  if (start < block.m_nSelStart && block.m_nSelStart < block.m_nSelEnd) {
    runEnd = std::min(runEnd, block.m_nSelStart);
  }
}

void ZGLSpriteEdit::OnLineMerged(const ZGLSize&, const ZGLPoint&, LineImage&, const SSystem::SString&) {}

void ZGLSpriteEdit::OnLineImageReady(LineImage&, const SSystem::SString&) {}

// --- The cache.

ZGLSize ZGLSpriteEdit::GetViewSize() const {
  const ZGLSize size = GetImageSize();
  if (size.w > 0 && size.h > 0) {
    return size;
  }
  const ZGLRect& box = m_style.text.context.rectWritable;
  return {EditClamp32(int64_t{box.right} + 1), EditClamp32(int64_t{box.bottom} + 1)};
}

bool ZGLSpriteEdit::HasView() const {
  const ZGLSize view = GetViewSize();
  return view.w > 0 && view.h > 0;
}

void ZGLSpriteEdit::ClearLineCache() { m_arrayCache.clear(); }

ZGLFontObject& ZGLSpriteEdit::GetLayoutFont() {
  const ZGLFontStyle& wanted = m_style.text.font;
  const char16_t* face = wanted.strFace != nullptr ? wanted.strFace : u"";
  if (m_pLayoutFont == nullptr || m_layoutFontStyle.nStyles != wanted.nStyles ||
      m_layoutFontStyle.nSize != wanted.nSize || m_strLayoutFontFace != face) {
    m_pLayoutFont = std::make_unique<ZGLSpriteEditGlyphCache>();
    m_pLayoutFont->SetStyle(&wanted);
    m_layoutFontStyle = wanted;
    m_strLayoutFontFace = face;
  }
  return *m_pLayoutFont;
}

int ZGLSpriteEdit::GetLinePitch() {
  AutoLock lock(this, __LINE__);
  const int32_t pitch = m_style.text.context.pitchLine;
  if (pitch > 0) {
    return pitch;
  }
  const int32_t size = std::abs(m_style.text.font.nSize);
  return size > 0 ? size : 16;
}

// An empty selection is kept as (0, 0): the caret alone draws nothing into
// a block, so moving it leaves the blocks clean.
void ZGLSpriteEdit::ClampBlockSelection(const LineImage& block, uint32_t& start, uint32_t& end) const {
  const uint64_t first = block.m_nStart;
  const uint64_t count = block.GetLetterCount();
  start = static_cast<uint32_t>(std::clamp<uint64_t>(m_nSelStart, first, first + count) - first);
  end = static_cast<uint32_t>(std::clamp<uint64_t>(m_nSelEnd, first, first + count) - first);
  if (start >= end) {
    start = end = 0;
  }
}

void ZGLSpriteEdit::UpdateLayout() {
  AutoLock lock(this, __LINE__);
  const ZGLSize view = GetViewSize();
  const size_t kept = view.w > 0 && view.h > 0 ? LayoutBlocks(view) : 0;
  m_arrayCache.erase(m_arrayCache.begin() + static_cast<ptrdiff_t>(kept), m_arrayCache.end());
}

// A clean block laid out to the width a layout now has, and, when the view
// cut it, to a bottom at which the layout would place the same rows (the
// same bottom in vertical writing, where the bottom ends each column): a
// layout of its line now would give the same block.
bool ZGLSpriteEdit::IsBlockCurrent(const LineImage& block, const ZGLLetteringContext& context, int64_t bottom) const {
  if (block.m_bDirty || block.m_nLayoutWidth != context.rectWritable.right) {
    return false;
  }
  if (!block.m_bCut) {
    return true;
  }
  const int32_t clamped = EditClamp32(bottom);
  if ((context.flagVertical & 1) != 0) {
    return block.m_nLayoutBottom == clamped;
  }
  return EditRowsWithin(block.m_nLayoutBottom, context.pitchLine) == EditRowsWithin(clamped, context.pitchLine);
}

// Lays the lines from the display start out into blocks, reusing a current
// block that starts where the next one would; the count of blocks in use.
size_t ZGLSpriteEdit::LayoutBlocks(const ZGLSize& view) {
  const int pitch = GetLinePitch();
  ZGLLetteringContext context = m_style.text.context;
  context.ptNext = {0, 0};
  context.minHyphening = 0;
  context.rectWritable.left = context.rectWritable.top = 0;
  context.rectWritable.right = (m_style.flags & flagLineWrap) != 0 ? view.w : kEditLayoutUnbounded;
  if (context.pitchLine <= 0) {
    context.pitchLine = pitch;
  }
  m_nFirstLine = std::min<uint32_t>(m_nFirstLine, static_cast<uint32_t>(m_arrayLines.size() - 1));
  m_nDisplayOffset = std::min(m_nDisplayOffset, LineEndOf(m_nFirstLine) - m_arrayLines[m_nFirstLine]);
  const int64_t viewEnd = int64_t{m_yScroll} + view.h;
  const int64_t bottom = viewEnd + pitch - 1;
  int64_t y = 0;
  size_t f = 0;
  unsigned offset = m_nDisplayOffset;
  for (unsigned line = m_nFirstLine; y < viewEnd && line < m_arrayLines.size(); ++line, ++f, offset = 0) {
    const unsigned start = m_arrayLines[line] + offset;
    while (f < m_arrayCache.size() &&
           (m_arrayCache[f]->m_nStart < start ||
            (m_arrayCache[f]->m_nStart == start && !IsBlockCurrent(*m_arrayCache[f], context, bottom - y)))) {
      m_arrayCache.erase(m_arrayCache.begin() + static_cast<ptrdiff_t>(f));
    }
    if (f < m_arrayCache.size() && m_arrayCache[f]->m_nStart == start && m_arrayCache[f]->m_bMeasured &&
        !m_bMeasuring) {
      // Drawn now as it was measured: to the same bottom, with the same cells.
      m_arrayCache[f] = LayoutLine(GetLayoutFont(), context, line, start, y, y + m_arrayCache[f]->m_nLayoutBottom);
    }
    if (f < m_arrayCache.size() && m_arrayCache[f]->m_nStart == start) {
      LineImage& kept = *m_arrayCache[f];
      kept.m_x = 0;
      kept.m_y = EditClamp32(y);
      y += kept.m_nHeight;
      continue;
    }
    std::unique_ptr<LineImage> block = LayoutLine(GetLayoutFont(), context, line, start, y, bottom);
    y += block->m_nHeight;
    m_arrayCache.insert(m_arrayCache.begin() + static_cast<ptrdiff_t>(f), std::move(block));
  }
  return f;
}

std::unique_ptr<ZGLSpriteEdit::LineImage> ZGLSpriteEdit::LayoutLine(ZGLFontObject& font,
                                                                    const ZGLLetteringContext& base, unsigned line,
                                                                    unsigned start, int64_t top, int64_t bottom) {
  const int pitch = GetLinePitch();
  auto block = std::make_unique<LineImage>();
  block->m_y = EditClamp32(top);
  block->m_nStart = start;
  block->m_nLayoutWidth = base.rectWritable.right;
  SSystem::SString text = GetTextRange(start, LineEndOf(line));
  if ((m_style.flags & flagStylePassword) != 0 && !text.IsEmpty()) {
    char16_t* units = text.GetBuffer(text.GetLength());
    std::replace_if(units, units + text.GetLength(), [](char16_t unit) { return unit > 31; }, u'*');
    text.ReleaseBuffer(static_cast<int>(text.GetLength()));
  }
  ZGLLetteringContext context = base;
  context.rectWritable.bottom = EditClamp32(bottom - top);
  block->m_nLayoutBottom = context.rectWritable.bottom;
  ZGLLetterer letterer;
  const unsigned placed = text.IsEmpty() ? 0 : letterer.LayoutText(&font, &context, text.GetString());
  const unsigned count = std::min(letterer.GetLetterCount(), text.GetLength());
  block->m_bCut = placed < text.GetLength();
  block->m_arrayLetters.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    const ZGLLetterer::Letter& letter = letterer.GetLetter(i);
    const bool nextOnRow = i + 1 < count && letterer.GetLetter(i + 1).y == letter.y;
    const int32_t width = nextOnRow ? EditClamp32(int64_t{letterer.GetLetter(i + 1).x} - letter.x) : letter.advance;
    block->m_arrayLetters[i] = {letter.x, letter.y, std::max(width, 0), pitch};
  }
  block->m_nHeight = EditClamp32(int64_t{block->GetLastLetterY()} + pitch);
  ClampBlockSelection(*block, block->m_nSelStart, block->m_nSelEnd);
  if (m_bMeasuring) {
    block->m_arrayBackColors.assign(count, 0);
    block->m_bMeasured = true;
    return block;
  }
  OnLayoutLine(text, start);
  block->m_rgbaBack = GetLineBackColor(*block, start, line);
  RunLineFormats(letterer, *block, text);
  if (count == 0 || letterer.MergeLetters() != 0) {
    return block;
  }
  const ZGLLetterer::Letter& merged = letterer.GetLetter(0);
  const ZGLSize size = merged.pImage != nullptr ? ZGLSize{merged.pImage->width, merged.pImage->height} : ZGLSize{0, 0};
  block->m_xImage = EditClamp32(int64_t{merged.x} + merged.originX);
  block->m_yImage = EditClamp32(int64_t{merged.y} + merged.originY);
  OnLineMerged(size, {block->m_xImage, block->m_yImage}, *block, text);
  if (size.w > 0 && size.h > 0 && block->TakePixels(*merged.pImage) == 0) {
    OnLineImageReady(*block, text);
  }
  return block;
}

// Decorates the letters run by run and records each unit's back colour.
void ZGLSpriteEdit::RunLineFormats(ZGLLetterer& letterer, LineImage& block, const SSystem::SString& text) {
  const unsigned count = block.GetLetterCount();
  block.m_arrayBackColors.assign(count, 0);
  for (unsigned run = 0; run < count;) {
    ZGLLetteringDecoration decoration = m_style.text.decoration;
    uint32_t back = 0;
    unsigned end = count;
    GetTextRunFormat(decoration, back, end, block, text, run);
    end = std::clamp(end, run + 1, count);
    std::fill(block.m_arrayBackColors.begin() + run, block.m_arrayBackColors.begin() + end, back);
    const ZGLLetterer::Decoration painted = decoration.ToLetterer();
    letterer.DecorateLetters(&painted, run, static_cast<int>(end - run));
    run = end;
  }
}

// An edit without a view shows nothing of its own: it is not redrawn.
void ZGLSpriteEdit::InvalidateRange(unsigned a, unsigned b, int64_t shift, bool edited) {
  bool redraw = false;
  {
    AutoLock lock(this, __LINE__);
    redraw = HasView();
    for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
      const unsigned start = block->m_nStart;
      if (edited && a <= block->GetEnd() && b >= start) {
        block->m_bDirty = true;
      }
      if (a < start) {
        block->m_nStart = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{start} + shift, 0, UINT32_MAX));
      }
      if (!edited) {
        uint32_t selStart = 0;
        uint32_t selEnd = 0;
        ClampBlockSelection(*block, selStart, selEnd);
        block->m_bDirty = block->m_bDirty || selStart != block->m_nSelStart || selEnd != block->m_nSelEnd;
      }
    }
    if (!m_arrayBookmarks.empty()) {
      MoveBookmarks(a, shift);
    }
  }
  if (redraw) {
    PostUpdateRect(nullptr);
  }
}

void ZGLSpriteEdit::MoveBookmarks(unsigned a, int64_t shift) {
  std::vector<Bookmark> kept;
  for (Bookmark mark : m_arrayBookmarks) {
    if (mark.m_nIndex >= a) {
      const int64_t moved = int64_t{mark.m_nIndex} + shift;
      if (moved < a) {
        continue;
      }
      mark.m_nIndex = static_cast<uint32_t>(std::min<int64_t>(moved, UINT32_MAX));
    }
    kept.push_back(mark);
  }
  m_arrayBookmarks.swap(kept);
}

void ZGLSpriteEdit::AddBookmark(unsigned index) {
  AutoLock lock(this, __LINE__);
  m_arrayBookmarks.push_back({std::min(index, m_strText.GetLength())});
}

std::vector<unsigned> ZGLSpriteEdit::GetBookmarks() {
  AutoLock lock(this, __LINE__);
  std::vector<unsigned> indices;
  for (const Bookmark& mark : m_arrayBookmarks) {
    indices.push_back(mark.m_nIndex);
  }
  return indices;
}

// --- Geometry.

const ZGLSpriteEdit::LineImage* ZGLSpriteEdit::FindBlockOf(unsigned index) const {
  for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
    if (block->HasLetter(index)) {
      return block.get();
    }
  }
  return nullptr;
}

const ZGLSpriteEdit::LineImage* ZGLSpriteEdit::LastBlockAtEnd() const {
  const unsigned length = m_strText.GetLength();
  for (auto block = m_arrayCache.rbegin(); block != m_arrayCache.rend(); ++block) {
    if ((*block)->GetEnd() >= length) {
      return block->get();
    }
  }
  return nullptr;
}

// In content coordinates.
bool ZGLSpriteEdit::CharRectAt(unsigned index, ZGLImageRect& rect) const {
  const int32_t pitch = m_style.text.context.pitchLine > 0 ? m_style.text.context.pitchLine
                                                            : std::max(std::abs(m_style.text.font.nSize), 1);
  const unsigned length = m_strText.GetLength();
  if (length == 0) {
    rect = {0, 0, 0, pitch};
    return true;
  }
  if (const LineImage* block = FindBlockOf(index)) {
    const ZGLImageRect& letter = block->m_arrayLetters[index - block->m_nStart];
    rect = {EditClamp32(int64_t{block->m_x} + letter.x), EditClamp32(int64_t{block->m_y} + letter.y), letter.w,
            pitch};
    return true;
  }
  const LineImage* last = index >= length ? LastBlockAtEnd() : nullptr;
  if (last == nullptr) {
    return false;
  }
  if (last->GetLetterCount() == 0) {
    rect = {last->m_x, last->m_y, 0, pitch};
    return true;
  }
  const ZGLImageRect& letter = last->m_arrayLetters.back();
  if (m_strText[length - 1] == u'\n') {
    rect = {last->m_x, EditClamp32(int64_t{last->m_y} + letter.y + pitch), 0, pitch};
  } else {
    rect = {EditClamp32(int64_t{last->m_x} + letter.x + letter.w), EditClamp32(int64_t{last->m_y} + letter.y), 0,
            pitch};
  }
  return true;
}

bool ZGLSpriteEdit::LaidOut(unsigned index) const {
  ZGLImageRect rect{};
  return CharRectAt(index, rect);
}

bool ZGLSpriteEdit::GetCharRect(unsigned index, ZGLImageRect* rect) {
  AutoLock lock(this, __LINE__);
  ZGLImageRect cell{};
  if (rect == nullptr || !CharRectAt(index, cell)) {
    return false;
  }
  *rect = {EditClamp32(int64_t{cell.x} - m_xScroll), EditClamp32(int64_t{cell.y} - m_yScroll), cell.w, cell.h};
  return true;
}

// Tabs advance to the next multiple of the tab pitch (4 font sizes when
// the style gives none).
int64_t ZGLSpriteEdit::LineWidth(unsigned line) {
  const int32_t size = std::max(std::abs(m_style.text.font.nSize), 1);
  const int64_t tab = m_style.text.context.pitchTab >= 1 ? m_style.text.context.pitchTab : int64_t{4} * size;
  ZGLFontObject& font = GetLayoutFont();
  int64_t width = 0;
  for (unsigned i = m_arrayLines[line]; i < LineTextEnd(line); ++i) {
    if (m_strText[i] == u'\t') {
      width += tab - width % tab;
      continue;
    }
    ZGLGlyphMetrics metrics{};
    width += font.GetMetrics(nullptr, 0, &metrics, m_strText[i]) == 0 ? metrics.advance : 0;
  }
  return width;
}

ZGLPoint ZGLSpriteEdit::GetCharPosition(unsigned index) {
  AutoLock lock(this, __LINE__);
  ZGLImageRect rect{};
  if (GetCharRect(index, &rect)) {
    return {rect.x, rect.y};
  }
  const unsigned line = FindLineOfIndex(index);
  const int64_t rows = int64_t{line} - m_nFirstLine;
  return {EditClamp32(LineWidth(line) - m_xScroll), EditClamp32(int64_t{GetLinePitch()} * rows - m_yScroll)};
}

bool ZGLSpriteEdit::GetCaretRect(ZGLImageRect* rect) {
  AutoLock lock(this, __LINE__);
  ZGLImageRect cell{};
  if (rect == nullptr || !GetCharRect(m_nCaret, &cell)) {
    return false;
  }
  const int32_t halfFont = std::max(std::abs(m_style.text.font.nSize) / 2, 1);
  const int32_t width = std::max(m_style.widthCaret, 0);  // a stored width may be negative
  // The underline sits on the row's bottom: moved down by what it leaves
  // of the row (a zero caret width takes the whole row, not the row below).
  if ((m_style.flags & flagUnderbarCaret) != 0) {
    const int32_t height = width != 0 ? width : cell.h;
    *rect = {cell.x, EditClamp32(int64_t{cell.y} + cell.h - height), std::max(cell.w, halfFont), height};
    return true;
  }
  *rect = {cell.x, cell.y, width != 0 ? width : (cell.w != 0 ? cell.w : halfFont), cell.h};
  return true;
}

int64_t ZGLSpriteEdit::HitTestIndex(double x, double y) {
  AutoLock lock(this, __LINE__);
  const int pitch = GetLinePitch();
  if (std::isnan(x) || std::isnan(y)) {
    return -1;
  }
  const double px = x + m_xScroll;
  const int64_t row = static_cast<int64_t>(std::floor((y + m_yScroll) / pitch));
  for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
    const unsigned count = block->GetLetterCount();
    for (unsigned i = 0; i < count; ++i) {
      const ZGLImageRect& letter = block->m_arrayLetters[i];
      const int64_t left = int64_t{block->m_x} + letter.x;
      if (EditFloorDivide(int64_t{block->m_y} + letter.y, pitch) != row || px < static_cast<double>(left)) {
        continue;
      }
      const unsigned index = block->m_nStart + i;
      if (px < static_cast<double>(left + letter.w) || IsEditLineEnd(m_strText[index]) || i + 1 == count) {
        return index;
      }
    }
    const int64_t lastRow = EditFloorDivide(int64_t{block->m_y} + block->GetLastLetterY(), pitch);
    const bool below = count == 0 ? row >= lastRow : row > lastRow;
    if (block->GetEnd() >= m_strText.GetLength() && below) {
      return m_strText.GetLength();
    }
  }
  return -1;
}

// A hit right of the text's last letter means the text's end: without it
// no press or drag could put the caret after the last letter.
int64_t ZGLSpriteEdit::HitTestPress(double x, double y) {
  const int64_t i = HitTestIndex(x, y);
  const int64_t length = m_strText.GetLength();
  ZGLImageRect last{};
  if (i > 0 && i + 1 == length && GetCharRect(static_cast<unsigned>(i), &last) && x >= last.x + last.w &&
      !IsEditLineEnd(m_strText[static_cast<unsigned>(i)])) {
    return length;
  }
  return i;
}

unsigned ZGLSpriteEdit::GetLineRowCount(unsigned line) {
  AutoLock lock(this, __LINE__);
  const int pitch = GetLinePitch();
  if (line >= m_arrayLines.size() || pitch == 0) {
    return 0;
  }
  const unsigned start = m_arrayLines[line];
  const unsigned end = LineEndOf(line);
  for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
    if (block->m_nStart >= start && (block->m_nStart < end || block->m_nStart == start)) {
      return static_cast<unsigned>(1 + block->GetLastLetterY() / pitch);
    }
  }
  return 0;
}

// --- Scrolling.

unsigned ZGLSpriteEdit::GetDisplayStart() const { return m_arrayLines[m_nFirstLine] + m_nDisplayOffset; }

void ZGLSpriteEdit::SetDisplayStart(unsigned index) {
  m_nFirstLine = FindLineOfIndex(index);
  m_nDisplayOffset = index - m_arrayLines[m_nFirstLine];
}

// One pass down over the cached blocks; true when rows remain to scroll
// and a further pass may take them.
bool ZGLSpriteEdit::ScrollDownPass(int64_t& rows, int pitch, const ZGLSize& view) {
  const unsigned length = m_strText.GetLength();
  bool moved = false;
  for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
    const int64_t target = int64_t{m_yScroll} + rows * pitch;
    if (target < block->m_nHeight) {
      m_yScroll = EditClamp32(target);
      rows = 0;
      break;
    }
    const bool passable = block->m_y > 0 && view.h < int64_t{block->m_y} + pitch;
    if (block->GetEnd() >= length && !passable) {
      rows = 0;
      break;
    }
    rows -= (block->m_nHeight - m_yScroll) / pitch;
    SetDisplayStart(std::min(block->GetEnd(), length));
    m_yScroll = 0;
    moved = true;
    if (rows <= 0) {
      rows = 0;
      break;
    }
  }
  UpdateLayout();
  return rows > 0 && moved && !m_arrayCache.empty();
}

// Steps back over wrapped lines: each step lays out the logical line
// before the display start (in parts when it is longer than the view)
// and takes its rows; false once the top is reached.
bool ZGLSpriteEdit::ScrollUpWrapped(int64_t& rows, int pitch) {
  const unsigned oldStart = GetDisplayStart();
  if (oldStart == 0) {
    return false;
  }
  unsigned line = FindLineOfIndex(oldStart - (m_nDisplayOffset != 0 ? 0 : 1));
  m_nFirstLine = line;
  m_nDisplayOffset = 0;
  m_yScroll = 0;
  UpdateLayout();
  for (int pass = 1; pass < kEditScrollUpPasses && !m_arrayCache.empty() &&
                     m_arrayCache.front()->GetEnd() < oldStart && m_arrayCache.front()->GetLetterCount() > 0;
       ++pass) {
    SetDisplayStart(m_arrayCache.front()->GetEnd());
    UpdateLayout();
  }
  if (m_arrayCache.empty()) {
    return false;
  }
  const LineImage& first = *m_arrayCache.front();
  const int64_t above = first.HasLetter(oldStart)
                            ? (first.m_arrayLetters[oldStart - first.m_nStart].y) / pitch
                            : first.m_nHeight / pitch;
  if (rows < above) {
    m_yScroll = EditClamp32((above - rows) * pitch);
    rows = 0;
    return true;
  }
  rows -= above;
  return GetDisplayStart() > 0;
}

bool ZGLSpriteEdit::ScrollUp(int64_t rows, int pitch) {
  const int64_t held = m_yScroll / pitch;
  if (held >= rows) {
    m_yScroll = EditClamp32(int64_t{m_yScroll} - rows * pitch);
    return true;
  }
  rows -= std::max<int64_t>(held, 0);
  m_yScroll = 0;
  if ((m_style.flags & flagLineWrap) == 0) {
    m_nFirstLine = static_cast<uint32_t>(std::max<int64_t>(0, int64_t{m_nFirstLine} - rows));
    m_nDisplayOffset = 0;
    UpdateLayout();
    return true;
  }
  if (GetDisplayStart() == 0 && held <= 0) {
    return false;
  }
  {
    const EditMeasuring measuring(m_bMeasuring);
    while (rows > 0 && ScrollUpWrapped(rows, pitch)) {
    }
  }
  UpdateLayout();
  return true;
}

void ZGLSpriteEdit::ScrollLines(int rows) {
  bool notify = true;
  {
    AutoLock lock(this, __LINE__);
    const int pitch = GetLinePitch();
    if (pitch == 0 || rows == 0) {
      return;
    }
    if (rows < 0) {
      notify = ScrollUp(-int64_t{rows}, pitch);
    } else {
      const ZGLSize view = GetViewSize();
      int64_t left = rows;
      {
        const EditMeasuring measuring(m_bMeasuring);
        UpdateLayout();
        while (left > 0 && !m_arrayCache.empty() && ScrollDownPass(left, pitch, view)) {
        }
      }
      UpdateLayout();
    }
  }
  PostUpdateRect(nullptr);
  if (notify) {
    NotifyScroll();
  }
}

void ZGLSpriteEdit::EnsureVisible(unsigned index) {
  bool changed = false;
  {
    AutoLock lock(this, __LINE__);
    const ZGLSize view = GetViewSize();
    const int pitch = GetLinePitch();
    if (view.w <= 0 || view.h <= 0 || pitch <= 0) {
      return;
    }
    const int64_t rows = view.h / pitch;
    index = std::min(index, m_strText.GetLength());
    const uint32_t firstBefore = m_nFirstLine;
    const uint32_t offsetBefore = m_nDisplayOffset;
    const int32_t xBefore = m_xScroll;
    const int32_t yBefore = m_yScroll;
    UpdateLayout();
    if (!LaidOut(index)) {
      SearchLaidOut(index, rows, pitch);
      UpdateLayout();  // the blocks the search measured, laid out whole
    }
    ZGLImageRect cell{};
    if (GetCharRect(index, &cell)) {
      if (cell.y < 0) {
        m_yScroll = EditClamp32(int64_t{m_yScroll} + cell.y);
      } else if (rows > 0 && cell.y >= pitch * rows) {
        m_yScroll = EditClamp32(int64_t{m_yScroll} + cell.y - int64_t{pitch} * (rows - 1));
      }
      const int32_t size = std::abs(m_style.text.font.nSize);
      if ((m_style.flags & flagLineWrap) != 0) {
        m_xScroll = 0;
      } else if (cell.x < 0) {
        m_xScroll = EditClamp32(int64_t{m_xScroll} + cell.x);
      } else if (int64_t{cell.x} + size > view.w) {
        m_xScroll = EditClamp32(int64_t{m_xScroll} + 2 * int64_t{size} + cell.x - view.w);
      }
      UpdateLayout();
    }
    changed = firstBefore != m_nFirstLine || offsetBefore != m_nDisplayOffset || xBefore != m_xScroll ||
              yBefore != m_yScroll;
  }
  PostUpdateRect(nullptr);
  if (changed) {
    NotifyScroll();
  }
}

// Where the view starts so that index is laid out: its line from the top
// (or as the line rows - 3 down when it lies below), the lines after while
// it is not, then the fewest rows of scrolling. The layouts of the search
// measure cells only: what they draw would be thrown away at the next try.
void ZGLSpriteEdit::SearchLaidOut(unsigned index, int64_t rows, int pitch) {
  const EditMeasuring measuring(m_bMeasuring);
  const unsigned line = FindLineOfIndex(index);
  m_nFirstLine = m_nFirstLine < line && rows > 2 ? static_cast<uint32_t>(std::max<int64_t>(0, line - rows + 3)) : line;
  m_nDisplayOffset = 0;
  m_yScroll = 0;
  UpdateLayout();
  while (!LaidOut(index) && m_nFirstLine < line) {
    ++m_nFirstLine;
    UpdateLayout();
  }
  if (!LaidOut(index)) {
    ScrollUntilLaidOut(index, pitch);
  }
}

bool ZGLSpriteEdit::LaidOutAtScroll(unsigned index, uint64_t rows, int pitch) {
  m_yScroll = EditClamp32(static_cast<int64_t>(rows) * pitch);
  UpdateLayout();
  return LaidOut(index);
}

// The fewest rows of scrolling that lay index out (more rows lay out more
// of a line), found by doubling and halving: each try lays the line out
// from its start, so stepping one row at a time would cost the square of
// a long line's length.
void ZGLSpriteEdit::ScrollUntilLaidOut(unsigned index, int pitch) {
  const uint64_t limit = uint64_t{m_strText.GetLength()} + m_arrayLines.size() + 1;
  uint64_t lo = 0;
  uint64_t hi = 1;
  while (!LaidOutAtScroll(index, hi, pitch)) {
    if (hi >= limit) {
      return;
    }
    lo = hi;
    hi = std::min(hi * 2, limit);
  }
  while (hi - lo > 1) {
    const uint64_t middle = lo + (hi - lo) / 2;
    if (LaidOutAtScroll(index, middle, pitch)) {
      hi = middle;
    } else {
      lo = middle;
    }
  }
  LaidOutAtScroll(index, hi, pitch);
}

// --- Drawing.

void ZGLSpriteEdit::DrawBlocks(ZGLPaintContextInterface* context) {
  const ZGLSize view = GetViewSize();
  for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
    const int32_t x = EditClamp32(int64_t{block->m_x} - m_xScroll);
    const int32_t y = EditClamp32(int64_t{block->m_y} - m_yScroll);
    if (block->m_rgbaBack != 0) {
      context->FillRectangle(x, y, view.w, block->m_nHeight, block->m_rgbaBack, 0, 0);
    }
    for (unsigned i = 0; i < block->GetLetterCount(); ++i) {
      const ZGLImageRect& letter = block->m_arrayLetters[i];
      if (block->m_arrayBackColors[i] != 0 && letter.w > 0) {
        context->FillRectangle(EditClamp32(int64_t{x} + letter.x), EditClamp32(int64_t{y} + letter.y), letter.w,
                               letter.h, block->m_arrayBackColors[i], 0, 0);
      }
    }
  }
  for (const std::unique_ptr<LineImage>& block : m_arrayCache) {
    if (!block->HasPixels()) {
      continue;
    }
    ZGLPaintParam param{};
    param.ptPaint = {EditClamp32(int64_t{block->m_x} + block->m_xImage - m_xScroll),
                     EditClamp32(int64_t{block->m_y} + block->m_yImage - m_yScroll)};
    context->DrawImage(&param, block.get(), nullptr);
  }
}

void ZGLSpriteEdit::DrawCaret(ZGLPaintContextInterface* context) {
  ZGLImageRect caret{};
  if ((m_flagsUI & uiKeyFocus) == 0 || !GetCaretRect(&caret)) {
    return;
  }
  const auto keep = static_cast<uint32_t>(256 - GetCaretFade());
  uint32_t color = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    color |= (((m_style.rgbaCaret >> shift) & 0xFF) * keep / 256) << shift;
  }
  context->FillRectangle(caret.x, caret.y, caret.w, caret.h, color, 0, 0);
}

void ZGLSpriteEdit::DrawChildren(ZGLPaintContextInterface* context, int view) {
  if (context != nullptr) {
    AutoLock lock(this, __LINE__);
    DrawBlocks(context);
    DrawCaret(context);
  }
  ZGLSprite::DrawChildren(context, view);
}

}  // namespace ZorvikGL
