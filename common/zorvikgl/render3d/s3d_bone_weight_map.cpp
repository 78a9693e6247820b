// ZorvikGL::S3DBoneWeightMap: one bone's sparse vertex weights in pages.
#include "common/zorvikgl/render3d/s3d_bone_weight_map.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_limits.h"

namespace ZorvikGL {

namespace {

// Keeps the weights of one vertex range in fixed-size pages, where a missing page stands for all
// zeros. SetRange widens the range, Trim narrows it to the weights that count, and Write and Lock
// clip to it without widening it. Positions inside the pages are local, that is vertex minus
// m_nFirst, so a change of m_nFirst has to move the stored weights too (Rebase, DropLeading).
// Weights past m_nCount in the last page are kept zero by ClearTail, so that a later widening
// uncovers zeros. Lock hands out a flat copy, which reaches the pages only through Unlock.
constexpr uint32_t kWeightPage = S3DBoneWeightMap::kPageWeights;

// Slots that pages of a range of count vertices take.
unsigned WeightPageSlots(uint64_t count) { return static_cast<unsigned>((count + kWeightPage - 1) / kWeightPage); }

// Weights at or below this (and negative ones) are no influence.
constexpr float kWeightTrimThreshold = 1e-7f;

}  // namespace

S3DBoneWeightMap::S3DBoneWeightMap(const S3DBoneWeightMap& source) { *this = source; }

// Copies page by page, so the two maps share no storage. A lock open on the target is dropped, and
// one on the source is not copied. Without the self test, Clear would destroy the pages about to
// be copied.
S3DBoneWeightMap& S3DBoneWeightMap::operator=(const S3DBoneWeightMap& source) {
  if (this == &source) {
    return *this;
  }
  Clear();
  m_arrayPages.SetLength(source.m_arrayPages.GetLength());
  for (unsigned slot = 0; slot < source.m_arrayPages.GetLength(); ++slot) {
    if (source.m_arrayPages[slot] != nullptr) {
      m_arrayPages[slot] = new Page(*source.m_arrayPages[slot]);
    }
  }
  m_nFirst = source.m_nFirst;
  m_nCount = source.m_nCount;
  return *this;
}

float S3DBoneWeightMap::GetWeight(uint32_t vertex) const {
  // The first test also keeps the unsigned subtraction from wrapping.
  if (vertex < m_nFirst || vertex - m_nFirst >= m_nCount) {
    return 0.0f;
  }
  const uint32_t local = vertex - m_nFirst;
  return HasPage(local / kWeightPage) ? m_arrayPages[local / kWeightPage]->weights[local % kWeightPage] : 0.0f;
}

unsigned S3DBoneWeightMap::GetStoredPageCount() const {
  unsigned stored = 0;
  for (const Page* page : m_arrayPages) {
    stored += page != nullptr ? 1 : 0;
  }
  return stored;
}

void S3DBoneWeightMap::Clear() {
  Empty();
  m_arrayLock.RemoveAll();
  m_nLockFirst = 0;
  m_nLockCount = 0;
}

// Leaves the lock buffer alone, unlike Clear: after Trim has emptied the map, an open lock can
// still be ended, and its write is clipped to nothing.
void S3DBoneWeightMap::Empty() {
  m_arrayPages.RemoveAll();
  m_nFirst = 0;
  m_nCount = 0;
}

// The new range is the union of the old and the requested one, with any gap between them. From
// first 200, count 100, a call with (100, 50) gives first 100, count 200. The sums are 64-bit so
// they cannot wrap before the limit test, and a refusal changes nothing.
int S3DBoneWeightMap::SetRange(uint32_t first, uint32_t count) {
  const uint64_t newFirst = std::min<uint64_t>(m_nFirst, first);
  const uint64_t newEnd = std::max<uint64_t>(uint64_t{m_nFirst} + m_nCount, uint64_t{first} + count);
  if (newEnd > SSystem::kMaxModelVertices) {
    return 1;
  }
  const unsigned slots = WeightPageSlots(newEnd - newFirst);
  // The distance old weights move up, 100 in the example above; it is nonzero only when the range
  // grows downwards.
  const uint32_t shift = m_nFirst - static_cast<uint32_t>(newFirst);
  if (shift != 0) {
    Rebase(shift, slots);
  } else if (slots > m_arrayPages.GetLength()) {
    m_arrayPages.SetLength(slots);
  }
  m_nFirst = static_cast<uint32_t>(newFirst);
  m_nCount = static_cast<uint32_t>(newEnd - newFirst);
  // Works from m_nCount, so it must follow the update.
  ClearTail();
  return 0;
}

// The pages move to a new array in which old local position g sits at g +
// shift. A shift by whole pages only moves page pointers; otherwise each
// new page is assembled from the two old pages it overlaps, and one that
// would be all zero is not made.
void S3DBoneWeightMap::Rebase(uint32_t shift, unsigned slots) {
  SSystem::SObjectArray<Page> moved;
  moved.SetLength(slots);
  const unsigned oldSlots = m_arrayPages.GetLength();
  const unsigned firstSlot = shift / kWeightPage;
  // Stops where the old pages end, which also keeps slot - firstSlot inside the old array; later
  // slots stay empty.
  const unsigned endSlot = std::min<unsigned>(slots, WeightPageSlots(uint64_t{shift} + uint64_t{oldSlots} * kWeightPage));
  for (unsigned slot = firstSlot; slot < endSlot; ++slot) {
    if (shift % kWeightPage == 0) {
      moved[slot] = m_arrayPages[slot - firstSlot];
      // Only one array may hold the page once the two are swapped.
      m_arrayPages[slot - firstSlot] = nullptr;
      continue;
    }
    const int64_t start = int64_t{slot} * kWeightPage - shift;  // old local position of the new page's first weight
    float scratch[kWeightPage] = {};
    // Division rounds towards zero, so a negative start needs its own case. With 128 weights a
    // page and shift 100, slot 0 starts at -100 and takes old weights 0-27 at places 100-127; slot
    // 1 starts at 28 and takes old weights 28-127 at places 0-99.
    const int64_t lowPage = start >= 0 ? start / kWeightPage : -1;
    for (int64_t old = lowPage; old <= lowPage + 1; ++old) {
      if (old < 0 || old >= oldSlots || m_arrayPages[static_cast<unsigned>(old)] == nullptr) {
        continue;
      }
      const int64_t lo = std::max<int64_t>(start, old * kWeightPage);
      const int64_t hi = std::min<int64_t>(start + kWeightPage, (old + 1) * kWeightPage);
      std::memcpy(scratch + (lo - start), m_arrayPages[static_cast<unsigned>(old)]->weights + (lo - old * kWeightPage),
                  sizeof(float) * static_cast<size_t>(hi - lo));
    }
    if (!IsZero(scratch, kWeightPage)) {
      moved[slot] = new Page;
      std::memcpy(moved[slot]->weights, scratch, sizeof scratch);
    }
  }
  m_arrayPages.Swap(moved);
}

void S3DBoneWeightMap::ClearTail() {
  const uint32_t used = m_nCount % kWeightPage;
  const unsigned last = WeightPageSlots(m_nCount);
  // With used 0 the last page is full or there is none; testing that first keeps last - 1 from
  // wrapping at an empty range.
  if (used == 0 || !HasPage(last - 1)) {
    return;
  }
  std::fill(m_arrayPages[last - 1]->weights + used, m_arrayPages[last - 1]->weights + kWeightPage, 0.0f);
  FreePageIfZero(last - 1);
}

// Cuts the run to the stored range: with vertices 100-299 held, (50, 100) becomes (100, 50). False
// means that the run lies outside. An empty run inside the range gives true with count 0, so
// callers must cope with both.
bool S3DBoneWeightMap::ClipRange(uint32_t& first, uint32_t& count) const {
  uint64_t start = first;
  uint64_t end = start + count;
  const uint64_t rangeStart = m_nFirst;
  const uint64_t rangeEnd = rangeStart + m_nCount;
  if (start < rangeStart) {
    if (end <= rangeStart) {
      first = m_nFirst;
      count = 0;
      return false;
    }
    start = rangeStart;
  }
  if (end > rangeEnd) {
    if (start >= rangeEnd) {
      first = static_cast<uint32_t>(rangeEnd);
      count = 0;
      return false;
    }
    end = rangeEnd;
  }
  first = static_cast<uint32_t>(start);
  count = static_cast<uint32_t>(end - start);
  return true;
}

uint32_t S3DBoneWeightMap::Write(uint32_t first, const float* values, uint32_t count) {
  uint32_t start = first;
  uint32_t clipped = count;
  if (values == nullptr || !ClipRange(start, clipped) || clipped == 0) {
    return 0;
  }
  // Skips the values whose vertices were cut off at the front.
  StorePages(start - m_nFirst, values + (start - first), clipped);
  return clipped;
}

// An exact test, not the trim threshold: tiny weights keep their page.
bool S3DBoneWeightMap::IsZero(const float* weights, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (weights[i] != 0.0f) {
      return false;
    }
  }
  return true;
}

