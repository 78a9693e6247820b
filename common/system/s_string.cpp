// SSystem::SString: storage, conversion, appending, comparison and substrings.
#include "common/system/s_string.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/system/s_charset.h"
#include "common/system/s_string_replace.h"
#include "common/system/s_text_units.h"
#include "common/system/s_xml_records.h"

namespace SSystem {

namespace {

// Folds one ASCII letter by adding 0x20 (0x41 'A' becomes 0x61 'a'); any other unit passes
// unchanged, so a folded text keeps its length.
char16_t FoldLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
}

// Narrows a size computed in size_t, so that a sum or product is checked before it can wrap at 32
// bits. UINT32_MAX itself is refused too: every accepted length still leaves room to add 1 for the
// terminator.
unsigned CheckedLength(size_t length) {
  if (length >= UINT32_MAX) {
    FatalError("string longer than 32 bits");
  }
  return static_cast<unsigned>(length);
}

// The null rules are not symmetric: an empty a against a null b gives 1, while a null a against an
// empty b gives 0. Fold is applied to both sides, so one loop serves the exact and the case-blind
// comparison.
template <class Fold>
int CompareTexts(const char16_t* a, const char16_t* b, Fold fold) {
  if (b == nullptr) {
    return a != nullptr ? 1 : 0;
  }
  if (a == nullptr) {
    return *b != 0 ? -1 : 0;
  }
  for (;; ++a, ++b) {
    int difference = int{fold(*a)} - int{fold(*b)};
    // Testing a alone for the end is enough: if b ends first, its 0 already makes a difference,
    // and if both end here the difference is 0.
    if (difference != 0 || *a == 0) {
      return difference;
    }
  }
}

// This string's units against a terminated text; -1 when text goes on.
template <class Unit, class Fold>
int CompareUnits(const char16_t* units, unsigned length, const Unit* text, Fold fold) {
  if (text == nullptr) {
    return length != 0 ? 1 : 0;
  }
  for (unsigned i = 0; i < length; ++i) {
    // The cast lets the same loop read UTF-16 units and unsigned bytes; both widen to non-negative
    // values, so the sign of the difference is the ordinal order.
    int difference = int{fold(units[i])} - int{fold(static_cast<char16_t>(text[i]))};
    if (difference != 0) {
      return difference;
    }
    if (text[i] == 0) {
      return 1;  // a zero unit inside this string: text ends here, this string goes on
    }
  }
  // Reached only when length non-zero units of text matched, so text[length] still lies within
  // text or is its terminator. "ab" against "abc" gives -1, not the value of 'c'.
  return text[length] != 0 ? -1 : 0;
}

// Needs units to be terminated, but not their length: the loop goes on only while text has
// non-zero units that match, so it cannot step past the terminator of units.
template <class Fold>
int ComparePrefixUnits(const char16_t* units, const char16_t* text, Fold fold) {
  if (text == nullptr) {
    return 0;
  }
  for (; *text != 0; ++units, ++text) {
    int difference = int{fold(*units)} - int{fold(*text)};
    if (difference != 0) {
      return difference;  // this string's terminator differs like any unit
    }
  }
  return 0;
}

char16_t Same(char16_t unit) { return unit; }

}  // namespace

unsigned StringLength(const char16_t* text) {
  if (text == nullptr) {
    return 0;
  }
  return CheckedLength(std::char_traits<char16_t>::length(text));
}

void SString::ReleaseCarved() { SXMLRecords::Release(m_pszText); }

// Whether the text is carved is read from m_nLimit and m_pszText, so call this before changing
// either. Afterwards m_pszText dangles until the caller sets it anew.
void SString::ReleaseText() {
  if (IsCarved()) {
    ReleaseCarved();
  } else {
    vkl_stub_free(m_pszText);
  }
}

void SString::AssignCarved(const char16_t* text, unsigned length) {
  auto* carved = static_cast<char16_t*>(
      SXMLRecords::Allocate(sizeof(char16_t) * (size_t{length} + 1), alignof(char16_t)));
  // The copy is complete before AttachCarved releases the old buffer, so text may point into this
  // string's present text.
  SXMLRecords::CopyShort(carved, text, sizeof(char16_t) * length);
  carved[length] = 0;
  AttachCarved(carved, length);
}

