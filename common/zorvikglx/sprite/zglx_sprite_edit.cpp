// ZorvikGL::ZGLSpriteEdit: the sprite side (style, stored data, keys,
// characters, input method, wheel, caret blink, commands) and its listener.
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_glyph_cache.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_line_image.h"
#include "linux/zorvikgl/zgl_window_menu.h"

namespace ZorvikGL {

// Turns input events, commands and stored or XML style data into changes of one edited text, its
// selection and its caret. Keys, characters and input-method strings work through InsertText and
// SetSelection, while pointer events first map a point to a text index. Text, line table, line
// cache and layout are shared state under the sprite's lock: a new text needs the table rebuilt
// before the layout is updated. The style holds raw pointers into face strings the sprite owns, so
// code that replaces such a string must set the pointer again.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteEdit, "ZorvikGL::ZGLSpriteEdit", ZGLSprite, zglNewSpriteEdit)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteEditListener, "ZorvikGL::ZGLSpriteEditListener", SSystem::SObject)

void ZGLSpriteEditListener::OnChangeText(ZGLSpriteEdit*) {}
void ZGLSpriteEditListener::OnChangeSelection(ZGLSpriteEdit*) {}
void ZGLSpriteEditListener::OnScroll(ZGLSpriteEdit*) {}
void ZGLSpriteEditListener::OnInputText(ZGLSpriteEdit*, SSystem::SString&) {}

namespace {

constexpr int64_t kEditDetachTimeout = 100;
// The style record: the text style, five words, the selection decoration
// and the input-method font (styles, size, a zero face slot).
constexpr unsigned kEditStyleTailOffset = ZGLSpriteText::TextStyle::kStoredBytes;
// WriteTo and ReadFrom both rely on this sum: a field added to the record has to change
// kStoredBytes and the offsets in ReadFrom together.
static_assert(ZGLSpriteText::TextStyle::kStoredBytes + 5 * 4 + ZGLLetteringDecoration::kStoredBytes + 3 * 4 ==
              ZGLSpriteEdit::EditStyle::kStoredBytes);

// Key codes and modifier bits of OnKeyDown.
constexpr uint64_t kEditKeyBack = 0x08;
constexpr uint64_t kEditKeyTab = 0x09;
constexpr uint64_t kEditKeyReturn = 0x0D;
constexpr uint64_t kEditKeyPageUp = 0x21;
constexpr uint64_t kEditKeyPageDown = 0x22;
constexpr uint64_t kEditKeyEnd = 0x23;
constexpr uint64_t kEditKeyHome = 0x24;
constexpr uint64_t kEditKeyLeft = 0x25;
constexpr uint64_t kEditKeyUp = 0x26;
constexpr uint64_t kEditKeyRight = 0x27;
constexpr uint64_t kEditKeyDown = 0x28;
constexpr uint64_t kEditKeyDelete = 0x2E;
constexpr uint64_t kEditModShift = 0x100000;
constexpr uint64_t kEditModCtrl = 0x200000;
// The cursor whose name is "IDC_IBEAM".
constexpr int kEditCursorIBeam = 32513;

// One attribute word and the flag bits it stands for. Bits of 0 make a word known but without
// effect, as for "column_caret".
struct EditKeyword {
  const char16_t* word;
  uint32_t bits;
};

// Words of an attribute, each looked up in table; ORs or clears their bits.
void ApplyEditWords(uint32_t& flags, const SSystem::SXMLDocument* element, const char16_t* name,
                    const EditKeyword* table, size_t count, bool set) {
  // A missing attribute leaves flags alone, which differs from an empty one only in that nothing
  // is parsed. Unknown words are passed over, so "multi_line foo read_only" sets two flags.
  const SSystem::SXMLDocument::AttributeValue* value = element->FindAttribute(name);
  if (value == nullptr) {
    return;
  }
  SSystem::SStringParser parser(value->m_strText.GetString());
  for (;;) {
    parser.PassSpace();
    const SSystem::SString word = parser.GetToken();
    if (word.GetLength() == 0) {
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (word == table[i].word) {
        flags = set ? flags | table[i].bits : flags & ~table[i].bits;
      }
    }
  }
}

void SetEditFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

const SSystem::SXMLDocument* EditStyleChild(const SSystem::SXMLDocument* element, const char16_t* tag) {
  const int index = element->FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index >= 0 ? element->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

// A decimal attribute (anything else gives the default).
int32_t EditDecimal(const SSystem::SXMLDocument* element, const char16_t* name, int32_t current) {
  // The const_cast is there because the getter is called on a const element. Values beyond 32 bits
  // are held at the limits: 3000000000 becomes 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(const_cast<SSystem::SXMLDocument*>(element)->GetAttrInteger(name, current),
                                                  INT32_MIN, INT32_MAX));
}

uint32_t EditNumber(const SSystem::SXMLDocument* element, const char16_t* name, uint32_t current) {
  return static_cast<uint32_t>(element->GetAttrNumber(name, current));
}

// The keywords of the "flags" attribute.
constexpr EditKeyword kEditFlagWords[] = {
    {u"multi_line", ZGLSpriteEdit::flagMultiLine},         {u"line_wrap", ZGLSpriteEdit::flagLineWrap},
    {u"accept_return", ZGLSpriteEdit::flagAcceptReturn},   {u"accept_tab", ZGLSpriteEdit::flagAcceptTab},
    {u"auto_indent", ZGLSpriteEdit::flagAutoIndent},       {u"multi_line_tab", ZGLSpriteEdit::flagMultiLineTab},
    {u"read_only", ZGLSpriteEdit::flagReadOnly},           {u"deny_alphabet", ZGLSpriteEdit::flagDenyAlphabet},
    {u"deny_number", ZGLSpriteEdit::flagDenyNumber},       {u"deny_8bit_char", ZGLSpriteEdit::flagDeny8BitChar},
    {u"deny_mb_char", ZGLSpriteEdit::flagDenyMBChar},      {u"style_number", ZGLSpriteEdit::flagStyleNumber},
    {u"style_password", ZGLSpriteEdit::flagStylePassword}, {u"column_caret", 0},
    {u"underbar_caret", ZGLSpriteEdit::flagUnderbarCaret},
};

// The input-method font of an "ime_font" child; a size of 0 becomes 16
// where asked.
void ReadEditIMEFont(ZGLSpriteEdit::EditStyle& style, SSystem::SString& imeFace,
                     const SSystem::SXMLDocument* element, bool defaultSize) {
  const SSystem::SXMLDocument* ime = EditStyleChild(element, u"ime_font");
  if (ime == nullptr) {
    return;
  }
  if (defaultSize && style.imeFont.nSize == 0) {
    style.imeFont.nSize = 16;
  }
  ZGLSpriteText::ReadFontXML(style.imeFont, imeFace, ime);
}

}  // namespace

