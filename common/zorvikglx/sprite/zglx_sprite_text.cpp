// ZorvikGL::ZGLSpriteText and its text style.
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Turns a text and a style into one image and shows it as the sprite's picture. Styles come from
// XML, from a stored record or from a setter, and character sizes are clamped on those ways in.
// Changing the text, face or style updates the members under the sprite's lock and then calls
// RenderText, which lays out a snapshot without the lock and takes it again to swap images. A
// style only points at its face, so code that copies a style or changes the face string must point
// strFace at the owner's string again. The sprite owns the rendered image, and the base class's
// references to it are dropped before it is deleted.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteText, "ZorvikGL::ZGLSpriteText", ZGLSprite, zglNewSpriteText)

namespace {

using SSystem::SXMLDocument;

constexpr int64_t kTextDetachTimeout = 100;
// Four 32-bit words: box alignment, font styles, font size and a zero word. The lettering
// context's record starts right behind them.
constexpr unsigned kTextStyleHeadBytes = 16;
// The farthest a text image's corners may lie from the origin: its users
// negate its top-left corner and add its size and margins to it in 32 bits.
constexpr int64_t kTextImageReach = INT32_MAX / 2;

// Works in 64 bits so that the sum cannot overflow. The reach is 1073741823: from 1073741800 an
// extent of 23 still fits, while 24 is refused.
bool WithinTextReach(int64_t from, int64_t extent) {
  return from >= -kTextImageReach && from + extent <= kTextImageReach;
}

const SXMLDocument* FirstTextChild(const SXMLDocument* element, const char16_t* tag) {
  const int index = element->FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? element->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

// Saturates instead of wrapping: an attribute of 5000000000 becomes 2147483647. The current value
// serves as the default.
int32_t TextNumber(const SXMLDocument* element, const char16_t* name, int64_t current) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(element->GetAttrNumber(name, current), INT32_MIN, INT32_MAX));
}

// Sizes from outside are kept within what renders in reasonable memory.
int32_t ClampFontPixels(int32_t size) {
  return std::clamp(size, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
}

// "true" or "false" of a flag, its default the current state.
bool TextFlag(const SXMLDocument* element, const char16_t* name, bool current) {
  const SXMLDocument::AttributeValue* value = element->FindAttribute(name);
  // A present attribute with any other text, such as "1" or "yes", counts as false and does not
  // keep the current state.
  return value != nullptr ? value->m_strText == u"true" : current;
}

void ReadArrange(ZGLSpriteText::TextStyle& style, const SXMLDocument* arrange) {
  ZGLLetteringContext& c = style.context;
  if (const SXMLDocument::AttributeValue* value = arrange->FindAttribute(u"box_align")) {
    static const struct {
      const char16_t* word;
      uint32_t bits;
    } kWords[] = {{u"left", 0}, {u"right", 1}, {u"center", 2}, {u"top", 0}, {u"bottom", 0x10}, {u"vcenter", 0x20}};
    // A present attribute replaces the whole alignment, so the bits start from zero: "right
    // bottom" gives 0x01 | 0x10 = 0x11. "left" and "top" add no bits, and unknown words are
    // skipped.
    style.boxAlign = 0;
    SSystem::SStringParser parser(value->m_strText.GetString());
    for (;;) {
      parser.PassSpace();
      const SSystem::SString word = parser.GetToken();
      if (word.GetLength() == 0) {
        break;
      }
      for (const auto& known : kWords) {
        if (word == known.word) {
          style.boxAlign |= known.bits;
        }
      }
    }
  }
  if (const SXMLDocument::AttributeValue* value = arrange->FindAttribute(u"align")) {
    static const char16_t* const kAlign[] = {u"left", u"right", u"center", u"accordance"};
    // The position in kAlign is the value stored in typeAlignment, so the order of the words
    // matters. Each of these four also returns to horizontal writing, while an unknown word leaves
    // both fields as they were.
    for (uint16_t i = 0; i < 4; ++i) {
      if (value->m_strText == kAlign[i]) {
        c.typeAlignment = i;
        c.flagVertical = 0;
      }
    }
    if (value->m_strText == u"top") {
      c.typeAlignment = 0;
      c.flagVertical = 1;
    }
  }
  c.pitchLine = TextNumber(arrange, u"line_height", c.pitchLine);
  c.widthIndent = TextNumber(arrange, u"indent", c.widthIndent);
  c.pitchChar = TextNumber(arrange, u"pitch", c.pitchChar);
  c.pitchTab = TextNumber(arrange, u"tab_pitch", c.pitchTab);
  // Both edges of the rectangle are inclusive, hence the + 1. The size is taken before left and
  // top change, so moving the box alone keeps its size: from left 0 and right 99, left="10"
  // without a width gives right = 100 + 10 - 1 = 109.
  const int64_t width = int64_t{c.rectWritable.right} - c.rectWritable.left + 1;
  const int64_t height = int64_t{c.rectWritable.bottom} - c.rectWritable.top + 1;
  c.rectWritable.left = TextNumber(arrange, u"left", c.rectWritable.left);
  c.rectWritable.top = TextNumber(arrange, u"top", c.rectWritable.top);
  c.rectWritable.right = TextNumber(arrange, u"width", width) + c.rectWritable.left - 1;
  c.rectWritable.bottom = TextNumber(arrange, u"height", height) + c.rectWritable.top - 1;
}

}  // namespace

