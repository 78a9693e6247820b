// ZorvikGL::S3DBoneWeightMap: the weights with which one bone moves the
// vertices of its model's shared vertex array, kept sparse.
//
// The map covers one run of vertex indices [first, first + count) and keeps
// it in pages of 128 floats: page p holds the vertices first + 128·p ...
// first + 128·p + 127. A missing page (an empty slot, or a slot past the
// page array) stands for 128 zero weights.
//
// Invariants after every operation except Lock: no stored page is all zero;
// the page array has at most (count + 127) / 128 slots; weights outside the
// covered run are zero. Ranges come from model files, so every sum of a
// first vertex and a count is formed in 64 bits, and a range that would end
// past kMaxModelVertices is refused.
//
// The map belongs to one bone and is changed by whoever changes the bone;
// it takes no lock.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace ZorvikGL {

class ZORVIK_API S3DBoneWeightMap {
 public:
  static constexpr uint32_t kPageWeights = 128;

  // 128 weights, in the engine's memory.
  struct Page {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    float weights[kPageWeights];
  };

  S3DBoneWeightMap() = default;
  // A deep copy of the range and pages (not of a lock).
  S3DBoneWeightMap(const S3DBoneWeightMap& source);
  S3DBoneWeightMap& operator=(const S3DBoneWeightMap& source);
  ~S3DBoneWeightMap() = default;

  uint32_t GetFirst() const { return m_nFirst; }
  uint32_t GetCount() const { return m_nCount; }
  // The weight of vertex (0 outside the range and in missing pages).
  float GetWeight(uint32_t vertex) const;
  // Slots of the page array, and how many of them hold a page.
  unsigned GetPageSlotCount() const { return m_arrayPages.GetLength(); }
  unsigned GetStoredPageCount() const;
  bool HasPage(unsigned slot) const { return slot < m_arrayPages.GetLength() && m_arrayPages[slot] != nullptr; }
  // The 128 weights of slot, or null when it holds no page: a reader that
  // only needs the weights above zero passes the missing pages over instead
  // of copying their zeros out.
  const float* GetPageWeights(unsigned slot) const { return HasPage(slot) ? m_arrayPages[slot]->weights : nullptr; }

  // Frees every page, the page array and the lock buffer; the range and
  // the lock become [0, 0).
  void Clear();
  // Makes the covered range the union of the current one and [first,
  // first + count); stored weights keep their vertices. A cleared map
  // covers [0, 0), so its first SetRange covers [0, first + count). 1 (and
  // nothing changes) when the union would end past kMaxModelVertices, else 0.
  int SetRange(uint32_t first, uint32_t count);
  // Stores values[i] as the weight of vertex first + i for the part of the
  // run inside the covered range; pages are made as needed and freed when
  // they become all zero. The number of weights stored.
  uint32_t Write(uint32_t first, const float* values, uint32_t count);
  // Clips the run to the covered range. False, with count 0 and first at
  // the range's start (a run wholly before it) or end (a run at or past its
  // end), when nothing is left; a run of 0 starting exactly at the end is
  // left as it is and answers true.
  bool ClipRange(uint32_t& first, uint32_t& count) const;
  // Clips the run (first and count receive the clipped run) and hands out a
  // contiguous copy of its weights, or null when ClipRange answers false
  // (the lock is then reset). One run is locked at a time; locking again
  // reuses the buffer.
  float* Lock(uint32_t& first, uint32_t& count);
  // With writeBack, stores the buffer over the locked run (as Write); in
  // any case frees the buffer and ends the lock. Nothing when not locked.
  void Unlock(bool writeBack);
  // Shrinks the range to the run from the first to the last weight above
  // 1e-7 (negative weights count as not above); empties the map when there
  // is none.
  void Trim();
  // Drops trailing vertices from the end (when count ≥ trailing), then
  // leading vertices from the front (when count ≥ leading); every kept
  // weight stays with its vertex.
  void Shrink(uint32_t leading, uint32_t trailing);
  // Zeroes the part of the last page past the range's end, freeing the page
  // when it becomes all zero.
  void ClearTail();

 private:
  static bool IsZero(const float* weights, uint32_t count);
  // Stores count values from the covered-range offset local on (the run
  // must lie inside the page array).
  void StorePages(uint64_t local, const float* values, uint32_t count);
  void CopyPages(uint64_t local, float* out, uint32_t count) const;
  // The page of slot, made zeroed when missing.
  Page* ProvidePage(unsigned slot);
  void FreePageIfZero(unsigned slot);
  void Rebase(uint32_t shift, unsigned slots);
  void DropLeading(uint32_t leading);
  void Empty();
  // Scans for the last (or first) weight above 1e-7, skipping missing pages
  // whole; -1 when there is none.
  int64_t FindLastWeight() const;
  int64_t FindFirstWeight() const;

  SSystem::SObjectArray<Page> m_arrayPages;
  uint32_t m_nFirst = 0;
  uint32_t m_nCount = 0;
  SSystem::SArray<float> m_arrayLock;
  uint32_t m_nLockFirst = 0;
  uint32_t m_nLockCount = 0;
};

}  // namespace ZorvikGL
