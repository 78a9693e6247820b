// ZorvikGL::ZGLLetterer: decoration, merging, drawing and the letters'
// bounds.
#include <algorithm>
#include <cstdint>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace ZorvikGL {

namespace {

// A 32-bit formatARGB buffer whose pixels are not set yet, or null for an
// impossible size.
ZGLImageBuffer* NewARGB(int32_t width, int32_t height) {
  ZGLImageInfo info = {};
  info.format = formatARGB;
  info.depth = 32;
  info.width = width;
  info.height = height;
  return zglCreateImageBuffer(&info, 0);
}

// A transparent 32-bit formatARGB buffer, or null for an impossible size.
ZGLImageBuffer* NewClearARGB(int32_t width, int32_t height) {
  ZGLImageBuffer* buffer = NewARGB(width, height);
  if (buffer != nullptr) {
    const uint32_t clear = 0;
    zglFillImageBuffer(buffer, &clear, nullptr);
  }
  return buffer;
}

void FillWith(ZGLImageBuffer* buffer, uint32_t argb) { zglFillImageBuffer(buffer, &argb, nullptr); }

// The two colours mixed per channel, weight of the second 0-256.
uint32_t MixColors(uint32_t first, uint32_t second, unsigned weight) {
  // Weight 0 gives the first colour exactly and 256 the second; 128 mixes 0 and 255 to 127.
  uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned a = (first >> shift) & 0xFF;
    const unsigned b = (second >> shift) & 0xFF;
    mixed |= std::min(255u, (a * (256 - weight) + b * weight) >> 8) << shift;
  }
  return mixed;
}

// A negative width counts as no border.
int32_t ClampBorder(int32_t width) { return std::clamp(width, 0, ZGLLetterer::kMaxBorderWidth); }

// Grows the mask by one pixel in each of the four directions, steps times:
// accumulate adds the shifted mask, which then becomes the mask.
void DilateMask(ZGLImageBuffer* accumulate, ZGLImageBuffer* mask, int32_t steps) {
  // accumulate is not cleared between steps, so coverage builds up; after n steps it reaches n
  // pixels along the axes and fewer along the diagonals. The result ends up in mask, which leaves
  // accumulate free to take the border colour. With 0 steps mask stays as it was.
  for (int32_t step = 0; step < steps; ++step) {
    zglAdditionalBlendImageBuffer(accumulate, mask, -1, 0, nullptr);
    zglAdditionalBlendImageBuffer(accumulate, mask, 1, 0, nullptr);
    zglAdditionalBlendImageBuffer(accumulate, mask, 0, -1, nullptr);
    zglAdditionalBlendImageBuffer(accumulate, mask, 0, 1, nullptr);
    zglCopyImageBuffer(mask, accumulate, 0, 0, nullptr);
  }
}

// The corners are inclusive, so a width is right - left + 1. RectUnion below differs: its right
// and bottom are exclusive.
struct Extent {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  void Include(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    left = std::min(left, x0);
    top = std::min(top, y0);
    right = std::max(right, x1);
    bottom = std::max(bottom, y1);
  }
};

// Union of rectangles {x, y, w, h}; empty ones add nothing.
struct RectUnion {
  // While this is set, the next rectangle replaces the bounds. Without it the initial zeros would
  // stretch the union of a single box at 10, 10 out to 0, 0.
  bool empty = true;
  // Kept in 64 bits because a cell origin plus an image offset plus a size can pass the 32-bit
  // range; Rect narrows only the final values.
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  void Add(int64_t x, int64_t y, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) {
      return;
    }
    left = empty ? x : std::min(left, x);
    top = empty ? y : std::min(top, y);
    right = empty ? x + w : std::max(right, x + w);
    bottom = empty ? y + h : std::max(bottom, y + h);
    empty = false;
  }
  ZGLImageRect Rect() const {
    return empty ? ZGLImageRect{0, 0, 0, 0}
                 : ZGLImageRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
  }
};

}  // namespace

