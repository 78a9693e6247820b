// Palimor::FindUnits: candidates are the places where both the needle's
// first and its last unit match, tested sixteen places a step; only those
// are compared whole. A text of words rarely has both at the needle's
// distance, so the step is seldom left.
#include "common/palimor/pl_string_search.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/system/s_string.h"

namespace Palimor {

namespace {

bool SameUnits(const char16_t* a, const char16_t* b, unsigned count) {
  return std::memcmp(a, b, sizeof(char16_t) * count) == 0;
}

#if defined(__SSE2__)
// Bit k (for k < 16) set where place at + k has the first unit and the last
// unit at span - 1 units further.
uint32_t CandidateMask(const char16_t* at, unsigned span, __m128i first, __m128i last) {
  auto load = [](const char16_t* units) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units)); };
  const __m128i low = _mm_and_si128(_mm_cmpeq_epi16(load(at), first), _mm_cmpeq_epi16(load(at + span - 1), last));
  const __m128i high =
      _mm_and_si128(_mm_cmpeq_epi16(load(at + 8), first), _mm_cmpeq_epi16(load(at + span + 7), last));
  // Two mask bits a unit: pack the 16-bit lanes to bytes first.
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
#endif

}  // namespace

int FindUnits(const SSystem::SString& text, const char16_t* needle, unsigned count, unsigned start) {
  const unsigned length = text.GetLength();
  if (count == 0 || start >= length || count > length - start) {
    return count == 0 && start <= length ? static_cast<int>(start) : -1;
  }
  const char16_t* units = text.GetString();
  // Places from start to end - 1 may begin an occurrence.
  const unsigned end = length - count + 1;
  unsigned place = start;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
  const __m128i last = _mm_set1_epi16(static_cast<short>(needle[count - 1]));
  for (; place + 16 <= end; place += 16) {
    for (uint32_t mask = CandidateMask(units + place, count, first, last); mask != 0; mask &= mask - 1) {
      const unsigned at = place + static_cast<unsigned>(__builtin_ctz(mask));
      if (SameUnits(units + at, needle, count)) {
        return static_cast<int>(at);
      }
    }
  }
#endif
  for (; place < end; ++place) {
    if (units[place] == needle[0] && SameUnits(units + place, needle, count)) {
      return static_cast<int>(place);
    }
  }
  return -1;
}

}  // namespace Palimor