void SString::Reallocate(unsigned limit) {
  if (IsCarved()) {
    // Into a block of its own; never shorter than the text.
    limit = std::max(limit, m_nLength + 1);
    auto* moved = static_cast<char16_t*>(AllocateMemory(sizeof(char16_t) * limit));
    // The terminator is copied along with the text, and the record is released only afterwards.
    // Setting a non-zero limit is what turns the string into an ordinary one that owns its block.
    std::memcpy(moved, m_pszText, sizeof(char16_t) * (size_t{m_nLength} + 1));
    ReleaseCarved();
    m_pszText = moved;
    m_nLimit = limit;
    return;
  }
  m_pszText = static_cast<char16_t*>(m_pszText
                                         ? ReallocateMemory(m_pszText, sizeof(char16_t) * limit)
                                         : AllocateMemory(sizeof(char16_t) * limit));
  // A limit of 0 at this point means there was no buffer at all, so the new block holds no
  // terminator yet. Reserve(10) on a new string thus gives limit 11 and an empty, terminated text.
  if (m_nLimit == 0) {
    m_pszText[0] = 0;
  }
  m_nLimit = limit;
}

// Units between the old and the new length are left unset, and with keep false the whole text may
// be; the caller has to fill them. With keep false the old block may also be released, so a source
// inside it must be dealt with beforehand.
char16_t* SString::PrepareLength(unsigned length, bool keep) {
  // With limit 8, length 7 fits beside its terminator and length 8 needs a new block. A carved
  // text has limit 0, so it always takes this branch and its shared record is not written.
  if (length >= m_nLimit) {
    if (keep || m_pszText == nullptr) {
      Reallocate(CheckedLength(size_t{length} + 1));
    } else {
      // The old text is not wanted: a fresh block spares realloc's copy.
      ReleaseText();
      m_pszText = static_cast<char16_t*>(AllocateMemory(sizeof(char16_t) * (size_t{length} + 1)));
      m_nLimit = length + 1;
    }
  }
  m_nLength = length;
  m_pszText[length] = 0;
  Changed();
  return m_pszText;
}

// A source without buffer leaves this string without one too. A carved source is copied into an
// ordinary block, so the copy does not depend on the record.
SString& SString::operator=(const SString& other) {
  if (this != &other) {
    if (other.m_pszText == nullptr) {
      Empty();
    } else {
      char16_t* text = PrepareLength(other.m_nLength, false);
      std::memcpy(text, other.m_pszText, sizeof(char16_t) * other.m_nLength);
    }
  }
  return *this;
}

// The multibyte copy travels with its text, so it stays valid on both sides. Move assignment uses
// this as well: the old text goes to the source and is released when that is destroyed.
void SString::Swap(SString& other) noexcept {
  std::swap(m_pszText, other.m_pszText);
  std::swap(m_nLength, other.m_nLength);
  std::swap(m_nLimit, other.m_nLimit);
  std::swap(m_pMultiByte, other.m_pMultiByte);
}

// The block of the multibyte copy is only marked stale here; it is kept for reuse until the
// destructor frees it.
void SString::Empty() {
  ReleaseText();
  m_pszText = nullptr;
  m_nLength = m_nLimit = 0;
  Changed();
}

void SString::Assign(const char16_t* text, int length) {
  if (text == nullptr) {
    Empty();
    return;
  }
  unsigned count = length < 0 ? StringLength(text) : static_cast<unsigned>(length);
  if (m_pszText != nullptr && text >= m_pszText && text < m_pszText + GetRoom()) {
    // The source lies in this buffer: it must outlive a reallocation. A
    // carved text, maybe shared, is not written in place.
    if (count < GetRoom() && !IsCarved()) {
      // The units move before the terminator is written. Taking 3 units from offset 2 of "abcdef"
      // moves "cde" to the front and then puts 0 at index 3; the other order would overwrite the
      // 'd' before it was read. As count is below the limit, PrepareLength does not reallocate.
      std::memmove(m_pszText, text, sizeof(char16_t) * count);
      PrepareLength(count, true);
      return;
    }
    // The temporary reads the source while the old buffer still exists; after the swap its
    // destructor releases that buffer.
    SString copy(text, static_cast<int>(count));
    Swap(copy);
    return;
  }
  char16_t* buffer = PrepareLength(count, false);
  std::memcpy(buffer, text, sizeof(char16_t) * count);
}