void ZGLLetterer::ConvertLetterToARGB(ZGLImageBuffer** image) {
  ZGLImageBuffer* gray = *image;
  // An image that is already ARGB passes through, so calling this again on the same letter changes
  // nothing.
  if (gray == nullptr || (gray->format & formatTypeMask) != formatGray) {
    return;
  }
  // The conversion writes every pixel: the wide image is cleared only when it fails.
  ZGLImageBuffer* argb = NewARGB(gray->width, gray->height);
  // On failure the caller keeps its gray image and the reference to it.
  if (argb == nullptr) {
    return;
  }
  if (zglConvertImageBuffer(argb, gray, 0, 0, nullptr) != 0) {
    FillWith(argb, 0);
  }
  // The caller's reference moves from the gray image to the new one. The gray buffer itself is not
  // altered, since others may hold references to it.
  zglReleaseImageBuffer(gray);
  *image = argb;
}

void ZGLLetterer::FillBody(const Decoration* decoration, ZGLImageBuffer* buffer) {
  const uint32_t* colors = decoration->pBodyColors;
  const unsigned count = decoration->countBodyColors;
  if ((decoration->nFlags & flagBodyGradient) == 0 || colors == nullptr || count == 0) {
    FillWith(buffer, decoration->rgbaBody);
    return;
  }
  // A single colour has no neighbour to mix with, and the rows below are filled with 32-bit
  // colours.
  if (count == 1 || buffer->depth != 32) {
    FillWith(buffer, colors[0]);
    return;
  }
  // A period that is not positive spreads one pass over the whole height.
  const int64_t period = decoration->periodBodyColors > 0 ? decoration->periodBodyColors : buffer->height;
  const bool repeating = decoration->periodBodyColors > 0;
  for (int32_t row = 0; row < buffer->height; ++row) {
    // Counts in 1/256 of the step from one colour to the next. With 3 colours and a period of 10,
    // row 5 gives 256, which is the second colour exactly, and row 7 gives 358, index 1 with
    // weight 102.
    const int64_t position = (int64_t{count} - 1) * 256 * row / period;
    const unsigned weight = static_cast<unsigned>(position & 0xFF);
    // Either way index + 1 stays inside the array. In the example above row 12 gives 614, whose
    // step 2 wraps to 0, so a repeating gradient jumps from the last colour back to the first
    // without mixing the two.
    const int64_t index = repeating ? (position >> 8) % (count - 1) : std::min<int64_t>(position >> 8, count - 2);
    const uint32_t color = MixColors(colors[index], colors[index + 1], weight);
    const ZGLImageRect line = {0, row, buffer->width, 1};
    zglFillImageBuffer(buffer, &color, &line);
  }
}

void ZGLLetterer::FillBorder(const Decoration* decoration, ZGLImageBuffer* buffer) {
  FillWith(buffer, decoration->rgbaBorder);
}

void ZGLLetterer::FillBorder2(const Decoration* decoration, ZGLImageBuffer* buffer) {
  FillWith(buffer, decoration->rgbaBorder2);
}

void ZGLLetterer::FillShadow(const Decoration* decoration, ZGLImageBuffer* buffer) {
  FillWith(buffer, decoration->rgbaShadow);
}

void ZGLLetterer::DecorateLetters(const Decoration* decoration, unsigned start, int count) {
  const unsigned length = m_arrayLetters.GetLength();
  // The sum is taken in 64 bits and held to the array's length. A start past the end gives an
  // empty loop.
  const unsigned end = count < 0 ? length : static_cast<unsigned>(std::min<int64_t>(int64_t{start} + count, length));
  for (unsigned i = start; i < end; ++i) {
    if (m_arrayLetters[i].pImage != nullptr) {
      DecorateLetter(decoration, &m_arrayLetters[i]);
    }
  }
}

