// The thread caches in front of the pages: the registry that ties each cache
// to its thread and heap, and the allocation and release paths through them.
#include "common/system/s_heap_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "common/system/s_heap_memory_internal.h"

namespace SSystem {
namespace {

// A thread's caches, one per heap it uses, from its first cached operation to
// its end; listed so that a heap can find its caches in every thread.
struct ThreadCacheSet {
  ThreadCacheSet* pPrev = nullptr;
  ThreadCacheSet* pNext = nullptr;
  SHeapMemory::ThreadCache caches[SHeapMemory::kCachesPerThread];
};

std::mutex g_threadCacheLock;
ThreadCacheSet* g_pThreadCacheSets = nullptr;  // guarded by g_threadCacheLock

// Initial-exec: one %fs-relative load on every cached operation, and small
// enough for the static TLS room that dlopen leaves.
thread_local ThreadCacheSet* t_pThreadCaches __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_bThreadCachesClosed __attribute__((tls_model("initial-exec"))) = false;

// Flushes the thread's caches when the thread ends. A thread_local destructor
// (rather than a key destructor) keeps the library loaded until it has run.
struct ThreadCacheCloser {
  bool bArmed = false;
  ~ThreadCacheCloser() {
    if (bArmed) {
      ThreadCacheRegistry::CloseThisThread();
    }
  }
};
thread_local ThreadCacheCloser t_threadCacheCloser;

}  // namespace

thread_local constinit SHeapMemory::ThreadCache* t_pRecentThreadCache
    __attribute__((tls_model("initial-exec"))) = nullptr;

SHeapMemory::ThreadCache* ThreadCacheRegistry::Attach(SHeapMemory& heap) {
  if (t_bThreadCachesClosed) {
    return nullptr;
  }
  ThreadCacheSet* set = t_pThreadCaches;
  auto unused = [](const SHeapMemory::ThreadCache& cache) {
    return cache.nSerial.load(std::memory_order_relaxed) == 0;
  };
  // A thread that serves other heaps in every slot goes to the pages without
  // asking the registry each time.
  if (set && std::none_of(std::begin(set->caches), std::end(set->caches), unused)) {
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_threadCacheLock);
  if (!heap.m_bCaching.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  if (!set) {
    // From the C allocator: an operator new routed to the hooks would come
    // back here under the registry lock.
    void* memory = std::malloc(sizeof(ThreadCacheSet));
    if (!memory) {
      return nullptr;
    }
    set = new (memory) ThreadCacheSet;
    set->pNext = g_pThreadCacheSets;
    if (set->pNext) {
      set->pNext->pPrev = set;
    }
    g_pThreadCacheSets = set;
    t_pThreadCaches = set;
    t_threadCacheCloser.bArmed = true;
  }
  for (SHeapMemory::ThreadCache& cache : set->caches) {
    if (unused(cache)) {
      cache.pHeap = &heap;
      cache.ResetBins();
      cache.ClearNotes();
      cache.nSerial.store(heap.m_nSerial, std::memory_order_relaxed);
      t_pRecentThreadCache = &cache;
      return &cache;
    }
  }
  return nullptr;
}

void ThreadCacheRegistry::Detach(SHeapMemory& heap, bool giveBack) {
  std::lock_guard<std::mutex> guard(g_threadCacheLock);
  heap.m_bCaching.store(false, std::memory_order_relaxed);
  for (ThreadCacheSet* set = g_pThreadCacheSets; set; set = set->pNext) {
    for (SHeapMemory::ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) != heap.m_nSerial) {
        continue;
      }
      if (giveBack) {
        heap.ReturnThreadCache(cache);
      }
      cache.nSerial.store(0, std::memory_order_relaxed);
    }
  }
}

void ThreadCacheRegistry::CloseThisThread() {
  t_bThreadCachesClosed = true;
  ThreadCacheSet* set = t_pThreadCaches;
  if (!set) {
    return;
  }
  t_pThreadCaches = nullptr;
  t_pRecentThreadCache = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_threadCacheLock);
    (set->pPrev ? set->pPrev->pNext : g_pThreadCacheSets) = set->pNext;
    if (set->pNext) {
      set->pNext->pPrev = set->pPrev;
    }
    for (SHeapMemory::ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) != 0) {
        cache.pHeap->ReturnThreadCache(cache);
        cache.nSerial.store(0, std::memory_order_relaxed);
      }
    }
  }
  set->~ThreadCacheSet();
  std::free(set);
}

SHeapMemory::ThreadCache* ThreadCacheRegistry::Find(const SHeapMemory& heap) {
  if (ThreadCacheSet* set = t_pThreadCaches) {
    for (SHeapMemory::ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) == heap.m_nSerial) {
        return &cache;
      }
    }
  }
  return nullptr;
}

