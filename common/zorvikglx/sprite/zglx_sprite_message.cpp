// ZorvikGL::ZGLSpriteMessage: styles, clocks, drawing, links and stored
// data. The markup layout is in zglx_sprite_message_layout.cpp.
#include "common/zorvikglx/sprite/zglx_sprite_message.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_message_layout.h"
#include "common/zorvikglx/sprite/zglx_sprite_message_letterer.h"

namespace ZorvikGL {

// Shows a marked-up message as positioned images that appear over time, and saves and restores it.
// Added markup is copied into m_markup and laid out by MessageLayout, after which
// AlignBoxVertically shifts the items inside the writable box. FrameUpdate moves m_msecCurrent
// towards m_msecEnd, and drawing shows the items whose start time has come. The mouse handlers
// find a link by its runs and switch its state, which picks the image drawn. Style records hold
// raw pointers into the message's own strings, so PointStyleAtStrings has to follow a change to
// those strings. Saved data holds the markup rather than the items, and ReadObject lays it out
// again before it puts back the stored clocks and pen.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMessage, "ZorvikGL::ZGLSpriteMessage", ZGLSprite, zglNewSpriteMessage)

namespace {

using SSystem::SXMLDocument;

constexpr int64_t kMessageDetachTimeout = 100;
// Turns zRotation, which is held in degrees, into the radians that std::cos and std::sin take.
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Items laid out at the far end of the pen's range (a stored pen) stay
// there: their corners are held at the ends of the 32-bit range.
int32_t HeldCoordinate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Gives the element child with this tag, or null when FindChild reports a negative index. The
// result still belongs to element.
const SXMLDocument* FirstMessageChild(const SXMLDocument* element, const char16_t* tag) {
  const int index = element->FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? element->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

// Ruby letters take two fifths of the body size in integer arithmetic, so a size of 24 gives 48 /
// 5 = 9. A negative size keeps its sign: -24 gives -9.
int32_t RubySizeOf(int32_t size) { return 2 * size / 5; }

// Writes eight 4-byte fields, 32 bytes in all, the last one a zero word. LoadAction reads them in
// the same order, and ReadObject loads exactly 32 bytes for them, so the three must change
// together.
void StoreAction(ZGLRecordWriter& out, const ZGLSpriteMessage::ViewActionStyle& a) {
  out.I32(a.msecPerChar).I32(a.msecFade).F32(a.vMove[0]).F32(a.vMove[1]).F32(a.vZoom[0]).F32(a.vZoom[1]);
  out.F32(a.zRotation).U32(0);
}

void LoadAction(ZGLRecordReader& in, ZGLSpriteMessage::ViewActionStyle& a) {
  a.msecPerChar = in.I32();
  a.msecFade = in.I32();
  a.vMove[0] = in.F32();
  a.vMove[1] = in.F32();
  a.vZoom[0] = in.F32();
  a.vZoom[1] = in.F32();
  a.zRotation = in.F32();
  // The trailing zero word is read and dropped so that the reader ends level with what StoreAction
  // wrote.
  in.U32();
}

// Grows bound to cover r. The first rectangle replaces bound outright, so a starting value such as
// {0, 0, -1, -1} does not drag the result towards the origin.
void Include(ZGLRect& bound, bool& has, const ZGLRect& r) {
  if (!has) {
    bound = r;
    has = true;
    return;
  }
  bound.left = std::min(bound.left, r.left);
  bound.top = std::min(bound.top, r.top);
  bound.right = std::max(bound.right, r.right);
  bound.bottom = std::max(bound.bottom, r.bottom);
}

// Empties the document first, so null markup leaves it empty and returns false. The true result
// means only that parsing was run; it does not report how the parse went.
bool ParseMarkup(SXMLDocument& document, const char16_t* markup) {
  document.RemoveContents();
  if (markup == nullptr) {
    return false;
  }
  SSystem::SStringParser parser(markup);
  SXMLDocument::EntityTable entities;
  document.ParseContents(parser, entities, nullptr);
  return true;
}

}  // namespace

// --- Records.

ZGLSpriteMessage::MessageStyle::MessageStyle() {
  // The default ruby size follows the default body size, by the same rule that TakeTextStyle
  // applies later.
  ruby.nSize = RubySizeOf(text.font.nSize);
  // The link array is indexed by link state: normal, focus, pushing. The ARGB defaults are opaque
  // blue, red and yellow.
  link[0].rgbaBody = 0xFF0000FF;
  link[1].rgbaBody = 0xFFFF0000;
  link[2].rgbaBody = 0xFFFFFF00;
}

// Returns 0 on success and 1 on failure. The text style goes first, then ruby styles, ruby size
// and a zero word, then the three link decorations; ReadFrom relies on this order. Font face names
// are not part of the ruby record.
int ZGLSpriteMessage::MessageStyle::WriteTo(SSystem::SFileInterface& file) const {
  bool complete = text.WriteTo(file) == 0;
  ZGLRecordWriter rest;
  rest.U32(ruby.nStyles).I32(ruby.nSize).U32(0);
  for (const ZGLLetteringDecoration& decoration : link) {
    uint8_t bytes[ZGLLetteringDecoration::kStoredBytes];
    decoration.Store(bytes);
    rest.Bytes(bytes, sizeof bytes);
  }
  // The write stands before the test of complete, so the second part is written even when the text
  // style failed.
  return rest.WriteTo(&file) && complete ? 0 : 1;
}

int ZGLSpriteMessage::MessageStyle::ReadFrom(SSystem::SFileInterface& file) {
  // The text style is read into a copy, so a failure in either part leaves this record as it was.
  ZGLSpriteText::TextStyle readText = text;
  ZGLRecordReader rest;
  // 12 bytes cover the ruby styles, the ruby size and the zero word; the three decorations follow
  // them.
  if (readText.ReadFrom(file) != 0 || !rest.Load(&file, 12 + 3 * ZGLLetteringDecoration::kStoredBytes)) {
    return 1;
  }
  text = readText;
  ruby.nStyles = rest.U32();
  // The size comes from a file, so it is held to the same range as sizes set through the style
  // methods. Negative sizes are allowed.
  ruby.nSize = std::clamp(rest.I32(), -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
  // No ruby face is stored in this record, so the pointer is cleared and the owner has to supply
  // one. ReadObject does so through m_strRubyFace.
  ruby.strFace = nullptr;
  rest.U32();
  for (ZGLLetteringDecoration& decoration : link) {
    uint8_t bytes[ZGLLetteringDecoration::kStoredBytes];
    rest.Bytes(bytes, sizeof bytes);
    decoration.Load(bytes);
  }
  return 0;
}

// A link item draws the image of its current state and ignores the plain image. The result may be
// null, and the drawing and measuring code skips such items.
ZGLImageObject* ZGLSpriteMessage::MessageItem::GetDrawnImage() const {
  if (link != nullptr) {
    const int state = std::clamp(link->state, 0, 2);
    return link->images[state].get();
  }
  return image.get();
}

// --- Letter atlas.

ZGLSpriteMessage::LetterAtlas::LetterAtlas(int32_t width, int32_t height)
    : m_size{std::clamp(width, 1, SSystem::kMaxImageSide), std::clamp(height, 1, SSystem::kMaxImageSide)} {
  m_pImage = std::make_unique<ZGLImage>();
  // When the buffer cannot be created the atlas stays without an image, and Place then returns
  // null for each request.
  if (m_pImage->CreateBuffer(m_size.w, m_size.h, formatARGB, 32) != 0) {
    m_pImage.reset();
  }
  Clear();
}

ZGLSpriteMessage::LetterAtlas::~LetterAtlas() = default;

void ZGLSpriteMessage::LetterAtlas::Clear() {
  // The area is fixed: the allocator's first placement takes the whole side.
  m_pAllocator = std::make_unique<ZGLAreaAllocator>(0, m_size, m_size);
  if (m_pImage == nullptr) {
    return;
  }
  ZGLImageInfo info;
  uint8_t* pixels = m_pImage->LockBuffer(&info, lockWrite, nullptr);
  if (pixels == nullptr) {
    return;
  }
  // Rows are cleared one by one because the pitch can differ from width * 4. Zero in a 32-bit ARGB
  // pixel is fully transparent.
  for (int y = 0; y < info.height; ++y) {
    std::memset(pixels + static_cast<ptrdiff_t>(y) * info.pitchLine, 0, static_cast<size_t>(info.width) * 4);
  }
  m_pImage->UnlockBuffer(lockWrite);
}

// Copies the image into a free cell and returns a new reference to that part of the atlas. Null
// means that the image was not placed: no atlas buffer, no image, an empty or oversized image, no
// room, or a failed copy.
ZGLImageObject* ZGLSpriteMessage::LetterAtlas::Place(ZGLImageObject* image) {
  if (m_pImage == nullptr || image == nullptr) {
    return nullptr;
  }
  const ZGLSize size = image->GetSize();
  // Two pixels per side are kept back for the border, so an atlas 64 pixels wide takes images up
  // to 62 pixels wide.
  if (size.w <= 0 || size.h <= 0 || size.w > m_size.w - 2 || size.h > m_size.h - 2) {
    return nullptr;
  }
  if (m_pAllocator->GetRoot() == nullptr) {
    // The first placement fixes the area at the atlas's full size.
    ZGLAreaAllocator::AreaNode* whole = m_pAllocator->Allocate(m_size.w, m_size.h);
    if (whole == nullptr) {
      return nullptr;
    }
    m_pAllocator = std::make_unique<ZGLAreaAllocator>(0, m_size, m_size);
  }
  // The cell has a one-pixel border on each side, which keeps neighbouring images apart. A 20 x 30
  // image takes a 22 x 32 cell; if that lies at (0, 0), the pixels go to {1, 1, 20, 30}.
  ZGLAreaAllocator::AreaNode* node = m_pAllocator->Allocate(size.w + 2, size.h + 2);
  if (node == nullptr) {
    return nullptr;
  }
  const ZGLImageRect place = {node->rcPlaced.x + 1, node->rcPlaced.y + 1, size.w, size.h};
  if (place.x + place.w > m_size.w - 1 || place.y + place.h > m_size.h - 1 ||
      m_pImage->CopyImage(image, place.x, place.y) != 0) {
    return nullptr;
  }
  return m_pImage->NewReference(&place, -1, 0);
}

// --- Construction.

ZGLSpriteMessage::ZGLSpriteMessage() : m_strFace(u"Default"), m_strRubyFace(u"Default") {
  // The style has to point at the strings before the layout state is reset, since ResetLayoutState
  // copies the style's pointers into m_context and m_font.
  PointStyleAtStrings();
  ResetLayoutState(false);
}

// Copies the content, clocks and layout state, so the copy can go on revealing and adding where
// the source stands. The font cache, the letter atlas and the hovered link are not carried over.
ZGLSpriteMessage::ZGLSpriteMessage(const ZGLSpriteMessage& source)
    : ZGLSprite(source),
      m_rectBound(source.m_rectBound),
      m_bBound(source.m_bBound),
      m_msecEnd(source.m_msecEnd),
      m_msecClock(source.m_msecClock),
      m_msecCurrent(source.m_msecCurrent),
      m_nSpeedRatio(source.m_nSpeedRatio),
      m_strFace(source.m_strFace),
      m_strRubyFace(source.m_strRubyFace),
      m_strProhibition(source.m_strProhibition),
      m_style(source.m_style),
      m_action(source.m_action),
      m_refSkin(source.m_refSkin),
      m_context(source.m_context),
      m_decoration(source.m_decoration),
      m_strCurrentFace(source.m_strCurrentFace),
      m_font(source.m_font),
      m_markup(source.m_markup),
      m_nUnitsLaidOut(source.m_nUnitsLaidOut) {
  // The member-wise copies of m_style, m_context and m_font still hold pointers into the source's
  // strings. These steps turn them to the copy's own strings, which would otherwise depend on the
  // source staying alive.
  PointStyleAtStrings();
  m_context.strProhibition = m_style.text.context.strProhibition;
  m_font.strFace = m_strCurrentFace.GetString();
  SelectCurrentFont();
  for (const auto& item : source.m_items) {
    auto copy = std::make_unique<MessageItem>();
    copy->x = item->x;
    copy->y = item->y;
    copy->offsetX = item->offsetX;
    copy->offsetY = item->offsetY;
    copy->width = item->width;
    copy->height = item->height;
    copy->msecStart = item->msecStart;
    if (item->image != nullptr) {
      // The copy owns a new reference object, so both messages can release their items
      // independently.
      copy->image.reset(item->image->NewReference(nullptr, -1, 0));
    }
    if (item->link != nullptr) {
      copy->link = std::make_unique<LinkRecord>();
      // m_pHoverLink is not copied, so the links start as normal. A copied focus state would have
      // no hovered link to end it.
      copy->link->state = linkNormal;
      copy->link->runs = item->link->runs;
      copy->link->href = item->link->href;
      for (int j = 0; j < 3; ++j) {
        copy->link->origins[j] = item->link->origins[j];
        if (item->link->images[j] != nullptr) {
          copy->link->images[j].reset(item->link->images[j]->NewReference(nullptr, -1, 0));
        }
      }
    }
    m_items.push_back(std::move(copy));
  }
}

// Detaching is done in the destructor body, while the items, fonts and other members still exist.
ZGLSpriteMessage::~ZGLSpriteMessage() { DetachSyncTimeout(kMessageDetachTimeout); }

ZGLObject* ZGLSpriteMessage::Duplicate() { return new ZGLSpriteMessage(*this); }

const char16_t* ZGLSpriteMessage::GetTypeName() { return u"MessageSprite"; }

// --- Styles and state.

void ZGLSpriteMessage::PointStyleAtStrings() {
  m_style.text.font.strFace = m_strFace.GetString();
  m_style.ruby.strFace = m_strRubyFace.GetString();
  m_style.text.context.strProhibition =
      m_strProhibition.GetLength() != 0 ? m_strProhibition.GetString() : g_szDefaultProhibition;
}

// Makes m_pFont and m_pGlyphs match m_strCurrentFace and the size and styles in m_font. A cached
// entry with the same three values is reused; otherwise one is added or, at the limit, the last
// one is changed. Both pointers are borrowed from m_fonts.
void ZGLSpriteMessage::SelectCurrentFont() {
  m_font.strFace = m_strCurrentFace.GetString();
  for (FontEntry& entry : m_fonts) {
    if (entry.size == m_font.nSize && entry.styles == m_font.nStyles && entry.face == m_strCurrentFace) {
      m_pFont = entry.font.get();
      m_pGlyphs = entry.glyphs.get();
      return;
    }
  }
  if (m_fonts.size() >= kMaxCachedFonts) {
    // Full: the last entry is selected anew (entries are never freed while
    // the message lives, so a layout in progress keeps its font).
    FontEntry& last = m_fonts.back();
    last.face = m_strCurrentFace;
    last.size = m_font.nSize;
    last.styles = m_font.nStyles;
    last.font->SetStyle(&m_font);
    // The cached glyphs belong to the entry's former face, size or styles and cannot serve the new
    // one.
    last.glyphs->Clear();
    m_pFont = last.font.get();
    m_pGlyphs = last.glyphs.get();
    return;
  }
  auto font = std::make_unique<ZGLFont>();
  font->SetStyle(&m_font);
  auto glyphs = std::make_unique<MessageGlyphs>();
  m_pFont = font.get();
  m_pGlyphs = glyphs.get();
  // Moving the unique_ptr values, or a later growth of the vector, does not move the font and
  // glyph objects, so the two raw pointers taken above stay valid.
  m_fonts.push_back({m_strCurrentFace, m_font.nSize, m_font.nStyles, std::move(font), std::move(glyphs)});
}

// Brings the running context, decoration and font back to the message style, undoing changes made
// during layout. With keepPen the pen position survives; otherwise it returns to the style's own
// start point.
void ZGLSpriteMessage::ResetLayoutState(bool keepPen) {
  const ZGLPoint pen = m_context.ptNext;
  m_context = m_style.text.context;
  if (keepPen) {
    m_context.ptNext = pen;
  }
  m_decoration = m_style.text.decoration;
  m_strCurrentFace = m_strFace;
  m_font = m_style.text.font;
  SelectCurrentFont();
}

// Takes over a text style and derives the ruby font from it, so callers that want another ruby
// font must set it afterwards. The layout state is not touched here. Callers hold the lock.
void ZGLSpriteMessage::TakeTextStyle(const ZGLSpriteText::TextStyle& style) {
  const SSystem::SString face(style.font.strFace != nullptr ? style.font.strFace : u"");
  const char16_t* rules = style.context.strProhibition;
  // The default rules are recorded as an empty string, which PointStyleAtStrings and ReadObject
  // turn back into the default pointer.
  m_strProhibition = rules != nullptr && rules != g_szDefaultProhibition ? rules : u"";
  m_style.text = style;
  m_style.text.font.nSize = std::clamp(style.font.nSize, -ZGLSpriteText::kMaxFontPixels,
                                       ZGLSpriteText::kMaxFontPixels);
  m_strFace = face;
  m_style.ruby = m_style.text.font;
  m_style.ruby.nSize = RubySizeOf(m_style.text.font.nSize);
  m_strRubyFace = face;
  // Until this call m_style still holds the caller's pointers, which need not outlive the call.
  PointStyleAtStrings();
}

// Affects what is added from now on: items already laid out stay as they are, while the pen goes
// back to the style's start. The ruby font is derived anew from the text font.
void ZGLSpriteMessage::SetTextStyle(const ZGLSpriteText::TextStyle& style) {
  AutoLock lock(this, __LINE__);
  TakeTextStyle(style);
  ResetLayoutState(false);
}

void ZGLSpriteMessage::SetMessageStyle(const MessageStyle& style) {
  AutoLock lock(this, __LINE__);
  TakeTextStyle(style.text);
  ResetLayoutState(false);
  // Set after TakeTextStyle, which has just filled the ruby face and size with values derived from
  // the text font.
  m_strRubyFace = style.ruby.strFace != nullptr ? style.ruby.strFace : u"";
  m_style.ruby = style.ruby;
  m_style.ruby.nSize = std::clamp(style.ruby.nSize, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
  for (int j = 0; j < 3; ++j) {
    m_style.link[j] = style.link[j];
  }
  PointStyleAtStrings();
}

// The face and rule pointers in the returned record refer to this message's strings, so they hold
// only while those strings stay unchanged.
ZGLSpriteMessage::MessageStyle ZGLSpriteMessage::GetMessageStyle() {
  AutoLock lock(this, __LINE__);
  return m_style;
}

void ZGLSpriteMessage::SetViewActionStyle(const ViewActionStyle& style) {
  AutoLock lock(this, __LINE__);
  m_action = style;
}

ZGLSpriteMessage::ViewActionStyle ZGLSpriteMessage::GetViewActionStyle() {
  AutoLock lock(this, __LINE__);
  return m_action;
}

// Overrides the derived ruby font. A later SetTextStyle derives it again and drops what was set
// here.
void ZGLSpriteMessage::SetRubyFontStyle(const ZGLFontStyle& font) {
  AutoLock lock(this, __LINE__);
  m_strRubyFace = font.strFace != nullptr ? font.strFace : u"";
  m_style.ruby = font;
  m_style.ruby.nSize = std::clamp(font.nSize, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
  PointStyleAtStrings();
}

void ZGLSpriteMessage::AttachSkin(ZGLSkinManager* skin) {
  AutoLock lock(this, __LINE__);
  m_refSkin.Attach(static_cast<ZGLObject*>(skin));
}

ZGLSkinManager* ZGLSpriteMessage::GetAttachedSkin() {
  AutoLock lock(this, __LINE__);
  return vkl_cast<ZGLSkinManager>(m_refSkin.GetTarget());
}

void ZGLSpriteMessage::CreateLetterAtlas(int32_t width, int32_t height) {
  AutoLock lock(this, __LINE__);
  // With two pixels or fewer on a side the border would leave no room for an image, so such a size
  // means no atlas at all.
  if (width <= 2 || height <= 2) {
    m_pAtlas.reset();
    return;
  }
  m_pAtlas = std::make_unique<LetterAtlas>(width, height);
}

// The two strings own the face names that style points to, so the caller has to keep them as long
// as style is used. A null element changes nothing.
void ZGLSpriteMessage::ReadMessageStyleXML(MessageStyle& style, SSystem::SString& face, SSystem::SString& rubyFace,
                                           const SXMLDocument* element) {
  if (element == nullptr) {
    return;
  }
  style.text.ReadXML(face, element);
  // Ruby starts from the text font just read, at two fifths of its size, and a ruby child then
  // changes that. Ruby values held in style before the call are lost even without such a child.
  style.ruby = style.text.font;
  style.ruby.nSize = RubySizeOf(style.text.font.nSize);
  rubyFace = style.text.font.strFace != nullptr ? style.text.font.strFace : u"";
  style.ruby.strFace = rubyFace.GetString();
  if (const SXMLDocument* ruby = FirstMessageChild(element, u"ruby")) {
    ZGLSpriteText::ReadFontXML(style.ruby, rubyFace, ruby);
  }
  if (const SXMLDocument* link = FirstMessageChild(element, u"link")) {
    static const char16_t* const kStates[] = {u"normal", u"focus", u"pushing"};
    for (int j = 0; j < 3; ++j) {
      style.link[j].ReadXML(FirstMessageChild(link, kStates[j]));
    }
  }
}

// --- Messages.

void ZGLSpriteMessage::ClearLocked(bool keepMarkup) {
  // Posted first, while the items and the bound still describe the picture that is about to go.
  PostUpdate();
  m_items.clear();
  m_bBound = false;
  // Edges are inclusive, so right = left - 1 describes an empty rectangle.
  m_rectBound = {0, 0, -1, -1};
  m_msecEnd = m_msecClock = m_msecCurrent = 0;
  // The current letter decoration is carried across the reset, so a colour set with SetLetterColor
  // still holds for the next message.
  const ZGLLetteringDecoration decoration = m_decoration;
  ResetLayoutState(false);
  m_decoration = decoration;
  if (!keepMarkup) {
    m_markup.RemoveContents();
  }
  // The pointer referred to a record owned by one of the items just destroyed.
  m_pHoverLink = nullptr;
  m_nUnitsLaidOut = 0;
  if (m_pAtlas != nullptr) {
    m_pAtlas->Clear();
  }
}

void ZGLSpriteMessage::ClearMessage() {
  AutoLock lock(this, __LINE__);
  ClearLocked(false);
}

void ZGLSpriteMessage::AddMessageXML(const char16_t* markup) {
  SXMLDocument document;
  if (ParseMarkup(document, markup)) {
    AddMessageDocument(&document);
  }
}

// Builds a text node directly instead of parsing, so characters such as < are taken as plain text.
// Null adds an empty text node.
void ZGLSpriteMessage::AddMessageText(const char16_t* text) {
  SXMLDocument node;
  node.m_nKind = SXMLDocument::nodeText;
  node.m_strText = text != nullptr ? text : u"";
  AddMessageDocument(&node);
}

// Records the markup and then lays it out. The caller keeps its document: m_markup gets copies,
// and the layout reads the original, which must therefore live until this returns.
void ZGLSpriteMessage::AddMessageDocument(const SXMLDocument* document) {
  if (document == nullptr) {
    return;
  }
  {
    AutoLock lock(this, __LINE__);
    auto append = [this](const SXMLDocument* node) {
      auto* copy = new SXMLDocument(*node);
      m_markup.m_arrayChildren.Add(copy);
    };
    // Children of a root are added one by one, so m_markup stays a flat list of top-level nodes
    // however many calls built it. MarkupText walks that list.
    if (document->m_nKind == SXMLDocument::nodeRoot) {
      for (const SXMLDocument* child : document->m_arrayChildren) {
        if (child != nullptr) {
          append(child);
        }
      }
    } else {
      append(document);
    }
  }
  LayoutAdded(document);
}

// Lays out nodes without recording them in m_markup, which is why SetTextFont calls it directly.
// It runs after the caller's lock has been released.
void ZGLSpriteMessage::LayoutAdded(const SXMLDocument* node) {
  const bool atlas = m_pAtlas != nullptr;
  if (atlas) {
    // While the count is above zero FrameUpdate leaves the reveal clock alone, so it does not
    // advance during a layout that uses the atlas.
    m_nBusy.fetch_add(1);
  }
  MessageLayout layout(*this);
  layout.LayoutNode(node, 0);
  AlignBoxVertically();
  if (atlas) {
    m_nBusy.fetch_sub(1);
  }
}

// Moves the laid-out items as one block to the bottom or middle of the writable box; other
// alignments, or a message with nothing to show, change nothing. GetCircumscribedRect takes the
// lock again, so the same thread must be able to lock twice.
void ZGLSpriteMessage::AlignBoxVertically() {
  AutoLock lock(this, __LINE__);
  const uint32_t vertical = m_style.text.boxAlign & ZGLSpriteText::alignBoxVertMask;
  ZGLRect r;
  if ((vertical != ZGLSpriteText::alignBoxBottom && vertical != ZGLSpriteText::alignBoxVCenter) ||
      !GetCircumscribedRect(&r)) {
    return;
  }
  const ZGLRect& box = m_style.text.context.rectWritable;
  // For a box from 0 to 99, bottom alignment of content ending at 39 shifts it by 99 - 0 - 39 =
  // 60. Centring content from 10 to 39 gives (99 + 10 - 0 - 39) / 2 - 10 = 25, so it lands on 35
  // to 64 with 35 pixels on both sides. Content already in place yields 0.
  const int64_t shift = vertical == ZGLSpriteText::alignBoxBottom
                            ? int64_t{box.bottom} - box.top - r.bottom
                            : (int64_t{box.bottom} + r.top - box.top - r.bottom) / 2 - r.top;
  const auto dy = static_cast<int32_t>(std::clamp<int64_t>(shift, INT32_MIN / 2, INT32_MAX / 2));
  for (auto& item : m_items) {
    item->y += dy;
    if (item->link != nullptr) {
      // The runs are the areas tested by FindLinkAt, so they have to move with the images or
      // clicks would miss the visible link.
      for (ZGLRect& run : item->link->runs) {
        run.top += dy;
        run.bottom += dy;
      }
    }
  }
  if (m_bBound) {
    m_rectBound.top += dy;
    m_rectBound.bottom += dy;
  }
  PostUpdate();
}

// Shows the whole message at once by moving the clock to the end; items still within their fade
// time at that point keep their partial effect.
void ZGLSpriteMessage::FlushMessage() {
  AutoLock lock(this, __LINE__);
  m_msecCurrent = m_msecEnd;
  PostUpdate();
}

bool ZGLSpriteMessage::IsMessagePending() {
  AutoLock lock(this, __LINE__);
  return m_msecCurrent < m_msecEnd;
}

// The ratio is a fixed-point factor with 256 as normal speed: 512 doubles it, 0 stops the reveal,
// and 0x10000 or more shows everything at the next frame.
void ZGLSpriteMessage::SetMessageSpeedRatio(uint32_t ratio) {
  AutoLock lock(this, __LINE__);
  m_nSpeedRatio = ratio;
}

uint32_t ZGLSpriteMessage::GetLetterColor() {
  AutoLock lock(this, __LINE__);
  return m_decoration.rgbaBody;
}

void ZGLSpriteMessage::SetLetterColor(uint32_t argb) {
  AutoLock lock(this, __LINE__);
  m_decoration.rgbaBody = argb;
}

SSystem::SString ZGLSpriteMessage::GetText() {
  AutoLock lock(this, __LINE__);
  return MarkupText(m_markup);
}

// Replaces the whole message. Clearing and adding lock separately, and null markup leaves the
// message empty.
void ZGLSpriteMessage::SetText(const char16_t* markup) {
  ClearMessage();
  AddMessageXML(markup);
}

// Changes face, size or both and lays the existing markup out again. Null keeps the face and 0
// keeps the size. The ruby face follows the new face, but the ruby size stays.
void ZGLSpriteMessage::SetTextFont(const char16_t* face, int size) {
  SXMLDocument markup;
  {
    AutoLock lock(this, __LINE__);
    if (face != nullptr) {
      SSystem::SString resolved(face);
      ZGLSpriteText::ResolveFaceList(resolved);
      m_strFace = resolved;
      m_strRubyFace = resolved;
      PointStyleAtStrings();
    }
    if (size != 0) {
      m_style.text.font.nSize = std::clamp(size, -ZGLSpriteText::kMaxFontPixels, ZGLSpriteText::kMaxFontPixels);
    }
    ClearLocked(true);
    // A private copy is laid out after the lock is released, through LayoutAdded rather than
    // AddMessageDocument, which would append the same nodes to m_markup a second time.
    markup.CopyFrom(m_markup);
  }
  LayoutAdded(&markup);
  // The text was on display before the change, so it is shown in full rather than revealed from
  // the start again.
  FlushMessage();
}

// --- Queries.

bool ZGLSpriteMessage::GetCircumscribedRect(ZGLRect* rect) {
  AutoLock lock(this, __LINE__);
  bool has = false;
  ZGLRect r = {0, 0, -1, -1};
  for (const auto& item : m_items) {
    ZGLImageObject* image = item->GetDrawnImage();
    const ZGLSize size = image != nullptr ? image->GetSize() : ZGLSize{0, 0};
    if (size.w <= 0 || size.h <= 0) {
      continue;
    }
    const int64_t left = int64_t{item->x} + item->offsetX;
    const int64_t top = int64_t{item->y} + item->offsetY;
    // Edges are inclusive: an image 20 wide at x = 5 covers 5 to 24.
    Include(r, has, {HeldCoordinate(left), HeldCoordinate(top), HeldCoordinate(left + size.w - 1),
                     HeldCoordinate(top + size.h - 1)});
  }
  if (has) {
    *rect = r;
  }
  return has;
}

unsigned ZGLSpriteMessage::GetMessageCharacterCount() {
  AutoLock lock(this, __LINE__);
  return static_cast<unsigned>(m_items.size());
}

ZGLPoint ZGLSpriteMessage::GetNextMessagePoint() {
  AutoLock lock(this, __LINE__);
  return m_context.ptNext;
}

// Copies the placement and start time only. The image and link stay with the message, since the
// item owns them, and the members of the same name in out are not changed.
bool ZGLSpriteMessage::GetItemPlace(unsigned index, MessageItem* out) {
  AutoLock lock(this, __LINE__);
  if (index >= m_items.size()) {
    return false;
  }
  const MessageItem& item = *m_items[index];
  out->x = item.x;
  out->y = item.y;
  out->offsetX = item.offsetX;
  out->offsetY = item.offsetY;
  out->width = item.width;
  out->height = item.height;
  out->msecStart = item.msecStart;
  return true;
}

// Null means either a bad index or an item without a link. The record belongs to the item and goes
// away when the message is cleared.
ZGLSpriteMessage::LinkRecord* ZGLSpriteMessage::GetItemLink(unsigned index) {
  AutoLock lock(this, __LINE__);
  return index < m_items.size() ? m_items[index]->link.get() : nullptr;
}

uint32_t ZGLSpriteMessage::GetCurrentTime() {
  AutoLock lock(this, __LINE__);
  return m_msecCurrent;
}

uint32_t ZGLSpriteMessage::GetEndTime() {
  AutoLock lock(this, __LINE__);
  return m_msecEnd;
}

uint32_t ZGLSpriteMessage::GetLayoutClock() {
  AutoLock lock(this, __LINE__);
  return m_msecClock;
}

// --- Reveal and drawing.

void ZGLSpriteMessage::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  if (m_nBusy.load() != 0 || m_msecCurrent >= m_msecEnd) {
    return;
  }
  if (m_nSpeedRatio >= 0x10000) {
    m_msecCurrent = m_msecEnd;
  } else {
    // The product is taken in 64 bits before the shift. At ratio 512 a 16 ms frame gives 16 * 512
    // >> 8 = 32 ms, and the minimum below stops the clock exactly at the end.
    const uint64_t step = (uint64_t{msecElapsed} * m_nSpeedRatio) >> 8;
    m_msecCurrent = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_msecCurrent} + step, m_msecEnd));
  }
  PostUpdate();
}

// Adds one item to the list, or nothing when it has no image or its start time lies ahead. An item
// younger than msecFade is drawn with the entry effect; an older one is painted plainly at its
// place.
void ZGLSpriteMessage::AppendItemDraw(ZGLDrawImageParamList* list, const MessageItem& item,
                                      std::vector<ZGLAffine>& affines, unsigned index) {
  ZGLImageObject* image = item.GetDrawnImage();
  if (image == nullptr || item.msecStart > m_msecCurrent) {
    return;
  }
  ZGLPoint origin = {0, 0};
  if (item.link != nullptr) {
    // The origin is the point of this state's image that goes to the item's place, so images with
    // different margins can keep the text in one spot as the state changes.
    origin = item.link->origins[std::clamp(item.link->state, 0, 2)];
  }
  const int32_t left = HeldCoordinate(int64_t{item.x} + item.offsetX - origin.x);
  const int32_t top = HeldCoordinate(int64_t{item.y} + item.offsetY - origin.y);
  ZGLPaintParam param{};
  param.nFlags = paintDelayable;
  const uint32_t t = m_msecCurrent - item.msecStart;
  if (m_action.msecFade <= 0 || t >= static_cast<uint32_t>(m_action.msecFade)) {
    param.ptPaint = {left, top};
    list->AppendImage(&param, image, nullptr);
    return;
  }
  const auto fade = static_cast<uint32_t>(m_action.msecFade);
  // Runs from 256, invisible, down to 0. With a fade of 200 and t = 50 it is 256 - 50 * 256 / 200
  // = 192. At the very start the value is 256 and the item is left out.
  param.nTransparency = 256 - static_cast<uint32_t>(uint64_t{t} * 256 / fade);
  if (param.nTransparency >= 256) {
    return;
  }
  // The effect eases out with the square of the remaining time. At t = 50 of 200, v is 0.75 and u
  // is 0.5625, so a zoom of 2 is drawn at 1.5625 and a move of 40 is off by 22.5 pixels. As u
  // nears 0 the item settles in its plain place.
  const double v = 1.0 - static_cast<double>(t) / fade;
  const double u = v * v;
  const ZGLSize size = image->GetSize();
  const double sx = (m_action.vZoom[0] - 1.0) * u + 1.0;
  const double sy = (m_action.vZoom[1] - 1.0) * u + 1.0;
  const double angle = m_action.zRotation * u * kDegreesToRadians;
  const double cx = left + size.w / 2.0 + m_action.vMove[0] * u;
  const double cy = top + size.h / 2.0 + m_action.vMove[1] * u;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  ZGLAffine& a = affines[index];
  a.a11 = static_cast<float>(c * sx);
  a.a21 = static_cast<float>(s * sx);
  a.a12 = static_cast<float>(-s * sy);
  a.a22 = static_cast<float>(c * sy);
  // Chooses the translation that puts the image's centre at (cx, cy), so zoom and turn act around
  // the centre. For a width of 10, a scale of 2, no turn and cx = 100 it is 100 - 10 = 90, and the
  // image spans 90 to 110.
  a.a13 = static_cast<float>(cx - a.a11 * size.w / 2.0 - a.a12 * size.h / 2.0);
  a.a23 = static_cast<float>(cy - a.a21 * size.w / 2.0 - a.a22 * size.h / 2.0);
  param.pAffine = &a;
  list->AppendImage(&param, image, nullptr);
}

void ZGLSpriteMessage::BuildDrawList(ZGLDrawImageParamList* list) {
  std::vector<ZGLAffine> affines(m_items.size(), kIdentityAffine);
  for (unsigned i = 0; i < m_items.size(); ++i) {
    AppendItemDraw(list, *m_items[i], affines, i);
  }
}

void ZGLSpriteMessage::DrawChildren(ZGLPaintContextInterface* context, int view) {
  // The base class goes first, so the message's items are painted over what it draws.
  ZGLSprite::DrawChildren(context, view);
  ZGLDrawImageParamList list;
  BuildDrawList(&list);
  list.PaintTo(context);
}

void ZGLSpriteMessage::DrawChildrenToImageList(ZGLDrawImageParamList* list, int view) {
  ZGLSprite::DrawChildrenToImageList(list, view);
  BuildDrawList(list);
}

// Reports the area to repaint in the parent's coordinates: the message bound, widened for the
// entry effect, joined with the base class's area. The result is false only when the bound cannot
// be transformed and the base has no area either.
bool ZGLSpriteMessage::GetUpdateRect(ZGLRect* rect) {
  ZGLRect base = {0, 0, -1, -1};
  const bool hasBase = ZGLSprite::GetUpdateRect(&base);
  ZGLRect r;
  {
    AutoLock lock(this, __LINE__);
    if (m_bBound) {
      const double size = m_style.text.font.nSize;
      // Stored bounds, zooms and moves may lie anywhere: the sums are taken
      // in 64 bits and held to the rectangle's range.
      auto held = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
      auto whole = [](double v) { return std::isfinite(v) ? std::llround(std::clamp(v, -4e9, 4e9)) : 0; };
      // The margin allows for letters enlarged on entry: a zoom of 2 at size 24 gives 24 pixels,
      // and a rotation adds another 24.
      int64_t f = whole((m_action.vZoom[0] - 1.0) * size);
      if (std::fabs(m_action.zRotation) > 1e-5) {
        f += static_cast<int64_t>(size);
      }
      const int64_t mx = whole(m_action.vMove[0]);
      const int64_t my = whole(m_action.vMove[1]);
      // A move widens just the side it comes from: -30 in x takes 30 off the left edge and leaves
      // the right edge alone, +30 does the reverse.
      r = {held(int64_t{m_rectBound.left} - f + std::min<int64_t>(mx, 0)),
           held(int64_t{m_rectBound.top} - f + std::min<int64_t>(my, 0)),
           held(int64_t{m_rectBound.right} + f + 1 + std::max<int64_t>(mx, 0)),
           held(int64_t{m_rectBound.bottom} + f + 1 + std::max<int64_t>(my, 0))};
    } else {
      const ZGLRect& box = m_style.text.context.rectWritable;
      // Without a bound the area shrinks to the box's top left corner, which with inclusive edges
      // is a single pixel.
      r = {box.left, box.top, box.left, box.top};
    }
  }
  if (!TransformRectToParent(&r)) {
    if (hasBase) {
      *rect = base;
    }
    return hasBase;
  }
  // r already holds a valid area, so Include must join base to it rather than replace it. The base
  // rectangle is merged untransformed, as one already in the parent's coordinates.
  bool has = true;
  if (hasBase) {
    Include(r, has, base);
  }
  *rect = r;
  return true;
}

// --- Links.

ZGLSpriteMessage::LinkRecord* ZGLSpriteMessage::FindLinkAt(double x, double y) {
  const auto px = static_cast<int32_t>(std::lround(x));
  const auto py = static_cast<int32_t>(std::lround(y));
  for (const auto& item : m_items) {
    if (item->link == nullptr) {
      continue;
    }
    for (const ZGLRect& run : item->link->runs) {
      if (px >= run.left && px <= run.right && py >= run.top && py <= run.bottom) {
        return item->link.get();
      }
    }
  }
  return nullptr;
}

// Accepts null, so OnMouseMove can call it for both the old and the new link without testing, and
// asks for a repaint only when the state really changes.
void ZGLSpriteMessage::SetLinkState(LinkRecord* link, int state) {
  if (link != nullptr && link->state != state) {
    link->state = state;
    PostUpdateRect(nullptr);
  }
}

// A link's runs count as part of the sprite even where the base class would report no hit.
bool ZGLSpriteMessage::IsHitSprite(double x, double y) {
  {
    AutoLock lock(this, __LINE__);
    if (FindLinkAt(x, y) != nullptr) {
      return true;
    }
  }
  return ZGLSprite::IsHitSprite(x, y);
}

bool ZGLSpriteMessage::OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) {
  {
    AutoLock lock(this, __LINE__);
    LinkRecord* link = FindLinkAt(x, y);
    // Acts only when the link under the pointer changes, so moving within a pressed link keeps it
    // pressed. Leaving makes it normal and coming back gives focus, so a release there no longer
    // counts as a click.
    if (link != m_pHoverLink) {
      SetLinkState(m_pHoverLink, linkNormal);
      m_pHoverLink = link;
      SetLinkState(link, linkFocus);
      PostUpdateRect(nullptr);
    }
  }
  return ZGLSprite::OnMouseMove(x, y, flags, extra);
}