// --- Decoration.

void ZGLLetteringDecoration::ReadColorXML(uint32_t& color, const SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  const uint32_t rgb = static_cast<uint32_t>(element->GetAttrNumber(u"color", color & 0xFFFFFF)) & 0xFFFFFF;
  // Converts the stored alpha back to the 0 to 256 transparency scale: alpha 255 gives 0, alpha
  // 127 gives 128 and alpha 0 gives 256.
  const int64_t current = (255 - int64_t{color >> 24}) * 256 / 255;
  const int64_t t = std::clamp<int64_t>(element->GetAttrNumber(u"transparency", current), 0, 256);
  const auto opacity = static_cast<uint32_t>(256 - t);
  auto scale = [opacity](uint32_t channel) { return channel * opacity / 256; };
  // With colour 0xFF8040 and transparency 128 the opacity is 128, so alpha becomes 127 and the
  // channels 127, 64 and 32: 0x7F7F4020. Opacity 256 leaves the channels unchanged and gives alpha
  // 255.
  color = (opacity * 255 / 256) << 24 | scale(rgb >> 16 & 0xFF) << 16 | scale(rgb >> 8 & 0xFF) << 8 | scale(rgb & 0xFF);
}

// Children that are missing leave their part of the decoration alone. The second border has no
// element here and keeps its values.
void ZGLLetteringDecoration::ReadXML(const SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  if (const SXMLDocument* text = FirstTextChild(element, u"text")) {
    ReadColorXML(rgbaBody, text);
  }
  if (const SXMLDocument* shadow = FirstTextChild(element, u"shadow")) {
    ReadColorXML(rgbaShadow, shadow);
    ptShadow = {TextNumber(shadow, u"x", ptShadow.x), TextNumber(shadow, u"y", ptShadow.y)};
    // The flag follows the resulting alpha, so an invisible shadow is switched off. Transparency
    // 255 already does this: its opacity of 1 gives alpha 1 * 255 / 256 = 0.
    nFlags = (rgbaShadow >> 24) != 0 ? nFlags | flagShadow : nFlags & ~flagShadow;
  }
  if (const SXMLDocument* border = FirstTextChild(element, u"border")) {
    ReadColorXML(rgbaBorder, border);
    const bool shown = (rgbaBorder >> 24) != 0;
    // XML sets no width of its own: a visible border is 1 wide, an invisible one 0.
    widthBorder = shown ? 1 : 0;
    nFlags = shown ? nFlags | flagBorder : nFlags & ~flagBorder;
  }
}

// The reserved words are only carried through storage and are not passed on.
ZGLLetterer::Decoration ZGLLetteringDecoration::ToLetterer() const {
  ZGLLetterer::Decoration d = {};
  d.nFlags = nFlags;
  d.rgbaBody = rgbaBody;
  d.widthBorder = widthBorder;
  d.rgbaBorder = rgbaBorder;
  d.rgbaShadow = rgbaShadow;
  d.ptShadow = ptShadow;
  d.widthBorder2 = widthBorder2;
  d.rgbaBorder2 = rgbaBorder2;
  return d;
}