void ZGLLetterer::DecorateLetter(const Decoration* decoration, Letter* letter) {
  // A null decoration leaves even a gray image unconverted.
  if (letter->pImage == nullptr || decoration == nullptr) {
    return;
  }
  ConvertLetterToARGB(&letter->pImage);
  // Plain white without effects is what the conversion already gives, so the letter is finished.
  if (decoration->nFlags == 0 && decoration->rgbaBody == 0xFFFFFFFF) {
    return;
  }
  ZGLImageBuffer* glyph = letter->pImage;
  const int32_t w = glyph->width;
  const int32_t h = glyph->height;
  ZGLImageBuffer* body = NewClearARGB(w, h);
  // From here on, running out of a buffer leaves the letter with its converted but undecorated
  // image.
  if (body == nullptr) {
    return;
  }
  FillBody(decoration, body);
  const uint32_t flags = decoration->nFlags;
  if ((flags & (flagShadow | flagBorder | flagBorder2)) == 0) {
    // Nothing reaches beyond the glyph, so it is coloured in its own buffer and the letter's
    // origin stays as it is.
    zglMultiplierBlendImageBuffer(glyph, body, 0, 0, nullptr);
    zglReleaseImageBuffer(body);
    return;
  }
  // Here the colour buffer takes the glyph's coverage, not the other way round, because the glyph
  // is needed unchanged for the border mask below.
  zglMultiplierBlendImageBuffer(body, glyph, 0, 0, nullptr);
  const bool border = (flags & flagBorder) != 0;
  // The second border counts only together with the first; flagBorder2 alone adds no width.
  const bool border2 = border && (flags & flagBorder2) != 0;
  const int32_t width1 = border ? ClampBorder(decoration->widthBorder) : 0;
  const int32_t width2 = border2 ? ClampBorder(decoration->widthBorder2) : 0;
  Extent extent = {0, 0, w - 1, h - 1};
  if ((flags & flagShadow) != 0) {
    const ZGLPoint shift = decoration->ptShadow;
    extent.Include(shift.x, shift.y, w - 1 + shift.x, h - 1 + shift.y);
  }
  const int32_t grow = width1 + width2;
  // Borders grow the area on all four sides, after the shadow's offset is included. A 20 x 30
  // glyph with a shadow offset of 3, 3 and borders of 2 and 1 goes from 0, 0, 22, 32 to -3, -3,
  // 25, 35, so the result is 29 x 39.
  extent = {extent.left - grow, extent.top - grow, extent.right + grow, extent.bottom + grow};
  ZGLImageBuffer* result = NewClearARGB(extent.right - extent.left + 1, extent.bottom - extent.top + 1);
  if (result == nullptr) {
    zglReleaseImageBuffer(body);
    return;
  }
  // The glyph's place inside the larger image: 3, 3 in the example above.
  const int32_t glyphX = -extent.left;
  const int32_t glyphY = -extent.top;
  if (border) {
    ZGLImageBuffer* accumulate = NewClearARGB(result->width, result->height);
    ZGLImageBuffer* mask = NewClearARGB(result->width, result->height);
    zglAdditionalBlendImageBuffer(mask, glyph, glyphX, glyphY, nullptr);
    // Leaves the grown shape in mask. accumulate can then be overwritten with the border colour
    // and cut to that shape.
    DilateMask(accumulate, mask, width1);
    FillBorder(decoration, accumulate);
    zglMultiplierBlendImageBuffer(accumulate, mask, 0, 0, nullptr);
    zglBlendBackImageBuffer(result, accumulate, 0, 0, nullptr);
    if (border2) {
      // accumulate still holds the first border's colour and must be empty before it collects
      // coverage again. mask is kept, so the second border grows from the edge of the first and
      // reaches width1 + width2.
      FillWith(accumulate, 0);
      DilateMask(accumulate, mask, width2);
      FillBorder2(decoration, accumulate);
      zglMultiplierBlendImageBuffer(accumulate, mask, 0, 0, nullptr);
      // The second shape covers the first border's area as well, hence the blend-back call, which
      // leaves the first border in front.
      zglBlendBackImageBuffer(result, accumulate, 0, 0, nullptr);
    }
    zglReleaseImageBuffer(accumulate);
    zglReleaseImageBuffer(mask);
  }
  if ((flags & flagShadow) != 0) {
    ZGLImageBuffer* shadow = NewClearARGB(result->width, result->height);
    FillShadow(decoration, shadow);
    zglMultiplierBlendImageBuffer(shadow, result, 0, 0, nullptr);
    zglBlendBackImageBuffer(result, shadow, decoration->ptShadow.x, decoration->ptShadow.y, nullptr);
    zglReleaseImageBuffer(shadow);
  }
  // The body comes last, so it lies over the inner part of the borders.
  zglBlendImageBuffer(result, body, glyphX, glyphY, nullptr);
  zglReleaseImageBuffer(body);
  zglReleaseImageBuffer(glyph);
  // The letter takes over the only reference to result, after its reference to glyph has been
  // given up.
  letter->pImage = result;
  // extent.left and extent.top are 0 or less, so the origin moves back by as much as the image
  // grew there and the glyph's own pixels stay where they were.
  letter->originX += extent.left;
  letter->originY += extent.top;
}