// --- Style.

ZGLSpriteEdit::EditStyle::EditStyle() {
  selection.rgbaBody = 0xFF000000;
  text.context.strProhibition = g_szDefaultProhibition;
}

int ZGLSpriteEdit::EditStyle::WriteTo(SSystem::SFileInterface& file) const {
  // The tail is written even when the text style failed; the result is 0 only if both went
  // through. Faces are pointers and stay out of the record: a zero fills the input-method slot,
  // and WriteObject stores the names as strings.
  const bool head = text.WriteTo(file) == 0;
  ZGLRecordWriter tail;
  tail.U32(flags).I32(widthCaret).U32(msecCaretInterval).U32(rgbaCaret).U32(rgbaSelectionBack);
  uint8_t decoration[ZGLLetteringDecoration::kStoredBytes];
  selection.Store(decoration);
  tail.Bytes(decoration, sizeof decoration);
  tail.U32(imeFont.nStyles).I32(imeFont.nSize).U32(0);
  return tail.WriteTo(&file) && head ? 0 : 1;
}

int ZGLSpriteEdit::EditStyle::ReadFrom(SSystem::SFileInterface& file) {
  uint8_t bytes[kStoredBytes];
  // Takes the whole record in one read, so a short file fails before any member has changed.
  if (file.Read(bytes, kStoredBytes) != kStoredBytes) {
    return 1;
  }
  SSystem::SMemoryReferenceFile head(bytes, ZGLSpriteText::TextStyle::kStoredBytes);
  if (text.ReadFrom(head) != 0) {
    return 1;
  }
  // The prohibition string is a pointer, so it is set to the default table after the read and not
  // taken from the record.
  text.context.strProhibition = g_szDefaultProhibition;
  const uint8_t* tail = bytes + kEditStyleTailOffset;
  auto word = [tail](unsigned i) { return OXMIR::LoadLittleEndian32(tail + 4 * i); };
  flags = word(0);
  widthCaret = static_cast<int32_t>(word(1));
  msecCaretInterval = word(2);
  rgbaCaret = word(3);
  rgbaSelectionBack = word(4);
  // The selection decoration starts after the five words, at 5 * 4 = 20 bytes into the tail, and
  // the input-method font follows it.
  selection.Load(tail + 20);
  const uint8_t* ime = tail + 20 + ZGLLetteringDecoration::kStoredBytes;
  imeFont.nStyles = OXMIR::LoadLittleEndian32(ime);
  // Negative sizes are allowed, so the stored value is limited on both sides.
  imeFont.nSize = std::clamp(static_cast<int32_t>(OXMIR::LoadLittleEndian32(ime + 4)),
                             -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
  // Null until the caller supplies names; ReadObject points both at strings it reads after this
  // record.
  imeFont.strFace = nullptr;
  text.font.strFace = nullptr;
  return 0;
}

// --- Life.

ZGLSpriteEdit::ZGLSpriteEdit() : m_strFace(u"Default"), m_strIMEFace(u"Default") {
  m_flagsUI |= uiFocusable;
  m_style.text.font.strFace = m_strFace.GetString();
  m_style.imeFont.strFace = m_strIMEFace.GetString();
}

ZGLSpriteEdit::ZGLSpriteEdit(const ZGLSpriteEdit& source)
    : ZGLSprite(source),
      m_strText(source.m_strText),
      m_arrayLines(source.m_arrayLines),
      m_nSelStart(source.m_nSelStart),
      m_nSelEnd(source.m_nSelEnd),
      m_nCaret(source.m_nCaret),
      m_nFirstLine(source.m_nFirstLine),
      m_nDisplayOffset(source.m_nDisplayOffset),
      m_xScroll(source.m_xScroll),
      m_yScroll(source.m_yScroll),
      m_strFace(source.m_strFace),
      m_strIMEFace(source.m_strIMEFace),
      m_strPrompt(source.m_strPrompt),
      m_style(source.m_style) {
  // The copied style still points into the source's strings and would dangle once the source goes,
  // so both pointers are moved to this sprite's copies. The listener and the drag state are not
  // copied.
  m_style.text.font.strFace = m_strFace.GetString();
  m_style.imeFont.strFace = m_strIMEFace.GetString();
  UpdateLayout();
}

ZGLSpriteEdit::~ZGLSpriteEdit() {
  DetachSyncTimeout(kEditDetachTimeout);
  DeleteContextMenu();
}

ZGLObject* ZGLSpriteEdit::Duplicate() { return new ZGLSpriteEdit(*this); }

void ZGLSpriteEdit::AdoptStyle(const EditStyle& style) {
  // Both names are copied before anything is assigned, since the style passed in may point into
  // m_strFace or m_strIMEFace, whose buffers the assignments below can replace.
  const SSystem::SString face(style.text.font.strFace != nullptr ? style.text.font.strFace : u"");
  const SSystem::SString imeFace(style.imeFont.strFace != nullptr ? style.imeFont.strFace : u"");
  m_style = style;
  m_strFace = face;
  // Without the flag the input-method face name stays as it was, although the size and styles of
  // that font come from the new style.
  if ((style.flags & flagIMEFontValid) != 0) {
    m_strIMEFace = imeFace;
  }
  m_style.text.font.strFace = m_strFace.GetString();
  m_style.imeFont.strFace = m_strIMEFace.GetString();
}

void ZGLSpriteEdit::ReadEditStyle(EditStyle& style, SSystem::SString& face, SSystem::SString& imeFace,
                                  const SSystem::SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  style.text.ReadXML(face, element);
  // The selected text is drawn plain: flags and border are cleared, and just its body colour can
  // come from "sel_text".
  style.selection.nFlags = 0;
  style.selection.widthBorder = 0;
  if (const SSystem::SXMLDocument* selection = EditStyleChild(element, u"sel_text")) {
    ZGLLetteringDecoration::ReadColorXML(style.selection.rgbaBody, selection);
  }
  if (const SSystem::SXMLDocument* edit = EditStyleChild(element, u"edit")) {
    // An "edit" child defines the flags completely: words it leaves out end up cleared. Caret
    // width and interval fall back to 1 and 1000, while missing colours keep the values already in
    // style.
    style.flags = 0;
    ApplyEditWords(style.flags, edit, u"flags", kEditFlagWords, std::size(kEditFlagWords), true);
    style.widthCaret = EditDecimal(edit, u"caret_width", 1);
    style.msecCaretInterval = static_cast<uint32_t>(EditDecimal(edit, u"caret_interval", 1000));
    style.rgbaCaret = EditNumber(edit, u"caret_color", style.rgbaCaret);
    style.rgbaSelectionBack = EditNumber(edit, u"sel_back_color", style.rgbaSelectionBack);
  }
  if (EditStyleChild(element, u"ime_font") != nullptr) {
    // Has to come after the "edit" block, which resets the flags to 0 and would wipe this bit.
    style.flags |= flagIMEFontValid;
    ReadEditIMEFont(style, imeFace, element, false);
  }
}

void ZGLSpriteEdit::ReadEditTextStyle(EditStyle& style, SSystem::SString& face, SSystem::SString& imeFace,
                                      const SSystem::SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  // Starts from a multi-line edit that takes Return and Tab. An "arrange" type of "single" drops
  // the first two and leaves Tab accepted; other types leave the flags as set here.
  style.flags = flagMultiLine | flagAcceptReturn | flagAcceptTab;
  if (const SSystem::SXMLDocument* arrange = EditStyleChild(element, u"arrange")) {
    const SSystem::SString type = arrange->GetAttrString(u"type");
    if (type == u"single") {
      style.flags &= ~(flagMultiLine | flagAcceptReturn);
    } else if (type == u"multiline") {
      style.flags |= flagMultiLine;
    }
  }
  if (const SSystem::SXMLDocument* font = EditStyleChild(element, u"font")) {
    // The default is set before the font is read, so a size given in the element can still replace
    // it.
    if (style.text.font.nSize == 0) {
      style.text.font.nSize = 16;
    }
    ZGLSpriteText::ReadFontXML(style.text.font, face, font);
  }
  if (const SSystem::SXMLDocument* caret = EditStyleChild(element, u"caret")) {
    // The number is taken as signed here: a missing or zero width, or one past the signed range,
    // leaves the current caret width.
    const int32_t width = EditNumber(caret, u"width", 0);
    style.widthCaret = width > 0 ? width : style.widthCaret;
    style.msecCaretInterval = EditNumber(caret, u"interval", 0);
    // The alpha byte is forced to opaque: 0x00FF0000 becomes 0xFFFF0000. The edit colours below
    // are treated the same way.
    style.rgbaCaret = EditNumber(caret, u"color", style.rgbaCaret) | 0xFF000000;
  } else {
    // An interval of 0 turns the blinking off: GetCaretFade then returns 0 and FrameUpdate stops
    // early.
    style.msecCaretInterval = 0;
  }
  ZGLRect& box = style.text.context.rectWritable;
  box = {0, 0, 0x7FFF, 0x7FFF};
  // Uses the caret colour as the selection background, so this must stay below the block that
  // reads the caret.
  style.rgbaSelectionBack = style.rgbaCaret;
  style.selection.nFlags = 0;
  style.selection.widthBorder = 0;
  if (const SSystem::SXMLDocument* edit = EditStyleChild(element, u"edit")) {
    // The line pitch is the bottom coordinate plus one: a missing attribute gives 15 + 1 = 16, and
    // -5 gives 0. Adding in 64 bits keeps the largest value from overflowing before the clamp.
    style.text.context.pitchLine = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{static_cast<int32_t>(EditNumber(edit, u"bottom", 15))} + 1, 0, INT32_MAX));
    style.text.decoration.rgbaBody = EditNumber(edit, u"color", style.text.decoration.rgbaBody) | 0xFF000000;
    style.selection.rgbaBody = EditNumber(edit, u"sel_color", style.selection.rgbaBody) | 0xFF000000;
  }
  ReadEditIMEFont(style, imeFace, element, true);
}

