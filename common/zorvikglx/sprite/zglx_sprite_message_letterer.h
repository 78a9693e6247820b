// ZorvikGL::MessageGlyphs and ZorvikGL::MessageLetterer: the glyphs one font
// of a message has given, and the letterer that takes them from there.
//
// Markup switches among a few fonts and repeats a few hundred glyphs many
// times over. Each font of a message keeps, per character, the letter the
// font gave (metrics and coverage), its image decorated for the last
// decoration asked for, and an image object that the message's items refer
// to; a glyph is then rendered, widened and decorated once per font and
// decoration rather than once per letter. Letters and items share the
// kept images by reference: nothing writes into them once they are kept.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/zorvikgl/zgl_letterer.h"

namespace ZorvikGL {

class ZGLImageObject;

class MessageGlyphs {
 public:
  // What a font keeps at most: characters, and bytes of their images
  // (coverage and decorated); later glyphs are made for each letter.
  static constexpr size_t kMaxGlyphs = 4096;
  static constexpr uint64_t kMaxBytes = 16u << 20;

  MessageGlyphs() = default;
  MessageGlyphs(const MessageGlyphs&) = delete;
  MessageGlyphs& operator=(const MessageGlyphs&) = delete;
  ~MessageGlyphs();

  // Forgets every glyph (the font was selected anew).
  void Clear();
  size_t GetCount() const { return m_glyphs.size(); }

 private:
  friend class MessageLetterer;

  struct Glyph {
    Glyph() = default;
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;
    ~Glyph();

    ZGLLetterer::Letter letter = {};         // as the font gave it; its image one reference
    ZGLImageBuffer* pDecorated = nullptr;    // one reference, or null
    ZGLLetterer::Decoration decoration = {};  // what pDecorated was decorated with
    ZGLPoint ptDecoratedShift = {0, 0};        // how far decorating moved the image's origin
    std::unique_ptr<ZGLImageObject> image;   // made from pDecorated when first asked for
  };

  // Adds the bytes of buffer's pixels to those kept; false (nothing added)
  // when they would pass kMaxBytes.
  bool Charge(const ZGLImageBuffer* buffer);
  static uint64_t BytesOf(const ZGLImageBuffer* buffer);

  std::unordered_map<unsigned, Glyph> m_glyphs;
  uint64_t m_nBytes = 0;
};

class MessageLetterer : public ZGLLetterer {
 public:
  // glyphs: those of the font the text is laid out in; null keeps none.
  explicit MessageLetterer(MessageGlyphs* glyphs) : m_pGlyphs(glyphs) {}

  void CreateLetter(ZGLFontObject* font, Letter* letter, SSystem::SArray<uint8_t>& work, unsigned code) override;
  void DecorateLetter(const Decoration* decoration, Letter* letter) override;

  // A new image of the letter's pixels (the caller's): a reference to the
  // kept image of its glyph, or a copy of its pixels. Null without pixels.
  ZGLImageObject* NewLetterImage(const Letter& letter);
  // A new image holding a copy of a letter's pixels, or null.
  static ZGLImageObject* CopyLetterImage(const Letter& letter);

 private:
  // The kept glyph whose image is the letter's image, or null.
  MessageGlyphs::Glyph* KeptGlyphOf(const Letter& letter, bool decorated);

  MessageGlyphs* m_pGlyphs;
};

}  // namespace ZorvikGL