// The order of the words is the stored format, and Load must read the same order. Twelve words of
// 4 bytes fill kStoredBytes exactly, so out must have room for 48 bytes.
void ZGLLetteringDecoration::Store(uint8_t* out) const {
  const uint32_t words[12] = {nFlags,     rgbaBody,    static_cast<uint32_t>(widthBorder),
                              rgbaBorder, rgbaShadow,  static_cast<uint32_t>(ptShadow.x),
                              static_cast<uint32_t>(ptShadow.y), static_cast<uint32_t>(widthBorder2),
                              rgbaBorder2, reserved[0], reserved[1], reserved[2]};
  for (unsigned i = 0; i < 12; ++i) {
    OXMIR::StoreLittleEndian32(out + 4 * i, words[i]);
  }
}

// Takes the values as they stand, without range checks; in must hold 48 bytes. The reserved words
// are kept so that storing again writes them back unchanged.
void ZGLLetteringDecoration::Load(const uint8_t* in) {
  auto word = [in](unsigned i) { return OXMIR::LoadLittleEndian32(in + 4 * i); };
  nFlags = word(0);
  rgbaBody = word(1);
  widthBorder = static_cast<int32_t>(word(2));
  rgbaBorder = word(3);
  rgbaShadow = word(4);
  ptShadow = {static_cast<int32_t>(word(5)), static_cast<int32_t>(word(6))};
  widthBorder2 = static_cast<int32_t>(word(7));
  rgbaBorder2 = word(8);
  reserved[0] = word(9);
  reserved[1] = word(10);
  reserved[2] = word(11);
}

// --- Text style.

ZGLSpriteText::TextStyle::TextStyle() { context.SetDefaults(); }

int ZGLSpriteText::TextStyle::WriteTo(SSystem::SFileInterface& file) const {
  ZGLRecordWriter head;
  head.U32(boxAlign).U32(font.nStyles).I32(font.nSize).U32(0);
  bool complete = head.WriteTo(&file);
  // The write stands before the && so that it still runs after an earlier part fell short; only
  // the result remembers the failure.
  complete = context.WriteToFile(file) == 0 && complete;
  uint8_t decorationBytes[ZGLLetteringDecoration::kStoredBytes];
  decoration.Store(decorationBytes);
  complete = file.Write(decorationBytes, sizeof decorationBytes) == sizeof decorationBytes && complete;
  return complete ? 0 : 1;
}

int ZGLSpriteText::TextStyle::ReadFrom(SSystem::SFileInterface& file) {
  uint8_t bytes[kStoredBytes];
  // The record is read in one piece before any field is assigned, which is what leaves the style
  // untouched on a short stream.
  if (file.Read(bytes, kStoredBytes) != kStoredBytes) {
    return 1;
  }
  boxAlign = OXMIR::LoadLittleEndian32(bytes);
  font.nStyles = OXMIR::LoadLittleEndian32(bytes + 4);
  font.nSize = ClampFontPixels(static_cast<int32_t>(OXMIR::LoadLittleEndian32(bytes + 8)));
  // The record holds no face, so the caller must point strFace at its own string afterwards, as
  // ReadObject does.
  font.strFace = nullptr;
  SSystem::SMemoryReferenceFile record(bytes + kTextStyleHeadBytes, ZGLLetteringContext::kStoredBytes);
  context.ReadFromFile(record);
  decoration.Load(bytes + kTextStyleHeadBytes + ZGLLetteringContext::kStoredBytes);
  return 0;
}

// The caller must keep face alive and unchanged for as long as the style is used, or point strFace
// elsewhere. Without a "font" child neither face nor strFace is touched.
void ZGLSpriteText::TextStyle::ReadXML(SSystem::SString& face, const SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  if (const SXMLDocument* arrange = FirstTextChild(element, u"arrange")) {
    ReadArrange(*this, arrange);
  }
  if (const SXMLDocument* fontElement = FirstTextChild(element, u"font")) {
    ReadFontXML(font, face, fontElement);
  }
  decoration.ReadXML(element);
}