void SString::AssignOverlapping(const char16_t* text, int length) {
  if (text == nullptr || m_pszText == nullptr || text < m_pszText ||
      text > m_pszText + m_nLength) {
    Assign(text, length);
    return;
  }
  // The position is kept as an offset because OwnText may move a carved text to another block,
  // which would leave the pointer dangling.
  unsigned offset = static_cast<unsigned>(text - m_pszText);
  OwnText();
  text = m_pszText + offset;
  // One unit is held back for the terminator: with room for 11 units and offset 4, indices 4 to 9
  // remain, so a length of 9 is cut to 6.
  unsigned fits = GetRoom() - offset - 1;
  unsigned count = length < 0 ? StringLength(text) : static_cast<unsigned>(length);
  count = std::min(count, fits);
  std::memmove(m_pszText, text, sizeof(char16_t) * count);
  PrepareLength(count, true);
}

void SString::FromMultiByte(const char* text, int length) {
  if (text == nullptr) {
    Empty();
    return;
  }
  size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  const auto* source = reinterpret_cast<const unsigned char*>(text);
  // A byte never gives more than one unit, so the byte count bounds the text.
  char16_t* buffer = PrepareLength(CheckedLength(bytes), false);
  unsigned units = DecodeUTF8(buffer, m_nLimit - 1, source, static_cast<int>(bytes));
  // Cuts the byte-sized estimate to the units really decoded: the two UTF-8 bytes of U+00E9
  // prepare length 2 and end as length 1.
  SetLength(units);
}

void SString::SetLength(unsigned length) {
  if (length > m_nLength) {
    unsigned old = m_nLength;
    char16_t* text = PrepareLength(length, true);
    // PrepareLength does not initialise the units it adds, so they are cleared here.
    std::memset(text + old, 0, sizeof(char16_t) * (length - old));
    return;
  }
  if (m_pszText != nullptr) {
    OwnText();
    m_nLength = length;
    m_pszText[length] = 0;
  }
  Changed();
}

// Reserve gives even length 0 a buffer, and moves a carved text out since its limit is 0. The
// pointer holds until the next call that reallocates or releases the buffer.
char16_t* SString::GetBuffer(unsigned length) {
  Reserve(length);
  Changed();
  return m_pszText;
}

void SString::ReleaseBuffer(int length) {
  if (m_pszText == nullptr) {
    return;
  }
  OwnText();
  unsigned last = GetRoom() - 1;
  unsigned count;
  if (length < 0) {
    count = 0;
    // The bound matters when the caller has overwritten the terminator: the scan then stops at the
    // last unit of the buffer, where the 0 is put back.
    while (count < last && m_pszText[count] != 0) {
      ++count;
    }
  } else {
    count = std::min(static_cast<unsigned>(length), last);
  }
  m_nLength = count;
  m_pszText[count] = 0;
  // GetBuffer already marked the multibyte copy stale, but a GetMultiByte call between the two
  // could have refilled it from a half-written text.
  Changed();
}

const char* SString::ConvertToMultiByte(SArray<char>& out) const {
  if (m_nLength == 0) {
    out.SetLength(0);
    return nullptr;
  }
  // The first pass has no output and gives the size; the second writes into the array sized from
  // it.
  unsigned bytes = EncodeUTF8(m_pszText, static_cast<int>(m_nLength), nullptr, 0);
  out.SetLength(bytes + 1);
  EncodeUTF8(m_pszText, static_cast<int>(m_nLength), out.GetData(), bytes);
  out.SetLength(bytes);
  return out.GetData();
}

SArray<char>& SString::ToMultiByteString(SArray<char>& out) const {
  if (ConvertToMultiByte(out) != nullptr) {
    out.SetLength(out.GetLength() + 1);
  }
  return out;
}

