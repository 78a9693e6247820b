// ZorvikGL::ZGLSpriteEditColumn: layout of the edit beside the number
// column, the digit cells, the numbers image and the stored data.
#include "common/zorvikglx/sprite/zglx_sprite_edit_column.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Made by class name as the sprite it is (its listener base is a second
// object root).
VKLObject* zglNewSpriteEditColumn() { return static_cast<ZGLSprite*>(new ZGLSpriteEditColumn); }
ZGL_IMPLEMENT_CLASS_OF(ZGLSpriteEditColumn, zglNewSpriteEditColumn)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLSpriteEditColumn, "ZorvikGL::ZGLSpriteEditColumn", &ZGLSprite::m_RuntimeClass,
                               ::ZorvikGL::ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLSpriteEditColumn",
                                                                            &zglNewSpriteEditColumn,
                                                                            &ZGLSpriteEditColumn::m_RuntimeClass))
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteEditColumn::Listener, "ZorvikGL::ZGLSpriteEditColumn::Listener",
                            SSystem::SObject)

struct ZGLSpriteEditColumn::Digit {
  int32_t advance = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  int32_t height = 0;
  std::unique_ptr<ZGLImage> image;
};

namespace {

constexpr int64_t kColumnDetachTimeout = 100;
constexpr unsigned kMaxNumberDigits = 15;

unsigned DecimalDigits(uint64_t value) {
  unsigned digits = 1;
  for (; value >= 10; value /= 10) {
    ++digits;
  }
  return digits;
}

// Widths read from stored data stay within what an image can be.
int32_t ClampWidth(int32_t width) { return std::clamp(width, 0, SSystem::kMaxImageSide); }

// Clears row by row because pitchLine may differ from width * 4. Four bytes per pixel hold for the
// 32-bit images created here; an image that cannot be locked is left as it is.
void ClearImage(ZGLImage& image) {
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockWrite, nullptr);
  if (pixels == nullptr) {
    return;
  }
  for (int32_t y = 0; y < info.height; ++y) {
    std::memset(pixels + int64_t{y} * info.pitchLine, 0, static_cast<size_t>(info.width) * 4);
  }
  image.UnlockBuffer(lockWrite);
}

// Each channel of the image's premultiplied pixels scaled by the colour's.
void TintImage(ZGLImage& image, uint32_t color) {
  // One table per byte of a pixel, so the pixel loop needs no division. Byte 0 pairs with the
  // colour's lowest eight bits: 0xFFFF0000 clears bytes 0 and 1 and keeps 2 and 3. A value of 128
  // under a factor of 128 becomes 128 * 128 / 255 = 64.
  uint8_t scale[4][256];
  for (unsigned channel = 0; channel < 4; ++channel) {
    const unsigned factor = (color >> (8 * channel)) & 0xFF;
    for (unsigned value = 0; value < 256; ++value) {
      scale[channel][value] = static_cast<uint8_t>(value * factor / 255);
    }
  }
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockRead | lockWrite, nullptr);
  if (pixels == nullptr) {
    return;
  }
  for (int32_t y = 0; y < info.height; ++y) {
    uint8_t* row = pixels + int64_t{y} * info.pitchLine;
    for (int32_t x = 0; x < info.width * 4; ++x) {
      row[x] = scale[x % 4][row[x]];
    }
  }
  image.UnlockBuffer(lockRead | lockWrite);
}

}  // namespace

uint32_t ZGLSpriteEditColumn::Listener::GetLineNumberColor(ZGLSpriteEditColumn*, ZGLSpriteEdit*, unsigned,
                                                           ZGLImage*, int) {
  return kGlyphColors;
}

// --- Life.

ZGLSpriteEditColumn::ZGLSpriteEditColumn() : m_strFace(u"Default"), m_digits(new Digit[10]) {
  m_flagsUI |= uiFocusable;
  // The style's face pointer borrows m_strFace's buffer, so it is set again wherever m_strFace is
  // assigned. No digit is rendered here: until SetColumnStyle runs, widths rest on
  // kDefaultDigitAdvance.
  m_style.font.strFace = m_strFace.GetString();
}

ZGLSpriteEditColumn::ZGLSpriteEditColumn(const ZGLSpriteEditColumn& source)
    : ZGLSprite(source),
      m_style(source.m_style),
      m_strFace(source.m_strFace),
      m_nWidth(source.m_nWidth),
      m_nHeight(source.m_nHeight),
      m_digits(new Digit[10]) {
  m_style.font.strFace = m_strFace.GetString();
  // The copy's edit is found by position, as the child at the same index as the source's edit. The
  // source's colour provider is not taken over.
  for (unsigned i = 0; source.m_pEdit != nullptr && i < source.GetChildCount(); ++i) {
    if (source.GetChildAt(i) == source.m_pEdit) {
      Listen(vkl_cast<ZGLSpriteEdit>(GetChildAt(i)));
    }
  }
  SetColumnStyle(m_style);
}