void ZGLSpriteText::ReadFontXML(ZGLFontStyle& font, SSystem::SString& face, const SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  if (const SXMLDocument::AttributeValue* value = element->FindAttribute(u"face")) {
    face = value->m_strText;
    // Must come before strFace is set below, since it may assign face anew and so invalidate an
    // earlier pointer into it.
    ResolveFaceList(face);
  } else if (font.strFace != face.GetString()) {
    face = font.strFace != nullptr ? font.strFace : u"";
  }
  font.strFace = face.GetString();
  font.nSize = ClampFontPixels(TextNumber(element, u"size", font.nSize));
  const bool bold = TextFlag(element, u"bold", (font.nStyles & 2) != 0);
  const bool italic = TextFlag(element, u"italic", (font.nStyles & 1) != 0);
  // Bit 1 is italic and bit 2 is bold; the other style bits pass through. Styles 6 with
  // bold="false" become 4.
  font.nStyles = (font.nStyles & ~3u) | (bold ? 2u : 0u) | (italic ? 1u : 0u);
}

void ZGLSpriteText::ResolveFaceList(SSystem::SString& face) {
  const std::u16string text(face.GetString(), face.GetLength());
  // A single name is taken as it is, without checking that such a font exists.
  if (text.find(u';') == std::u16string::npos) {
    return;
  }
  std::vector<std::u16string> candidates;
  for (size_t start = 0;;) {
    const size_t end = text.find(u';', start);
    // Names are split at each ';' without trimming, so a space after the separator belongs to the
    // next name and "a;;b" holds an empty name in the middle.
    candidates.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) {
      break;
    }
    start = end + 1;
  }
  SSystem::SObjectArray<SSystem::SString> families;
  ZGLFont::EnumerateFonts(families);
  auto known = [&families](const std::u16string& candidate) {
    {
      // The global lock guards the shared remap table and is held for this lookup only; families
      // is a local list and needs none.
      SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
      if (ZGLFont::m_pFontRemap != nullptr && ZGLFont::m_pFontRemap->Find(candidate.c_str()) >= 0) {
        return true;
      }
    }
    for (unsigned i = 0; i < families.GetLength(); ++i) {
      const SSystem::SString* family = families[i];
      if (family != nullptr && family->GetLength() == candidate.size() &&
          std::u16string(family->GetString(), family->GetLength()) == candidate) {
        return true;
      }
    }
    return false;
  };
  for (const std::u16string& candidate : candidates) {
    if (known(candidate)) {
      face = candidate.c_str();
      return;
    }
  }
  // The list had at least one ';', so there are at least two candidates and back() is valid.
  face = candidates.back().c_str();
}

// --- Text sprite.

ZGLSpriteText::ZGLSpriteText() : m_strFace(u"Default") {
  m_flagsUI |= uiHitTransparent;
  m_style.font.strFace = m_strFace.GetString();
}

ZGLSpriteText::ZGLSpriteText(const ZGLSpriteText& source)
    : ZGLSprite(source),
      m_strFace(source.m_strFace),
      m_strProhibition(source.m_strProhibition),
      m_style(source.m_style),
      m_strText(source.m_strText) {
  // The copied style still points at the source's face string, which may change or go away before
  // this sprite does.
  m_style.font.strFace = m_strFace.GetString();
  // Only a list held by the source itself needs a new pointer. The shared default stays as copied.
  if (source.m_style.context.strProhibition == source.m_strProhibition.GetString()) {
    m_style.context.strProhibition = m_strProhibition.GetString();
  }
  // The image is owned by one sprite, so the copy starts with a null m_pTextImage and renders its
  // own.
  RenderText();
}

ZGLSpriteText::~ZGLSpriteText() {
  DetachSyncTimeout(kTextDetachTimeout);
  // The references go first, because the base class's destructor runs after the image has been
  // deleted.
  SetImageReferences(nullptr, nullptr);
  delete m_pTextImage;
}

ZGLObject* ZGLSpriteText::Duplicate() { return new ZGLSpriteText(*this); }

