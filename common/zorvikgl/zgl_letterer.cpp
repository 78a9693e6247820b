// ZorvikGL::ZGLLetterer: letters, text layout and line alignment.
#include "common/zorvikgl/zgl_letterer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_font_object.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace ZorvikGL {

// Turns UTF-16 text into an array of placed glyph letters, and stores or loads the record that
// steers this. LayoutText runs a short-lived LineLayout, which makes one letter per code unit
// through CreateLetter and moves a pen along the line. On an overflow or a line feed it chooses a
// break and hands the line to AlignLine, which reads the line's start from the context's pen, so
// that pen may move on only afterwards. Letters past a break are released and made again from
// their text index. The context and the letters outlive the call, so another call can go on from
// there.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLLetterer, "ZorvikGL::ZGLLetterer", VKLObject)

const char16_t g_szDefaultProhibition[] =
    u",.!?;:)]，．、。！？；：」】）〕｝〉》』ぁぃぅぇぉっゃゅょァィゥェォッャュョー～";

void ZGLLetteringContext::SetDefaults() {
  *this = {};
  // The edges are inclusive, so -1 for right and bottom makes the area 0 wide and 0 high.
  rectWritable = {0, 0, -1, -1};
  // The 0 left by the reset would shrink a pitch to offsetChar alone.
  scalePitch = 0x10000;
  minHyphening = 7;
  maxProhibition = 3;
  strProhibition = g_szDefaultProhibition;
}

