// ZorvikGL::MessageLayout: the message markup laid out into items.
#include "common/zorvikglx/sprite/zglx_sprite_message_layout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_message_letterer.h"

namespace ZorvikGL {

namespace {

using SSystem::SXMLDocument;

// Sums are made in 64 bits and saturated here when stored back. Callers widen an operand before
// adding, as in int64_t{a} + b, because clamping after a 32-bit addition would come too late to
// stop a wrap.
int32_t ClampInt(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The rectangle of w by h at (x, y); letters and pictures laid out at the
// far ends of the pen's range (a stored pen or box) are held at its ends.
ZGLRect ClampedRect(int64_t x, int64_t y, int64_t w, int64_t h) {
  // The edges are inclusive: x = 10 with w = 5 gives right = 14. A width of 0 gives right = 9,
  // left of the left edge, which IncludeBound takes as an empty rectangle and skips.
  return {ClampInt(x), ClampInt(y), ClampInt(x + w - 1), ClampInt(y + h - 1)};
}

// Where a letter's image starts.
ZGLPoint ImageCorner(const ZGLLetterer::Letter& letter) {
  return {ClampInt(int64_t{letter.x} + letter.originX), ClampInt(int64_t{letter.y} + letter.originY)};
}

// The limit applies to the magnitude, so a negative size stays negative and is held at
// -kMaxFontPixels.
int32_t ClampSize(int64_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(size, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels));
}

// A "size" or "line_height" value: "+n" and "-n" are relative, "n%" a
// percentage, anything else absolute.
struct Amount {
  enum Kind { absolute, relative, percent } kind = absolute;
  int64_t value = 0;
};

// Returns false only when the attribute is missing, leaving out untouched. A present value without
// digits reads as 0 and still returns true, so the caller applies it. Reading stops at the first
// non-digit: "12px" gives 12.
bool ReadAmount(const SXMLDocument* element, const char16_t* name, Amount& out) {
  const SXMLDocument::AttributeValue* attr = element->FindAttribute(name);
  if (attr == nullptr) {
    return false;
  }
  std::u16string text(attr->m_strText.GetString(), attr->m_strText.GetLength());
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) {
    text.erase(0, 1);
  }
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) {
    text.pop_back();
  }
  out.kind = Amount::absolute;
  // The percent sign is tested before the leading sign, so "+50%" is a percentage of 50 and not a
  // relative change. "+4" is relative with value 4, and "-4" is relative with value -4.
  if (!text.empty() && text.back() == u'%') {
    out.kind = Amount::percent;
    text.pop_back();
  } else if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    out.kind = Amount::relative;
  }
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Saturating after each digit keeps a long run of digits from overflowing: the largest
    // intermediate is INT32_MAX * 10 + 9, which fits 64 bits. The later products with a font size
    // or a line pitch fit as well.
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), INT32_MAX);
  }
  out.value = negative ? -value : value;
  return true;
}

// The engine's hexadecimal reading: an optional "0x", then hex digits.
bool ReadHex(const SXMLDocument* element, const char16_t* name, uint64_t& out) {
  const SXMLDocument::AttributeValue* attr = element->FindAttribute(name);
  if (attr == nullptr) {
    return false;
  }
  const char16_t* p = attr->m_strText.GetString();
  while (*p == u' ') {
    ++p;
  }
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    p += 2;
  }
  uint64_t value = 0;
  for (;; ++p) {
    const char16_t c = *p;
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
    if (digit < 0) {
      break;
    }
    // With more than 16 digits the leading ones are shifted out and the last 16 remain. Callers
    // then cut the value to 32 bits, so a colour keeps its last 8 digits.
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  out = value;
  return true;
}

bool IsTextNode(const SXMLDocument* node) {
  return node != nullptr && (node->m_nKind == SXMLDocument::nodeText || node->m_nKind == SXMLDocument::nodeCDATA);
}

// buffer grown (when needed) to cover rect, in the coordinates where its
// top-left lies at *at; the old pixels blended in at their place.
ZGLImageBuffer* CoverRect(ZGLImageBuffer* buffer, ZGLPoint* at, const ZGLRect& rect) {
  const int64_t left = std::min<int64_t>(at->x, rect.left);
  const int64_t top = std::min<int64_t>(at->y, rect.top);
  const int64_t right = std::max<int64_t>(int64_t{at->x} + buffer->width - 1, rect.right);
  const int64_t bottom = std::max<int64_t>(int64_t{at->y} + buffer->height - 1, rect.bottom);
  if (left == at->x && top == at->y && right == at->x + buffer->width - 1 &&
      bottom == at->y + buffer->height - 1) {
    return buffer;
  }
  // When the result would be too large or cannot be created, the old buffer comes back with *at
  // unchanged. Drawing into it still works, because DrawUnderline clips to the buffer.
  if (right - left + 1 > SSystem::kMaxImageSide || bottom - top + 1 > SSystem::kMaxImageSide) {
    return buffer;
  }
  ZGLImageInfo info = *buffer;
  info.width = static_cast<int32_t>(right - left + 1);
  info.height = static_cast<int32_t>(bottom - top + 1);
  // The pitches copied from the old buffer belong to its width, so they are cleared instead of
  // being carried over to the wider image.
  info.pitchLine = 0;
  info.pitchPixel = 0;
  ZGLImageBuffer* grown = zglCreateImageBuffer(&info, 0);
  if (grown == nullptr) {
    return buffer;
  }
  const uint32_t clear = 0;
  // The blend below combines with what is already in the buffer, so it has to start out as zero
  // pixels.
  zglFillImageBuffer(grown, &clear, nullptr);
  zglBlendImageBuffer(grown, buffer, static_cast<int>(at->x - left), static_cast<int>(at->y - top), nullptr);
  zglReleaseImageBuffer(buffer);
  *at = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
  return grown;
}