const char* SString::GetMultiByte() const {
  if (m_nLength == 0) {
    return "";
  }
  // A length of 0 can stand for "stale" because an empty text has returned before this point and a
  // non-empty one encodes to at least one byte.
  if (m_pMultiByte == nullptr || m_pMultiByte->nLength == 0) {
    FillMultiByte();
  }
  return reinterpret_cast<const char*>(m_pMultiByte + 1);
}

void SString::FillMultiByte() const {
  const unsigned bytes = EncodeUTF8(m_pszText, static_cast<int>(m_nLength), nullptr, 0);
  const size_t room = size_t{bytes} + 1;
  // The block only grows, so a shorter text reuses it. nRoom counts the bytes behind the header
  // with the terminating 0, but not the header itself.
  if (m_pMultiByte == nullptr || m_pMultiByte->nRoom < room) {
    const size_t size = sizeof(MultiByteCache) + room;
    m_pMultiByte = static_cast<MultiByteCache*>(m_pMultiByte != nullptr
                                                    ? ReallocateMemory(m_pMultiByte, size)
                                                    : AllocateMemory(size));
    m_pMultiByte->nRoom = static_cast<unsigned>(room);
  }
  char* out = reinterpret_cast<char*>(m_pMultiByte + 1);
  EncodeUTF8(m_pszText, static_cast<int>(m_nLength), out, bytes);
  out[bytes] = 0;
  m_pMultiByte->nLength = bytes;
}

// text may be this string's own text, even all of it: the length is fixed before the old
// terminator is overwritten, and source and target do not overlap.
SString& SString::Append(const char16_t* text, unsigned length) {
  if (text == nullptr || length == 0) {
    return *this;
  }
  unsigned total = CheckedLength(size_t{m_nLength} + length);
  if (total >= m_nLimit) {
    size_t offset = 0;
    bool inside = m_pszText != nullptr && text >= m_pszText && text < m_pszText + GetRoom();
    // Reallocate may move the buffer, so a source inside it is remembered as an offset and pointed
    // into the new block afterwards.
    if (inside) {
      offset = static_cast<size_t>(text - m_pszText);
    }
    // Exact size for a first text; room to spare once the text keeps growing.
    size_t limit = size_t{total} + 1;
    if (m_nLimit != 0) {
      // Grows by half at least: with limit 100, a total of 100 needs 101 units but gets 150, so a
      // run of small appends seldom reallocates.
      limit = std::max(limit, size_t{m_nLimit} + m_nLimit / 2);
    }
    Reallocate(CheckedLength(limit));
    if (inside) {
      text = m_pszText + offset;
    }
  }
  std::memcpy(m_pszText + m_nLength, text, sizeof(char16_t) * length);
  m_nLength = total;
  m_pszText[total] = 0;
  Changed();
  return *this;
}

SString& SString::Append(const char16_t* text) { return Append(text, StringLength(text)); }

SString& SString::Append(const char* text) {
  if (text == nullptr || *text == 0) {
    return *this;
  }
  SString converted(text);
  return Append(converted);
}

SString SString::operator+(const SString& other) const {
  SString result;
  // Reserving the sum first means neither append reallocates: lengths 3 and 4 give limit 8, and
  // the total of 7 stays below it.
  result.Reserve(CheckedLength(size_t{m_nLength} + other.m_nLength));
  result.Append(*this);
  result.Append(other);
  return result;
}

SString SString::operator+(const char16_t* text) const {
  unsigned length = StringLength(text);
  SString result;
  result.Reserve(CheckedLength(size_t{m_nLength} + length));
  result.Append(*this);
  result.Append(text, length);
  return result;
}