void ZGLSpriteMessage::OnMouseLeave(uint64_t flags, uint64_t extra) {
  {
    AutoLock lock(this, __LINE__);
    if (m_pHoverLink != nullptr) {
      SetLinkState(m_pHoverLink, linkNormal);
      m_pHoverLink = nullptr;
      PostUpdateRect(nullptr);
    }
  }
  ZGLSprite::OnMouseLeave(flags, extra);
}

bool ZGLSpriteMessage::OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) {
  AutoLock lock(this, __LINE__);
  LinkRecord* link = FindLinkAt(x, y);
  // A press counts only on the link that a mouse move has already brought into focus. Any other
  // press may take the key focus and returns false.
  if (link != nullptr && link == m_pHoverLink && link->state == linkFocus) {
    SetLinkState(link, linkPushing);
    return true;
  }
  if ((m_flagsUI & uiFocusable) != 0) {
    SetKeyFocus();
  }
  return false;
}

bool ZGLSpriteMessage::OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) {
  AutoLock lock(this, __LINE__);
  LinkRecord* link = FindLinkAt(x, y);
  // A click needs the press and the release on the same link without leaving it in between, since
  // OnMouseMove and OnMouseLeave end the pushing state.
  if (link == nullptr || link != m_pHoverLink || link->state != linkPushing) {
    return false;
  }
  OnClickLink(link);
  SetLinkState(link, linkFocus);
  return true;
}