ZGLSpriteEditColumn::~ZGLSpriteEditColumn() {
  // An edit the column does not own can outlive it, so the former listener is put back before the
  // column goes.
  DetachEdit();
  DetachSyncTimeout(kColumnDetachTimeout);
}

ZGLObject* ZGLSpriteEditColumn::Duplicate() { return new ZGLSpriteEditColumn(*this); }

// --- The edit.

void ZGLSpriteEditColumn::Listen(ZGLSpriteEdit* edit) {
  if (edit == nullptr) {
    return;
  }
  m_pEdit = edit;
  ZGLSpriteEditListener* former = edit->GetEditListener();
  // An edit that already reports to this column must not be chained, or each event would be passed
  // back to the column without end.
  m_refChained.Attach(former != this ? former : nullptr);
  edit->SetEditListener(this);
}

void ZGLSpriteEditColumn::AttachEdit(ZGLSpriteEdit* edit, bool owned) {
  AutoLock lock(this, __LINE__);
  DetachEdit();
  if (edit == nullptr) {
    return;
  }
  if (owned) {
    AddOwnedChild(edit);
  } else {
    AddChild(edit);
  }
  Listen(edit);
  LayoutColumn();
}

void ZGLSpriteEditColumn::DetachEdit() {
  AutoLock lock(this, __LINE__);
  ZGLSpriteEdit* edit = m_pEdit;
  if (edit == nullptr) {
    return;
  }
  // Cleared first, so a text event raised while the edit is being let go finds no edit to lay out.
  m_pEdit = nullptr;
  edit->SetEditListener(m_refChained.Get());
  m_refChained.Detach();
  bool owned = false;
  for (unsigned i = 0; i < GetChildCount(); ++i) {
    owned = owned || (GetChildAt(i) == edit && IsOwnedChildAt(i));
  }
  if (owned) {
    RemoveChild(edit);
  } else {
    DetachChild(edit);
  }
  m_nLayoutLines = 0;
  // DrawNumbers without an edit only clears the image, so the next UpdateChildBuffers wipes the
  // old numbers.
  m_bRedraw = true;
}

// --- Style and layout.

void ZGLSpriteEditColumn::RenderDigits() {
  ZGLFont font;
  font.SetStyle(&m_style.font);
  int32_t widest = 0;
  int32_t boxWidth = 0;
  int32_t boxHeight = 0;
  for (unsigned d = 0; d < 10; ++d) {
    Digit& digit = m_digits[d];
    auto image = std::make_unique<ZGLImage>();
    ZGLGlyphMetrics metrics{};
    if (font.RenderGlyphImage(image.get(), &metrics, u'0' + d, kGlyphColors) == 0) {
      digit = {metrics.advance, metrics.originX, metrics.originY, metrics.cellHeight, std::move(image)};
      boxWidth = std::max(boxWidth, metrics.boxWidth);
      boxHeight = std::max(boxHeight, metrics.boxHeight);
    }
    widest = std::max(widest, digit.advance);
    m_nDigitHeight = std::max(m_nDigitHeight, digit.height);
  }
  // Widths are planned with the widest digit while drawing uses each digit's own advance, so the
  // numbers of a proportional font still fit. The default keeps the column from collapsing when no
  // digit has an advance.
  m_nDigitAdvance = widest > 0 ? widest : kDefaultDigitAdvance;
  m_pScratch.reset();
  if (boxWidth > 0 && boxHeight > 0) {
    m_pScratch = std::make_unique<ZGLImage>();
    m_pScratch->CreateBuffer(boxWidth, boxHeight, formatARGB, 32);
  }
}