void ZGLSpriteEdit::SetEditStyle(const EditStyle& style) {
  {
    AutoLock lock(this, __LINE__);
    AdoptStyle(style);
    // Cached lines were made with the old style, so they go before the layout is worked out again.
    // The lock ends with this block, ahead of PostUpdate.
    ClearLineCache();
    UpdateLayout();
  }
  PostUpdate();
}

void ZGLSpriteEdit::SetEditListener(ZGLSpriteEditListener* listener) {
  AutoLock lock(this, __LINE__);
  m_refListener.Attach(listener);
}

void ZGLSpriteEdit::SetPromptText(const char16_t* prompt) {
  AutoLock lock(this, __LINE__);
  m_strPrompt = prompt != nullptr ? prompt : u"";
}

SSystem::SString ZGLSpriteEdit::GetText() {
  AutoLock lock(this, __LINE__);
  return m_strText;
}

void ZGLSpriteEdit::SetText(const char16_t* text) {
  {
    AutoLock lock(this, __LINE__);
    m_strText = text != nullptr ? text : u"";
    // The undo lists refer to positions in the old text. The line table comes next because the
    // layout and the selection code look up lines in it.
    ClearUndoLists();
    RebuildLineTable();
    ClearLineCache();
    m_nFirstLine = m_nDisplayOffset = 0;
    m_xScroll = m_yScroll = 0;
    m_nSelStart = m_nSelEnd = m_nCaret = 0;
    // A negative value means that no position is remembered; the next vertical move takes a new
    // one from the caret.
    m_xDesired = -1;
    UpdateLayout();
  }
  SetSelection(0, 0);
  NotifyChangeText();
}

