// ZorvikGL::ZGLSpriteEdit::LineImage: one laid-out logical line of an edit
// (from the display offset when it is the first line shown). It keeps its
// place in the edit's content (the display start at (0, 0)), the cell of
// every unit laid out, each unit's back colour, the share of the selection
// it was drawn with, and the merged image of its letters as its own pixels.
//
// A block is dirty when it no longer shows its text as it stands (an edit
// touched it or its share of the selection changed); the next layout
// replaces it. A block the view's bottom cut short is kept as long as a
// layout to the bottom it would have now places the same rows, and laid
// out again when it would place more or fewer. A block measured while a
// scroll searched where a unit is laid out has its cells only; the next
// layout that keeps it lays it out whole, to the bottom it was measured
// at, so its cells stay as the search found them.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"

namespace ZorvikGL {

struct ZGLImageBuffer;

class ZORVIK_API ZGLSpriteEdit::LineImage : public ZGLImage {
  VKL_DECLARE_RUNTIME_CLASS(LineImage, ZGLImage)

 public:
  LineImage() = default;
  LineImage(const LineImage&) = delete;
  LineImage& operator=(const LineImage&) = delete;

  unsigned GetLetterCount() const { return static_cast<unsigned>(m_arrayLetters.size()); }
  // One past the last unit laid out.
  unsigned GetEnd() const { return m_nStart + GetLetterCount(); }
  bool HasLetter(unsigned index) const { return index >= m_nStart && index - m_nStart < m_arrayLetters.size(); }
  // The row of the last letter, 0 without letters.
  int32_t GetLastLetterY() const { return m_arrayLetters.empty() ? 0 : m_arrayLetters.back().y; }
  // Copies the merged letters' 32-bit pixels into a buffer of its own. 1,
  // without pixels, when the buffer cannot be made.
  int TakePixels(const ZGLImageBuffer& merged);
  bool HasPixels() const { return m_bPixels; }

  uint32_t m_rgbaBack = 0;  // the line's back colour; 0 none
  int32_t m_x = 0;          // the block's place in content coordinates
  int32_t m_y = 0;
  int32_t m_xImage = 0;  // the merged image's offset inside the block
  int32_t m_yImage = 0;
  int32_t m_nLayoutWidth = 0;  // the right edge it was laid out to
  int32_t m_nLayoutBottom = 0;  // the bottom edge, from its own top
  bool m_bDirty = false;
  bool m_bCut = false;       // fewer units laid out than its line holds
  bool m_bMeasured = false;  // cells only, without formats or pixels
  int32_t m_nHeight = 0;  // the last row's y + the line pitch
  uint32_t m_nStart = 0;  // the text index of the first unit
  uint32_t m_nSelStart = 0;  // the selection inside the block, unit offsets
  uint32_t m_nSelEnd = 0;
  std::vector<ZGLImageRect> m_arrayLetters;  // relative to the block, one per unit
  std::vector<uint32_t> m_arrayBackColors;   // one per unit; 0 none

 private:
  bool m_bPixels = false;
};

}  // namespace ZorvikGL
