// ZorvikGL::MessageLetterer: letters from the glyphs a message's font keeps.
#include "common/zorvikglx/sprite/zglx_sprite_message_letterer.h"

#include <algorithm>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

namespace {

// Body colour lists are the caller's: a decoration with one is not kept.
bool KeepsDecoration(const ZGLLetterer::Decoration& d) { return d.pBodyColors == nullptr; }

// Compares field by field to decide whether a kept decorated image can be reused. Both colour
// lists must be null, so a decoration that carries one does not match even itself. A field that
// changes the decorated pixels has to be compared here too, or a glyph decorated with the old
// value would be reused.
bool SameDecoration(const ZGLLetterer::Decoration& a, const ZGLLetterer::Decoration& b) {
  return a.nFlags == b.nFlags && a.rgbaBody == b.rgbaBody && a.widthBorder == b.widthBorder &&
         a.rgbaBorder == b.rgbaBorder && a.rgbaShadow == b.rgbaShadow && a.ptShadow.x == b.ptShadow.x &&
         a.ptShadow.y == b.ptShadow.y && a.widthBorder2 == b.widthBorder2 && a.rgbaBorder2 == b.rgbaBorder2 &&
         a.pBodyColors == nullptr && b.pBodyColors == nullptr && a.countBodyColors == b.countBodyColors &&
         a.periodBodyColors == b.periodBodyColors;
}

}  // namespace

MessageGlyphs::Glyph::~Glyph() {
  zglReleaseImageBuffer(letter.pImage);
  zglReleaseImageBuffer(pDecorated);
}

MessageGlyphs::~MessageGlyphs() = default;

// The byte count goes back to zero together with the map; otherwise the emptied cache would still
// look partly full to Charge.
void MessageGlyphs::Clear() {
  m_glyphs.clear();
  m_nBytes = 0;
}

uint64_t MessageGlyphs::BytesOf(const ZGLImageBuffer* buffer) {
  // Negative sizes are clamped before the cast, because -1 would become a huge unsigned value. A
  // pitch of 64 and a height of 20 count as 1280 bytes; a null buffer counts as 0.
  return buffer != nullptr ? uint64_t(std::max(buffer->pitchLine, 0)) * uint64_t(std::max(buffer->height, 0)) : 0;
}

bool MessageGlyphs::Charge(const ZGLImageBuffer* buffer) {
  const uint64_t bytes = BytesOf(buffer);
  if (m_nBytes + bytes > kMaxBytes) {
    return false;
  }
  m_nBytes += bytes;
  return true;
}

void MessageLetterer::CreateLetter(ZGLFontObject* font, Letter* letter, SSystem::SArray<uint8_t>& work,
                                   unsigned code) {
  if (m_pGlyphs == nullptr) {
    ZGLLetterer::CreateLetter(font, letter, work, code);
    return;
  }
  auto& glyphs = m_pGlyphs->m_glyphs;
  if (auto found = glyphs.find(code); found != glyphs.end()) {
    // The letter may still hold an image from earlier use. Its reference is given up before the
    // assignment overwrites the pointer, and the copied pointer then gets a reference of its own.
    zglReleaseImageBuffer(letter->pImage);
    *letter = found->second.letter;
    zglAddRefImageBuffer(letter->pImage);
    return;
  }
  ZGLLetterer::CreateLetter(font, letter, work, code);
  // The count is tested first, so a full map charges no bytes. The caller keeps its letter either
  // way; it is just not remembered.
  if (glyphs.size() >= MessageGlyphs::kMaxGlyphs || !m_pGlyphs->Charge(letter->pImage)) {
    return;
  }
  MessageGlyphs::Glyph& kept = glyphs[code];
  kept.letter = *letter;
  zglAddRefImageBuffer(kept.letter.pImage);
}