void ZGLSpriteEdit::SetTextFont(const char16_t* face, int size) {
  {
    AutoLock lock(this, __LINE__);
    // A null face and a size of 0 each mean "keep the current one". Assigning the string can move
    // its buffer, so the style's pointer is set again right after it.
    if (face != nullptr) {
      m_strFace = face;
      m_style.text.font.strFace = m_strFace.GetString();
    }
    if (size != 0) {
      m_style.text.font.nSize = std::clamp(size, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
    }
    ClearLineCache();
    UpdateLayout();
  }
  PostUpdate();
}

// --- Stored data.

int ZGLSpriteEdit::WriteObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::WriteObject(file) != 0) {
    return 1;
  }
  AutoLock lock(this, __LINE__);
  const int style = m_style.WriteTo(*file);
  ZGLRecordWriter strings;
  // ReadObject takes the strings back by position, so this order (face, input-method face, prompt,
  // text) is part of the stored form.
  strings.String(m_strFace).String(m_strIMEFace).String(m_strPrompt).String(m_strText);
  return strings.WriteTo(file) && style == 0 ? 0 : 1;
}

// The undo lists describe the text that was there before: they go with it,
// and the selection starts again at (0, 0).
uint64_t ZGLSpriteEdit::GetStoredBufferBytesCap() const { return SSystem::kMaxStoredEditBufferBytes; }

int ZGLSpriteEdit::ReadObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::ReadObject(file) != 0) {
    return 1;
  }
  EditStyle style;
  SSystem::SString strings[4];
  if (style.ReadFrom(*file) != 0) {
    return 1;
  }
  // Style and strings are read into locals first. If one fails, the edit's own text and style are
  // still as before, though the base sprite has already been read.
  for (SSystem::SString& text : strings) {
    if (!zglReadBoundedString(file, text, SSystem::kMaxStreamTextUnits)) {
      return 1;
    }
  }
  {
    AutoLock lock(this, __LINE__);
    // ReadFrom left the face pointers null, so they are filled from the strings before AdoptStyle
    // copies them.
    style.text.font.strFace = strings[0].GetString();
    style.imeFont.strFace = strings[1].GetString();
    AdoptStyle(style);
    // Set here once more because AdoptStyle takes this name only with flagIMEFontValid, while the
    // stored name is to be restored in either case.
    m_strIMEFace = strings[1];
    m_style.imeFont.strFace = m_strIMEFace.GetString();
    m_strPrompt = strings[2];
    m_strText = strings[3];
    ClearUndoLists();
    RebuildLineTable();
    ClearLineCache();
    m_nFirstLine = m_nDisplayOffset = 0;
    m_xScroll = m_yScroll = 0;
  }
  SetSelection(0, 0);
  return 0;
}

// --- Caret and view.

int ZGLSpriteEdit::GetCaretFade() const {
  if (m_style.msecCaretInterval == 0) {
    return 0;
  }
  // Folds the blink phase into a rise and a fall between 0 and 256. With an interval of 1000, 250
  // gives 128, 500 gives 256, and 750 gives 384, which folds back to 512 - 384 = 128.
  const uint64_t e = uint64_t{m_msecBlink} * 512 / m_style.msecCaretInterval;
  return static_cast<int>(e > 256 ? 512 - e : e);
}

void ZGLSpriteEdit::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  if (m_style.msecCaretInterval == 0) {
    return;
  }
  // The phase runs on without key focus too, but just a focused edit asks for a repaint. The
  // 64-bit sum keeps a long elapsed time from wrapping before the remainder is taken.
  m_msecBlink = static_cast<uint32_t>((uint64_t{m_msecBlink} + msecElapsed) % m_style.msecCaretInterval);
  if ((m_flagsUI & uiKeyFocus) != 0) {
    PostUpdate();
  }
}