void SHeapMemory::FlushThreadCache() {
  if (ThreadCache* cache = ThreadCacheRegistry::Find(*this)) {
    ReturnThreadCache(*cache);
  }
}

size_t SHeapMemory::GetThreadCacheLimit(size_t units) {
  return units >= 1 && units <= kCacheMaxUnits ? kThreadCacheLimits[units] : 0;
}

SHeapMemory::ThreadCache* SHeapMemory::AttachedCache() const {
  if (!m_bCaching.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  if (ThreadCacheSet* set = t_pThreadCaches) {
    for (ThreadCache& cache : set->caches) {
      if (cache.nSerial.load(std::memory_order_relaxed) == m_nSerial) {
        t_pRecentThreadCache = &cache;
        return &cache;
      }
    }
  }
  return nullptr;
}

SHeapMemory::ThreadCache* SHeapMemory::CacheOfThisThread() {
  if (ThreadCache* cache = AttachedCache()) {
    return cache;
  }
  return m_bCaching.load(std::memory_order_relaxed) ? ThreadCacheRegistry::Attach(*this) : nullptr;
}

void* SHeapMemory::Allocate(size_t size) { return AllocateInline(size); }

void* SHeapMemory::AllocateSlowly(size_t size) {
  if (size <= kCacheMaxSize) {
    if (ThreadCache* cache = CacheOfThisThread()) {
      const size_t units = UnitsFor(size);
      if (uint8_t* block = TakeCachedBlock(*cache, units)) {
        return block;
      }
      return RefillThreadCache(*cache, units);
    }
  }
  return size > m_nPageSize - kLargeMargin ? AllocateLarge(size) : AllocateUncached(size);
}

void* SHeapMemory::RefillThreadCache(ThreadCache& cache, size_t units) {
  // Half a bin under one lock: the next allocations of this length hit.
  const size_t batch = kThreadCacheLimits[units] / 2;
  std::unique_lock<SHeapMemoryLock> guard(m_lock);
  // Carved side by side from one free block where one holds them all.
  uint8_t* blocks[kMaxThreadCacheLimit / 2];
  size_t carved = AllocateFromNormalPages(units * kUnit, batch, blocks);
  if (!carved) {
    guard.unlock();
    const FreshPages fresh = NewNormalPages();
    guard.lock();
    carved = AddNormalPages(fresh, units * kUnit, batch, blocks);
  }
  while (carved < batch) {
    const size_t more = AllocateFromNormalPages(units * kUnit, batch - carved, blocks + carved);
    if (!more) {
      break;
    }
    carved += more;
  }
  uint8_t* result = blocks[0];
  NoteRegion(cache, result);
  // A block that took a whole free block may be a little longer: it waits
  // in this bin all the same (the bin was empty, half its limit came), since
  // giving it back would only leave the free block for the next refill to
  // take again. Released, it goes to the bin of its own length.
  for (size_t i = 1; i < carved; ++i) {
    uint8_t* block = blocks[i];
    CacheMarkWord(block) = CacheMarkFor(block, m_nCacheMarkSeed);
    PoisonBlockTail(HeaderOf(block));
    cache.Push(units, block);
  }
  guard.unlock();
  return result;
}

void SHeapMemory::TrimThreadCache(ThreadCache& cache, size_t units, size_t keep) {
  uint8_t** slots = cache.Slots(units);
  const size_t count = cache.Count(units);
  const size_t leaving = count > keep ? count - keep : 0;
  Page* release = nullptr;
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    ReleaseCachedBlocks(slots, leaving, release);
  }
  std::memmove(slots, slots + leaving, (count - leaving) * sizeof(uint8_t*));
  cache.SetCount(units, count - leaving);
  ReleasePages(release);
}

void SHeapMemory::ReturnThreadCache(ThreadCache& cache) {
  Page* release = nullptr;
  {
    std::lock_guard<SHeapMemoryLock> guard(m_lock);
    for (size_t units = 1; units <= kCacheMaxUnits; ++units) {
      ReleaseCachedBlocks(cache.Slots(units), cache.Count(units), release);
      cache.SetCount(units, 0);
    }
  }
  ReleasePages(release);
}

int SHeapMemory::Free(void* block) {
  return !block || FreeIntoRecentCache(block) ? 0 : FreeUnnoted(block);
}

