// The engine heap behind the memory hooks (what callers outside the engine
// use of it is in s_heap_memory_hooks.h).
//
// Pages come from the system. A normal page (R bytes, aligned to R) carries
// many blocks; a block too big for a normal page gets a large page of its own,
// which goes back to the system when the block is released, unless the cache
// of large pages keeps it for the next large block.
//
//   page:   | Page header | block header | data | block header | data | ... |
//                         ^ block area start (offsets count from here)
//
// Block header: two 64-bit words. Word 0 holds the data length in units
// (bits 0-59), the marker (set on every valid block), the first-block, the
// last-block and the free flags; word 1 holds the data length of the preceding
// block (0 for the first). Lengths count kUnit-byte units, and the header is
// one unit long, so every block's data is kUnit-aligned.
//
// Invariants of a page: its blocks tile the block area exactly; every word 1
// matches the length of the block before it; no two free blocks are adjacent
// (releases merge at once), so an empty page is one free block; every free
// block is on the page's free list, which is doubly linked through signed byte
// distances held in the first two words of each free block's data (0: none).
//
// Normal pages are listed by the longest free block they may hold, so that a
// request looks only at pages that may have room for it; the page that last
// received a release is searched first.
//
// In front of the pages sit two caches. Each thread keeps, per heap, the small
// blocks (up to kCacheMaxSize bytes) it released, sorted by length, for its
// next allocations of that length: a hit takes no lock. A cached block stays
// allocated in the pages' view; its second data word holds a mark derived
// from its address and header, which is how a second release of a cached
// block is recognised; it is cleared whenever a block leaves a cache. Blocks
// go back to the pages (and merge there) in batches when a length overflows,
// when the thread ends, and when the heap retires. A thread cache also notes
// the regions (of 64 KiB pages) its blocks came from, with the places that
// held a page: a release into a noted place needs neither the page index nor
// the page's header, while no normal page has left the index since the note.
// Released large pages are kept for reuse up to kLargeCachePages pages and
// kLargeCacheBytes bytes.
// With the caches on, normal pages are carved from regions of kRegionPages
// pages that go back to the system whole.
//
// The heap lock is a plain mutex of its own and the innermost lock: nothing under it
// calls back into the heap, traces a fault of the caller, or runs callbacks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/system/s_heap_memory_hooks.h"
#include "common/system/s_heap_memory_lock.h"
#include "common/system/vkl_object.h"