// A matching code is not enough: a letter may carry an image of its own once a cap was hit.
// Comparing the image pointers tells the two apart, and the early null test keeps an imageless
// letter from matching a pDecorated that is still null.
MessageGlyphs::Glyph* MessageLetterer::KeptGlyphOf(const Letter& letter, bool decorated) {
  if (m_pGlyphs == nullptr || letter.pImage == nullptr) {
    return nullptr;
  }
  auto found = m_pGlyphs->m_glyphs.find(letter.code);
  if (found == m_pGlyphs->m_glyphs.end()) {
    return nullptr;
  }
  MessageGlyphs::Glyph& glyph = found->second;
  return (decorated ? glyph.pDecorated : glyph.letter.pImage) == letter.pImage ? &glyph : nullptr;
}

void MessageLetterer::DecorateLetter(const Decoration* decoration, Letter* letter) {
  MessageGlyphs::Glyph* glyph = decoration != nullptr ? KeptGlyphOf(*letter, false) : nullptr;
  if (glyph == nullptr || !KeepsDecoration(*decoration)) {
    ZGLLetterer::DecorateLetter(decoration, letter);
    return;
  }
  if (glyph->pDecorated == nullptr || !SameDecoration(glyph->decoration, *decoration)) {
    // Decorated from a reference of its own: the kept coverage stays as it is.
    Letter fresh = glyph->letter;
    zglAddRefImageBuffer(fresh.pImage);
    ZGLLetterer::DecorateLetter(decoration, &fresh);
    if (fresh.pImage == glyph->letter.pImage || !m_pGlyphs->Charge(fresh.pImage)) {
      // Not decorated (no memory for the wide copy), or past what the font
      // keeps: the letter is decorated on its own.
      zglReleaseImageBuffer(fresh.pImage);
      ZGLLetterer::DecorateLetter(decoration, letter);
      return;
    }
    // The new image was charged while the old one still counted, so both must fit under kMaxBytes
    // for a moment. Only now are the old bytes given back.
    m_pGlyphs->m_nBytes -= MessageGlyphs::BytesOf(glyph->pDecorated);
    zglReleaseImageBuffer(glyph->pDecorated);
    glyph->pDecorated = fresh.pImage;
    glyph->decoration = *decoration;
    // Kept as a difference so it can be applied to a letter at another origin: if decorating moves
    // x from 3 to 1, the shift is -2, and a letter at 10 goes to 8.
    glyph->ptDecoratedShift = {fresh.originX - glyph->letter.originX, fresh.originY - glyph->letter.originY};
    // This image was made from the previous decorated pixels; dropping it makes NewLetterImage
    // build one from the new ones.
    glyph->image.reset();
  }
  zglReleaseImageBuffer(letter->pImage);
  letter->pImage = zglAddRefImageBuffer(glyph->pDecorated);
  letter->originX += glyph->ptDecoratedShift.x;
  letter->originY += glyph->ptDecoratedShift.y;
}

ZGLImageObject* MessageLetterer::CopyLetterImage(const Letter& letter) {
  ZGLImageBuffer* buffer = letter.pImage;
  if (buffer == nullptr || buffer->width <= 0 || buffer->height <= 0) {
    return nullptr;
  }
  auto* image = new ZGLImage;
  if (image->CreateFromBuffer(buffer) != 0) {
    delete image;
    return nullptr;
  }
  return image;
}

ZGLImageObject* MessageLetterer::NewLetterImage(const Letter& letter) {
  MessageGlyphs::Glyph* glyph = KeptGlyphOf(letter, true);
  if (glyph == nullptr) {
    return CopyLetterImage(letter);
  }
  // Made on first request and then shared. If the copy fails, the pointer stays null and the next
  // call tries again.
  if (glyph->image == nullptr) {
    glyph->image.reset(CopyLetterImage(letter));
  }
  return glyph->image != nullptr ? glyph->image->NewReference(nullptr, -1, 0) : nullptr;
}

}  // namespace ZorvikGL