// A white line of one pixel along row y from left to right into a 32-bit
// buffer whose top-left lies at at.
void DrawUnderline(ZGLImageBuffer* buffer, ZGLPoint at, int32_t y, int32_t left, int32_t right) {
  const int64_t row = int64_t{y} - at.y;
  if (buffer->pPixels == nullptr || buffer->depth != 32 || row < 0 || row >= buffer->height) {
    return;
  }
  // Message coordinates become buffer columns here, clipped at both ends. A line wholly outside
  // gives from > to, and the loop draws nothing.
  const int64_t from = std::max<int64_t>(int64_t{left} - at.x, 0);
  const int64_t to = std::min<int64_t>(int64_t{right} - at.x, buffer->width - 1);
  auto* line = reinterpret_cast<uint32_t*>(buffer->pPixels + row * buffer->pitchLine);
  for (int64_t x = from; x <= to; ++x) {
    line[x] = 0xFFFFFFFF;
  }
}

}  // namespace

// The copy holds what markup may change for a stretch: context, decoration, font and face. Items,
// clock and bound are not part of it, so laid-out content survives a Restore.
MessageLayout::SavedState MessageLayout::Save() const {
  return {m_message.m_context, m_message.m_decoration, m_message.m_font, m_message.m_strCurrentFace};
}

void MessageLayout::Restore(const SavedState& state) {
  Lock lock(&m_message, __LINE__);
  // The pen is the one part of the context that must not go back. The element's children have
  // moved it, and the text after the closing tag continues from there. LayoutPhrase, which does
  // want the old pen, sets it itself after this call.
  const ZGLPoint pen = m_message.m_context.ptNext;
  m_message.m_context = state.context;
  m_message.m_context.ptNext = pen;
  m_message.m_decoration = state.decoration;
  m_message.m_font = state.font;
  m_message.m_strCurrentFace = state.face;
  // m_pFont and m_pGlyphs still belong to the inner style at this point. They are chosen again
  // from the restored font and face, or the next text would be laid out with the wrong font.
  m_message.SelectCurrentFont();
}

bool MessageLayout::HasItemRoom() {
  if (m_message.m_items.size() < SSystem::kMaxMarkupItems) {
    return true;
  }
  SSystem::Trace("ZGLSpriteMessage: %u items laid out; the rest of the markup is dropped\n",
                 static_cast<unsigned>(SSystem::kMaxMarkupItems));
  return false;
}

// The clock saturates at 0 and at UINT32_MAX. Wrapping round would give later items start times
// before those of earlier ones.
void MessageLayout::AdvanceClock(int64_t msec) {
  const int64_t next = int64_t{m_message.m_msecClock} + msec;
  m_message.m_msecClock = static_cast<uint32_t>(std::clamp<int64_t>(next, 0, UINT32_MAX));
}

void MessageLayout::IncludeBound(const ZGLRect& r) {
  // Rectangles are inclusive, so a right edge equal to the left one is still one pixel wide. Only
  // a smaller right or bottom edge means empty.
  if (r.right < r.left || r.bottom < r.top) {
    return;
  }
  ZGLRect& b = m_message.m_rectBound;
  // The first rectangle replaces the initial bound instead of being joined with it. Otherwise the
  // union would always reach to the origin, even for text far from it.
  if (!m_message.m_bBound) {
    b = r;
    m_message.m_bBound = true;
    return;
  }
  b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
}

// Takes ownership of image. If the atlas has room, the letter's own image is freed and the view
// into the atlas is kept. Without an atlas, or when the letter does not fit, the image itself is
// returned. Null passes through as null.
std::unique_ptr<ZGLImageObject> MessageLayout::PlaceImage(ZGLImageObject* image) {
  std::unique_ptr<ZGLImageObject> own(image);
  if (own != nullptr && m_message.m_pAtlas != nullptr) {
    if (ZGLImageObject* placed = m_message.m_pAtlas->Place(own.get())) {
      own.reset(placed);
    }
  }
  return own;
}

// Text and CDATA nodes that follow one another are laid out as one text:
// how a text is split into nodes (a reader's recovery, a document written
// and read again) does not change where its letters go.
int MessageLayout::LayoutChildren(const SXMLDocument* node, unsigned depth) {
  const auto& children = node->m_arrayChildren;
  for (unsigned i = 0; i < children.GetLength(); ++i) {
    const SXMLDocument* child = children[i];
    if (child == nullptr) {
      continue;
    }
    int result;
    if (IsTextNode(child)) {
      SSystem::SString text = child->m_strText;
      // Null children between two text nodes do not split the run. Text "ab", a null and CDATA
      // "cd" reach LayoutText as one "abcd", so letters that depend on their neighbours come out
      // the same however the text was divided.
      while (i + 1 < children.GetLength() && (children[i + 1] == nullptr || IsTextNode(children[i + 1]))) {
        ++i;
        if (children[i] != nullptr) {
          text += children[i]->m_strText;
        }
      }
      result = LayoutText(text);
    } else {
      result = LayoutNode(child, depth + 1);
    }
    // A full box ends the walk here, and the result is passed up through the enclosing elements.
    // Those still align their lines and restore their state on the way out.
    if (result != ZGLSpriteMessage::layoutContinue) {
      return result;
    }
  }
  return ZGLSpriteMessage::layoutContinue;
}

