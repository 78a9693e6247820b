// ZorvikGL::ZGLSpriteEditColumn: line numbers beside an edit sprite. It
// holds the edit as a child placed right of a column as wide as the digits
// of the line count need, sizes the edit to the rest of its area and draws
// the number of each visible logical line level with that line's first row.
// It is the edit's listener; the listener the edit had before keeps hearing
// every event after the column. A colour provider may tint each number.
#pragma once

#include <memory>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"

namespace ZorvikGL {

class ZGLImage;

class ZORVIK_API ZGLSpriteEditColumn : public ZGLSprite, public ZGLSpriteEditListener {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteEditColumn, ZGLSprite, ZGLSpriteEditListener)

 public:
  // Chooses the colour of one line number.
  class ZORVIK_API Listener : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(Listener, SSystem::SObject)

   public:
    // ARGB for the number of the line that starts at lineStart, drawn at y
    // of numbers; kGlyphColors keeps the glyphs' own colours.
    virtual uint32_t GetLineNumberColor(ZGLSpriteEditColumn* column, ZGLSpriteEdit* edit, unsigned lineStart,
                                        ZGLImage* numbers, int y);
  };

  static constexpr uint32_t kGlyphColors = 0xFFFFFFFF;
  // The advance of a digit before any font is set.
  static constexpr int32_t kDefaultDigitAdvance = 8;

  // Stored as 24 bytes of little-endian 32-bit fields, the face slot 0.
  struct ZORVIK_API ColumnStyle {
    static constexpr unsigned kStoredBytes = 24;

    ZGLFontStyle font = {0, 16, u"Default"};
    int32_t widthMinNumber = 0;
    int32_t marginLeft = 0;
    int32_t marginRight = 0;
  };

  // Takes key focus on a click and is a tab stop.
  ZGLSpriteEditColumn();
  // The style and size; the source's edit is copied, owned and listened to.
  ZGLSpriteEditColumn(const ZGLSpriteEditColumn& source);
  ZGLSpriteEditColumn& operator=(const ZGLSpriteEditColumn&) = delete;
  ~ZGLSpriteEditColumn() override;

  ZGLObject* Duplicate() override;
  // The sprite's data, the style, the face (u32 unit count, units), width
  // and height, the edit's child index (-1: none) and whether it is owned
  // (1 for any edit: a stored edit is read back as a child its column owns).
  int WriteObject(SSystem::SFileInterface* file) override;
  // The same; the child at the stored index becomes the edit when it is
  // one, and the column is laid out at its stored size. A short stream, a
  // bad count or a size whose images would pass kMaxStoredEditBufferBytes
  // returns 1.
  int ReadObject(SSystem::SFileInterface* file) override;
  void UpdateChildBuffers(int view) override;
  // The edit, then the numbers on top.
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;

  // Makes edit the column's child (owned or not) and listens to it; a
  // previous edit is let go first.
  void AttachEdit(ZGLSpriteEdit* edit, bool owned);
  // Gives the edit back its former listener and lets it go (deleting it
  // when the column owns it).
  void DetachEdit();
  ZGLSpriteEdit* GetEdit() const { return m_pEdit; }

  // Renders the ten digits in the style's font and lays out again.
  void SetColumnStyle(const ColumnStyle& style);
  const ColumnStyle& GetColumnStyle() const { return m_style; }
  // The whole composite's area; 0 x 0 shows nothing.
  void SetColumnSize(int width, int height);
  ZGLSize GetColumnSize() const { return {m_nWidth, m_nHeight}; }
  void SetColorProvider(Listener* provider);

  int32_t GetDigitAdvance() const { return m_nDigitAdvance; }
  int32_t GetNumberAreaWidth() const { return m_nNumberWidth; }
  unsigned GetLaidOutLineCount() const { return m_nLayoutLines; }
  ZGLImage* GetNumbersImage() const { return m_pNumbers.get(); }

  // The edit's events: the column's work, then the former listener's.
  void OnChangeText(ZGLSpriteEdit* edit) override;
  void OnChangeSelection(ZGLSpriteEdit* edit) override;
  void OnScroll(ZGLSpriteEdit* edit) override;
  void OnInputText(ZGLSpriteEdit* edit, SSystem::SString& text) override;

  // Places and sizes the edit for the digits its line count needs.
  void LayoutColumn();
  // Draws the visible line numbers into the numbers image.
  void DrawNumbers();

 private:
  struct Digit;

  void Listen(ZGLSpriteEdit* edit);
  // The number area's width for lines lines, and with the margins.
  int32_t NumberAreaWidth(unsigned lines) const;
  int32_t ColumnWidth(unsigned lines) const;
  void RenderDigits();
  void DrawNumber(unsigned number, int y, uint32_t color);
  void BlendDigit(const Digit& digit, int x, int y, uint32_t color);

  ZGLSpriteEdit* m_pEdit = nullptr;
  SSystem::SSmartReference<ZGLSpriteEditListener> m_refChained;
  SSystem::SSmartReference<Listener> m_refProvider;
  ColumnStyle m_style;
  SSystem::SString m_strFace;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  unsigned m_nLayoutLines = 0;
  std::unique_ptr<Digit[]> m_digits;
  int32_t m_nDigitAdvance = kDefaultDigitAdvance;
  int32_t m_nDigitHeight = 0;
  std::unique_ptr<ZGLImage> m_pScratch;
  int32_t m_nNumberWidth = 0;
  std::unique_ptr<ZGLImage> m_pNumbers;
  bool m_bRedraw = false;
};

}  // namespace ZorvikGL