S3DBoneWeightMap::Page* S3DBoneWeightMap::ProvidePage(unsigned slot) {
  if (!HasPage(slot)) {
    Page* page = new Page;
    // StorePages may fill only part of the page, and the rest must read as zero.
    std::memset(page->weights, 0, sizeof page->weights);
    m_arrayPages.SetAt(slot, page);
  }
  return m_arrayPages[slot];
}

void S3DBoneWeightMap::FreePageIfZero(unsigned slot) {
  if (HasPage(slot) && IsZero(m_arrayPages[slot]->weights, kWeightPage)) {
    m_arrayPages.SetAt(slot, nullptr);
  }
}

// A run of zeros makes no page; a page that it clears may become all zero.
void S3DBoneWeightMap::StorePages(uint64_t local, const float* values, uint32_t count) {
  while (count != 0) {
    const unsigned slot = static_cast<unsigned>(local / kWeightPage);
    const uint32_t offset = static_cast<uint32_t>(local % kWeightPage);
    // A run ends at the page border: 200 weights from local 100 go as 28, 128 and 44.
    const uint32_t run = std::min(kWeightPage - offset, count);
    const bool zero = IsZero(values, run);
    if (HasPage(slot) || !zero) {
      std::memcpy(ProvidePage(slot)->weights + offset, values, sizeof(float) * run);
      // Only a run of zeros can have emptied the page, so other runs skip the scan.
      if (zero) {
        FreePageIfZero(slot);
      }
    }
    local += run;
    values += run;
    count -= run;
  }
}