void ZGLSpriteEditColumn::SetColumnStyle(const ColumnStyle& style) {
  {
    AutoLock lock(this, __LINE__);
    // Copied before any member changes: the copy constructor passes m_style itself, whose face
    // pointer lies in the buffer of m_strFace, the very string replaced below.
    const SSystem::SString face(style.font.strFace != nullptr ? style.font.strFace : u"");
    m_style = style;
    m_style.widthMinNumber = ClampWidth(style.widthMinNumber);
    m_style.marginLeft = ClampWidth(style.marginLeft);
    m_style.marginRight = ClampWidth(style.marginRight);
    m_strFace = face;
    m_style.font.strFace = m_strFace.GetString();
    m_style.font.nSize = std::clamp(m_style.font.nSize, -ZGLSpriteText::kMaxFontPixels,
                                    ZGLSpriteText::kMaxFontPixels);
    // RenderDigits only ever raises the height, so a smaller font needs it back at zero.
    m_nDigitHeight = 0;
    RenderDigits();
    // Dropping the image makes LayoutColumn build and draw a new one; at an unchanged column width
    // it would otherwise keep the old font's numbers.
    m_pNumbers.reset();
    LayoutColumn();
  }
  PostUpdate();
}

void ZGLSpriteEditColumn::SetColumnSize(int width, int height) {
  {
    AutoLock lock(this, __LINE__);
    m_nWidth = std::clamp(width, 0, SSystem::kMaxImageSide);
    m_nHeight = std::clamp(height, 0, SSystem::kMaxImageSide);
    LayoutColumn();
  }
  PostUpdate();
}

void ZGLSpriteEditColumn::SetColorProvider(Listener* provider) {
  AutoLock lock(this, __LINE__);
  m_refProvider.Attach(provider);
  m_bRedraw = true;
}

// For 120 lines, three digits at an advance of 8 need 24 pixels; a widthMinNumber of 40 would win
// and give 40. The product is taken in 64 bits before it is clamped.
int32_t ZGLSpriteEditColumn::NumberAreaWidth(unsigned lines) const {
  const int64_t digits = DecimalDigits(lines);
  return static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(digits * m_nDigitAdvance, m_style.widthMinNumber),
                                                  0, SSystem::kMaxImageSide));
}

int32_t ZGLSpriteEditColumn::ColumnWidth(unsigned lines) const {
  return std::min<int32_t>(NumberAreaWidth(lines) + m_style.marginLeft + m_style.marginRight, SSystem::kMaxImageSide);
}

void ZGLSpriteEditColumn::LayoutColumn() {
  AutoLock lock(this, __LINE__);
  // Without an edit or an area the former layout is left standing; ReadObject uses this, zeroing
  // the size to hold layout back.
  if (m_pEdit == nullptr || m_nWidth == 0 || m_nHeight == 0) {
    return;
  }
  m_nLayoutLines = m_pEdit->GetLineCount();
  m_nNumberWidth = NumberAreaWidth(m_nLayoutLines);
  const int32_t total = ColumnWidth(m_nLayoutLines);
  m_pEdit->SetPosition(total, 0);
  const ZGLSize size = m_pEdit->GetImageSize();
  // For an area 200 wide and a column of 32, the edit becomes 168 wide and its rectWritable ends
  // at 167, since that edge is inclusive. A column at least as wide as the area leaves the edit's
  // size alone.
  if (total < m_nWidth && (size.w != m_nWidth - total || size.h != m_nHeight)) {
    ZGLSpriteEdit::EditStyle style = m_pEdit->GetEditStyle();
    style.text.context.rectWritable = {0, 0, m_nWidth - total - 1, m_nHeight - 1};
    // A buffer whose image cannot be made is dropped, not kept half made.
    if (m_pEdit->CreateBuffer(m_nWidth - total, m_nHeight, formatARGB, 32, 0, false, false, 0) != 0) {
      m_pEdit->ReleaseBuffer();
    }
    // Set even when the buffer was dropped, because the edit's GetViewSize falls back to
    // rectWritable when its image has no size.
    m_pEdit->SetEditStyle(style);
  }
  const ZGLSize numbers = m_pNumbers != nullptr ? m_pNumbers->GetSize() : ZGLSize{0, 0};
  if (numbers.w != total || numbers.h != m_nHeight) {
    m_pNumbers.reset();
    if (total > 0) {
      m_pNumbers = std::make_unique<ZGLImage>();
      m_pNumbers->CreateBuffer(total, m_nHeight, formatARGB, 32);
    }
    DrawNumbers();
  }
}

// --- Drawing.

void ZGLSpriteEditColumn::BlendDigit(const Digit& digit, int x, int y, uint32_t color) {
  if (digit.image == nullptr) {
    return;
  }
  if (color == kGlyphColors || m_pScratch == nullptr) {
    m_pNumbers->BlendImage(digit.image.get(), x, y);
    return;
  }
  // Tinting works on a copy because the digit's image serves every number. The scratch image is as
  // large as the largest digit, so part limits the blend to this digit's box.
  ClearImage(*m_pScratch);
  m_pScratch->CopyImage(digit.image.get(), 0, 0);
  TintImage(*m_pScratch, color);
  const ZGLSize size = digit.image->GetSize();
  const ZGLImageRect part{0, 0, size.w, size.h};
  m_pNumbers->BlendImage(m_pScratch.get(), x, y, &part);
}