void ZGLSpriteMessage::OnClickLink(LinkRecord* link) {
  if (link != nullptr && link->href.GetLength() != 0) {
    SSystem::OpenShellFile(link->href.GetString(), nullptr, nullptr, 0);
  }
}

// --- Stored data.

int ZGLSpriteMessage::WriteObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::WriteObject(file) != 0) {
    return 1;
  }
  AutoLock lock(this, __LINE__);
  ZGLRecordWriter head;
  head.U32(m_msecEnd).U32(m_msecClock).U32(m_msecCurrent).U32(m_nSpeedRatio);
  head.String(m_strFace).String(m_strRubyFace).String(m_strProhibition);
  bool complete = head.WriteTo(file);
  complete = m_style.WriteTo(*file) == 0 && complete;
  ZGLRecordWriter rest;
  StoreAction(rest, m_action);
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  ZGLSkinManager* skin = vkl_cast<ZGLSkinManager>(m_refSkin.GetTarget());
  // The skin is stored by the name that the current mapper gives it. Without a mapper or a skin
  // the name is empty, and ReadObject then attaches none.
  rest.String(mapper != nullptr && skin != nullptr ? mapper->GetObjectName(static_cast<ZGLObject*>(skin)) : SSystem::SString());
  complete = rest.WriteTo(file) && complete;
  complete = m_context.WriteToFile(*file) == 0 && complete;
  uint8_t decoration[ZGLLetteringDecoration::kStoredBytes];
  m_decoration.Store(decoration);
  ZGLRecordWriter tail;
  tail.Bytes(decoration, sizeof decoration).String(MarkupText(m_markup));
  complete = tail.WriteTo(file) && complete;
  return complete ? 0 : 1;
}