int SHeapMemory::FreeUnnoted(void* block) {
  auto* data = static_cast<uint8_t*>(block);
  // Read before the page index: a page found there was in it after this.
  const uint64_t gone = m_nNormalPagesGone.load(std::memory_order_acquire);
  const PageEntry entry = FindPageUnlocked(block);
  // Nothing of a large page is read here: a racing release of its block may
  // be giving it back to the system.
  if (entry.IsLarge()) {
    return FreeLarge(entry.GetPage(), data);
  }
  // Without a cache of this thread (and so with the caches off, when a
  // page a racing release empties goes back to the system at once) nothing
  // of a normal page is read here either.
  ThreadCache* cache = AttachedCache();
  if (!cache) {
    return FreeSlowly(block);
  }
  // A block too long for a cache goes straight to its page, which the lock's
  // holder takes from the entry while no normal page has gone since (its
  // header is only a hint here: the page checks it under the lock).
  if (entry && (ReadCandidateWord(HeaderOf(data)->m_nWord0) & kLengthMask) > kCacheMaxUnits) {
    return FreeIntoFoundPage(block, entry.GetPage(), gone);
  }
  size_t units = NotedBlockUnits(*cache, data);
  if (units == 0) {
    units = entry ? CacheableUnits(NormalAreaOf(entry.GetPage()), NormalAreaLength(), data) : 0;
    if (units == 0) {
      // Not found without the lock, or too long for a cache.
      return FreeUncached(block);
    }
    NotePage(*cache, entry, gone);
  }
  // A full bin gives its older half back there, where the block is known
  // already.
  if (cache->IsFull(units)) {
    return FreeIntoFullBin(*cache, block, units);
  }
  return CacheReleasedBlock(*cache, data, units) ? 0 : FreeSlowly(block);
}

int SHeapMemory::FreeIntoFullBin(ThreadCache& cache, void* block, size_t units) {
  auto* data = static_cast<uint8_t*>(block);
  if (!HasCacheMark(data, m_nCacheMarkSeed)) {
    TrimThreadCache(cache, units, kThreadCacheLimits[units] / 2);
  }
  return CacheReleasedBlock(cache, data, units) ? 0 : FreeSlowly(block);
}

int SHeapMemory::FreeSlowly(void* block) {
  auto* data = static_cast<uint8_t*>(block);
  if (ThreadCache* cache = CacheOfThisThread()) {
    if (const PageEntry entry = FindPageUnlocked(block); entry && !entry.IsLarge()) {
      if (const size_t units = CacheableUnits(NormalAreaOf(entry.GetPage()), NormalAreaLength(), data)) {
        const uint64_t mark = CacheMarkFor(data, m_nCacheMarkSeed);
        if (ReadCandidateWord(CacheMarkWord(data)) == mark) {
          ReportMisuse("Free", block);
          return 0;
        }
        if (cache->IsFull(units)) {
          TrimThreadCache(*cache, units, kThreadCacheLimits[units] / 2);
        }
        CacheMarkWord(data) = mark;
        PoisonBlockTail(HeaderOf(data));
        cache->Push(units, data);
        return 0;
      }
    }
  }
  return FreeUncached(block);
}

void SHeapMemory::NoteRegion(ThreadCache& cache, const void* block) {
  const Region* region = m_nPageSize == kNotedPageSize ? FindRegion(block) : nullptr;
  if (!region) {
    return;
  }
  const uint64_t gone = m_nNormalPagesGone.load(std::memory_order_relaxed);
  if (cache.nNotesGone != gone) {
    cache.ClearNotes();
    cache.nNotesGone = gone;
  }
  const auto base = reinterpret_cast<uintptr_t>(region->pBase);
  const size_t note = (base >> kNotedRegionShift) % kRegionNotes;
  cache.noteBases[note] = base;
  cache.notePlaces[note] = ~region->nFreePlaces & kAllRegionPlaces;
}

void SHeapMemory::NotePage(ThreadCache& cache, PageEntry entry, uint64_t gone) {
  // Only the second release in a row into one page: releases at random
  // across many regions would only push out the notes of the refills.
  const Page* page = entry.GetPage();
  const bool again = cache.pLastUnnotedPage == page;
  cache.pLastUnnotedPage = page;
  if (!again || !entry.IsInRegion() || m_nPageSize != kNotedPageSize) {
    return;
  }
  if (cache.nNotesGone != gone) {
    cache.ClearNotes();
    cache.nNotesGone = gone;
  }
  const auto address = reinterpret_cast<uintptr_t>(page);
  const uintptr_t base = address & ~(m_nRegionSize - 1);
  const size_t note = (base >> kNotedRegionShift) % kRegionNotes;
  if (cache.noteBases[note] != base) {
    cache.noteBases[note] = base;
    cache.notePlaces[note] = 0;
  }
  cache.notePlaces[note] |= uint64_t{1} << ((address - base) >> kNotedPageShift);
}


}  // namespace SSystem
