// SSystem::XMLReading: the scan of a plain start tag's names and of the
// units the reader looks for, and the names a read keeps from tag to tag.
// Inside the XML reader only (s_xml_reader.cpp, s_xml_plain_tag.cpp).
#pragma once

#include <emmintrin.h>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/system/s_xml_records.h"

namespace SSystem::XMLReading {

// The index of the first unit from i on that is a or b, or end when there is
// none: eight units at a time, since texts and values are scanned whole.
[[gnu::always_inline]] inline unsigned FindEitherUnit(const char16_t* text, unsigned i,
                                                      unsigned end, char16_t a, char16_t b) {
  const __m128i wantA = _mm_set1_epi16(static_cast<short>(a));
  const __m128i wantB = _mm_set1_epi16(static_cast<short>(b));
  for (; i < end && end - i >= 8; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi16(units, wantA), _mm_cmpeq_epi16(units, wantB)));
    if (found != 0) {
      return i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(found)) / 2);
    }
  }
  while (i < end && text[i] != a && text[i] != b) {
    ++i;
  }
  return i;
}

[[gnu::always_inline]] inline unsigned FindUnit(const char16_t* text, unsigned i, unsigned end,
                                                char16_t unit) {
  return FindEitherUnit(text, i, end, unit, unit);
}

// A unit that continues a name's token: no delimiter (letters, digits, '_',
// '?', '@' and every unit from U+0080).
inline bool IsXMLNameUnit(char16_t c) { return !SStringParser::IsDelimiterCharacter(c); }

// A unit that begins one: as above, but no unit the parser passes as space.
inline bool IsXMLNameStart(char16_t c) { return IsXMLNameUnit(c) && !SStringParser::IsSpaceCharacter(c); }

// Units x with low <= x <= high, as all ones, eight at a time.
inline __m128i UnitsBetween(__m128i units, char16_t low, char16_t high) {
  const __m128i above = _mm_subs_epu16(_mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(low))),
                                       _mm_set1_epi16(static_cast<short>(high - low)));
  return _mm_cmpeq_epi16(above, _mm_setzero_si128());
}

// The first unit from i on that ends a name's token (IsXMLNameUnit false),
// or end: eight units at a time, by the ranges of the units that continue a
// token (digits, '?' '@' and capitals, '_', small letters, every unit from
// U+0080).
[[gnu::always_inline]] inline unsigned SkipXMLNameUnits(const char16_t* text, unsigned i,
                                                        unsigned end) {
  for (; i < end && end - i >= 8; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i named = _mm_or_si128(
        _mm_or_si128(UnitsBetween(units, u'0', u'9'), UnitsBetween(units, u'?', u'Z')),
        _mm_or_si128(_mm_or_si128(UnitsBetween(units, u'_', u'_'), UnitsBetween(units, u'a', u'z')),
                     UnitsBetween(units, 0x80, 0xFFFF)));
    const unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(named)) & 0xFFFF;
    if (stops != 0) {
      return i + static_cast<unsigned>(__builtin_ctz(stops) / 2);
    }
  }
  while (i < end && IsXMLNameUnit(text[i])) {
    ++i;
  }
  return i;
}

// The end of the name at i (tokens joined by ':' or '-' with nothing between
// them), or i when none begins there.
[[gnu::always_inline]] inline unsigned ScanXMLName(const char16_t* text, unsigned i,
                                                   unsigned end) {
  if (i >= end || !IsXMLNameStart(text[i])) {
    return i;
  }
  for (;;) {
    i = SkipXMLNameUnits(text, i, end);
    if (i + 1 >= end || (text[i] != u':' && text[i] != u'-') || !IsXMLNameStart(text[i + 1])) {
      return i;
    }
    ++i;
  }
}

// The units met here are mostly the marks and letters of ASCII, which one
// comparison tells from space.
inline unsigned SkipXMLSpace(const char16_t* text, unsigned i, unsigned end) {
  while (i < end && static_cast<char16_t>(text[i] - 0x21) >= 0x7F &&
         SStringParser::IsSpaceCharacter(text[i])) {
    ++i;
  }
  return i;
}

// Attributes that the plain form of a start tag may carry; more take the
// general path.
constexpr unsigned kPlainTagAttributes = 32;

// The element names of the plain start tags met so far, one by first unit,
// and the attribute names of the last plain start tag, these in its table's
// order (sorted, each once): the elements of a document mostly repeat the
// names that their elder siblings' children had, and the attribute names of
// the element before in the same order. A name met where a kept one stands
// is compared there instead of scanned and taken without the shared texts'
// look-up, and a tag whose names are those texts in that order is sorted
// already. The names are shared texts of the thread's open block that nodes
// of the tree being read hold, and are used only while that block is the
// open one: the same text while the block is the same.
class RepeatedNames {
 public:
  using Entry = SXMLDocument::AttributeTable::ENTRY;