SSystem::SString ZGLSpriteText::GetText() {
  AutoLock lock(this, __LINE__);
  return m_strText;
}

void ZGLSpriteText::SetText(const char16_t* text) {
  {
    AutoLock lock(this, __LINE__);
    m_strText = text != nullptr ? text : u"";
  }
  // Called after the lock's scope has closed, so that the layout does not run with the sprite
  // locked.
  RenderText();
}

void ZGLSpriteText::SetTextFont(const char16_t* face, int size) {
  {
    AutoLock lock(this, __LINE__);
    if (face != nullptr) {
      m_strFace = face;
      // The assignment may have moved the string's buffer, so the pointer is taken again.
      m_style.font.strFace = m_strFace.GetString();
    }
    if (size != 0) {
      m_style.font.nSize = ClampFontPixels(size);
    }
  }
  RenderText();
}

void ZGLSpriteText::SetTextStyle(const TextStyle& style) {
  {
    AutoLock lock(this, __LINE__);
    // Both texts are copied before any member changes: style may be this sprite's own, from
    // GetTextStyle, and its pointers may lead into the very strings assigned below.
    const SSystem::SString face(style.font.strFace != nullptr ? style.font.strFace : u"");
    const char16_t* prohibition = style.context.strProhibition;
    // Null and the shared default need no copy; the pointer copied with the style is kept for
    // them.
    const bool ownProhibition = prohibition != nullptr && prohibition != g_szDefaultProhibition;
    const SSystem::SString prohibitionCopy(ownProhibition ? prohibition : u"");
    m_style = style;
    // Held as every other way of setting it holds it, and as a stored style
    // reads back.
    m_style.font.nSize = ClampFontPixels(style.font.nSize);
    m_strFace = face;
    m_style.font.strFace = m_strFace.GetString();
    if (ownProhibition) {
      m_strProhibition = prohibitionCopy;
      m_style.context.strProhibition = m_strProhibition.GetString();
    }
  }
  RenderText();
}

ZGLImage* ZGLSpriteText::CreateTextImage(ZGLPoint* topLeft, const TextStyle& style, const char16_t* text) {
  const ZGLRect& box = style.context.rectWritable;
  // The edges are inclusive, so right == left is still a box one pixel wide; only right < left is
  // empty.
  if (text == nullptr || text[0] == 0 || box.right < box.left || box.bottom < box.top) {
    return nullptr;
  }
  ZGLFont font;
  font.SetStyle(&style.font);
  ZGLLetteringContext context = style.context;
  // Layout starts at the box's top-left corner, whatever position the style's context carried.
  context.ptNext = {context.rectWritable.left, context.rectWritable.top};
  ZGLLetterer letterer;
  letterer.LayoutText(&font, &context, text);
  // The letters must merge into one, since only letter 0 is decorated and copied below.
  if (letterer.GetLetterCount() == 0 || letterer.MergeLetters() != 0) {
    return nullptr;
  }
  const ZGLLetterer::Decoration decoration = style.decoration.ToLetterer();
  letterer.DecorateLetters(&decoration, 0, -1);
  const ZGLLetterer::Letter& letter = letterer.GetLetter(0);
  const ZGLImageBuffer* source = letter.pImage;
  if (source == nullptr || source->pPixels == nullptr || source->width <= 0 || source->height <= 0) {
    return nullptr;
  }
  // A box at the ends of the coordinate range (a stored or scripted style)
  // lays letters out at clamped places: no image stands there.
  const int64_t left = int64_t{letter.x} + letter.originX;
  const int64_t top = int64_t{letter.y} + letter.originY;
  if (!WithinTextReach(left, source->width) || !WithinTextReach(top, source->height)) {
    return nullptr;
  }
  auto* image = new ZGLImage;
  if (image->CreateBuffer(source->width, source->height, source->format, source->depth) != 0) {
    delete image;
    return nullptr;
  }
  ZGLImageInfo info;
  uint8_t* pixels = image->LockBuffer(&info, lockWrite, nullptr);
  if (pixels == nullptr) {
    delete image;
    return nullptr;
  }
  // Rows are copied one by one because the two buffers may have different pitches. Only the pixels
  // move: 100 pixels at depth 32 are 400 bytes a row.
  const auto rowBytes = static_cast<size_t>(source->width) * (source->depth / 8);
  for (int y = 0; y < source->height; ++y) {
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * info.pitchLine,
                source->pPixels + static_cast<ptrdiff_t>(y) * source->pitchLine, rowBytes);
  }
  image->UnlockBuffer(lockWrite);
  *topLeft = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
  // The caller owns the image. topLeft is written on this path only, so it keeps its value
  // whenever null is returned.
  return image;
}