// Dispatches one node by kind and tag. The depth grows by one for each element entered through
// LayoutChildren, and the handlers pass their own depth on unchanged. Node kinds other than root,
// text and element are skipped without stopping the layout.
int MessageLayout::LayoutNode(const SXMLDocument* node, unsigned depth) {
  if (node == nullptr) {
    return ZGLSpriteMessage::layoutContinue;
  }
  if (depth > SSystem::kMaxMarkupDepth) {
    SSystem::Trace("ZGLSpriteMessage: markup nested deeper than %u levels; the rest is dropped\n",
                   SSystem::kMaxMarkupDepth);
    return ZGLSpriteMessage::layoutFull;
  }
  switch (node->m_nKind) {
    case SXMLDocument::nodeRoot:
      return LayoutChildren(node, depth);
    case SXMLDocument::nodeText:
    case SXMLDocument::nodeCDATA:
      return LayoutText(node->m_strText);
    case SXMLDocument::nodeElement:
      break;
    default:
      return ZGLSpriteMessage::layoutContinue;
  }
  const SSystem::SString& tag = node->m_strTag;
  if (tag == u"font") {
    return LayoutFont(node, depth);
  }
  if (tag == u"style") {
    return LayoutStyle(node, depth);
  }
  if (tag == u"center" || tag == u"right" || tag == u"left") {
    // The codes understood by AlignLines are 0 for left, 1 for right and 2 for center.
    return LayoutAligned(node, depth, tag == u"right" ? 1 : tag == u"center" ? 2 : 0);
  }
  if (tag == u"phrase") {
    return LayoutPhrase(node, depth);
  }
  if (tag == u"br") {
    BreakLine();
    return ZGLSpriteMessage::layoutContinue;
  }
  if (tag == u"ruby") {
    return LayoutRuby(node, depth);
  }
  if (tag == u"a") {
    return LayoutLink(node);
  }
  if (tag == u"xfont") {
    return LayoutPicture(node);
  }
  if (tag == u"speed") {
    return LayoutSpeed(node, depth);
  }
  if (tag == u"wait") {
    Lock lock(&m_message, __LINE__);
    // A negative time counts as 0, so a pause cannot move the clock back before items already laid
    // out.
    AdvanceClock(std::max<int64_t>(node->GetAttrNumber(u"time", 0), 0));
    return ZGLSpriteMessage::layoutContinue;
  }
  // An unknown tag is transparent: its children are laid out in the current style as if the tag
  // were not there.
  return LayoutChildren(node, depth);
}

int MessageLayout::LayoutText(const SSystem::SString& text) {
  const uint64_t units = text.GetLength();
  uint64_t allowed = units;
  if (m_message.m_nUnitsLaidOut + units > SSystem::kMaxMarkupUnits) {
    // The part still allowed is the cap less what earlier texts used, and 0 once the cap is
    // reached. A cut text is still laid out up to that point, but then laid stays below units and
    // the return value reports a full box.
    allowed = SSystem::kMaxMarkupUnits - std::min<uint64_t>(m_message.m_nUnitsLaidOut, SSystem::kMaxMarkupUnits);
    SSystem::Trace("ZGLSpriteMessage: more than %u units of text; the rest is dropped\n",
                   static_cast<unsigned>(SSystem::kMaxMarkupUnits));
  }
  m_message.m_nUnitsLaidOut += allowed;
  const std::u16string part(text.GetString(), static_cast<size_t>(allowed));
  MessageLetterer letterer(m_message.m_pGlyphs);
  // The letterer works on the message's own context, so it starts at the current pen and moves it
  // along. The next text, picture or link continues from there.
  const unsigned laid = letterer.LayoutText(m_message.m_pFont, &m_message.m_context, part.c_str());
  const ZGLLetterer::Decoration decoration = m_message.m_decoration.ToLetterer();
  letterer.DecorateLetters(&decoration, 0, -1);
  ZGLImageRect bound = {0, 0, 0, 0};
  letterer.GetBoundingRect(&bound);
  Lock lock(&m_message, __LINE__);
  if (letterer.GetLetterCount() != 0 && bound.w > 0 && bound.h > 0) {
    // Letters laid out at the far end of the 32-bit range (a stored pen)
    // end there too.
    auto end = [](int32_t start, int32_t size) {
      return static_cast<int32_t>(std::min<int64_t>(int64_t{start} + size - 1, INT32_MAX));
    };
    IncludeBound({bound.x, bound.y, end(bound.x, bound.w), end(bound.y, bound.h)});
  }
  bool room = true;
  for (unsigned i = 0; i < letterer.GetLetterCount(); ++i) {
    const ZGLLetterer::Letter& letter = letterer.GetLetter(i);
    if (letter.pImage == nullptr) {
      // A letter without an image gets no item and takes no time on the clock. The pen has already
      // moved past it, so its space in the line remains.
      continue;
    }
    if (!(room = HasItemRoom())) {
      break;
    }
    auto item = std::make_unique<ZGLSpriteMessage::MessageItem>();
    item->image = PlaceImage(letterer.NewLetterImage(letter));
    item->x = letter.x;
    item->y = letter.y;
    item->offsetX = letter.originX;
    item->offsetY = letter.originY;
    item->width = letter.advance;
    item->height = letter.cellHeight;
    // Each item starts at the clock as it stands, and the clock then moves on. With the clock at
    // 1000, msecPerChar 50 and msecFade 200, three letters start at 1000, 1050 and 1100. The clock
    // ends at 1150 and m_msecEnd becomes 1350.
    item->msecStart = m_message.m_msecClock;
    m_message.m_items.push_back(std::move(item));
    AdvanceClock(m_message.m_action.msecPerChar);
  }
  const int64_t end = int64_t{m_message.m_msecClock} + m_message.m_action.msecFade;
  m_message.m_msecEnd = static_cast<uint32_t>(std::clamp<int64_t>(end, 0, UINT32_MAX));
  m_message.PostUpdate();
  return room && laid >= units ? ZGLSpriteMessage::layoutContinue : ZGLSpriteMessage::layoutFull;
}