namespace SSystem {

class ThreadCacheRegistry;

class SHeapMemory : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SHeapMemory, VKLObject)
  friend class ThreadCacheRegistry;
  // They take the common cases of Allocate, Reallocate and Free inline.
  friend void* ::vkl_heap_malloc(size_t size);
  friend void* ::vkl_heap_relloc(void* block, size_t size);
  friend void ::vkl_heap_free(void* block);

 public:
  struct BlockHeader {
    uint64_t m_nWord0;       // length in units and the flags below
    uint64_t m_nPrevLength;  // length in units of the preceding block, 0 for the first
  };

  static constexpr size_t kUnit = 16;
  static constexpr size_t kBlockHeaderSize = sizeof(BlockHeader);
  static constexpr uint64_t kLengthMask = (uint64_t{1} << 60) - 1;
  static constexpr uint64_t kMarker = uint64_t{1} << 60;
  static constexpr uint64_t kFirstBlock = uint64_t{1} << 61;
  static constexpr uint64_t kLastBlock = uint64_t{1} << 62;
  static constexpr uint64_t kFreeBlock = uint64_t{1} << 63;
  // A split leaves a free block only when its data can hold at least two
  // units; a smaller remainder is handed out with the block.
  static constexpr size_t kMinSplitRemainder = kBlockHeaderSize + 2 * kUnit;

  static_assert(kBlockHeaderSize == kUnit, "one header unit keeps every block's data aligned");
  static_assert(kUnit >= 2 * sizeof(int64_t), "a one-unit free block holds both list links");

  // Thread caches hold blocks of 1 to kCacheMaxUnits units.
  static constexpr size_t kCacheMaxUnits = 64;
  static constexpr size_t kCacheMaxSize = kCacheMaxUnits * kUnit;
  // How many heaps one thread keeps caches for at the same time; a thread
  // that uses more heaps goes to the pages directly for the others.
  static constexpr size_t kCachesPerThread = 4;
  // With the caches on, normal pages are carved from regions of this many
  // pages, requested from the system at once; a region goes back as a whole.
  static constexpr size_t kRegionPages = 32;
  // Regions that fall empty are kept for the next pages up to this many
  // bytes of them (at least one region), all but one handed to the system
  // to take back when it runs short; the rest go back at once.
  static constexpr size_t kEmptyRegionBytes = size_t{256} << 20;
  // Released large pages kept for reuse: at most this many pages and bytes
  // (a few frame buffers of a large screen, or the many quarter-megabyte
  // tracks of an animated model freed and loaded again, which would
  // otherwise fault fresh pages in, threads side by side in the kernel).
  // The bytes are the bound on the memory kept.
  static constexpr size_t kLargeCachePages = 128;
  static constexpr size_t kLargeCacheBytes = size_t{64} << 20;
  // One thread's cached blocks of one heap (defined with the heap's code).
  struct ThreadCache;

  struct Statistics {
    size_t nNormalPages = 0;  // in the normal list, the cached page not counted
    size_t nLargePages = 0;
    size_t nCachedPages = 0;  // 0 or 1
    size_t nUsedBlocks = 0;   // thread-cached blocks included
    size_t nFreeBlocks = 0;
    size_t nUsedBytes = 0;  // data bytes of the used blocks
    size_t nCachedLargePages = 0;
    size_t nCachedLargeBytes = 0;
    size_t nThreadCachedBlocks = 0;  // in the calling thread's cache of this heap
    size_t nRegions = 0;             // regions held, the empty ones included
    size_t nFreeRegionPages = 0;     // page places in them that hold no page
  };

  // One region from the system, headed by this record; see the file comment.
  struct Page {
    size_t m_nAreaLength;  // bytes of the block area, a multiple of kUnit
    uint8_t* m_pArea;      // block-area start, right after this header
    Page* m_pPrev;         // neighbours in the normal or the large list
    Page* m_pNext;
    size_t m_nPageSize;     // bytes obtained from the system
    uint8_t* m_pFreeHead;   // data of the first free block, or null
    // Every free block is shorter than this many units. Lowered to a request
    // that found no room, raised by a release to the merged block's length.
    size_t m_nNoFitUnits;
    uint32_t m_nUsedBlocks;  // blocks in use: the page is empty at 0
    // The normal-page list that holds it. A large page holds kGrownPage here
    // once a buffer grew into it, so that the next buffer that grows takes it
    // from the large-page cache; a page that another allocation takes, 0.
    uint8_t m_nClass;
    uint8_t m_bLarge;        // 1 for a page that holds one large block
    uint8_t m_bInRegion;     // 1 for a normal page carved from a region
    // 1 while a released large page waits in the large-page cache: it stays
    // in the page index, but lookups pass it over. Under the lock; lookups
    // without it read the same state from the index entry (PageEntry).
    uint8_t m_bCachedLarge;

    static constexpr uint8_t kGrownPage = 1;

    // Builds the header and the single free block of a fresh region.
    static Page* Create(void* base, size_t pageSize, bool large);
    // A large page that was resized to pageSize (and maybe moved): its one
    // block spans the block area again.
    void Remapped(size_t pageSize);

    // First fit, carved from the tail of the free block (from its head when
    // atHead is set): data offset or -1.
    ptrdiff_t AllocateBlock(size_t size, bool atHead = false);
    // Up to count blocks of size bytes, carved one after another from the
    // tail of the first free block that holds one; how many were carved.
    // With atHead, one block carved from the head of that free block.
    size_t AllocateBlocks(size_t size, size_t count, uint8_t** blocks, bool atHead = false);
    // Splits the free block at header: its first units become an allocated
    // block, whose data is returned; the rest stays free after it.
    uint8_t* CarveHead(BlockHeader* header, uint64_t units);
    // Grows in place into a free neighbour, else moves within this page: data
    // offset or -1 (also for an offset that is not an allocated block). A
    // roomy block takes room for two more steps of growth whether it grows
    // in place or moves, so that a buffer grown by small steps comes back
    // here seldom.
    ptrdiff_t ReallocateBlock(ptrdiff_t offset, size_t size, bool roomy = false);
    // The same for the block in use at header, which the caller checked; a
    // roomy block takes no more than roomCap units of room. A block that
    // moves is released in this page unless keepOld is set (the caller then
    // owns the place it left, still allocated).
    ptrdiff_t GrowBlock(BlockHeader* header, size_t size, bool roomy, uint64_t roomCap = kNoRoomCap,
                        bool keepOld = false);
    // Grows the block in use at header to needed units into its free
    // neighbour (taking more when roomy, up to roomCap units); false when
    // that does not hold it.
    bool GrowInPlace(BlockHeader* header, size_t needed, bool roomy, uint64_t roomCap = kNoRoomCap);
    // The units a roomy block of needed units takes, at most roomCap unless
    // needed itself is more.
    static uint64_t RoomyUnits(uint64_t needed, uint64_t roomCap);
    static constexpr uint64_t kNoRoomCap = UINT64_MAX;
    // 0 when released; 1 when offset is not an allocated block, which is then
    // left alone.
    int FreeBlock(ptrdiff_t offset);
    // The same for the block in use at header, which the caller checked.
    void FreeUsedBlock(BlockHeader* header);
    // Makes count blocks in use that lie side by side, from first to last
    // (each checked by the caller), one block in use at first, so that they
    // go back in one release: the free list and the page's room change once
    // for them all.
    void JoinUsedRun(BlockHeader* first, BlockHeader* last, size_t count);
    // Releases the one block of a page that holds only it (a large page).
    void FreeOnlyBlock();
    bool IsEmpty() const { return m_nUsedBlocks == 0; }
    // The longest free block this page may hold, in units (an upper bound).
    size_t GetRoomUnits() const { return m_nNoFitUnits - 1; }

    // The header of the block in use whose data is at offset, checked against
    // its neighbours so that a stale or forged header is refused; else null.
    // Inline in s_heap_memory_internal.h, for the heap's own sources.
    BlockHeader* UsedHeader(ptrdiff_t offset) const;
    bool IsAllocatedBlock(ptrdiff_t offset) const;
    size_t GetBlockLength(ptrdiff_t offset) const;  // data bytes
    bool Contains(uintptr_t address) const {
      return address - reinterpret_cast<uintptr_t>(this) < m_nPageSize;
    }
    // Walks blocks and free list; 0 when consistent, else traces and returns 1.
    int Check(Statistics& stats) const;

    BlockHeader* HeaderAt(ptrdiff_t offset) const;
    ptrdiff_t OffsetOf(const BlockHeader* header) const;
    BlockHeader* Next(const BlockHeader* header) const;
    BlockHeader* Prev(const BlockHeader* header) const;
    void SetFollowingPrevLength(const BlockHeader* header);
    void PushFree(BlockHeader* header);
    void UnlinkFree(BlockHeader* header);
    // Puts header in the free list where listed stands, taking listed out.
    void ReplaceFree(BlockHeader* listed, BlockHeader* header);
  };
  static constexpr size_t kPageHeaderSize = sizeof(Page);
  static_assert(kPageHeaderSize % kUnit == 0, "the block area starts unit-aligned");
  // A block larger than the normal page size minus this margin gets a large page.
  static constexpr size_t kLargeMargin = kPageHeaderSize + kBlockHeaderSize + kMinSplitRemainder;
  // Bytes of a large page that are not the block's data.
  static constexpr size_t kLargeOverhead = kPageHeaderSize + kBlockHeaderSize;
  // Requests beyond this can never be met (the user address space is 47 bits).
  static constexpr size_t kMaxAllocation = size_t{1} << 46;
  // How often a refused page request is retried after the low-memory callbacks.
  static constexpr int kPageRequestRetries = 4;

  using AllocatePagesFunc = void* (*)(size_t size, size_t alignment);
  using FreePagesFunc = void (*)(void* base, size_t size);
  using ResizePagesFunc = void* (*)(void* base, size_t oldSize, size_t newSize, bool mayMove);

  SHeapMemory();
  ~SHeapMemory() override;
  SHeapMemory(const SHeapMemory&) = delete;
  SHeapMemory& operator=(const SHeapMemory&) = delete;

  // A block of at least size bytes (one unit for 0), aligned to kUnit. Null
  // only for a size beyond kMaxAllocation; a page the system keeps refusing
  // after the retries is fatal.
  void* Allocate(size_t size);
  // 0 when the block belonged to this heap (released; or refused with a trace
  // when it is not an allocated block, fatal when misuse is fatal); 1 when it
  // lies in no page of this heap and nothing was done. Null gives 0.
  int Free(void* block);
  // Grows block (which must belong to this heap) to size bytes; null block
  // allocates. Never shrinks. Null when block is not an allocated block
  // (traced, or fatal when misuse is fatal); the block is then left as it was.
  void* Reallocate(void* block, size_t size);
  // The same for a block that may not be this heap's: 1 when it lies in no
  // page of this heap (nothing done), else 0 with the result of Reallocate.
  int TryReallocate(void* block, size_t size, void*& result);

  // Whether address lies in a page of this heap.
  bool Contains(const void* address);
  // Data bytes of an allocated block of this heap, 0 for anything else.
  size_t GetBlockSize(const void* block);
  // Walks every page; 0 when all headers, back-lengths, free lists and the
  // page index agree and no two pages, regions or cached large pages share
  // memory, else traces the first fault and returns 1.
  int Validate(Statistics* stats = nullptr);

  // The page holding address, or null. The caller holds the lock.
  Page* FindPage(const void* address);
  // A region of size bytes from the system, retried after the low-memory
  // callbacks (a large one also after a trace and a message box from the
  // second refusal on); fatal when refused every time. Called without the
  // lock, so that the callbacks and the box may take other locks.
  void* AllocatePage(size_t size, size_t alignment, bool large);
  void RegisterPage(Page* page);
  void UnregisterPage(Page* page);

  size_t GetSystemPageSize() const { return m_nSystemPageSize; }
  size_t GetNormalPageSize() const { return m_nPageSize; }

  // Replaces where pages come from and go to. Null for allocate and release
  // restores the system's functions, resize included; with functions of the
  // caller's own, a null resize means that large pages are never resized
  // (they are replaced and copied instead).
  void SetPageFunctions(AllocatePagesFunc allocate, FreePagesFunc release,
                        ResizePagesFunc resize = nullptr);
  // Turns the thread caches and the large-page cache on (the default) or off;
  // turning them off returns what they hold. Not while other threads use the
  // heap.
  void SetCaching(bool enabled);
  // Returns the calling thread's cached blocks of this heap to its pages.
  void FlushThreadCache();
  // Returns the cached empty page and the cached large pages to the system.
  void ReleaseCachedPages();
  // How many blocks of this length (in units) a thread cache keeps; releasing
  // one more returns the older half of them to the pages.
  static size_t GetThreadCacheLimit(size_t units);
  // Whether freeing or reallocating something that is not an allocated block
  // ends the process (the checked build) or is traced and ignored.
  void SetMisuseFatal(bool fatal) { m_bMisuseFatal = fatal; }

  // Takes back the blocks of every thread cache, returns the cached pages,
  // and caches nothing from now on; the number of blocks still in use.
  size_t Retire();
  // Moves every page of other (which must hold no cached page) into this heap.
  void TakeOverPages(SHeapMemory& other);

  // The heap behind the hooks, and the one kept after the last Finalize for
  // blocks still in use then; null when there is none.
  static SHeapMemory* GetEngineHeap();
  static SHeapMemory* GetRetiredHeap();

 private:
  static constexpr unsigned kWindowShift = 16;
  static constexpr unsigned kLeafBits = 16;
  static constexpr unsigned kAddressBits = 47;
  static constexpr size_t kRootEntries = size_t{1} << (kAddressBits - kWindowShift - kLeafBits);
  static constexpr size_t kLeafEntries = size_t{1} << kLeafBits;
  // An entry of the page index: the page's address and, in the bits that
  // addresses leave free, what a lookup without the lock needs to know of the
  // page, read in one load with the address. So that lookup reads nothing of
  // a page itself, which a racing release of its block may be giving back to
  // the system: whether the page is large, waits in the large-page cache or
  // lies in a region, and a large page's size in whole windows (rounded down,
  // at most kWindowsMax). Pages start on system pages, so the flags fit below
  // the address. Written under the lock; the entries a lookup without the
  // lock may take a page from (LookupSpan) follow its state, save that the
  // large page the cache took in last is named by the heap instead
  // (m_pNewestCachedLarge), so that a large block released and allocated
  // again changes no entry.
  struct PageEntry {
    uintptr_t nBits = 0;

    static constexpr uintptr_t kLarge = 1;
    static constexpr uintptr_t kCachedLarge = 2;
    static constexpr uintptr_t kInRegion = 4;
    static constexpr unsigned kWindowsShift = kAddressBits;
    static constexpr uintptr_t kWindowsMax = (uintptr_t{1} << (64 - kWindowsShift)) - 1;
    static constexpr uintptr_t kAddressMask = ((uintptr_t{1} << kAddressBits) - 1) & ~uintptr_t{7};

    Page* GetPage() const { return reinterpret_cast<Page*>(nBits & kAddressMask); }
    bool IsLarge() const { return (nBits & kLarge) != 0; }
    bool IsCachedLarge() const { return (nBits & kCachedLarge) != 0; }
    bool IsInRegion() const { return (nBits & kInRegion) != 0; }
    // Data bytes the one block of a large page holds at least.
    size_t GetLargeBlockRoom() const {
      const uintptr_t bytes = nBits >> kWindowsShift << kWindowShift;
      return bytes > kLargeOverhead ? bytes - kLargeOverhead : 0;
    }
    explicit operator bool() const { return nBits != 0; }
  };
  // Normal pages are listed by the longest free block they may hold: one list
  // for each length up to kCacheMaxUnits, then one for each power of two.
  static constexpr size_t kPageClasses = 128;
  static_assert(kPageClasses <= 256, "a page's class fits its byte");

  // Page places of one region: bit i is set while place i holds no page.
  struct Region {
    uint8_t* pBase;
    uint64_t nFreePlaces;
  };
  static_assert(kRegionPages <= 64, "a region's places fit one mask");
  // Memory fresh from the system: one normal page, or a region of them.
  struct FreshPages {
    void* pBase;
    bool bRegion;
  };

  // Whether block is an allocated block of this heap that holds size bytes
  // already, found without the lock; false leaves the answer to the lock.
  bool HoldsAlready(void* block, size_t size) const;
  // Whether block is the block the cache's thread grew last, as that growth
  // left it, in a page still there (see ThreadCache::pGrown).
  bool IsGrownBlock(const ThreadCache& cache, const void* block) const;
  // The page of block when IsGrownBlock holds for this thread's cache, else
  // null; the caller checks the block under the lock.
  Page* GrownBlockPage(const void* block) const;
  // Notes, under the lock, the block a growth of this thread left at offset
  // of a normal page.
  void NoteGrownBlock(const Page* page, ptrdiff_t offset);
  // TryReallocate for a block that the quick look found too short, or did
  // not find: under the lock, which looks the page up again (a racing
  // release of the same block may have given the page back meanwhile).
  [[gnu::noinline]] int ReallocateSlowly(void* block, size_t size, void*& result);
  // A growing block (one that realloc moves) is carved from the head of a
  // free block, or takes a cached large page whole; see AllocateLarge.
  void* AllocateUncached(size_t size, bool growing = false);
  // Fresh normal pages from the system, requested without the lock: a whole
  // region first when the caches are on, single pages after a refusal.
  FreshPages NewNormalPages();
  // Takes in fresh pages (under the lock) and allocates up to count blocks
  // from them; how many were allocated.
  size_t AddNormalPages(FreshPages fresh, size_t size, size_t count, uint8_t** blocks,
                        bool atHead = false);
  // A block of its own large page. A growing block (one that realloc moves
  // out of a normal page) takes the largest cached page that holds it,
  // whole, since it is likely to fill it as it did last time; others take
  // the smallest, a far larger one shrunk first.
  void* AllocateLarge(size_t size, bool growing = false);
  // AllocateLarge when no cached page is taken whole: best (null when none
  // holds the block) is shrunk where the system can, else a fresh page is
  // mapped. Called under the lock, which it releases while the system works.
  [[gnu::noinline]] void* AllocateFreshLarge(std::unique_lock<SHeapMemoryLock>& guard, Page* best,
                                             size_t pageSize, bool growing);
  // Hands out the one block of a cached large page, under the lock.
  void* ReuseLargePage(Page* page);
  // Allocates up to count blocks from one of the listed pages, the cached
  // page or a free region place; how many (0 when none has room).
  size_t AllocateFromNormalPages(size_t size, size_t count, uint8_t** blocks, bool atHead = false);
  size_t AllocateFromPage(Page* page, size_t size, size_t count, uint8_t** blocks, bool atHead);
  // Lists an empty page and allocates from it.
  size_t AllocateFromFreshPage(Page* page, size_t size, size_t count, uint8_t** blocks,
                               bool atHead);
  // Retried page requests; the first attempt asks for firstSize bytes aligned
  // to firstSize when that is not 0. Sets granted to the size obtained.
  void* RequestPages(size_t size, size_t alignment, bool large, size_t firstSize, size_t& granted);

  static size_t PageClassFor(size_t units);
  // The first non-empty page list from class on, or kPageClasses.
  size_t NextPageClass(size_t pageClass) const;
  void LinkNormalPage(Page* page);
  void UnlinkNormalPage(Page* page);
  // Moves the page to the list its room names.
  void ReclassPage(Page* page);
  // Keeps its list's room at least the page's own.
  void RaiseClassRoom(const Page* page);
  // After a release: moves the page up once its room has doubled since it
  // was listed (any rise past kCacheMaxUnits), so that a run of releases into
  // one page relinks it a few times instead of at every release. Its list
  // may so understate its room by up to half.
  void PromotePage(Page* page);

  Region* FindRegion(const void* address);
  void InsertRegion(uint8_t* base);
  void RemoveRegion(Region* region);
  // A page built in a free place of a region, registered; null when every
  // region is full.
  Page* TakeRegionPage();
  Page* CarveRegionPage(Region& region);
  // Gives the place of an unregistered region page back; a region that is
  // then empty is kept (the first) or chained onto release.
  void ReturnRegionPage(Page* page, Page*& release);
  void ReleaseEmptyRegions(Page*& release);
  void ChainRegion(Page*& release, uint8_t* base);
  // Releases a block under the lock, looking its page up there: a page found
  // without the lock may be gone by then when two threads release the block
  // at once, and only the second release's misuse report may come of that.
  int FreeUncached(void* block);
  // FreeUncached for a block past a thread cache's length whose normal page
  // was found without the lock: the page stands while the count of normal
  // pages gone is still gone, as it was read before that look-up.
  int FreeIntoFoundPage(void* block, Page* page, uint64_t gone);
  // Under the lock: releases the block at page when it is the caller's (an
  // allocated block waiting in no thread cache); false leaves it as it was.
  bool ReleaseCallersBlock(Page* page, void* block, Page*& release);
  // The page holding block, looked up under the lock.
  Page* FindPageLocked(const void* block);
  // Whether block is the block of a large page waiting in the large-page
  // cache (under the lock): released already.
  bool IsCachedLargeBlock(const void* block) const;
  // Releases the block of a large page found without the lock; anything that
  // is no longer that page's block in use (or a page no longer in the index)
  // goes to FreeUncached.
  int FreeLarge(Page* page, uint8_t* data);
  // Resizes the large page (taken out of its list and the index) for a block
  // of size bytes and puts it back: its new block, or null when the system
  // refused (the page is then as it was).
  void* RemapLarge(Page* page, size_t size);
  // The length in units of the block at data when it lies in a page of a
  // region the cache noted and its header shows an allocated block that the
  // cache takes, else 0 (found nothing: ask the page index).
  size_t NotedBlockUnits(const ThreadCache& cache, uint8_t* data) const;
  // Notes, under the lock, the region of block (if any) in the cache.
  void NoteRegion(ThreadCache& cache, const void* block);
  // Notes, without the lock, the place of a normal page of a region that a
  // release found in the page index after the count of normal pages gone was
  // gone, when the release before it missed the notes in the same page, so
  // that the next releases into that page need no lookup.
  void NotePage(ThreadCache& cache, PageEntry entry, uint64_t gone);
  // The index entry of the page holding address when it names one that
  // surely covers it, found without the lock (safe for a block the caller
  // owns, and reading nothing of the page); an empty entry leaves the answer
  // to the locked FindPage.
  PageEntry FindPageUnlocked(const void* address) const;
  // The block area of a normal page and its length, from the page's address.
  uint8_t* NormalAreaOf(const Page* page) const;
  size_t NormalAreaLength() const;
  // Sets to `to` every entry of the page's windows that names from (an empty
  // entry for null, whose leaf is then mapped if need be).
  void ReplaceEntries(const Page* page, const Page* from, PageEntry to);
  // Calls visit with each entry of the windows of [begin, begin + length).
  template <class Visit>
  void VisitEntries(uintptr_t begin, size_t length, bool create, Visit visit);
  // The addresses whose entries a lookup without the lock may take the page
  // from: those entries follow its state, the others only name it.
  void LookupSpan(const Page* page, uintptr_t& begin, size_t& length) const;
  // The entry that names page (under the lock).
  PageEntry EntryFor(const Page* page) const;
  // Marks a large page cached or not, in the page and where lookups without
  // the lock see it (under the lock).
  void SetCachedLarge(Page* page, bool cached);
  // Marks the page's entries in its lookup span cached or not: only when
  // the cache holds more than one page, so apart from the common case.
  [[gnu::noinline]] void MarkCachedEntries(const Page* page, bool cached);
  // Part of Validate: whether those entries carry the page's state.
  bool EntriesFollowPage(const Page* page);
  // Whether the block at offset (which must pass UsedHeader) is the caller's:
  // false while it waits in a thread cache.
  bool IsCachedBlock(const Page* page, ptrdiff_t offset) const;

  // The common cases of Allocate and Free, inline in them and in the hooks:
  // a block of this thread's cache found without a search, taken from or put
  // into a bin (false: not put, nothing done); everything else goes on to
  // AllocateSlowly or FreeUnnoted.
  void* AllocateInline(size_t size);
  bool FreeIntoRecentCache(void* block);
  void* AllocateSlowly(size_t size);
  // Free for a non-null block that the common case did not take.
  int FreeUnnoted(void* block);
  // The same for a block of units whose bin is full: its older half goes
  // back first (unless the block carries the mark, a misuse). A call of its
  // own, so that the other releases save no registers for the trim.
  [[gnu::noinline]] int FreeIntoFullBin(ThreadCache& cache, void* block, size_t units);
  // The release hook's way when the common case did not take the block (or
  // there is no block or no engine heap).
  [[gnu::noinline]] static void FreeOutsideTheThreadCache(SHeapMemory* heap, void* block);
  // The realloc hook's way for a block that is not the engine heap's (or no
  // block, or no engine heap).
  [[gnu::noinline]] static void* ReallocateOutsideTheQuickCase(void* block, size_t size);
  // Puts a released block of units into its bin of cache, marked: false when
  // the bin is full or the block carries the mark already (left as it was).
  bool CacheReleasedBlock(ThreadCache& cache, uint8_t* data, size_t units) const;
  // The cache this thread used last when it is this heap's, else null.
  ThreadCache* RecentCache() const;
  // This thread's cache of this heap, attached on first use; null when
  // caching is off or the thread has no room for another heap.
  ThreadCache* CacheOfThisThread();
  // The same when attached already; never attaches.
  ThreadCache* AttachedCache() const;
  // Free for everything the common case leaves: attaching the cache, a full
  // bin, misuse, blocks the cache does not take.
  int FreeSlowly(void* block);
  // Allocates a block of units and puts up to half a bin more into the cache.
  void* RefillThreadCache(ThreadCache& cache, size_t units);
  // Returns the blocks behind the first `keep` of bin units to the pages.
  void TrimThreadCache(ThreadCache& cache, size_t units, size_t keep);
  void ReturnThreadCache(ThreadCache& cache);
  // Releases cached blocks under the lock; blocks that follow one another
  // side by side (upwards or downwards) go back as one run.
  void ReleaseCachedBlocks(uint8_t* const* blocks, size_t count, Page*& release);
  // Releases a run of count checked blocks in use, side by side in page.
  void ReleaseUsedRun(Page* page, BlockHeader* first, BlockHeader* last, size_t count,
                      Page*& release);

  // Releases an allocated block under the lock; pages to hand back to the
  // system are chained onto release. 1 when offset is not an allocated block,
  // which is then left alone.
  int ReleaseBlock(Page* page, ptrdiff_t offset, Page*& release);
  // The same for the block in use at header, which the caller checked.
  void ReleaseUsedBlock(Page* page, BlockHeader* header, Page*& release);
  // Unlinks an empty page: it becomes the cached page, joins the large-page
  // cache or is chained onto release, as are cached large pages it pushes out.
  void DetachEmptyPage(Page* page, Page*& release);
  void DetachEmptyLargePage(Page* page, Page*& release);
  // For an empty large page out of the large-page list: the cache keeps it
  // (and pushes out its oldest pages past its bounds), or it is chained onto
  // release.
  void KeepEmptyLargePage(Page* page, Page*& release);
  // Puts an empty large page into the cache, whatever its bounds.
  // Inline in every large block's allocation and release, in their file.
  [[gnu::always_inline]] inline void CacheEmptyLargePage(Page* page);
  // The smallest (or the largest) cached large page of at least pageSize
  // bytes, among those a buffer grew into when grownOnly is set, or null.
  Page* BestCachedLargePage(size_t pageSize, bool largest, bool grownOnly = false) const;
  // Moves a block of more than kCacheMaxSize bytes that is to grow to size
  // into the largest cached large page a buffer grew into, when one holds
  // size: a buffer that grew that far before will likely do so again, and
  // leaving its normal page now copies little, where leaving it at the
  // normal page's limit would copy a page's worth. Under the lock, which it
  // releases when it moved the block; null (lock kept) when no such page is
  // cached.
  void* MoveIntoGrownPage(std::unique_lock<SHeapMemoryLock>& guard, Page* page, ptrdiff_t offset,
                          size_t size);
  // Takes page out of the large-page cache; it stays in the page index.
  // Inline like CacheEmptyLargePage.
  [[gnu::always_inline]] inline void TakeCachedLargePage(Page* page);
  // Unregisters the cached large pages and chains them onto release.
  void DropCachedLargePages(Page*& release);
  void ReleasePages(Page* chain);
  [[gnu::cold, gnu::noinline]] void ReportMisuse(const char* operation, const void* block);
  uintptr_t* LeafFor(uintptr_t window, bool create);
  // Part of Validate: no two pages, regions or cached large pages share
  // memory, so that no block can lie inside another; 0, else traces and 1.
  int CheckPagesApart() const;
  void InsertSorted(Page* page);
  void RemoveSorted(Page* page);
  static void PushPage(Page*& head, Page* page);
  static void UnlinkPage(Page*& head, Page* page);

  // Read without the lock by every operation, and apart from the lock's line,
  // which every locked operation writes.
  // Names this heap among every heap the process ever had, so that a thread
  // cache can tell that its heap is gone even when another heap took its
  // place in memory.
  const uint64_t m_nSerial;
  // The secret from which the marks of this heap's cached blocks are made
  // (from the kernel's generator), so that no data a caller writes into a
  // live block takes it for a cached one, save by a chance of 2^-64.
  const uint64_t m_nCacheMarkSeed;
  std::atomic<bool> m_bCaching{true};
  size_t m_nSystemPageSize = 0;  // P
  size_t m_nPageSize = 0;        // R: normal page size and alignment
  size_t m_nRegionSize = 0;      // kRegionPages normal pages, also the alignment
  // Normal pages taken out of the page index so far (under the lock): a
  // thread cache's notes of regions hold while it stays what they saw.
  std::atomic<uint64_t> m_nNormalPagesGone{0};
  // Page index: window (address >> 16) -> page, two levels so that 47-bit
  // addresses are covered; leaves are mapped on first use. A window shared by
  // two pages names one of them; the sorted bases settle the rest. Root and
  // leaf entries (PageEntry bits) are written atomically: FindPageUnlocked
  // reads them.
  uintptr_t** m_ppPageTable = nullptr;
  char m_aApartFromTheLock[64] = {};
  // The large page the cache took in last while it waits there, or null: its
  // entries are not marked cached, this names it instead. Written under the
  // lock at each large block's allocation and release, read by lookups of
  // large pages without it: a line of its own.
  std::atomic<const Page*> m_pNewestCachedLarge{nullptr};
  char m_aApartFromTheNewest[64] = {};

  SHeapMemoryLock m_lock;
  // Normal pages by class, each list most recently released-into first; bit c
  // of the masks is set while list c holds a page.
  Page* m_apNormalPages[kPageClasses] = {};
  uint64_t m_anNormalClasses[kPageClasses / 64] = {};
  // The most room (units) any page of list c may have: raised whenever a
  // listed page's room may have grown, lowered to what is left when a search
  // walked the whole list in vain.
  size_t m_anClassRoom[kPageClasses] = {};
  // The page that last received a release or served a search: searched
  // first. Null when that page left the lists.
  Page* m_pActivePage = nullptr;
  Page* m_pLargePages = nullptr;
  Page* m_pCachedPage = nullptr;
  Page* m_pCachedLargePages = nullptr;  // most recently released first
  size_t m_nCachedLargeBytes = 0;
  size_t m_nCachedLargeCount = 0;
  size_t m_nCachedGrownCount = 0;  // cached large pages a buffer grew into
  Page** m_ppSortedPages = nullptr;  // ascending by address
  size_t m_nSortedCount = 0;
  size_t m_nSortedLimit = 0;
  // Regions, ascending by base, in whole system pages like the sorted bases.
  Region* m_pRegions = nullptr;
  size_t m_nRegionCount = 0;
  size_t m_nRegionLimit = 0;
  size_t m_nEmptyRegions = 0;  // regions all of whose places are free
  size_t m_nEmptyRegionLimit = 1;  // kept at most: kEmptyRegionBytes of them
  AllocatePagesFunc m_pfnAllocatePages;
  FreePagesFunc m_pfnFreePages;
  ResizePagesFunc m_pfnResizePages;
  bool m_bMisuseFatal;
  bool m_bRetired = false;
};

// Whether InitializeHeap points the hooks at the engine heap. The sanitizer
// build starts with false so that the sanitizers see every engine block. In
// every build, the environment variable ZORVIK_ENGINE_HEAP at start-up
// overrides it: "0" starts the process on the standard allocator, "1" points
// the hooks at an engine heap (misuse fatal) for the whole process.
extern bool g_bEngineHeapHooks;

}  // namespace SSystem