// Reads the message's parts into locals and applies them once they have been read in full, so a
// short or bad record returns 1 without changing the message's own members, though the base class
// may have been read by then.
int ZGLSpriteMessage::ReadObject(SSystem::SFileInterface* file) {
  if (ZGLSprite::ReadObject(file) != 0) {
    return 1;
  }
  ZGLRecordReader clocks;
  if (!clocks.Load(file, 16)) {
    return 1;
  }
  const uint32_t end = clocks.U32();
  const uint32_t clock = clocks.U32();
  const uint32_t current = clocks.U32();
  const uint32_t ratio = clocks.U32();
  SSystem::SString face;
  SSystem::SString rubyFace;
  SSystem::SString rules;
  if (!zglReadBoundedString(file, face, SSystem::kMaxStreamTextUnits) ||
      !zglReadBoundedString(file, rubyFace, SSystem::kMaxStreamTextUnits) ||
      !zglReadBoundedString(file, rules, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  MessageStyle style;
  ZGLRecordReader rest;
  if (style.ReadFrom(*file) != 0 || !rest.Load(file, 32)) {
    return 1;
  }
  ViewActionStyle action;
  LoadAction(rest, action);
  SSystem::SString skinName;
  if (!zglReadBoundedString(file, skinName, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  // The stored context is read over a copy of the style's. It holds the pen as it stood when
  // saving and is put back after the layout.
  ZGLLetteringContext context = style.text.context;
  uint8_t decorationBytes[ZGLLetteringDecoration::kStoredBytes];
  SSystem::SString markupText;
  if (context.ReadFromFile(*file) != 0 || file->Read(decorationBytes, sizeof decorationBytes) != sizeof decorationBytes ||
      !zglReadBoundedString(file, markupText, SSystem::kMaxMarkupUnits)) {
    return 1;
  }
  ZGLSkinManager* skin = nullptr;
  if (ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
      mapper != nullptr && skinName.GetLength() != 0) {
    skin = vkl_cast<ZGLSkinManager>(mapper->FindObject(skinName.GetString()));
  }
  SXMLDocument markup;
  ParseMarkup(markup, markupText.GetString());
  {
    AutoLock lock(this, __LINE__);
    // Done first so that the new style meets an empty message with its clocks at zero.
    ClearLocked(false);
    // The style was read without usable face and rule pointers. They are set to the local strings
    // here, and TakeTextStyle copies the text into the message's own.
    style.text.font.strFace = face.GetString();
    style.text.context.strProhibition = rules.GetLength() != 0 ? rules.GetString() : g_szDefaultProhibition;
    TakeTextStyle(style.text);
    // The stored ruby values come after TakeTextStyle, which has just derived a ruby font from the
    // text font.
    m_strRubyFace = rubyFace;
    m_style.ruby.nStyles = style.ruby.nStyles;
    m_style.ruby.nSize = style.ruby.nSize;
    for (int j = 0; j < 3; ++j) {
      m_style.link[j] = style.link[j];
    }
    PointStyleAtStrings();
    m_action = action;
    m_refSkin.Attach(static_cast<ZGLObject*>(skin));
    ResetLayoutState(false);
    // Loaded after ResetLayoutState, which would overwrite it with the style's decoration, and
    // before the layout that uses it.
    m_decoration.Load(decorationBytes);
  }
  AddMessageDocument(&markup);
  AutoLock lock(this, __LINE__);
  // The stored clocks replace what the new layout left, so a message saved half revealed resumes
  // at the same moment.
  m_msecEnd = end;
  m_msecClock = clock;
  m_msecCurrent = current;
  m_nSpeedRatio = ratio;
  m_context = context;
  // The context was copied from the local style, so its rule pointer has to be set to the text
  // this message owns.
  m_context.strProhibition = m_style.text.context.strProhibition;
  PostUpdate();
  return 0;
}

// Writes the top-level nodes one after another without a root around them, the form that
// ParseMarkup reads back. A message without markup gives an empty string.
SSystem::SString ZGLSpriteMessage::MarkupText(SXMLDocument& markup) {
  SSystem::SSmartBuffer buffer;
  for (SXMLDocument* node : markup.m_arrayChildren) {
    if (node != nullptr) {
      node->WriteNode(&buffer, -1, SSystem::SString::CHARSET_UTF8);
    }
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  if (!bytes.empty()) {
    buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  SSystem::SString text;
  if (!bytes.empty()) {
    text.DecodeText(SSystem::SString::CHARSET_UTF8, bytes.data(), static_cast<int>(bytes.size()));
  }
  return text;
}

}  // namespace ZorvikGL