// The break goes through the letterer as a newline, so the pen moves by the same line height,
// indent and direction rules as a newline inside text.
void MessageLayout::BreakLine() {
  ZGLLetterer letterer;
  letterer.LayoutText(m_message.m_pFont, &m_message.m_context, u"\n");
}

// Attributes change the layout state on top of the current one, the children are laid out with it,
// and the state then goes back. The order matters: "size" also changes the line pitch, so
// "line_height" is read after it and has the last word.
int MessageLayout::LayoutFont(const SXMLDocument* element, unsigned depth) {
  const SavedState saved = Save();
  {
    Lock lock(&m_message, __LINE__);
    ZGLLetteringContext& c = m_message.m_context;
    ZGLFontStyle& font = m_message.m_font;
    Amount amount;
    if (ReadAmount(element, u"size", amount)) {
      // A pitch of 0 stands for no fixed line height. It is replaced by the font size before the
      // change, so that relative and percent values have something to work on: size 20, pitch 0
      // and "+4" give size 24 and pitch 24.
      if (c.pitchLine == 0) {
        c.pitchLine = font.nSize;
      }
      if (amount.kind == Amount::relative) {
        font.nSize = ClampSize(int64_t{font.nSize} + amount.value);
        c.pitchLine = ClampInt(int64_t{c.pitchLine} + amount.value);
      } else if (amount.kind == Amount::percent) {
        // The percentage scales the font and the pitch separately. Size 20 and pitch 30 with
        // "150%" become 30 and 45, which keeps their proportion.
        font.nSize = ClampSize(amount.value * font.nSize / 100);
        c.pitchLine = ClampInt(amount.value * c.pitchLine / 100);
      } else {
        font.nSize = ClampSize(amount.value);
        // An absolute size raises the pitch when the font would not fit, but does not lower it:
        // small text inside a tall line keeps the line's height.
        c.pitchLine = std::max(c.pitchLine, font.nSize);
      }
    }
    if (const SXMLDocument::AttributeValue* face = element->FindAttribute(u"face")) {
      m_message.m_strCurrentFace = face->m_strText;
      ZGLSpriteText::ResolveFaceList(m_message.m_strCurrentFace);
    }
    if (const SXMLDocument::AttributeValue* italic = element->FindAttribute(u"italic")) {
      // Any value other than "true" clears the flag, so italic="false" switches off a style
      // inherited from outside. The same holds for bold below.
      font.nStyles = italic->m_strText == u"true" ? font.nStyles | styleItalic : font.nStyles & ~styleItalic;
    }
    if (const SXMLDocument::AttributeValue* bold = element->FindAttribute(u"bold")) {
      font.nStyles = bold->m_strText == u"true" ? font.nStyles | styleBold : font.nStyles & ~styleBold;
    }
    // The font is selected once size, face and styles are final. Until this call m_pFont is still
    // the font of the surrounding text.
    m_message.SelectCurrentFont();
    if (ReadAmount(element, u"line_height", amount)) {
      if (c.pitchLine == 0) {
        c.pitchLine = font.nSize;
      }
      c.pitchLine = amount.kind == Amount::relative  ? ClampInt(int64_t{c.pitchLine} + amount.value)
                    : amount.kind == Amount::percent ? ClampInt(amount.value * c.pitchLine / 100)
                                                     : ClampInt(amount.value);
    }
    ZGLLetteringDecoration& d = m_message.m_decoration;
    uint64_t value = 0;
    if (ReadHex(element, u"body_argb", value)) {
      d.rgbaBody = static_cast<uint32_t>(value);
    }
    if (ReadHex(element, u"border_argb", value)) {
      d.rgbaBorder = static_cast<uint32_t>(value);
    }
    // Widths pass through the same hexadecimal reading as the colours, so "10" sets a width of 16.
    if (ReadHex(element, u"border_width", value)) {
      d.widthBorder = static_cast<int32_t>(value);
    }
    if (ReadHex(element, u"border2_argb", value)) {
      d.rgbaBorder2 = static_cast<uint32_t>(value);
    }
    if (ReadHex(element, u"border2_width", value)) {
      d.widthBorder2 = static_cast<int32_t>(value);
    }
    if (ReadHex(element, u"shadow_argb", value)) {
      d.rgbaShadow = static_cast<uint32_t>(value);
    }
  }
  // Items from this index on belong to this element. The index is taken before the children are
  // laid out, so that "align" moves the element's own items and leaves earlier ones in place.
  const size_t first = m_message.m_items.size();
  const int result = LayoutChildren(element, depth);
  if (const SXMLDocument::AttributeValue* align = element->FindAttribute(u"align")) {
    const SSystem::SString& a = align->m_strText;
    if (a == u"center" || a == u"right" || a == u"left") {
      AlignLines(first, a == u"right" ? 1 : a == u"center" ? 2 : 0);
    }
  }
  Restore(saved);
  return result;
}