  // The end of the name at i when it is the kept name at index; i
  // otherwise. The name then needs no scan of its own.
  [[gnu::always_inline]] unsigned Match(unsigned index, const char16_t* text, unsigned i,
                                        unsigned end) const {
    return index < m_nCount ? MatchKept(m_apNames[index], m_anLengths[index], text, i, end) : i;
  }

  // The same for the element's name, against the kept tag of its first
  // unit; the tag's slot goes to slot, for CarveTag.
  [[gnu::always_inline]] unsigned MatchTag(const char16_t* text, unsigned i, unsigned end,
                                           unsigned& slot) const {
    if (i >= end) {
      return i;
    }
    slot = text[i] % kKeptTags;
    const KeptTag& kept = m_tags[slot];
    const SXMLRecords::OpenBlockShares& open = SXMLRecords::t_openBlockShares;
    if (kept.pText == nullptr || kept.nSerial != open.nSerial || open.pCarved == nullptr) {
      return i;
    }
    return MatchKept(kept.pText, kept.nLength, text, i, end);
  }

  // The shared text for the element's name: the kept one of slot when
  // MatchTag found it there (matched), else one of shared, kept in slot.
  [[gnu::always_inline]] char16_t* CarveTag(SXMLRecords::SharedTexts& shared, unsigned slot,
                                            bool matched, const char16_t* text,
                                            unsigned length) {
    const SXMLRecords::OpenBlockShares& open = SXMLRecords::t_openBlockShares;
    if (open.pCarved == nullptr) {
      return shared.Carve(text, length);
    }
    KeptTag& kept = m_tags[slot];
    if (matched) {
      ++*open.pCarved;
      return const_cast<char16_t*>(kept.pText);
    }
    char16_t* carved = shared.Carve(text, length);
    // A text carved apart (too long to share) is the string's alone.
    if (SXMLRecords::IsSharedText(carved)) {
      kept = {carved, length, open.nSerial};
    }
    return carved;
  }

  // The shared text for the name at index of a tag's names: the kept one
  // when Match found it there (matched), else one of shared.
  [[gnu::always_inline]] char16_t* Carve(SXMLRecords::SharedTexts& shared, unsigned index,
                                         bool matched, const char16_t* text, unsigned length) {
    const SXMLRecords::OpenBlockShares& open = SXMLRecords::t_openBlockShares;
    if (matched && m_nSerial == open.nSerial && open.pCarved != nullptr) {
      ++*open.pCarved;
      return const_cast<char16_t*>(m_apNames[index]);
    }
    return shared.Carve(text, length);
  }

  // Whether the count entries carry the kept names in their order, so that
  // they are sorted and unique as those were.
  bool Repeats(Entry* const* entries, unsigned count) const {
    if (count != m_nCount || count == 0 || m_nSerial != SXMLRecords::t_openBlockShares.nSerial) {
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      if (entries[i]->key.GetString() != m_apNames[i]) {
        return false;
      }
    }
    return true;
  }

  // Keeps the names of a sorted table when each is a shared text of the open
  // block (serial: the block's serial before the names were carved); forgets
  // them otherwise.
  void Keep(Entry* const* entries, unsigned count, unsigned long long serial) {
    m_nCount = 0;
    const SXMLRecords::OpenBlockShares& open = SXMLRecords::t_openBlockShares;
    if (count > kPlainTagAttributes || serial != open.nSerial || open.pCarved == nullptr) {
      return;
    }
    for (unsigned i = 0; i < count; ++i) {
      const SString& name = entries[i]->key;
      if (name.GetLimit() != 0 || !SXMLRecords::IsSharedText(name.GetString())) {
        return;
      }
      m_apNames[i] = name.GetString();
      m_anLengths[i] = name.GetLength();
    }
    m_nSerial = serial;
    m_nCount = count;
  }

 private:
  // i + length when the units there are kept's and one that ends any name
  // follows them; i otherwise.
  [[gnu::always_inline]] static unsigned MatchKept(const char16_t* kept, unsigned length,
                                                   const char16_t* text, unsigned i,
                                                   unsigned end) {
    if (end - i <= length) {
      return i;
    }
    const char16_t after = text[i + length];
    if ((after != u' ' && after != u'=' && after != u'>' && after != u'/') ||
        !SXMLRecords::SameShort(kept, text + i, sizeof(char16_t) * length)) {
      return i;
    }
    return i + length;
  }

  struct KeptTag {
    const char16_t* pText = nullptr;
    unsigned nLength = 0;
    unsigned long long nSerial = 0;  // the open block's when it was kept
  };
  static constexpr unsigned kKeptTags = 32;
  KeptTag m_tags[kKeptTags];
  const char16_t* m_apNames[kPlainTagAttributes] = {};
  unsigned m_anLengths[kPlainTagAttributes] = {};
  unsigned long long m_nSerial = 0;
  unsigned m_nCount = 0;
};

}  // namespace SSystem::XMLReading