void ZGLSpriteText::RenderText() {
  TextStyle style;
  SSystem::SString face;
  SSystem::SString text;
  {
    AutoLock lock(this, __LINE__);
    style = m_style;
    face = m_strFace;
    text = m_strText;
  }
  // The copied style points at m_strFace, which another thread may assign once the lock is
  // released; the local copy stays put during layout.
  style.font.strFace = face.GetString();
  ZGLPoint topLeft = {0, 0};
  ZGLImage* image = CreateTextImage(&topLeft, style, text.GetString());
  AutoLock lock(this, __LINE__);
  // The sprite must let go of the old image before it is deleted.
  SetImage(nullptr, nullptr);
  delete m_pTextImage;
  m_pTextImage = image;
  // With nothing to show, the sprite stays without an image and its centre position is left alone.
  if (image == nullptr) {
    return;
  }
  SetImage(image, nullptr);
  const ZGLRect& r = style.context.rectWritable;
  const ZGLSize size = image->GetSize();
  // Negating the corner puts the image where the layout placed it within the style's coordinates.
  double x = -topLeft.x;
  double y = -topLeft.y;
  // Box size minus image size, computed in double so that wide boxes cannot overflow. Edges 0 and
  // 199 with an image 50 wide leave 199 - 0 - 50 + 1 = 150; it is negative when the image is
  // larger than the box.
  const double freeWidth = static_cast<double>(r.right) - r.left - size.w + 1;
  const double freeHeight = static_cast<double>(r.bottom) - r.top - size.h + 1;
  const uint32_t horizontal = style.boxAlign & alignBoxHorzMask;
  const uint32_t vertical = style.boxAlign & alignBoxVertMask;
  // Moving the centre left moves the image right. With 150 free and a corner at 0, centring gives
  // x = -75 and right alignment x = -150. Any other value in the nibble places the image as left
  // alignment does.
  x -= horizontal == alignBoxRight ? freeWidth : horizontal == alignBoxCenter ? freeWidth / 2 : 0.0;
  y -= vertical == alignBoxBottom ? freeHeight : vertical == alignBoxVCenter ? freeHeight / 2 : 0.0;
  SetCenterPosition(x, y);
  PostUpdate();
}

int ZGLSpriteText::WriteObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::WriteObject(file) != 0) {
    return 1;
  }
  AutoLock lock(this, __LINE__);
  const int style = m_style.WriteTo(*file);
  ZGLRecordWriter strings;
  strings.String(m_strFace).String(m_strText);
  // The strings are written even when the style fell short; either failure gives 1. ReadObject
  // expects this order: style, face, text.
  return strings.WriteTo(file) && style == 0 ? 0 : 1;
}

int ZGLSpriteText::ReadObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::ReadObject(file) != 0) {
    return 1;
  }
  // Style, face and text are read into locals first, so a failure among them leaves the sprite's
  // own as they were.
  TextStyle style;
  SSystem::SString face;
  SSystem::SString text;
  if (style.ReadFrom(*file) != 0 || !zglReadBoundedString(file, face, SSystem::kMaxStreamTextUnits) ||
      !zglReadBoundedString(file, text, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  {
    AutoLock lock(this, __LINE__);
    m_style = style;
    // The record holds no prohibition list, so a sprite that had its own list reads back with the
    // shared default.
    m_style.context.strProhibition = g_szDefaultProhibition;
    m_strFace = face;
    m_style.font.strFace = m_strFace.GetString();
    m_strText = text;
  }
  RenderText();
  return 0;
}

}  // namespace ZorvikGL