int MessageLayout::LayoutStyle(const SXMLDocument* element, unsigned depth) {
  const SavedState saved = Save();
  ZGLSkinManager* skin = m_message.GetAttachedSkin();
  const SSystem::SString id = element->GetAttrString(u"id");
  // Without a skin, or with an id the skin does not declare, the children are laid out in the
  // style already in force.
  const SXMLDocument* declared = skin != nullptr ? skin->GetDeclaredStyle(id.GetString()) : nullptr;
  if (declared != nullptr) {
    ZGLSpriteText::TextStyle style;
    SSystem::SString face;
    style.ReadXML(face, declared);
    Lock lock(&m_message, __LINE__);
    m_message.TakeTextStyle(style);
    // The new style is loaded with the pen kept, so a styled stretch carries on in the middle of
    // the line.
    m_message.ResetLayoutState(true);
  }
  const int result = LayoutChildren(element, depth);
  Restore(saved);
  return result;
}

int MessageLayout::LayoutAligned(const SXMLDocument* element, unsigned depth, int type) {
  const size_t first = m_message.m_items.size();
  const int result = LayoutChildren(element, depth);
  AlignLines(first, type);
  return result;
}

// Lines are not recorded anywhere. They are found again as runs of neighbouring items with the
// same y, or the same x in vertical text. Each run is moved as a whole by one amount.
void MessageLayout::AlignLines(size_t from, int type) {
  Lock lock(&m_message, __LINE__);
  auto& items = m_message.m_items;
  const bool vertical = (m_message.m_context.flagVertical & 1) != 0;
  const ZGLRect& box = m_message.m_context.rectWritable;
  for (size_t a = from; a < items.size();) {
    const ZGLSpriteMessage::MessageItem& head = *items[a];
    size_t end = a + 1;
    while (end < items.size() && (vertical ? items[end]->x == head.x : items[end]->y == head.y)) {
      ++end;
    }
    const ZGLSpriteMessage::MessageItem& last = *items[end - 1];
    const int64_t length = vertical ? int64_t{last.y} + last.height - head.y : int64_t{last.x} + last.width - head.x;
    int64_t shift = vertical ? int64_t{box.bottom} - head.y - length : int64_t{box.right} - head.x - length;
    // With the box's right edge at 300, the first item at x = 0 and a length of 100, the free
    // space is 200. Type 1 moves the line by 200, type 2 by 100, and type 0 leaves it where it is.
    shift = type == 1 ? shift : type == 2 ? shift / 2 : 0;
    const int32_t move = ClampInt(shift);
    for (size_t i = a; i < end; ++i) {
      (vertical ? items[i]->y : items[i]->x) += move;
    }
    // The pen moves with the last line, so that content laid out next follows the moved text and
    // does not overlap it.
    if (end == items.size()) {
      (vertical ? m_message.m_context.ptNext.y : m_message.m_context.ptNext.x) += move;
    }
    a = end;
  }
  m_message.PostUpdate();
}

// Lays the children out as a trial and keeps the result if the items share one line. Otherwise the
// trial is removed, the line is broken and the children are laid out again. The second result is
// not checked, so a phrase longer than a whole line still wraps.
int MessageLayout::LayoutPhrase(const SXMLDocument* element, unsigned depth) {
  const SavedState saved = Save();
  const size_t first = m_message.m_items.size();
  const ZGLPoint pen = m_message.m_context.ptNext;
  int result = LayoutChildren(element, depth);
  auto& items = m_message.m_items;
  const bool vertical = (m_message.m_context.flagVertical & 1) != 0;
  bool oneLine = true;
  for (size_t i = first; i < items.size(); ++i) {
    oneLine = oneLine && (vertical ? items[i]->x == items[first]->x : items[i]->y == items[first]->y);
  }
  if (oneLine) {
    return result;
  }
  {
    Lock lock(&m_message, __LINE__);
    items.erase(items.begin() + static_cast<ptrdiff_t>(first), items.end());
    // The erased items may have owned the link under the mouse, so the pointer is cleared together
    // with them.
    m_message.m_pHoverLink = nullptr;
  }
  Restore(saved);
  {
    Lock lock(&m_message, __LINE__);
    // Restore keeps the current pen, which is now at the end of the removed trial. The pen saved
    // at the start has to be put back after it, or the break would begin from the wrong line.
    m_message.m_context.ptNext = pen;
  }
  BreakLine();
  result = LayoutChildren(element, depth);
  return result;
}