int ZGLLetterer::MergeLetters() {
  RectUnion images;
  RectUnion cells;
  for (const Letter& letter : m_arrayLetters) {
    if (letter.pImage != nullptr) {
      images.Add(int64_t{letter.x} + letter.originX, int64_t{letter.y} + letter.originY, letter.pImage->width,
                 letter.pImage->height);
      // Only letters with an image count, so blanks at the ends of the text do not widen the
      // merged cell.
      cells.Add(letter.x, letter.y, letter.advance, letter.cellHeight);
    }
  }
  const ZGLImageRect u = images.Rect();
  ZGLImageBuffer* merged = images.empty ? nullptr : NewClearARGB(u.w, u.h);
  // Also taken when the union is too large for a buffer; the letters are gone in that case too.
  if (merged == nullptr) {
    ClearLetters(0);
    return 1;
  }
  for (Letter& letter : m_arrayLetters) {
    if (letter.pImage != nullptr) {
      // Brings gray letters to the format of merged before blending. Letters are blended in array
      // order, so a later one lies over an earlier one where they overlap.
      ConvertLetterToARGB(&letter.pImage);
      // Letters at the far ends of the 32-bit range: the place is reckoned wide.
      const auto place = [](int64_t at, int64_t origin, int64_t corner) {
        return static_cast<int32_t>(std::clamp<int64_t>(at + origin - corner, INT32_MIN, INT32_MAX));
      };
      zglBlendImageBuffer(merged, letter.pImage, place(letter.x, letter.originX, u.x),
                          place(letter.y, letter.originY, u.y), nullptr);
    }
  }
  const ZGLImageRect c = cells.Rect();
  // Both unions must be complete by now, as this releases the images they were read from.
  ClearLetters(0);
  // The origin is the distance from the cells' corner to the images' corner: images from 12 and
  // cells from 10 give originX 2, and the merged image is drawn at 12 as before. When the cells
  // are all empty, c is 0, 0 and the origin alone carries the place. The array takes over the
  // reference to merged.
  m_arrayLetters.Add(Letter{merged, c.x, c.y, u.x - c.x, u.y - c.y, c.w, c.h, 0});
  return 0;
}