unsigned ZGLSpriteEdit::LineTextEnd(unsigned line) const {
  unsigned end = LineEndOf(line);
  // Steps back over the line's end characters, but not past its start. For "ab\r\n" starting at
  // 10, the end goes from 14 to 12; a line holding nothing else gives its own start.
  while (end > m_arrayLines[line] && (m_strText[end - 1] == u'\r' || m_strText[end - 1] == u'\n')) {
    --end;
  }
  return end;
}

bool ZGLSpriteEdit::OnLButtonDown(double x, double y, uint64_t, uint64_t) {
  SetKeyFocus();
  AutoLock lock(this, __LINE__);
  int64_t i = HitTestPress(x, y);
  if (i < 0) {
    // Elsewhere: the point on the last line's last row.
    const auto line = static_cast<unsigned>(m_arrayLines.size() - 1);
    ZGLImageRect last{};
    if (!GetCharRect(m_arrayLines[line], &last)) {
      return false;
    }
    const int64_t rows = std::max<unsigned>(GetLineRowCount(line), 1);
    // Tries again with the same x at the middle of the last row. With the line at y 100, a row
    // height of 20 and 3 rows, that is 100 + 2 * 20 + 10 = 150.
    i = HitTestPress(x, static_cast<double>(last.y) + static_cast<double>(rows - 1) * last.h + last.h / 2.0);
    if (i < 0) {
      return false;
    }
  }
  SetSelection(i, i);
  SetMouseCapture();
  // A plain press has both anchors at one index; a double click sets them to the two ends of the
  // word. OnMouseMove extends from them.
  m_nAnchorStart = m_nAnchorEnd = static_cast<uint32_t>(i);
  m_bDragging = true;
  m_bWordMode = false;
  m_bMoved = false;
  return true;
}

bool ZGLSpriteEdit::OnLButtonDblClk(double x, double y, uint64_t, uint64_t) {
  AutoLock lock(this, __LINE__);
  const int64_t i = HitTestIndex(x, y);
  if (i < 0) {
    return false;
  }
  unsigned start = 0;
  unsigned end = 0;
  GetWordBounds(static_cast<unsigned>(i), &start, &end);
  SetSelection(start, end);
  SetMouseCapture();
  m_bDragging = m_bWordMode = true;
  m_bMoved = false;
  m_nAnchorStart = start;
  m_nAnchorEnd = end;
  return true;
}

bool ZGLSpriteEdit::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  {
    AutoLock lock(this, __LINE__);
    // Without a drag the index is forced to -1, which sends the move to the base class just like a
    // point that hits no text.
    const int64_t i = m_bDragging ? HitTestPress(x, y) : -1;
    if (i >= 0) {
      int64_t anchor = m_nAnchorStart;
      int64_t caret = i;
      if (m_bWordMode) {
        unsigned start = 0;
        unsigned end = 0;
        GetWordBounds(static_cast<unsigned>(i), &start, &end);
        // The selection covers the word first clicked and the word under the pointer. With an
        // anchor word of 10 to 15 and the pointer in a word of 2 to 5, it runs from 2 to 15.
        anchor = std::min<int64_t>(start, m_nAnchorStart);
        caret = std::max<int64_t>(end, m_nAnchorEnd);
        m_bMoved = m_bMoved || anchor != m_nSelStart || caret != m_nSelEnd;
      } else {
        m_bMoved = i != m_nAnchorStart;
      }
      // Skips moves that change nothing, so small pointer steps within one character do not set
      // the selection again.
      if (std::min(anchor, caret) != m_nSelStart || std::max(anchor, caret) != m_nSelEnd || caret != m_nCaret) {
        SetSelection(anchor, caret);
      }
      return true;
    }
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

// The input dialog of a plain click belongs to a platform this system never
// reports: a release only ends the drag.
bool ZGLSpriteEdit::OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  {
    AutoLock lock(this, __LINE__);
    if (!m_bDragging) {
      return ZGLSprite::OnLButtonUp(x, y, flags, extra);
    }
    // The flag is cleared under the lock, and the block then ends it before the capture is
    // released.
    m_bDragging = false;
  }
  ReleaseMouseCapture();
  SetKeyFocus();
  return false;
}