void S3DBoneWeightMap::CopyPages(uint64_t local, float* out, uint32_t count) const {
  while (count != 0) {
    const unsigned slot = static_cast<unsigned>(local / kWeightPage);
    const uint32_t offset = static_cast<uint32_t>(local % kWeightPage);
    const uint32_t run = std::min(kWeightPage - offset, count);
    if (HasPage(slot)) {
      std::memcpy(out, m_arrayPages[slot]->weights + offset, sizeof(float) * run);
    } else {
      std::fill(out, out + run, 0.0f);
    }
    local += run;
    out += run;
    count -= run;
  }
}

// The caller's first and count are changed to the clipped run that the buffer holds. There is one
// buffer, so a second Lock replaces the first.
float* S3DBoneWeightMap::Lock(uint32_t& first, uint32_t& count) {
  if (!ClipRange(first, count)) {
    m_nLockFirst = 0;
    m_nLockCount = 0;
    return nullptr;
  }
  m_arrayLock.SetLength(count);
  CopyPages(first - m_nFirst, m_arrayLock.GetData(), count);
  m_nLockFirst = first;
  m_nLockCount = count;
  return m_arrayLock.GetData();
}

// The range may have changed since the lock: Write clips the run again.
void S3DBoneWeightMap::Unlock(bool writeBack) {
  if (m_nLockCount == 0) {
    return;
  }
  if (writeBack) {
    Write(m_nLockFirst, m_arrayLock.GetData(), m_nLockCount);
  }
  m_arrayLock.RemoveAll();
  m_nLockFirst = 0;
  m_nLockCount = 0;
}