void SString::Repeat(int count) {
  if (count == 0) {
    Empty();
    return;
  }
  if (count < 0) {
    Reverse();
  }
  // Negating as unsigned is defined even for the smallest int, whose positive counterpart does not
  // fit an int. For -3, "ab" is reversed to "ba" and becomes "bababa".
  unsigned times = count < 0 ? 0u - static_cast<unsigned>(count) : static_cast<unsigned>(count);
  unsigned length = m_nLength;
  if (times == 1 || length == 0) {
    return;
  }
  unsigned total = CheckedLength(size_t{length} * times);
  char16_t* text = PrepareLength(total, true);
  for (unsigned i = 1; i < times; ++i) {
    std::memcpy(text + size_t{length} * i, text, sizeof(char16_t) * length);
  }
}

SString SString::operator*(int count) const {
  SString result(*this);
  result.Repeat(count);
  return result;
}

void SString::Reverse() {
  // Texts of fewer than two units read the same reversed, so they return early and a carved one
  // stays in its record.
  if (m_nLength > 1) {
    OwnText();
    std::reverse(m_pszText, m_pszText + m_nLength);
    Changed();
  }
}

int SString::Compare(const char16_t* a, const char16_t* b) { return CompareTexts(a, b, Same); }

int SString::CompareNoCase(const char16_t* a, const char16_t* b) {
  return CompareTexts(a, b, FoldUpper);
}

int SString::Compare(const char16_t* text) const {
  return CompareUnits(GetString(), m_nLength, text, Same);
}

int SString::CompareNoCase(const char16_t* text) const {
  return CompareUnits(GetString(), m_nLength, text, FoldUpper);
}

// Works by lengths, so 0 units inside the texts are compared like others. "ab" against "ABCD"
// gives 2 - 4 = -2, where the overload for a terminated text gives -1.
int SString::CompareNoCase(const SString& other) const {
  unsigned shorter = std::min(m_nLength, other.m_nLength);
  for (unsigned i = 0; i < shorter; ++i) {
    int difference = int{FoldUpper(m_pszText[i])} - int{FoldUpper(other.m_pszText[i])};
    if (difference != 0) {
      return difference;
    }
  }
  return static_cast<int>(m_nLength) - static_cast<int>(other.m_nLength);
}

int SString::Compare(const char* text) const {
  // Read as unsigned char, bytes from 0x80 on count as 128 to 255 instead of turning negative
  // where char is signed.
  return CompareUnits(GetString(), m_nLength, reinterpret_cast<const unsigned char*>(text), Same);
}

int SString::ComparePrefix(const char16_t* text) const {
  return ComparePrefixUnits(GetString(), text, Same);
}

int SString::ComparePrefixNoCase(const char16_t* text) const {
  return ComparePrefixUnits(GetString(), text, FoldUpper);
}

bool SString::operator==(const SString& other) const {
  // The length test comes first, so memcmp never gets the null pointer of a string without buffer.
  return m_nLength == other.m_nLength &&
         (m_nLength == 0 ||
          std::memcmp(m_pszText, other.m_pszText, sizeof(char16_t) * m_nLength) == 0);
}