void ZGLSpriteEdit::OnMouseLeave(uint64_t flags, uint64_t extra) {
  {
    AutoLock lock(this, __LINE__);
    m_bDragging = false;
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

bool ZGLSpriteEdit::OnRButtonDown(double x, double y, uint64_t, uint64_t) {
  AutoLock lock(this, __LINE__);
  DeleteContextMenu();
  const int64_t i = HitTestPress(x, y);
  if (i < 0) {
    return false;
  }
  // A press within the selection, ends included, keeps it for commands that work on the selection;
  // a press elsewhere moves the caret there.
  if (i < m_nSelStart || i > m_nSelEnd) {
    SetSelection(i, i);
  }
  return true;
}

bool ZGLSpriteEdit::OnMouseWheel(int delta, double, double, uint64_t, uint64_t) {
  // A delta of 256 scrolls 4 lines up. Division drops the fraction: 120 gives -480 / 256 = -1, and
  // deltas below 64 in size give 0. Widening first keeps the negation and product from
  // overflowing.
  ScrollLines(static_cast<int>(-int64_t{delta} * 4 / 256));
  return true;
}

bool ZGLSpriteEdit::IsHitSprite(double x, double y) {
  // The unsigned cast makes a negative transparency fail the same test as one above 255.
  if (!IsVisible() || static_cast<uint32_t>(GetParameter().nTransparency) > 255 || std::isnan(x) || std::isnan(y)) {
    return false;
  }
  const ZGLImageRect& c = GetClickableRect();
  // Subtracting from the double avoids the integer sum c.x + c.w, which could overflow. A point
  // outside this rectangle can still hit through the image area below.
  if (x >= c.x && x - c.x < c.w && y >= c.y && y - c.y < c.h) {
    return true;
  }
  const ZGLSize size = GetImageSize();
  return x >= 0 && y >= 0 && x < size.w && y < size.h;
}

int ZGLSpriteEdit::QueryMouseCursor(double, double, uint64_t, uint64_t) { return kEditCursorIBeam; }

// --- Notifications.

void ZGLSpriteEdit::NotifyChangeText() {
  if (ZGLSpriteEditListener* listener = m_refListener.Get()) {
    listener->OnChangeText(this);
  }
}

void ZGLSpriteEdit::NotifyChangeSelection() {
  if (ZGLSpriteEditListener* listener = m_refListener.Get()) {
    listener->OnChangeSelection(this);
  }
}

void ZGLSpriteEdit::NotifyScroll() {
  if (ZGLSpriteEditListener* listener = m_refListener.Get()) {
    listener->OnScroll(this);
  }
}

// --- Keys and characters.

void ZGLSpriteEdit::MoveCaret(unsigned caret, bool extend) {
  if (!extend) {
    SetSelection(caret, caret);
    return;
  }
  // The anchor is the selection end the caret is not on. With 5 to 9 selected and the caret at 5,
  // the anchor is 9, so moving to 3 selects 3 to 9.
  const unsigned anchor = m_nCaret == m_nSelEnd ? m_nSelStart : m_nSelEnd;
  SetSelection(anchor, caret);
}

// The caret's move for a movement key into caret; false for other keys.
// Up and Down keep the caret's column across logical lines.
bool ZGLSpriteEdit::MovementKey(uint64_t key, uint64_t flags, unsigned& caret) {
  const bool ctrl = (flags & kEditModCtrl) != 0;
  const unsigned line = FindLineOfIndex(caret);
  switch (key) {
    case kEditKeyLeft:
      // Steps back one unit before looking for the word, so a caret already at a word's start
      // reaches the previous word and does not stay put.
      caret = PreviousUnit(caret);
      if (ctrl) {
        GetWordBounds(caret, &caret, nullptr);
      }
      m_xDesired = -1;
      return true;
    case kEditKeyRight:
      if (ctrl) {
        GetWordBounds(caret, nullptr, &caret);
      } else {
        caret = NextUnit(caret);
      }
      m_xDesired = -1;
      return true;
    // Home and End work on the logical line from the line table, not on a wrapped row.
    case kEditKeyHome:
      caret = m_arrayLines[line];
      return true;
    case kEditKeyEnd:
      caret = LineTextEnd(line);
      return true;
    case kEditKeyUp:
    case kEditKeyDown:
    case kEditKeyPageUp:
    case kEditKeyPageDown: {
      const int64_t step = key == kEditKeyUp ? -1 : key == kEditKeyDown ? 1 : key == kEditKeyPageUp ? -4 : 4;
      const int64_t last = static_cast<int64_t>(m_arrayLines.size()) - 1;
      const auto target = static_cast<unsigned>(std::clamp<int64_t>(int64_t{line} + step, 0, last));
      // The fallback for a caret that VerticalKey finds no rectangle for; the remembered value is
      // a column here, counted in text units. From column 10, a line of 4 units puts the caret at
      // its end, and a longer line after it brings back column 10.
      if (m_xDesired < 0) {
        m_xDesired = static_cast<int32_t>(caret - m_arrayLines[line]);
      }
      caret = std::min(m_arrayLines[target] + static_cast<unsigned>(m_xDesired), LineTextEnd(target));
      return true;
    }
    default:
      return false;
  }
}

// Up and Down go a line pitch above or below the caret's middle at the
// remembered x, scrolling a row where the target is out of view; with Ctrl
// they scroll first and leave the key to the base while the caret stays in
// view. Page Up and Page Down scroll half the rows (at least 4) and keep
// the caret's place on the screen.
int ZGLSpriteEdit::VerticalKey(uint64_t key, uint64_t flags, unsigned& caret) {
  // Returns 1 when the key is done and caret holds the new index, 0 when the key was used for
  // scrolling and goes on to the base class, and -1 when it was not handled here.
  const bool up = key == kEditKeyUp || key == kEditKeyPageUp;
  if (key != kEditKeyUp && key != kEditKeyDown && key != kEditKeyPageUp && key != kEditKeyPageDown) {
    return -1;
  }
  ZGLImageRect cell{};
  if (!GetCharRect(caret, &cell)) {
    return -1;
  }
  const int pitch = GetLinePitch();
  if (m_xDesired < 0) {
    m_xDesired = cell.x;
  }
  const double middle = cell.y + cell.h / 2.0;
  if (key == kEditKeyPageUp || key == kEditKeyPageDown) {
    // A view 400 high with a pitch of 20 holds 20 rows and scrolls 10; at 160, half is 4 and the
    // minimum of 4 applies.
    const int half = static_cast<int>(GetViewSize().h / pitch / 2);
    ScrollLines((half < 5 ? 4 : half) * (up ? -1 : 1));
    // Tests the caret's former screen point after the scroll, which is what keeps the caret in
    // place while the text moves under it.
    const int64_t i = HitTestIndex(m_xDesired, middle);
    caret = i >= 0 ? static_cast<unsigned>(i) : caret;
    return 1;
  }
  if ((flags & kEditModCtrl) != 0) {
    ScrollLines(up ? -1 : 1);
    // Scrolling up pushes the text down, so the cell's bottom edge is tested; scrolling down moves
    // it up, so its top edge is. A caret that has left the view falls through and is moved as
    // without Ctrl.
    if (GetCharRect(caret, &cell) && (up ? int64_t{cell.y} + cell.h <= GetViewSize().h : cell.y >= 0)) {
      return 0;
    }
  }
  const unsigned line = FindLineOfIndex(caret);
  int64_t i = HitTestIndex(m_xDesired, cell.y + cell.h / 2.0 + (up ? -pitch : pitch));
  const bool scrolled = m_yScroll > 0 || m_nFirstLine > 0 || m_nDisplayOffset > 0;
  // Up scrolls when less than one pitch lies above the caret and the view is not at the start of
  // the text. Down scrolls when the target hits nothing and another line follows.
  if ((up && cell.y < pitch && scrolled) || (!up && i < 0 && line + 1 < m_arrayLines.size())) {
    ScrollLines(up ? -1 : 1);
    if (GetCharRect(caret, &cell)) {
      // The scroll moved the caret's cell, so the target is worked out from its new place.
      i = HitTestIndex(m_xDesired, cell.y + cell.h / 2.0 + (up ? -pitch : pitch));
    }
  }
  // If the target still hits nothing, as at the first or last row, the caret stays where it is.
  caret = i >= 0 ? static_cast<unsigned>(i) : caret;
  return 1;
}

void ZGLSpriteEdit::DeleteAround(bool forward) {
  // An existing selection is removed whatever the direction. Otherwise the neighbouring unit is
  // selected first, so both cases end in the same replacement by an empty text; at either end of
  // the text there is no neighbour and nothing happens.
  if (m_nSelStart == m_nSelEnd) {
    const unsigned caret = m_nSelStart;
    const unsigned other = forward ? NextUnit(caret) : PreviousUnit(caret);
    if (other == caret) {
      return;
    }
    SetSelection(caret, other);
  }
  InsertText(u"");
}

void ZGLSpriteEdit::InsertLineEnd() {
  SSystem::SString inserted(u"\r\n");
  if ((m_style.flags & flagAutoIndent) != 0) {
    // Copies the leading spaces and tabs of the caret's logical line, so Return in a line that
    // starts with two tabs inserts the line end and two tabs.
    const unsigned start = m_arrayLines[FindLineOfIndex(m_nCaret)];
    for (unsigned i = start; i < m_strText.GetLength() && (m_strText[i] == u' ' || m_strText[i] == u'\t'); ++i) {
      inserted.Append(m_strText[i]);
    }
  }
  InsertText(inserted.GetString());
}

void ZGLSpriteEdit::IndentBlock(bool outdent) {
  const unsigned first = FindLineOfIndex(m_nSelStart);
  unsigned last = FindLineOfIndex(m_nSelEnd);
  // A selection that ends right at a line's start does not take that line in. With lines at 0, 10
  // and 20, selecting 0 to 20 indents the first two.
  if (last > first && m_arrayLines[last] == m_nSelEnd) {
    --last;
  }
  const unsigned start = m_arrayLines[first];
  const unsigned end = LineEndOf(last);
  SSystem::SString block;
  for (unsigned line = first; line <= last; ++line) {
    unsigned from = m_arrayLines[line];
    // Outdenting takes at most one tab from a line; a line that starts with something else, spaces
    // included, is copied as it is.
    if (outdent && from < m_strText.GetLength() && m_strText[from] == u'\t') {
      ++from;
    } else if (!outdent) {
      block.Append(u'\t');
    }
    block.Append(m_strText.GetString() + from, LineEndOf(line) - from);
  }
  // The lines are replaced in a single insertion. The new block is then selected, so that pressing
  // the key again works on the same lines.
  SetSelection(start, end);
  InsertText(block.GetString());
  SetSelection(start, start + block.GetLength());
}

bool ZGLSpriteEdit::OnKeyDown(uint64_t key, uint64_t flags) {
  AutoLock lock(this, __LINE__);
  const bool ctrl = (flags & kEditModCtrl) != 0;
  const bool shift = (flags & kEditModShift) != 0;
  if (ctrl) {
    switch (key) {
      case 'X': Cut(); return true;
      case 'C': Copy(); return true;
      case 'V': Paste(); return true;
      case 'Z': Undo(); return true;
      case 'Y': Redo(); return true;
      case 'A': SetSelection(0, -1); return true;
      // Other keys with Ctrl go on to the switch below, where the movement keys look at the
      // modifier themselves.
      default: break;
    }
  }
  switch (key) {
    case kEditKeyTab:
      if ((m_style.flags & flagAcceptTab) == 0) {
        // Leaving the switch hands the key to the base class, so a refused Tab or Return can still
        // be used there.
        break;
      }
      if ((m_style.flags & flagMultiLineTab) != 0 && FindLineOfIndex(m_nSelStart) != FindLineOfIndex(m_nSelEnd)) {
        IndentBlock(shift);
      } else {
        InsertText(u"\t");
      }
      return true;
    case kEditKeyReturn:
      if ((m_style.flags & flagAcceptReturn) == 0) {
        break;
      }
      InsertLineEnd();
      return true;
    case kEditKeyDelete:
      DeleteAround(true);
      return true;
    case kEditKeyBack:
      DeleteAround(false);
      return true;
    default: {
      // Works on a copy: the real caret changes in MoveCaret, which also needs the old one to find
      // the anchor when Shift extends the selection.
      unsigned caret = m_nCaret;
      const int vertical = VerticalKey(key, flags, caret);
      if (vertical == 1) {
        MoveCaret(caret, shift);
        return true;
      }
      if (vertical == 0) {
        break;
      }
      // Reached when VerticalKey returned -1: for Left, Right, Home and End, and for vertical keys
      // when the caret has no rectangle.
      if (MovementKey(key, flags, caret)) {
        MoveCaret(caret, shift);
        return true;
      }
      break;
    }
  }
  return ZGLSprite::OnKeyDown(key, flags);
}

bool ZGLSpriteEdit::OnChar(char16_t character) {
  // Control characters are taken without inserting anything, since Tab, Return and Backspace are
  // dealt with in OnKeyDown.
  if (character < 32) {
    return true;
  }
  AutoLock lock(this, __LINE__);
  SSystem::SString text(&character, 1);
  // The filter may leave nothing. The character still counts as handled, and the check keeps an
  // empty insertion from deleting the selection.
  FilterInputText(text);
  if (!text.IsEmpty()) {
    InsertText(text.GetString());
  }
  return true;
}

bool ZGLSpriteEdit::OnStartComposition(ZGLInputStartComposition* composition) {
  if (composition == nullptr) {
    return false;
  }
  AutoLock lock(this, __LINE__);
  composition->nFlags = 0x2 | 0x4;
  const ZGLPoint caret = GetCharPosition(m_nCaret);
  ZGLDoublePoint point{static_cast<double>(caret.x), static_cast<double>(caret.y)};
  if (TransformToParent(&point)) {
    composition->ptStart = {static_cast<int32_t>(std::floor(point.x)), static_cast<int32_t>(std::floor(point.y))};
    // The bit is added only once ptStart has been filled, that is, when the caret could be carried
    // into the parent's coordinates.
    composition->nFlags |= 0x1;
  }
  const ZGLSize size = GetImageSize();
  // The rectangle has inclusive right and bottom edges: a width of 100 gives right 99, and adding
  // 1 after the transformation turns the edges back into sizes.
  ZGLRect area{0, 0, size.w - 1, size.h - 1};
  TransformRectToParent(&area);
  composition->rctArea = {area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1};
  composition->fsFontStyle = (m_style.flags & flagIMEFontValid) != 0 ? m_style.imeFont : m_style.text.font;
  return true;
}

bool ZGLSpriteEdit::OnEndComposition() { return true; }

bool ZGLSpriteEdit::OnCompositionString(const SSystem::SString* composition) {
  if (composition == nullptr) {
    return true;
  }
  AutoLock lock(this, __LINE__);
  // A copy, because the filter changes its argument and the caller's string is const.
  SSystem::SString text(*composition);
  FilterInputText(text);
  if (!text.IsEmpty()) {
    InsertText(text.GetString());
  }
  return true;
}

// --- Commands and attributes.

void ZGLSpriteEdit::ReadOption(SSystem::SXMLDocument* element) {
  static constexpr EditKeyword kDeny[] = {{u"return", flagAcceptReturn}, {u"tab", flagAcceptTab}};
  static constexpr EditKeyword kDenySet[] = {{u"alphabet", flagDenyAlphabet},
                                             {u"number", flagDenyNumber},
                                             {u"8bit_char", flagDeny8BitChar},
                                             {u"mbchar", flagDenyMBChar}};
  uint32_t& flags = m_style.flags;
  // Denying "return" or "tab" clears an accept bit, whereas the character classes have deny bits
  // that are set; hence two passes over one attribute. "accept" comes last, so a word named in
  // both ends up accepted.
  ApplyEditWords(flags, element, u"deny", kDeny, std::size(kDeny), false);
  ApplyEditWords(flags, element, u"deny", kDenySet, std::size(kDenySet), true);
  ApplyEditWords(flags, element, u"accept", kDeny, std::size(kDeny), true);
  // The current state serves as the default, so an option element changes just the settings it
  // names.
  SetEditFlag(flags, flagLineWrap, element->GetAttrInteger(u"wordwrap", (flags & flagLineWrap) != 0) != 0);
  m_style.text.context.pitchTab = static_cast<int32_t>(std::clamp<int64_t>(
      element->GetAttrNumber(u"tab", m_style.text.context.pitchTab), INT32_MIN, INT32_MAX));
  SetEditFlag(flags, flagAutoIndent, element->GetAttrInteger(u"auto_indent", (flags & flagAutoIndent) != 0) != 0);
  SetEditFlag(flags, flagMultiLineTab,
              element->GetAttrInteger(u"line_tab_indent", (flags & flagMultiLineTab) != 0) != 0);
}

int ZGLSpriteEdit::InvokeCommand(SSystem::SXMLDocument* element) {
  if (element != nullptr && element->m_nKind == SSystem::SXMLDocument::nodeElement &&
      element->m_strTag == u"option") {
    {
      AutoLock lock(this, __LINE__);
      ReadOption(element);
      // Wrapping and tab width affect how lines are laid out, so the cached lines are dropped
      // before the layout is updated.
      ClearLineCache();
      UpdateLayout();
    }
    PostUpdate();
    return 0;
  }
  return ZGLSprite::InvokeCommand(element);
}

}  // namespace ZorvikGL
