// ZorvikGL::ZGLSpriteText: one plain text in one text style, shown as one
// image laid out by the letterer. The text style (font, box alignment,
// lettering context, decoration) is the record every text-showing widget
// sets; it is read from XML and stored in 136 bytes.
#pragma once

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font_object.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace SSystem {
class SFileInterface;
class SXMLDocument;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLImage;

// How letters are painted: body colour, two borders and a shadow. Colours
// are premultiplied ARGB. Stored as its twelve 32-bit words (48 bytes).
struct ZORVIK_API ZGLLetteringDecoration {
  static constexpr uint32_t flagShadow = 1;
  static constexpr uint32_t flagBorder = 2;
  static constexpr uint32_t flagBorder2 = 4;
  static constexpr unsigned kStoredBytes = 48;

  uint32_t nFlags = 0;
  uint32_t rgbaBody = 0xFFFFFFFF;
  int32_t widthBorder = 0;
  uint32_t rgbaBorder = 0;
  uint32_t rgbaShadow = 0;
  ZGLPoint ptShadow = {0, 0};
  int32_t widthBorder2 = 0;
  uint32_t rgbaBorder2 = 0;
  uint32_t reserved[3] = {0, 0, 0};

  // "text", "shadow" (with "x", "y") and "border" children of element.
  void ReadXML(const SSystem::SXMLDocument* element);
  // "color" (24-bit RGB) and "transparency" (0 opaque to 256 invisible,
  // clamped) of element into color, premultiplied; missing ones keep the
  // current colour's.
  static void ReadColorXML(uint32_t& color, const SSystem::SXMLDocument* element);
  // The letterer's form of the decoration.
  ZGLLetterer::Decoration ToLetterer() const;
  void Store(uint8_t* out) const;
  void Load(const uint8_t* in);
};

class ZORVIK_API ZGLSpriteText : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteText, ZGLSprite)

 public:
  // boxAlign: low nibble horizontal, high nibble vertical.
  static constexpr uint32_t alignBoxLeft = 0;
  static constexpr uint32_t alignBoxRight = 1;
  static constexpr uint32_t alignBoxCenter = 2;
  static constexpr uint32_t alignBoxTop = 0;
  static constexpr uint32_t alignBoxBottom = 0x10;
  static constexpr uint32_t alignBoxVCenter = 0x20;
  static constexpr uint32_t alignBoxHorzMask = 0x0F;
  static constexpr uint32_t alignBoxVertMask = 0xF0;
  // The largest character size (pixels, either sign) a style takes from
  // XML, stored data or SetTextFont: glyphs are rendered whole.
  static constexpr int32_t kMaxFontPixels = 1024;

  // Copied as a plain record: the face and the prohibition list are the
  // owner's texts, pointed at.
  struct ZORVIK_API TextStyle {
    static constexpr unsigned kStoredBytes = 136;

    uint32_t boxAlign = 0;
    ZGLFontStyle font = {0, 16, u"Default"};
    ZGLLetteringContext context;
    ZGLLetteringDecoration decoration;

    TextStyle();
    // Box alignment, font style and size, a zero word for the face, the
    // lettering context and the decoration. 1 when a write fell short.
    int WriteTo(SSystem::SFileInterface& file) const;
    // The same 136 bytes: strFace becomes null, strProhibition stays. 1,
    // with the style unchanged, when the stream ends early.
    int ReadFrom(SSystem::SFileInterface& file);
    // The "arrange" and "font" children and the decoration of element over
    // the current values; the chosen face is kept in face, which strFace
    // then points into.
    void ReadXML(SSystem::SString& face, const SSystem::SXMLDocument* element);
  };

  ZGLSpriteText();
  ZGLSpriteText(const ZGLSpriteText& source);
  ZGLSpriteText& operator=(const ZGLSpriteText&) = delete;
  ~ZGLSpriteText() override;

  ZGLObject* Duplicate() override;
  // The sprite's data, the style, the face and the text (32-bit unit
  // counts, then the units).
  int WriteObject(SSystem::SFileInterface* file) override;
  // The same; a bad count or a short stream returns 1 and keeps the
  // sprite's text and style.
  int ReadObject(SSystem::SFileInterface* file) override;
  SSystem::SString GetText() override;
  void SetText(const char16_t* text) override;
  // face and size (0 keeps the size).
  void SetTextFont(const char16_t* face, int size) override;

  void SetTextStyle(const TextStyle& style);
  const TextStyle& GetTextStyle() const { return m_style; }
  ZGLImage* GetTextImage() const { return m_pTextImage; }

  // The "font" child's "face", "size", "bold" and "italic" over font.
  static void ReadFontXML(ZGLFontStyle& font, SSystem::SString& face, const SSystem::SXMLDocument* element);
  // A ';'-separated list of faces becomes the first one that the font
  // remap table or the installed families know; the last one when none.
  static void ResolveFaceList(SSystem::SString& face);
  // The text laid out in style as a new image, with its top-left corner in
  // style coordinates in topLeft; null for an empty text, when nothing
  // was laid out, or when the image would reach past half the 32-bit range
  // (its corners stay safe to negate and to offset).
  static ZGLImage* CreateTextImage(ZGLPoint* topLeft, const TextStyle& style, const char16_t* text);

 private:
  void RenderText();

  ZGLImage* m_pTextImage = nullptr;
  SSystem::SString m_strFace;
  // The style's own prohibition list when it is not the shared default:
  // the caller's text need not outlive SetTextStyle.
  SSystem::SString m_strProhibition;
  TextStyle m_style;
  SSystem::SString m_strText;
};

}  // namespace ZorvikGL
