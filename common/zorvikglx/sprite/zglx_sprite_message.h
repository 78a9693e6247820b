// ZorvikGL::ZGLSpriteMessage: running text written in a small XML markup.
// Every letter, ruby letter, inline picture and link becomes one laid-out
// item with its own start time on the layout clock; the frame update moves
// the current time on and items appear one after another, each fading in
// with an optional move, zoom and turn.
//
// The markup changes font, size, colours and line height for a stretch
// ("font", "style"), aligns lines ("center", "right", "left"), keeps a
// phrase on one line ("phrase"), sets readings over characters ("ruby"),
// makes links ("a"), inserts skin pictures ("xfont"), changes the reveal
// speed ("speed"), pauses ("wait") and breaks lines ("br"). Markup comes
// from scripts and documents: its depth, its length and the number of items
// are capped, and past a cap the layout stops as for text that does not fit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_reference.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace ZorvikGL {

class ZGLAreaAllocator;
class ZGLLetterer;
class ZGLSkinManager;
class MessageGlyphs;

class ZORVIK_API ZGLSpriteMessage : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteMessage, ZGLSprite)

 public:
  // Link states.
  static constexpr int linkNormal = 0;
  static constexpr int linkFocus = 1;
  static constexpr int linkPushing = 2;
  // Results of the layout of one node: go on, or the box is full.
  static constexpr int layoutContinue = 0;
  static constexpr int layoutFull = 2;

  // The text style with the ruby font and the decorations of a link's three
  // states. The face texts are the owner's.
  struct ZORVIK_API MessageStyle {
    ZGLSpriteText::TextStyle text;
    ZGLFontStyle ruby = {0, 6, u"Default"};
    ZGLLetteringDecoration link[3];
    MessageStyle();
    // The text style's 136 bytes, the ruby font's style and size and a zero
    // word for its face, then the three link decorations (292 bytes). 1
    // when a write fell short.
    int WriteTo(SSystem::SFileInterface& file) const;
    // The same: both faces come back null, the rule text stays. 1, with the
    // style unchanged, when the stream ends early.
    int ReadFrom(SSystem::SFileInterface& file);
  };

  // How an item enters: the time between two items' starts, its fade-in
  // time, and the offset, zoom and turn it starts from.
  struct ViewActionStyle {
    static constexpr unsigned kStoredBytes = 28;
    int32_t msecPerChar = 0;
    int32_t msecFade = 0;
    float vMove[2] = {0.0f, 0.0f};
    float vZoom[2] = {1.0f, 1.0f};
    float zRotation = 0.0f;
  };

  struct LinkRecord {
    int state = linkNormal;
    std::vector<ZGLRect> runs;  // inclusive, one per line piece of the link text
    std::unique_ptr<ZGLImageObject> images[3];
    // Where each state image's top-left lies from state 0's: a decoration
    // with borders or a shadow makes its image larger.
    ZGLPoint origins[3] = {{0, 0}, {0, 0}, {0, 0}};
    SSystem::SString href;
  };

  struct MessageItem {
    std::unique_ptr<LinkRecord> link;
    std::unique_ptr<ZGLImageObject> image;  // null for a link (its state images draw)
    int32_t x = 0;
    int32_t y = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t msecStart = 0;
    // The image this item draws now.
    ZGLImageObject* GetDrawnImage() const;
  };

  // One image that letters are packed into; a letter that does not fit
  // keeps its own image. The sides are fixed when it is made.
  class ZORVIK_API LetterAtlas {
   public:
    // A 32-bit image of width x height (each at most kMaxImageSide).
    LetterAtlas(int32_t width, int32_t height);
    ~LetterAtlas();
    LetterAtlas(const LetterAtlas&) = delete;
    LetterAtlas& operator=(const LetterAtlas&) = delete;

    // A view of image copied into a free place with a one-pixel margin, or
    // null when it does not fit (or the atlas has no pixels).
    ZGLImageObject* Place(ZGLImageObject* image);
    // Empties the atlas: every pixel 0, every place free.
    void Clear();
    ZGLImage* GetImage() const { return m_pImage.get(); }

   private:
    std::unique_ptr<ZGLImage> m_pImage;
    std::unique_ptr<ZGLAreaAllocator> m_pAllocator;
    ZGLSize m_size;
  };

  ZGLSpriteMessage();
  ZGLSpriteMessage(const ZGLSpriteMessage& source);
  ZGLSpriteMessage& operator=(const ZGLSpriteMessage&) = delete;
  ~ZGLSpriteMessage() override;

  // --- Sprite operations.
  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // 1, with the message as it was, for a short stream or a text count
  // beyond what it holds.
  int ReadObject(SSystem::SFileInterface* file) override;
  void FrameUpdate(uint32_t msecElapsed) override;
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;
  void DrawChildrenToImageList(ZGLDrawImageParamList* list, int view) override;
  bool GetUpdateRect(ZGLRect* rect) override;
  bool IsHitSprite(double x, double y) override;
  // The markup added so far, as XML text.
  SSystem::SString GetText() override;
  void SetText(const char16_t* markup) override;
  // A new face (a list resolves to one) and a nonzero size; the markup is
  // laid out again and shown whole.
  void SetTextFont(const char16_t* face, int size) override;
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  // "MessageSprite".
  const char16_t* GetTypeName() override;
  // A link was clicked: opens a non-empty href.
  virtual void OnClickLink(LinkRecord* link);

  // --- Messages.
  void ClearMessage();
  // Parses markup (what parses before an error is used) and adds it.
  void AddMessageXML(const char16_t* markup);
  // Adds a document's children, or one node.
  void AddMessageDocument(const SSystem::SXMLDocument* document);
  // Plain text as one text node.
  void AddMessageText(const char16_t* text);
  // Everything added shows now.
  void FlushMessage();
  bool IsMessagePending();
  void SetMessageSpeedRatio(uint32_t ratio);
  // The body colour of the letters laid out next. Setting it keeps the pen,
  // the font and the rest of the layout state, so a caller can colour one
  // addition and put the colour back after it.
  uint32_t GetLetterColor();
  void SetLetterColor(uint32_t argb);

  // --- Styles.
  void SetTextStyle(const ZGLSpriteText::TextStyle& style);
  void SetMessageStyle(const MessageStyle& style);
  void SetViewActionStyle(const ViewActionStyle& style);
  ViewActionStyle GetViewActionStyle();
  void SetRubyFontStyle(const ZGLFontStyle& font);
  // The message style with its faces (valid while the sprite's style stays).
  MessageStyle GetMessageStyle();
  void AttachSkin(ZGLSkinManager* skin);
  ZGLSkinManager* GetAttachedSkin();
  // Letters are packed into an atlas of width x height from now on (none
  // for a zero side).
  void CreateLetterAtlas(int32_t width, int32_t height);
  LetterAtlas* GetLetterAtlas() const { return m_pAtlas.get(); }

  // The text style, ruby font and link decorations of element over style;
  // the chosen faces go to face and rubyFace, which the style points into.
  static void ReadMessageStyleXML(MessageStyle& style, SSystem::SString& face, SSystem::SString& rubyFace,
                                  const SSystem::SXMLDocument* element);
  // The children of markup written out as XML text (the markup's text form).
  static SSystem::SString MarkupText(SSystem::SXMLDocument& markup);

  // --- State for tests and scripts.
  // The union of the item images as {left, top, right, bottom}; false when
  // no item has one.
  bool GetCircumscribedRect(ZGLRect* rect);
  unsigned GetMessageCharacterCount();
  ZGLPoint GetNextMessagePoint();
  // A copy of the place, size and start time of item index (no images).
  bool GetItemPlace(unsigned index, MessageItem* out);
  LinkRecord* GetItemLink(unsigned index);
  uint32_t GetCurrentTime();
  uint32_t GetEndTime();
  uint32_t GetLayoutClock();

 private:
  friend class MessageLayout;
  using MessageLock = AutoLock;

  // The faces and the rule text point at the sprite's own strings again.
  void PointStyleAtStrings();
  // The layout state from the text style (the pen too unless keepPen).
  void ResetLayoutState(bool keepPen);
  void SelectCurrentFont();
  // Empties items, clocks and state; the markup document too unless keepMarkup.
  void ClearLocked(bool keepMarkup);
  // Lays node out with the busy counter raised, then aligns the box.
  void LayoutAdded(const SSystem::SXMLDocument* node);
  void AlignBoxVertically();
  void TakeTextStyle(const ZGLSpriteText::TextStyle& style);
  // The link under (x, y), or null.
  LinkRecord* FindLinkAt(double x, double y);
  void SetLinkState(LinkRecord* link, int state);
  void AppendItemDraw(ZGLDrawImageParamList* list, const MessageItem& item, std::vector<ZGLAffine>& affines,
                      unsigned index);
  // Items placed for drawing now, with the draw records pointing into
  // affines (one per item, reserved up front).
  void BuildDrawList(ZGLDrawImageParamList* list);

  std::vector<std::unique_ptr<MessageItem>> m_items;
  ZGLRect m_rectBound = {0, 0, -1, -1};
  bool m_bBound = false;
  uint32_t m_msecEnd = 0;
  uint32_t m_msecClock = 0;
  uint32_t m_msecCurrent = 0;
  uint32_t m_nSpeedRatio = 256;

  SSystem::SString m_strFace;
  SSystem::SString m_strRubyFace;
  SSystem::SString m_strProhibition;
  MessageStyle m_style;
  ViewActionStyle m_action;
  SSystem::SSmartReference<ZGLSkinManager> m_refSkin;

  // The layout state: pen and context, decoration, face and font.
  ZGLLetteringContext m_context;
  ZGLLetteringDecoration m_decoration;
  SSystem::SString m_strCurrentFace;
  ZGLFontStyle m_font;
  // Fonts selected so far, by face, size and style: markup switches among
  // a few fonts many times, and selecting one asks the font configuration.
  struct FontEntry {
    SSystem::SString face;
    int32_t size;
    uint32_t styles;
    std::unique_ptr<ZGLFontObject> font;
    std::unique_ptr<MessageGlyphs> glyphs;
  };
  static constexpr size_t kMaxCachedFonts = 16;
  std::vector<FontEntry> m_fonts;
  ZGLFontObject* m_pFont = nullptr;  // the current font: one of m_fonts
  MessageGlyphs* m_pGlyphs = nullptr;  // the glyphs the current font gave

  SSystem::SXMLDocument m_markup;
  LinkRecord* m_pHoverLink = nullptr;
  std::unique_ptr<LetterAtlas> m_pAtlas;
  std::atomic<int32_t> m_nBusy{0};
  // Units of markup text laid out since the last clear.
  uint64_t m_nUnitsLaidOut = 0;
};

}  // namespace ZorvikGL