int ZGLLetterer::DrawLetters(ZGLPaintContextInterface* context, int x, int y) {
  // Grows but never shrinks here, so no wrapper is dropped without being deleted. The test below
  // counts on added entries being null.
  m_arrayImages.SetLength(std::max(m_arrayImages.GetLength(), m_arrayLetters.GetLength()));
  for (unsigned i = 0; i < m_arrayLetters.GetLength(); ++i) {
    const Letter& letter = m_arrayLetters[i];
    if (letter.pImage == nullptr) {
      continue;
    }
    ZGLSmartImage*& wrapper = m_arrayImages[i];
    // A wrapper is kept from one draw to the next as long as the letter at this index still has
    // the same buffer.
    if (wrapper == nullptr || wrapper->GetImageBuffer() != letter.pImage) {
      delete wrapper;
      // The wrapper holds a reference of its own: a later decoration may
      // replace the letter's image while the wrapper waits for reuse.
      __atomic_add_fetch(&letter.pImage->nRefCount, 1, __ATOMIC_RELAXED);
      wrapper = new ZGLSmartImage(letter.pImage, true);
    }
    ZGLPaintParam param = {};
    param.ptPaint = {x + letter.x + letter.originX, y + letter.y + letter.originY};
    context->DrawImage(&param, wrapper, nullptr);
  }
  return 0;
}

void ZGLLetterer::GetBoundingRect(ZGLImageRect* out) {
  RectUnion bounds;
  for (const Letter& letter : m_arrayLetters) {
    const int64_t w = letter.pImage != nullptr ? letter.pImage->width : letter.advance;
    const int64_t h = letter.pImage != nullptr ? letter.pImage->height : letter.cellHeight;
    // Cells without an area, such as that of a line feed, add nothing, so a text of line feeds
    // alone gives {0, 0, 0, 0}.
    bounds.Add(int64_t{letter.x} + letter.originX, int64_t{letter.y} + letter.originY, w, h);
  }
  *out = bounds.Rect();
}

int ZGLLetterer::CopyFirstLetter(Letter* out, const Decoration* decoration) {
  if (m_arrayLetters.GetLength() == 0) {
    return 1;
  }
  *out = m_arrayLetters[0];
  if (out->pImage != nullptr) {
    // The struct copy above took the pointer without a reference. It must be replaced before out
    // is handed over, or the caller would release the letterer's own image; when no copy can be
    // made it becomes null.
    ZGLImageBuffer* copy = zglCreateImageBuffer(out->pImage, 0);
    if (copy != nullptr) {
      zglCopyImageBuffer(copy, out->pImage, 0, 0, nullptr);
    }
    out->pImage = copy;
    // Works on the copy, so the stored letter keeps its undecorated image.
    DecorateLetter(decoration, out);
  }
  return 0;
}

int ZGLLetterer::RenderCharacterImage(ZGLImageObject* image, int origin[2], int* advance, ZGLFontObject* font,
                                      const Decoration* decoration, unsigned code) {
  Letter letter = {};
  SSystem::SArray<uint8_t> work;
  CreateLetter(font, &letter, work, code);
  DecorateLetter(decoration, &letter);
  // Read after the decoration, which may have moved the origin to make room for borders or a
  // shadow.
  origin[0] = letter.originX;
  origin[1] = letter.originY;
  *advance = letter.advance;
  ZGLImageBuffer* glyph = letter.pImage;
  // A blank character leaves image untouched. The result is 0 here as well, so the caller cannot
  // tell this case or a failed CreateBuffer from success.
  if (glyph == nullptr || image->CreateBuffer(glyph->width, glyph->height, glyph->format, glyph->depth) != 0) {
    zglReleaseImageBuffer(glyph);
    return 0;
  }
  ZGLImageInfo info = {};
  if (uint8_t* pixels = image->LockBuffer(&info, lockReadWrite, nullptr)) {
    // A header on the stack over the locked pixels, so that the ordinary copy call can write
    // straight into the image.
    ZGLImageBuffer target;
    target.InitFromInfo(info);
    target.pPixels = pixels;
    zglCopyImageBuffer(&target, glyph, 0, 0, nullptr);
    image->UnlockBuffer(lockReadWrite);
  }
  // The letter here is local, so its reference has to be given up by hand.
  zglReleaseImageBuffer(glyph);
  return 0;
}

}  // namespace ZorvikGL