// The base text is laid out first as ordinary content. The reading is then laid out apart, in a
// context of its own, and its letters are spread evenly over the width of the base, or its height
// in vertical text. The message's pen does not move for the reading.
int MessageLayout::LayoutRuby(const SXMLDocument* element, unsigned depth) {
  const size_t first = m_message.m_items.size();
  const int result = LayoutChildren(element, depth);
  const SSystem::SString reading = element->GetAttrString(u"reading");
  const bool vertical = (m_message.m_context.flagVertical & 1) != 0;
  int64_t base = 0;
  ZGLFontStyle rubyFont;
  SSystem::SString rubyFace;
  ZGLLetteringContext context;
  context.SetDefaults();
  {
    Lock lock(&m_message, __LINE__);
    for (size_t i = first; i < m_message.m_items.size(); ++i) {
      base += vertical ? m_message.m_items[i]->height : m_message.m_items[i]->width;
    }
    rubyFont = m_message.m_style.ruby;
    rubyFace = m_message.m_strRubyFace;
    const int32_t pitch = m_message.m_context.pitchLine;
    // The separate box is practically unlimited, so the reading stays on one line. Where it lands
    // is worked out from the base items below.
    context.rectWritable = {0, 0, INT32_MAX, INT32_MAX};
    context.flagVertical = m_message.m_context.flagVertical;
    context.pitchLine =
        pitch != 0 ? std::max(rubyFont.nSize, ClampInt(int64_t{pitch} - m_message.m_font.nSize)) : rubyFont.nSize;
  }
  // With no base items, no reading or no extent to spread over, the base text stands alone.
  if (first == m_message.m_items.size() || reading.GetLength() == 0 || base <= 0) {
    return result;
  }
  // The style holds a bare pointer to the face text, so the local copy rubyFace must outlive the
  // use of this font.
  rubyFont.strFace = rubyFace.GetString();
  ZGLFont font;
  font.SetStyle(&rubyFont);
  ZGLLetterer letterer;
  letterer.LayoutText(&font, &context, reading.GetString());
  const ZGLLetterer::Decoration decoration = m_message.m_decoration.ToLetterer();
  letterer.DecorateLetters(&decoration, 0, -1);
  const unsigned n = letterer.GetLetterCount();
  if (n == 0) {
    return result;
  }
  Lock lock(&m_message, __LINE__);
  auto& items = m_message.m_items;
  // Reading items are appended to the same list below. This limit keeps the walk on the base
  // items.
  const size_t baseEnd = items.size();
  const double step = static_cast<double>(base + 1) / n;
  size_t walk = first;
  int64_t walked = 0;
  for (unsigned k = 0; k < n; ++k) {
    const ZGLLetterer::Letter& letter = letterer.GetLetter(k);
    const double center = step / 2 + step * k;
    auto extent = [&](size_t i) { return vertical ? items[i]->height : items[i]->width; };
    // Finds the base item under the centre of the reading letter. With two base letters 20 wide
    // and four reading letters, step is 41 / 4 = 10.25 and the third centre is 25.625. The walk
    // has passed the first base letter, so the third goes 5 pixels into the second. When the base
    // is on two lines, each reading letter takes the line of its own base letter.
    while (walk + 1 < baseEnd && walked + extent(walk) <= center) {
      walked += extent(walk);
      ++walk;
    }
    if (letter.pImage == nullptr || !HasItemRoom()) {
      continue;
    }
    const ZGLSpriteMessage::MessageItem& over = *items[walk];
    auto item = std::make_unique<ZGLSpriteMessage::MessageItem>();
    const double within = center - static_cast<double>(walked);
    if (vertical) {
      item->x = over.x;
      item->y = ClampInt(over.y + static_cast<int64_t>(within) - letter.pImage->height / 2);
      item->offsetX = ImageCorner(letter).x;
    } else {
      item->x = ClampInt(over.x + static_cast<int64_t>(within) - letter.pImage->width / 2);
      item->y = over.y;
      item->offsetY = ImageCorner(letter).y;
    }
    item->width = letter.advance;
    item->height = letter.cellHeight;
    // A reading letter shares the start time of the base letter below it and does not advance the
    // clock, so both appear together.
    item->msecStart = over.msecStart;
    item->image = PlaceImage(MessageLetterer::CopyLetterImage(letter));
    IncludeBound(ClampedRect(int64_t{item->x} + item->offsetX, int64_t{item->y} + item->offsetY,
                             letter.pImage->width, letter.pImage->height));
    items.push_back(std::move(item));
  }
  m_message.PostUpdate();
  return result;
}