namespace {

// The stored form's pieces: ptNext, rectWritable, the two 16-bit words, the
// ten 32-bit fields and the zero word, one write or read each.
constexpr unsigned kLetteringPieces[] = {8, 16, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// Fills all 72 bytes: six words from 0, two 16-bit values at 24 and 26, eight words from 28, then
// the words at 60, 64 and 68. LoadLettering uses the same offsets and field order, so a change to
// one must be made in both.
void StoreLettering(const ZGLLetteringContext& c, uint8_t* out) {
  using OXMIR::StoreLittleEndian16;
  using OXMIR::StoreLittleEndian32;
  const int32_t words[] = {c.ptNext.x,     c.ptNext.y,        c.rectWritable.left, c.rectWritable.top,
                           c.rectWritable.right, c.rectWritable.bottom};
  for (unsigned i = 0; i < 6; ++i) {
    StoreLittleEndian32(out + 4 * i, static_cast<uint32_t>(words[i]));
  }
  StoreLittleEndian16(out + 24, c.typeAlignment);
  StoreLittleEndian16(out + 26, c.flagVertical);
  const int32_t fields[] = {c.pitchChar, c.offsetChar, c.scalePitch, c.widthSpaceToNarrow, c.widthSpaceToWide,
                            c.pitchTab,  c.pitchLine,  c.widthIndent};
  for (unsigned i = 0; i < 8; ++i) {
    StoreLittleEndian32(out + 28 + 4 * i, static_cast<uint32_t>(fields[i]));
  }
  StoreLittleEndian32(out + 60, c.minHyphening);
  StoreLittleEndian32(out + 64, c.maxProhibition);
  StoreLittleEndian32(out + 68, 0);
}

void LoadLettering(ZGLLetteringContext& c, const uint8_t* in) {
  using OXMIR::LoadLittleEndian16;
  using OXMIR::LoadLittleEndian32;
  auto word = [in](unsigned at) { return static_cast<int32_t>(LoadLittleEndian32(in + at)); };
  c.ptNext = {word(0), word(4)};
  c.rectWritable = {word(8), word(12), word(16), word(20)};
  c.typeAlignment = LoadLittleEndian16(in + 24);
  c.flagVertical = LoadLittleEndian16(in + 26);
  int32_t* fields[] = {&c.pitchChar, &c.offsetChar, &c.scalePitch, &c.widthSpaceToNarrow, &c.widthSpaceToWide,
                       &c.pitchTab,  &c.pitchLine,  &c.widthIndent};
  for (unsigned i = 0; i < 8; ++i) {
    *fields[i] = word(28 + 4 * i);
  }
  c.minHyphening = LoadLittleEndian32(in + 60);
  c.maxProhibition = LoadLittleEndian32(in + 64);
}

constexpr char16_t kLineFeed = 10;
constexpr char16_t kTab = 9;
constexpr char16_t kHyphen = u'-';
constexpr unsigned kIdeographicSpace = 0x3000;
constexpr int32_t kDefaultTabPitch = 64;
// Has two uses: Place returns it to stop the layout, and m_arraySource holds it for a hyphen,
// which stands for no text index.
constexpr unsigned kNoSource = ~0u;

// 0 for controls and space, 1 narrow (to 255), 2 wide.
int CharacterClass(char16_t code) { return code <= 32 ? 0 : (code <= 255 ? 1 : 2); }

bool IsAsciiLetter(char16_t code) { return (code >= u'A' && code <= u'Z') || (code >= u'a' && code <= u'z'); }

bool IsHighSurrogate(char16_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(char16_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

// The % operator takes the sign of the dividend; this brings the rest into 0 to divisor - 1 for a
// positive divisor. A pen 10 before the line's origin with tabs of 64 gives 54, so the next stop
// is -10 + 64 - 54 = 0, the origin itself.
int64_t FloorMod(int64_t value, int64_t divisor) {
  const int64_t rest = value % divisor;
  return rest < 0 ? rest + divisor : rest;
}

// Pens, pitches and extents come from stored records and scripts: sums of
// them are taken in 64 bits and held to the 32-bit range of the records.
int32_t LetterClamp(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// The running state of one LayoutText: the pen along the line (the
// context's pen keeps the line's start until the line ends), the line's
// first letter, and for each letter made here the text index it stands for.
class ZGLLetterer::LineLayout {
 public:
  // Letters already present stay below m_nBase and are neither broken nor aligned again. The
  // context must not be null; a null text counts as empty.
  LineLayout(ZGLLetterer& letterer, ZGLFontObject* font, ZGLLetteringContext* context, const char16_t* text)
      : m_letterer(letterer), m_pFont(font), m_context(*context), m_pText(text),
        m_bVertical((context->flagVertical & 1) != 0), m_nBase(letterer.GetLetterCount()),
        m_nLineStart(m_nBase), m_nPen(m_bVertical ? context->ptNext.y : context->ptNext.x) {
    m_nLength = 0;
    while (text != nullptr && text[m_nLength] != 0) {
      ++m_nLength;
    }
  }

  unsigned Run() {
    m_letterer.m_arrayLetters.Reserve(m_nBase + m_nLength);
    unsigned k = 0;
    while (k < m_nLength) {
      const unsigned next = Place(k);
      if (next == kNoSource) {
        // EndLine has already aligned the finished line and moved the context's pen to the line
        // that did not fit, so nothing is left to do here.
        return m_nStopIndex;
      }
      k = next;
    }
    // The last line gets no EndLine. After a closing line feed there are no letters to align.
    if (Letters().GetLength() > m_nLineStart) {
      m_letterer.AlignLine(&m_context, m_context.typeAlignment, m_nLineStart, Letters().GetLength() - m_nLineStart);
    }
    // Must follow AlignLine, which needs the pen still at the line's start.
    Along(m_context.ptNext) = m_nPen;
    return m_nLength;
  }

 private:
  SSystem::SArray<Letter>& Letters() { return m_letterer.m_arrayLetters; }
  // These four helpers swap the axes for vertical text, so the layout code below can treat both
  // directions as one line.
  int32_t& Along(ZGLPoint& point) const { return m_bVertical ? point.y : point.x; }
  int32_t& Extent(Letter& letter) const { return m_bVertical ? letter.cellHeight : letter.advance; }
  int32_t Limit() const { return m_bVertical ? m_context.rectWritable.bottom : m_context.rectWritable.right; }
  int32_t LineOrigin() const { return m_bVertical ? m_context.rectWritable.top : m_context.rectWritable.left; }

  int32_t TabDistance() const {
    if (m_context.pitchTab > 0) {
      return m_context.pitchTab;
    }
    const int32_t fixed =
        m_context.pitchChar > 0 ? LetterClamp(4 * (int64_t{m_context.pitchChar} + m_context.offsetChar)) : 0;
    // Must be positive, since Place takes a rest by it. With pitchChar 16 and offsetChar 2 it is
    // 72.
    return fixed > 0 ? fixed : kDefaultTabPitch;
  }

  int32_t PitchOf(Letter& letter) const {
    // An advance of 20 with scalePitch 0x18000 and offsetChar 2 gives 30 + 2 = 32. Take the pitch
    // before Extent is overwritten with it, or a proportional letter would be scaled twice.
    const int64_t base = m_context.pitchChar != 0 ? m_context.pitchChar : Extent(letter);
    return LetterClamp(((base * m_context.scalePitch) >> 16) + m_context.offsetChar);
  }

  // Makes the letter of text[k] (a surrogate pair's code point on its first
  // unit) and appends it.
  Letter& Append(unsigned k) {
    const char16_t unit = m_pText[k];
    unsigned code = unit;
    if (IsHighSurrogate(unit) && k + 1 < m_nLength && IsLowSurrogate(m_pText[k + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low unit still gets a letter of
      // its own on the next step.
      code = 0x10000 + ((unit - 0xD800u) << 10) + (m_pText[k + 1] - 0xDC00u);
    }
    Letter letter = {};
    m_letterer.CreateLetter(m_pFont, &letter, m_work, code);
    // CreateLetter cuts a code point to 16 bits, 0x1F600 to 0xF600; the letter has to carry the
    // unit from the text.
    letter.code = unit;
    m_nWidest = std::max(m_nWidest, letter.advance);
    m_nTallest = std::max(m_nTallest, letter.cellHeight);
    Letters().Add(letter);
    m_arraySource.Add(k);
    return Letters()[Letters().GetLength() - 1];
  }

  // Lays text[k] out; the next text index, or kNoSource when layout stops.
  unsigned Place(unsigned k) {
    Letter& letter = Append(k);
    const char16_t c = m_pText[k];
    if (c == kLineFeed) {
      // Append has already counted the cell in m_nTallest and m_nWidest, so a line feed takes no
      // room along the line but can still give an empty line its height.
      letter.advance = letter.cellHeight = 0;
      return EndLine(m_context.typeAlignment, false, Letters().GetLength(), k + 1) ? k + 1 : kNoSource;
    }
    if (c == kTab) {
      const int64_t t = TabDistance();
      const int64_t r = int64_t{m_nPen} - LineOrigin();
      // With origin 10, pen 110 and t 64, r is 100 and its rest 36, so the stop is 138 and the tab
      // is 28 long. A pen already on a stop moves a full t. The limit is not tested here; the next
      // character wraps if it must.
      const int32_t stop = LetterClamp(LineOrigin() + r + t - FloorMod(r, t));
      Extent(letter) = LetterClamp(int64_t{stop} - m_nPen);
      m_nPen = stop;
      m_nPreviousClass = 0;
      return k + 1;
    }
    const int cls = CharacterClass(c);
    const int32_t pitch = PitchOf(letter);
    const unsigned index = Letters().GetLength() - 1;
    // Comes before the fit test because the space moves the pen. If the letter then wraps it needs
    // no pitch, as Wrap releases it and it is made again on the next line.
    AddClassSpace(cls, index);
    if (int64_t{m_nPen} + pitch <= Limit() || index == m_nLineStart) {
      // A character alone on its line stays there even when it is wider.
      Extent(Letters()[index]) = pitch;
      m_nPen = LetterClamp(int64_t{m_nPen} + pitch);
      m_nPreviousClass = cls;
      return k + 1;
    }
    return Wrap(index);
  }

  void AddClassSpace(int cls, unsigned index) {
    int32_t space = 0;
    if (cls == 2 && m_nPreviousClass == 1) {
      space = m_context.widthSpaceToWide;
    } else if (cls == 1 && m_nPreviousClass == 2) {
      space = m_context.widthSpaceToNarrow;
    }
    if (space != 0 && index > m_nLineStart) {
      // Widening the cell before the change of class keeps the sum of the extents equal to the
      // pen's travel, and AlignLine places the letters by that sum.
      Extent(Letters()[index - 1]) = LetterClamp(int64_t{Extent(Letters()[index - 1])} + space);
      m_nPen = LetterClamp(int64_t{m_nPen} + space);
    }
  }

  bool IsProhibited(char16_t code) const {
    for (const char16_t* p = m_context.strProhibition; p != nullptr && *p != 0; ++p) {
      if (*p == code) {
        return true;
      }
    }
    return false;
  }

  // The letter at index did not fit: ends the line before the break the
  // rules choose and returns the text index to go on with.
  unsigned Wrap(unsigned index) {
    const char16_t c = Letters()[index].code;
    unsigned breakAt = index;
    if (IsProhibited(c)) {
      // n counts the letters that go down with the one at index, at least one even when
      // maxProhibition is 0. Take あいう。」 from line start 0, where 」 at 4 does not fit: 。 at 3 is
      // prohibited too, so n becomes 2, and う at 2 ends the search. The next line begins with う。」.
      unsigned n = 1;
      while (n < m_context.maxProhibition && index >= n + 1 && IsProhibited(Letters()[index - n].code) &&
             index - n > m_nLineStart + 1) {
        ++n;
      }
      breakAt = index - n;
    } else if (m_context.minHyphening != 0 && IsAsciiLetter(c)) {
      // j counts the run of ASCII letters ending at index, that one included, and stops at
      // minHyphening or close to the line's start.
      unsigned j = 1;
      while (j < m_context.minHyphening && index >= j + 1 && IsAsciiLetter(Letters()[index - j].code) &&
             index - j > m_nLineStart + 1) {
        ++j;
      }
      // To reach 3, j has passed the test index - 2 > m_nLineStart + 1, so Hyphenate can step back
      // a letter and still leave some on the line. A minHyphening of 1 or 2 therefore never brings
      // a hyphen.
      if (j >= m_context.minHyphening && j >= 3) {
        return Hyphenate(index);
      }
      breakAt = index - j;
    }
    // A line never stays empty.
    if (breakAt <= m_nLineStart) {
      // A break at the line's start would resume at the same text over and over. index lies past
      // the start, since Place does not wrap the first letter of a line.
      breakAt = index;
    }
    // Read before EndLine releases the entry. Wrapped lines are justified whatever typeAlignment
    // says.
    const unsigned resume = Source(breakAt);
    return EndLine(3, true, breakAt, resume) ? resume : kNoSource;
  }

  // Ends the line with a hyphen before the letter at index, or before the
  // one preceding it when the hyphen does not fit at the pen.
  unsigned Hyphenate(unsigned index) {
    Letter hyphen = {};
    m_letterer.CreateLetter(m_pFont, &hyphen, m_work, kHyphen);
    hyphen.code = kHyphen;
    const int32_t pitch = PitchOf(hyphen);
    unsigned at = index;
    // With a limit of 100, a pen at 96 and a hyphen of 6, the end would be 102. The letter before,
    // say 9 long, then goes down too, and the hyphen runs from 87 to 93.
    if (int64_t{m_nPen} + pitch > Limit()) {
      at = index - 1;
      m_nPen = LetterClamp(int64_t{m_nPen} - Extent(Letters()[at]));
    }
    // The source is read before Release drops it, and Release comes before Add so that the hyphen
    // directly follows the last letter kept.
    const unsigned resume = Source(at);
    Release(at);
    Extent(hyphen) = pitch;
    m_nPen = LetterClamp(int64_t{m_nPen} + pitch);
    Letters().Add(hyphen);
    // Keeps one entry per letter, which Source and Release count on when they subtract m_nBase.
    m_arraySource.Add(kNoSource);
    return EndLine(3, true, Letters().GetLength(), resume) ? resume : kNoSource;
  }

  unsigned Source(unsigned index) const { return m_arraySource[index - m_nBase]; }

  void Release(unsigned from) {
    m_letterer.ClearLetters(from);
    m_arraySource.SetLength(from - m_nBase);
  }

  // Aligns the letters from the line's start to breakAt and moves the pen
  // to the next line, which begins with text index resume. False, with the
  // next line's letters released, when it does not fit the rectangle.
  bool EndLine(int alignment, bool soft, unsigned breakAt, unsigned resume) {
    // The order matters: drop the letters past the break, align with the pen still at the line's
    // start, and only then move the pen.
    Release(breakAt);
    if (breakAt > m_nLineStart) {
      m_letterer.AlignLine(&m_context, alignment, m_nLineStart, breakAt - m_nLineStart);
    }
    ZGLPoint& pen = m_context.ptNext;
    const ZGLRect& rect = m_context.rectWritable;
    bool fits;
    if (!m_bVertical) {
      pen.x = LetterClamp(int64_t{rect.left} + (soft ? m_context.widthIndent : 0));
      pen.y = LetterClamp(int64_t{pen.y} + (m_context.pitchLine != 0 ? m_context.pitchLine : m_nTallest));
      // With pitchLine 20 and bottom 59, a line at 40 ends on row 59 and fits, while one at 60
      // does not.
      fits = int64_t{pen.y} + m_context.pitchLine - 1 <= rect.bottom;
    } else {
      pen.y = LetterClamp(int64_t{rect.top} + (soft ? m_context.widthIndent : 0));
      pen.x = LetterClamp(int64_t{pen.x} - (m_context.pitchLine != 0 ? m_context.pitchLine : m_nWidest));
      fits = int64_t{pen.x} + m_context.pitchLine >= rect.left;
    }
    m_nPen = Along(pen);
    m_nLineStart = Letters().GetLength();
    m_nPreviousClass = 0;
    m_nStopIndex = resume;
    return fits;
  }

  ZGLLetterer& m_letterer;
  ZGLFontObject* m_pFont;
  ZGLLetteringContext& m_context;
  const char16_t* m_pText;
  unsigned m_nLength;
  // Members are initialised in the order declared: m_nLineStart is made from m_nBase and m_nPen
  // from m_bVertical, so those two must stay above them.
  const bool m_bVertical;
  const unsigned m_nBase;
  unsigned m_nLineStart;
  int32_t m_nPen;
  int m_nPreviousClass = 0;
  // The largest cells made so far in the whole layout, not reset for each line: with pitchLine 0,
  // lines after a tall letter keep its step.
  int32_t m_nWidest = 0;
  int32_t m_nTallest = 0;
  unsigned m_nStopIndex = 0;
  SSystem::SArray<uint8_t> m_work;
  SSystem::SArray<unsigned> m_arraySource;
};

// Inside a destructor the call reaches this class's ClearLetters, even when a derived class
// overrides it.
ZGLLetterer::~ZGLLetterer() { ClearLetters(0); }

unsigned ZGLLetterer::LayoutText(ZGLFontObject* font, ZGLLetteringContext* context, const char16_t* text) {
  return LineLayout(*this, font, context, text).Run();
}

void ZGLLetterer::ClearLetters(unsigned start) {
  for (unsigned i = start; i < m_arrayImages.GetLength(); ++i) {
    delete m_arrayImages[i];
  }
  for (unsigned i = start; i < m_arrayLetters.GetLength(); ++i) {
    zglReleaseImageBuffer(m_arrayLetters[i].pImage);
  }
  // SetLength is used only to shrink; with a start past the end it would add entries.
  if (start < m_arrayLetters.GetLength()) {
    m_arrayLetters.SetLength(start);
  }
  if (start < m_arrayImages.GetLength()) {
    m_arrayImages.SetLength(start);
  }
}

void ZGLLetterer::CreateLetter(ZGLFontObject* font, Letter* letter, SSystem::SArray<uint8_t>& work, unsigned code) {
  // The letter passed in must be zeroed or hold a valid reference, as its pointer is released
  // first.
  zglReleaseImageBuffer(letter->pImage);
  *letter = {};
  letter->code = static_cast<char16_t>(code);
  ZGLGlyphMetrics metrics = {};
  if (font == nullptr || font->GetMetrics(nullptr, 0, &metrics, code) != 0) {
    return;
  }
  letter->originX = metrics.originX;
  letter->originY = metrics.originY;
  letter->advance = metrics.advance;
  letter->cellHeight = metrics.cellHeight;
  if (code == kIdeographicSpace || code <= 32 || metrics.boxWidth <= 0 || metrics.boxHeight <= 0) {
    return;
  }
  const unsigned size = static_cast<unsigned>(metrics.boxWidth) * static_cast<unsigned>(metrics.boxHeight);
  work.SetLength(size);
  // A failure from here on keeps the metrics, so the character still takes its room in the line,
  // without an image.
  if (font->GetMetrics(work.GetData(), size, &metrics, code) != 0) {
    return;
  }
  ZGLImageInfo info = {};
  info.format = formatGray;
  info.depth = 8;
  info.width = metrics.boxWidth;
  info.height = metrics.boxHeight;
  ZGLImageBuffer* image = zglCreateImageBuffer(&info, 0);
  if (image == nullptr) {
    return;
  }
  for (int32_t y = 0; y < info.height; ++y) {
    // Glyph rows lie width bytes apart in work but pitchLine bytes apart in the image, hence the
    // copy row by row.
    std::memcpy(image->pPixels + int64_t{y} * image->pitchLine, work.GetData() + int64_t{y} * info.width,
                static_cast<size_t>(info.width));
  }
  letter->pImage = image;
}

void ZGLLetterer::AlignLine(ZGLLetteringContext* context, int alignment, unsigned start, unsigned count) {
  const bool vertical = (context->flagVertical & 1) != 0;
  const bool fixed = context->pitchChar != 0;
  auto extent = [vertical](const Letter& letter) { return vertical ? letter.cellHeight : letter.advance; };
  int64_t total = 0;
  int32_t tallest = 0;
  for (unsigned i = start; i < start + count; ++i) {
    total += extent(m_arrayLetters[i]);
    tallest = std::max(tallest, m_arrayLetters[i].cellHeight);
  }
  int32_t shift = 0;
  const int32_t extra = LetterClamp(int64_t{context->pitchLine} - (fixed ? 0 : tallest));
  if (!vertical && extra > 0) {
    // A pitchLine of 30 over a tallest cell of 20 leaves 10, and 10 - 2 moves the glyphs 8 down.
    // The shift is added to originY, so aligning the same letters twice would move them twice.
    shift = extra - (extra >> 2);
  }
  const int32_t right = vertical ? context->rectWritable.bottom : context->rectWritable.right;
  int64_t pen = vertical ? context->ptNext.y : context->ptNext.x;
  int64_t spare = 0;
  if (alignment == 1) {
    pen = right - total;
  } else if (alignment == 2) {
    // Pen 0, right 99 and total 60 leave 40, so the line starts at 20.
    pen += (right - pen - total + 1) / 2;
  } else if (alignment == 3 && !fixed && count > 1) {
    spare = right - pen - total + 1;
  }
  const int64_t gaps = count > 1 ? count - 1 : 1;
  for (unsigned i = 0; i < count; ++i) {
    Letter& letter = m_arrayLetters[start + i];
    letter.x = vertical ? context->ptNext.x : static_cast<int32_t>(pen);
    letter.y = vertical ? static_cast<int32_t>(pen) : context->ptNext.y;
    letter.originY += shift;
    pen += extent(letter);
    if (i + 1 < count) {
      // Taking differences of a rounded running share makes the parts add up to spare exactly: 10
      // over 3 gaps gives 3, 3 and 4.
      pen += ((i + 1) * spare) / gaps - (i * spare) / gaps;
    }
  }
}

int ZGLLetteringContext::WriteToFile(SSystem::SFileInterface& file) const {
  uint8_t bytes[kStoredBytes];
  StoreLettering(*this, bytes);
  int result = 0;
  unsigned at = 0;
  // Goes on after a short write, so a result of 1 tells that some piece failed but not which.
  for (const unsigned size : kLetteringPieces) {
    if (file.Write(bytes + at, size) != size) {
      result = 1;
    }
    at += size;
  }
  return result;
}

int ZGLLetteringContext::ReadFromFile(SSystem::SFileInterface& file) {
  // The bytes start as the current values, so what is not delivered keeps them.
  uint8_t bytes[kStoredBytes];
  StoreLettering(*this, bytes);
  int result = 0;
  unsigned at = 0;
  for (const unsigned size : kLetteringPieces) {
    if (file.Read(bytes + at, size) != size) {
      result = 1;
    }
    // Moves by the full size even after a short read, so later pieces keep their own offsets.
    at += size;
  }
  LoadLettering(*this, bytes);
  return result;
}

}  // namespace ZorvikGL