// Gives a local position, not a vertex, or -1 if no weight exceeds the threshold.
int64_t S3DBoneWeightMap::FindLastWeight() const {
  int64_t local = int64_t{m_nCount} - 1;
  while (local >= 0) {
    const unsigned slot = static_cast<unsigned>(local / kWeightPage);
    if (!HasPage(slot)) {
      // Jumps over the missing page to the last place of the one before.
      local = int64_t{slot} * kWeightPage - 1;
      continue;
    }
    if (m_arrayPages[slot]->weights[local % kWeightPage] > kWeightTrimThreshold) {
      return local;
    }
    --local;
  }
  return -1;
}

int64_t S3DBoneWeightMap::FindFirstWeight() const {
  int64_t local = 0;
  while (local < int64_t{m_nCount}) {
    const unsigned slot = static_cast<unsigned>(local / kWeightPage);
    if (!HasPage(slot)) {
      local = int64_t{slot + 1} * kWeightPage;
      continue;
    }
    if (m_arrayPages[slot]->weights[local % kWeightPage] > kWeightTrimThreshold) {
      return local;
    }
    ++local;
  }
  return -1;
}

void S3DBoneWeightMap::Trim() {
  const int64_t last = FindLastWeight();
  if (last < 0) {
    Empty();
    return;
  }
  const int64_t first = FindFirstWeight();
  // Both ends are found before anything moves. With count 300, first 10 and last 250, this drops
  // 10 leading and 49 trailing places and leaves 241. Weights under the threshold between the two
  // ends stay.
  Shrink(static_cast<uint32_t>(first), m_nCount - static_cast<uint32_t>(last + 1));
}

// The tail goes first, so leading is tested against the reduced count. A number larger than the
// count is ignored, not cut down.
void S3DBoneWeightMap::Shrink(uint32_t leading, uint32_t trailing) {
  if (m_nCount >= trailing && trailing != 0) {
    m_nCount -= trailing;
    m_arrayPages.SetLength(std::min(m_arrayPages.GetLength(), WeightPageSlots(m_nCount)));
    ClearTail();
  }
  if (m_nCount >= leading && leading != 0) {
    DropLeading(leading);
  }
}

// Whole leading pages go; the rest move down by leading mod 128 places,
// each page taking the head of the one after it.
void S3DBoneWeightMap::DropLeading(uint32_t leading) {
  m_nFirst += leading;
  m_nCount -= leading;
  m_arrayPages.RemoveBetween(leading / kWeightPage);
  const uint32_t k = leading % kWeightPage;
  const unsigned slots = m_arrayPages.GetLength();
  // Pages go in ascending order because each one needs the head of its successor before that is
  // shifted. With 128 weights a page and leading 300, two pages go and k is 44: places 44-127 move
  // to 0-83, and the next page's first 44 weights fill 84-127.
  for (unsigned slot = 0; k != 0 && slot < slots; ++slot) {
    const Page* next = slot + 1 < slots ? m_arrayPages[slot + 1] : nullptr;
    if (m_arrayPages[slot] == nullptr && next == nullptr) {
      continue;
    }
    // The page may be missing while the next one has weights to hand down.
    float* weights = ProvidePage(slot)->weights;
    std::memmove(weights, weights + k, sizeof(float) * (kWeightPage - k));
    if (next != nullptr) {
      std::memcpy(weights + (kWeightPage - k), next->weights, sizeof(float) * k);
    } else {
      std::fill(weights + (kWeightPage - k), weights + kWeightPage, 0.0f);
    }
    FreePageIfZero(slot);
  }
  // The shift can leave a page too many: 300 weights take three pages, but the 200 left after
  // dropping 100 take two.
  m_arrayPages.SetLength(std::min(m_arrayPages.GetLength(), WeightPageSlots(m_nCount)));
  ClearTail();
}

}  // namespace ZorvikGL