void ZGLSpriteEditColumn::DrawNumber(unsigned number, int y, uint32_t color) {
  unsigned digits[kMaxNumberDigits];
  unsigned count = 0;
  int64_t advance = 0;
  for (uint64_t rest = number; count < kMaxNumberDigits && (count == 0 || rest != 0); rest /= 10) {
    digits[count] = static_cast<unsigned>(rest % 10);
    advance += m_digits[digits[count]].advance;
    ++count;
  }
  const int pitch = m_pEdit->GetLinePitch();
  // Centres the digits in a row: a pitch of 20 and a height of 16 move them down by 2. Digits
  // taller than the pitch give a negative offset and start above the row.
  const int offset = (pitch - m_nDigitHeight) >> 1;
  // Right-aligned: with a left margin of 4, a number width of 24 and two digits of 8, x starts at
  // 4 + 24 - 16 = 12 and the digits end at 28, where the right margin begins.
  int64_t x = int64_t{m_style.marginLeft} + m_nNumberWidth - advance;
  while (count > 0) {
    const Digit& digit = m_digits[digits[--count]];
    BlendDigit(digit, static_cast<int>(x + digit.xOffset), y + offset + digit.yOffset, color);
    x += digit.advance;
  }
}

void ZGLSpriteEditColumn::DrawNumbers() {
  AutoLock lock(this, __LINE__);
  m_bRedraw = false;
  if (m_pNumbers == nullptr) {
    return;
  }
  ClearImage(*m_pNumbers);
  if (m_pEdit == nullptr) {
    return;
  }
  const unsigned lines = m_pEdit->GetLineCount();
  const unsigned length = m_pEdit->GetTextLength();
  Listener* provider = m_refProvider.Get();
  unsigned line = m_pEdit->GetFirstVisibleLine();
  const int pitch = m_pEdit->GetLinePitch();
  const int32_t scroll = m_pEdit->GetScrollY();
  if (scroll < 0 && pitch > 0 && static_cast<unsigned>(-int64_t{scroll} / pitch) >= m_pEdit->GetLineRowCount(line)) {
    ++line;
  }
  ZGLImageRect cell{};
  // The edit sits at y 0 in the column, so cell.y, already free of the edit's scroll, serves as a
  // row of the numbers image. A line that starts at the text's end gets no number, so an empty
  // text shows none. The first line start without a laid-out cell ends the loop.
  for (; line < lines && m_pEdit->GetLineStart(line) < length && m_pEdit->GetCharRect(m_pEdit->GetLineStart(line), &cell);
       ++line) {
    const uint32_t color = provider != nullptr ? provider->GetLineNumberColor(this, m_pEdit, m_pEdit->GetLineStart(line),
                                                                              m_pNumbers.get(), cell.y)
                                               : kGlyphColors;
    DrawNumber(line + 1, cell.y, color);
  }
}

void ZGLSpriteEditColumn::UpdateChildBuffers(int view) {
  ZGLSprite::UpdateChildBuffers(view);
  AutoLock lock(this, __LINE__);
  // Scrolls only set this flag, so several of them between two passes cost one drawing.
  if (m_bRedraw) {
    DrawNumbers();
  }
}

void ZGLSpriteEditColumn::DrawChildren(ZGLPaintContextInterface* context, int view) {
  ZGLSprite::DrawChildren(context, view);
  AutoLock lock(this, __LINE__);
  if (context != nullptr && m_pNumbers != nullptr) {
    const ZGLPaintParam plain{};
    context->DrawImage(&plain, m_pNumbers.get(), nullptr);
  }
}

// --- The edit's events.

void ZGLSpriteEditColumn::OnChangeText(ZGLSpriteEdit* edit) {
  {
    AutoLock lock(this, __LINE__);
    m_bRedraw = true;
    // A changed line count can change the digits needed: from 99 to 100 lines the area grows from
    // 16 to 24 pixels at an advance of 8. Other edits may still move rows by wrapping, so the
    // redraw flag is set in either case.
    if (m_pEdit != nullptr && m_pEdit->GetLineCount() != m_nLayoutLines) {
      LayoutColumn();
    }
  }
  PostUpdate();
  if (ZGLSpriteEditListener* chained = m_refChained.Get()) {
    chained->OnChangeText(edit);
  }
}