int SString::Find(char16_t ch, unsigned start) const {
  for (unsigned i = start; i < m_nLength; ++i) {
    if (m_pszText[i] == ch) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int SString::Find(const char16_t* text, unsigned start) const {
  unsigned length = StringLength(text);
  // The subtraction is evaluated only once start is known to be below the length, so it cannot
  // wrap. An empty text is found at start itself: in "abc" start 3 gives 3 and start 4 gives -1.
  if (length == 0 || start >= m_nLength || length > m_nLength - start) {
    return length == 0 && start <= m_nLength ? static_cast<int>(start) : -1;
  }
  const char16_t* found = std::search(m_pszText + start, m_pszText + m_nLength, text, text + length);
  return found == m_pszText + m_nLength ? -1 : static_cast<int>(found - m_pszText);
}

int SString::FindLast(char16_t ch) const {
  // i stands one past the unit under test, which lets an unsigned counter reach index 0 and stop
  // without wrapping.
  for (unsigned i = m_nLength; i > 0; --i) {
    if (m_pszText[i - 1] == ch) {
      return static_cast<int>(i - 1);
    }
  }
  return -1;
}

SString SString::Left(unsigned count) const {
  return SString(GetString(), static_cast<int>(std::min(count, m_nLength)));
}

SString SString::Right(unsigned count) const {
  count = std::min(count, m_nLength);
  return SString(GetString() + (m_nLength - count), static_cast<int>(count));
}

SString SString::Middle(unsigned first, int count) const {
  // Returning here keeps the subtraction below from wrapping. In "hello", first 3 with count 10
  // leaves a rest of 2 and gives "lo".
  if (first >= m_nLength) {
    return SString();
  }
  unsigned rest = m_nLength - first;
  unsigned taken = count < 0 ? rest : std::min(static_cast<unsigned>(count), rest);
  return SString(m_pszText + first, static_cast<int>(taken));
}

void SString::Replace(char16_t from, char16_t to) {
  OwnText();
  std::replace(m_pszText, m_pszText + m_nLength, from, to);
  Changed();
}

void SString::MakeLower() {
  OwnText();
  std::transform(m_pszText, m_pszText + m_nLength, m_pszText, FoldLower);
  Changed();
}

void SString::MakeUpper() {
  OwnText();
  std::transform(m_pszText, m_pszText + m_nLength, m_pszText, FoldUpper);
  Changed();
}

void SString::SortReplaceTable(REPLACE_PAIR* pairs, unsigned count) {
  // Written as i + 1 < count so that a count of 0 does not wrap. The order must be that of
  // Compare, since the binary search in ReplaceByTableWithin relies on it.
  for (unsigned i = 0; i + 1 < count; ++i) {
    unsigned smallest = i;
    for (unsigned j = i + 1; j < count; ++j) {
      if (Compare(pairs[j].pszKey, pairs[smallest].pszKey) < 0) {
        smallest = j;
      }
    }
    std::swap(pairs[i], pairs[smallest]);
  }
}

SString SString::ReplaceByTable(const REPLACE_PAIR* pairs, unsigned count) const {
  // No 32-bit length exceeds ~0u, so the limit never cuts this result short.
  return ReplaceByTableWithin(*this, pairs, count, ~0u, nullptr);
}

// Scans text once, copying unmatched runs in one piece when a match or the end is reached. With
// keys "<" and ">", "a<b" matches at i = 1: "a" and the replacement are appended, pending becomes
// 2, and "b" follows at the end. The pairs must be sorted by SortReplaceTable's order.
SString ReplaceByTableWithin(const SString& text, const SString::REPLACE_PAIR* pairs, unsigned count,
                             unsigned maxLength, bool* exceeded) {
  SString result;
  if (exceeded != nullptr) {
    *exceeded = false;
  }
  const char16_t* units = text.GetString();
  const unsigned length = text.GetLength();
  unsigned pending = 0;  // start of the text not yet copied
  unsigned i = 0;
  while (i < length) {
    // Binary search for a key that is a prefix of the text at i.
    int lo = 0;
    int hi = static_cast<int>(count) - 1;
    const SString::REPLACE_PAIR* match = nullptr;
    unsigned matched = 0;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      const char16_t* key = pairs[mid].pszKey;
      unsigned k = 0;
      int difference = 0;
      for (; key[k] != 0; ++k) {
        // Past the end of the text a unit reads as 0, so a key longer than the rest compares
        // greater and the search moves on to smaller keys.
        char16_t unit = i + k < length ? units[i + k] : 0;
        difference = int{key[k]} - int{unit};
        if (difference != 0) {
          break;
        }
      }
      if (difference == 0) {
        match = &pairs[mid];
        matched = k;
        break;
      }
      if (difference > 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    // A match of no units counts as none; otherwise i would not advance and the loop would not
    // end.
    if (match == nullptr || matched == 0) {
      ++i;
      continue;
    }
    result.Append(units + pending, i - pending);
    result.Append(match->pszReplace);
    // Tested after each replacement, so an expanding table stops soon after passing the limit; the
    // partial result is dropped and an empty string returned.
    if (result.GetLength() > maxLength) {
      if (exceeded != nullptr) {
        *exceeded = true;
      }
      return SString();
    }
    // Continues behind the key in the source, so inserted replacement text is never searched for
    // keys itself.
    i += matched;
    pending = i;
  }
  result.Append(units + pending, length - pending);
  return result;
}

}  // namespace SSystem