// The whole link becomes a single item with three images, one per state, so it appears at once and
// takes one step of the clock. Its text is the first text child; other children are not laid out.
int MessageLayout::LayoutLink(const SXMLDocument* element) {
  const SXMLDocument* textNode = nullptr;
  for (const SXMLDocument* child : element->m_arrayChildren) {
    if (IsTextNode(child)) {
      textNode = child;
      break;
    }
  }
  if (textNode == nullptr) {
    return ZGLSpriteMessage::layoutContinue;
  }
  auto link = std::make_unique<ZGLSpriteMessage::LinkRecord>();
  link->href = element->GetAttrString(u"href");
  const uint32_t start = m_message.m_msecClock;
  const SSystem::SString& text = textNode->m_strText;
  // A link over the text cap is left out as a whole, where LayoutText would cut the text.
  if (m_message.m_nUnitsLaidOut + text.GetLength() > SSystem::kMaxMarkupUnits) {
    SSystem::Trace("ZGLSpriteMessage: more than %u units of text; the rest is dropped\n",
                   static_cast<unsigned>(SSystem::kMaxMarkupUnits));
    return ZGLSpriteMessage::layoutFull;
  }
  m_message.m_nUnitsLaidOut += text.GetLength();
  ZGLLetterer letterer;
  const unsigned laid = letterer.LayoutText(m_message.m_pFont, &m_message.m_context, text.GetString());
  const bool vertical = (m_message.m_context.flagVertical & 1) != 0;
  const int32_t pitch = m_message.m_context.pitchLine;
  for (unsigned i = 0; i < letterer.GetLetterCount(); ++i) {
    const ZGLLetterer::Letter& l = letterer.GetLetter(i);
    // In horizontal text the cell is at least as high as the line pitch, so the link's area and
    // its underline follow the line height and not just the letters.
    const int32_t height = vertical ? l.cellHeight : std::max(l.cellHeight, pitch);
    const ZGLRect cell = {l.x, l.y, ClampInt(int64_t{l.x} + l.advance - 1), ClampInt(int64_t{l.y} + height - 1)};
    // Cells on the same line are joined into one run, and a new line starts another. A link that
    // wraps once therefore has two runs.
    if (!link->runs.empty() && (vertical ? link->runs.back().left == cell.left : link->runs.back().top == cell.top)) {
      ZGLRect& run = link->runs.back();
      run = {std::min(run.left, cell.left), std::min(run.top, cell.top), std::max(run.right, cell.right),
             std::max(run.bottom, cell.bottom)};
    } else {
      link->runs.push_back(cell);
    }
  }
  ZGLImageRect bound = {0, 0, 0, 0};
  letterer.GetBoundingRect(&bound);
  if (letterer.MergeLetters() != 0) {
    return laid < text.GetLength() ? ZGLSpriteMessage::layoutFull : ZGLSpriteMessage::layoutContinue;
  }
  ZGLLetterer::Letter merged = letterer.GetLetter(0);
  ZGLPoint at = ImageCorner(merged);
  ZGLImageBuffer* buffer = merged.pImage;
  // An extra reference keeps the merged image alive after ClearLetters below. CoverRect may give
  // it up in exchange for a larger buffer, and the last one is released after the three states are
  // made.
  __atomic_add_fetch(&buffer->nRefCount, 1, __ATOMIC_RELAXED);
  for (const ZGLRect& run : link->runs) {
    // The run's bottom edge is inclusive, so the line lies one pixel above the last row: a cell at
    // y = 10 with height 16 has bottom 25 and is underlined at row 24.
    const int32_t row = ClampInt(int64_t{run.bottom} - 1);
    buffer = CoverRect(buffer, &at, {run.left, row, run.right, row});
    // The line goes into the plain image before any decoration, so each state's decoration covers
    // the line together with the letters.
    DrawUnderline(buffer, at, row, run.left, run.right);
  }
  letterer.ClearLetters(0);
  ZGLLetterer decorator;
  ZGLPoint tops[3] = {};
  for (int j = 0; j < 3; ++j) {
    ZGLLetterer::Letter source = {buffer, at.x, at.y, 0, 0, 0, 0, 0};
    ZGLLetterer::Letter copy = {};
    // Each state decorates its own copy, because the next one has to start from the undecorated
    // image. If a copy cannot be made, that state is left without an image.
    ZGLImageBuffer* own = zglCreateImageBuffer(buffer, 0);
    if (own != nullptr) {
      zglCopyImageBuffer(own, buffer, 0, 0, nullptr);
      source.pImage = own;
      copy = source;
      const ZGLLetterer::Decoration decoration = m_message.m_style.link[j].ToLetterer();
      decorator.DecorateLetter(&decoration, &copy);
      tops[j] = ImageCorner(copy);
      link->images[j] = PlaceImage(MessageLetterer::CopyLetterImage(copy));
      zglReleaseImageBuffer(copy.pImage);
    }
  }
  zglReleaseImageBuffer(buffer);
  for (int j = 0; j < 3; ++j) {
    link->origins[j] = {ClampInt(int64_t{tops[0].x} - tops[j].x), ClampInt(int64_t{tops[0].y} - tops[j].y)};
  }
  Lock lock(&m_message, __LINE__);
  if (bound.w > 0 && bound.h > 0) {
    IncludeBound(ClampedRect(bound.x, bound.y, bound.w, bound.h));
  }
  if (!HasItemRoom()) {
    return ZGLSpriteMessage::layoutFull;
  }
  auto item = std::make_unique<ZGLSpriteMessage::MessageItem>();
  item->x = merged.x;
  item->y = merged.y;
  // The item keeps the merged letter's position, and the offset leads from there to the corner of
  // the normal state's decorated image.
  item->offsetX = ClampInt(int64_t{tops[0].x} - merged.x);
  item->offsetY = ClampInt(int64_t{tops[0].y} - merged.y);
  item->width = merged.advance;
  item->height = merged.cellHeight;
  item->msecStart = start;
  item->link = std::move(link);
  m_message.m_items.push_back(std::move(item));
  AdvanceClock(m_message.m_action.msecPerChar);
  m_message.PostUpdate();
  return laid < text.GetLength() ? ZGLSpriteMessage::layoutFull : ZGLSpriteMessage::layoutContinue;
}