void ZGLSpriteEditColumn::OnScroll(ZGLSpriteEdit* edit) {
  {
    AutoLock lock(this, __LINE__);
    m_bRedraw = true;
  }
  PostUpdate();
  if (ZGLSpriteEditListener* chained = m_refChained.Get()) {
    chained->OnScroll(edit);
  }
}

void ZGLSpriteEditColumn::OnChangeSelection(ZGLSpriteEdit* edit) {
  if (ZGLSpriteEditListener* chained = m_refChained.Get()) {
    chained->OnChangeSelection(edit);
  }
}

void ZGLSpriteEditColumn::OnInputText(ZGLSpriteEdit* edit, SSystem::SString& text) {
  if (ZGLSpriteEditListener* chained = m_refChained.Get()) {
    chained->OnInputText(edit, text);
  }
}

// --- Stored data.

int ZGLSpriteEditColumn::WriteObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::WriteObject(file) != 0) {
    return 1;
  }
  AutoLock lock(this, __LINE__);
  int32_t index = -1;
  for (unsigned i = 0; m_pEdit != nullptr && i < GetChildCount(); ++i) {
    if (GetChildAt(i) == m_pEdit) {
      index = static_cast<int32_t>(i);
    }
  }
  ZGLRecordWriter record;
  // These six fields make up the 24 bytes of kStoredBytes, in the order ReadObject expects; the
  // face itself follows as a string.
  record.U32(m_style.font.nStyles).I32(m_style.font.nSize).U32(0);
  record.I32(m_style.widthMinNumber).I32(m_style.marginLeft).I32(m_style.marginRight);
  record.String(m_strFace);
  record.I32(m_nWidth).I32(m_nHeight).I32(index).U32(index >= 0 ? 1 : 0);
  return record.WriteTo(file) ? 0 : 1;
}

// Every child read is owned by the sprite it was read into, so the stored
// owns-it flag has nothing left to say. The stored size lays the column out
// again as it was written: the edit read at the size the column gave it
// keeps its buffer, and only the numbers image is made anew.
int ZGLSpriteEditColumn::ReadObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::ReadObject(file) != 0) {
    return 1;
  }
  {
    // The children were replaced: the edit, if any, went with them.
    AutoLock lock(this, __LINE__);
    // Cleared by hand rather than through DetachEdit, which would call into an edit that is
    // already gone.
    m_pEdit = nullptr;
    m_refChained.Detach();
    m_nLayoutLines = 0;
  }
  ZGLRecordReader head;
  if (!head.Load(file, ColumnStyle::kStoredBytes)) {
    return 1;
  }
  ColumnStyle style;
  style.font.nStyles = head.U32();
  style.font.nSize = head.I32();
  head.U32();
  style.widthMinNumber = head.I32();
  style.marginLeft = head.I32();
  style.marginRight = head.I32();
  SSystem::SString face;
  if (!zglReadBoundedString(file, face, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  ZGLRecordReader tail;
  if (!tail.Load(file, 16)) {
    return 1;
  }
  const int32_t width = ClampWidth(tail.I32());
  const int32_t height = ClampWidth(tail.I32());
  const int32_t index = tail.I32();
  tail.U32();
  AutoLock lock(this, __LINE__);
  // An index out of range, or a child that is not an edit, yields a column without an edit rather
  // than a failed read.
  ZGLSpriteEdit* edit = index >= 0 && static_cast<unsigned>(index) < GetChildCount()
                            ? vkl_cast<ZGLSpriteEdit>(GetChildAt(static_cast<unsigned>(index)))
                            : nullptr;
  style.font.strFace = face.GetString();
  // The zero size keeps SetColumnStyle from laying out, so no numbers image is allocated before
  // the size check below, while ColumnWidth already gets the new digit advance.
  m_nWidth = m_nHeight = 0;
  SetColumnStyle(style);
  // The edit's buffer and the numbers image lie side by side (or the numbers
  // alone, wider than the area) within the stored area.
  const uint64_t across = std::max(width, ColumnWidth(edit != nullptr ? edit->GetLineCount() : 1));
  // A stored area of 200 x 100 counts as 200 * 100 * 4 = 80000 bytes when the column is narrower
  // than 200. A refused size leaves the column at 0 x 0 and not listening to the edit.
  if (across * static_cast<uint64_t>(height) * 4 > SSystem::kMaxStoredEditBufferBytes) {
    return 1;
  }
  Listen(edit);
  m_nWidth = width;
  m_nHeight = height;
  LayoutColumn();
  return 0;
}

}  // namespace ZorvikGL