int MessageLayout::LayoutPicture(const SXMLDocument* element) {
  ZGLSkinManager* skin = m_message.GetAttachedSkin();
  if (skin == nullptr) {
    return ZGLSpriteMessage::layoutContinue;
  }
  ZGLImageObject* image = skin->GetImage(element->GetAttrString(u"id").GetString());
  if (image == nullptr) {
    return ZGLSpriteMessage::layoutContinue;
  }
  AddPicture(image, ClampInt(element->GetAttrNumber(u"pitch", 0)), ClampInt(element->GetAttrNumber(u"offset_x", 0)),
             ClampInt(element->GetAttrNumber(u"offset_y", 0)));
  return ZGLSpriteMessage::layoutContinue;
}

void MessageLayout::AddPicture(ZGLImageObject* image, int32_t pitch, int32_t offsetX, int32_t offsetY) {
  auto item = std::make_unique<ZGLSpriteMessage::MessageItem>();
  // The item takes a reference of its own, leaving the skin's image with the skin.
  item->image.reset(image->NewReference(nullptr, -1, 0));
  if (item->image == nullptr) {
    return;
  }
  const ZGLSize size = item->image->GetSize();
  item->offsetX = offsetX;
  item->offsetY = offsetY;
  // A pitch replaces the picture's size for the layout, not for drawing. A 32x32 picture with
  // pitch 20 moves the pen by 20, while the bound below still covers 32x32.
  item->width = pitch != 0 ? pitch : size.w;
  item->height = pitch != 0 ? pitch : size.h;
  Lock lock(&m_message, __LINE__);
  if (!HasItemRoom()) {
    return;
  }
  ZGLLetteringContext& c = m_message.m_context;
  const bool vertical = (c.flagVertical & 1) != 0;
  item->x = c.ptNext.x;
  item->y = c.ptNext.y;
  item->msecStart = m_message.m_msecClock;
  const int32_t step = vertical ? item->height : item->width;
  // This refers to the pen itself, so after the line break below it reads the new position and the
  // second step is added to that.
  int32_t& along = vertical ? c.ptNext.y : c.ptNext.x;
  along = ClampInt(int64_t{along} + step);
  // The picture is measured by where the pen would end. With the right edge at 300, a pen at 290
  // and a step of 20, the pen would reach 310, so the picture starts the next line instead. This
  // is tested once: a picture wider than the line stays on that new line.
  if (along > (vertical ? c.rectWritable.bottom : c.rectWritable.right)) {
    const int32_t pitchLine = c.pitchLine != 0 ? c.pitchLine : (vertical ? item->width : item->height);
    if (vertical) {
      // Vertical text runs in columns from right to left, so the next column has a smaller x.
      c.ptNext = {ClampInt(int64_t{c.ptNext.x} - pitchLine), ClampInt(int64_t{c.rectWritable.top} + c.widthIndent)};
    } else {
      c.ptNext = {ClampInt(int64_t{c.rectWritable.left} + c.widthIndent), ClampInt(int64_t{c.ptNext.y} + pitchLine)};
    }
    item->x = c.ptNext.x;
    item->y = c.ptNext.y;
    along = ClampInt(int64_t{along} + step);
  }
  IncludeBound(ClampedRect(int64_t{item->x} + offsetX, int64_t{item->y} + offsetY, size.w, size.h));
  m_message.m_items.push_back(std::move(item));
  AdvanceClock(m_message.m_action.msecPerChar);
  const int64_t end = int64_t{m_message.m_msecClock} + m_message.m_action.msecFade;
  m_message.m_msecEnd = static_cast<uint32_t>(std::clamp<int64_t>(end, 0, UINT32_MAX));
  m_message.PostUpdate();
}

// The current values serve as defaults, so a missing attribute leaves that time unchanged.
// Negative times become 0. Move, zoom and turn are not affected, and the saved action returns even
// when the children filled the box.
int MessageLayout::LayoutSpeed(const SXMLDocument* element, unsigned depth) {
  const ZGLSpriteMessage::ViewActionStyle saved = m_message.m_action;
  {
    Lock lock(&m_message, __LINE__);
    ZGLSpriteMessage::ViewActionStyle& a = m_message.m_action;
    a.msecPerChar = std::max(ClampInt(element->GetAttrNumber(u"ms_per_char", a.msecPerChar)), 0);
    a.msecFade = std::max(ClampInt(element->GetAttrNumber(u"fade", a.msecFade)), 0);
  }
  const int result = LayoutChildren(element, depth);
  Lock lock(&m_message, __LINE__);
  m_message.m_action = saved;
  return result;
}

}  // namespace ZorvikGL
