// The engine heap behind the memory hooks, and the low-memory callbacks.
//
// Pages come from the system. A normal page (R bytes, aligned to R) carries
// many blocks; a block too big for a normal page gets a large page of its own,
// which goes back to the system as soon as the block is released.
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
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/s_critical_section.h"

namespace SSystem {

class SHeapMemory : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SHeapMemory, VKLObject)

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

  struct Statistics {
    size_t nNormalPages = 0;  // in the normal list, the cached page not counted
    size_t nLargePages = 0;
    size_t nCachedPages = 0;  // 0 or 1
    size_t nUsedBlocks = 0;
    size_t nFreeBlocks = 0;
    size_t nUsedBytes = 0;  // data bytes of the used blocks
  };

  // One region from the system, headed by this record; see the file comment.
  struct Page {
    size_t m_nAreaLength;  // bytes of the block area, a multiple of kUnit
    uint8_t* m_pArea;      // block-area start, right after this header
    Page* m_pPrev;         // neighbours in the normal or the large list
    Page* m_pNext;
    size_t m_nPageSize;     // bytes obtained from the system
    uint8_t* m_pFreeHead;   // data of the first free block, or null
    size_t m_nNoFitUnits;   // no free block holds this many units; reset by every release
    uint32_t m_bLarge;      // 1 for a page that holds one large block
    uint32_t m_nUsedBlocks;  // blocks in use: the page is empty at 0

    // Builds the header and the single free block of a fresh region.
    static Page* Create(void* base, size_t pageSize, bool large);

    // First fit, carved from the tail of the free block: data offset or -1.
    ptrdiff_t AllocateBlock(size_t size);
    // Grows in place into a free neighbour, else moves within this page: data
    // offset or -1 (also for an offset that is not an allocated block).
    ptrdiff_t ReallocateBlock(ptrdiff_t offset, size_t size);
    // 0 when released; 1 when offset is not an allocated block, which is then
    // left alone.
    int FreeBlock(ptrdiff_t offset);
    // Merges the next block into header when both are free; whether it merged.
    bool MergeNext(BlockHeader* header);
    bool IsEmpty() const;

    // The header of the block in use whose data is at offset, checked against
    // its neighbours so that a stale or forged header is refused; else null.
    BlockHeader* UsedHeader(ptrdiff_t offset) const;
    bool IsAllocatedBlock(ptrdiff_t offset) const { return UsedHeader(offset) != nullptr; }
    size_t GetBlockLength(ptrdiff_t offset) const;  // data bytes
    bool Contains(uintptr_t address) const;
    // Walks blocks and free list; 0 when consistent, else traces and returns 1.
    int Check(Statistics& stats) const;

    BlockHeader* HeaderAt(ptrdiff_t offset) const;
    ptrdiff_t OffsetOf(const BlockHeader* header) const;
    BlockHeader* Next(const BlockHeader* header) const;
    BlockHeader* Prev(const BlockHeader* header) const;
    void SetFollowingPrevLength(const BlockHeader* header);
    void PushFree(BlockHeader* header);
    void UnlinkFree(BlockHeader* header);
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

  // Whether address lies in a page of this heap.
  bool Contains(const void* address);
  // Data bytes of an allocated block of this heap, 0 for anything else.
  size_t GetBlockSize(const void* block);
  // Walks every page; 0 when all headers, back-lengths, free lists and the
  // page index agree, else traces the first fault and returns 1.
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

  // Replaces where pages come from and go to (null restores the system's).
  void SetPageFunctions(AllocatePagesFunc allocate, FreePagesFunc release);
  // Whether freeing or reallocating something that is not an allocated block
  // ends the process (the checked build) or is traced and ignored.
  void SetMisuseFatal(bool fatal) { m_bMisuseFatal = fatal; }

  // Returns the cached page and keeps no empty page from now on; the number of
  // blocks still in use.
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

  void* AllocateLarge(size_t size);
  void* AllocateFromNormalPages(size_t size);
  // Unlinks an empty page; the page to hand back to the system, or null when
  // it became the cached page.
  Page* DetachEmptyPage(Page* page);
  void ReleasePage(Page* page);
  void ReportMisuse(const char* operation, const void* block);
  Page** LeafFor(uintptr_t window, bool create);
  void InsertSorted(Page* page);
  void RemoveSorted(Page* page);
  static void PushPage(Page*& head, Page* page);
  static void UnlinkPage(Page*& head, Page* page);

  SCriticalSection m_lock;
  size_t m_nSystemPageSize = 0;  // P
  size_t m_nPageSize = 0;        // R: normal page size and alignment
  Page* m_pNormalPages = nullptr;  // most recently released-into first
  Page* m_pLargePages = nullptr;
  Page* m_pCachedPage = nullptr;
  // Page index: window (address >> 16) -> page, two levels so that 47-bit
  // addresses are covered; leaves are mapped on first use. A window shared by
  // two pages names one of them; the sorted bases settle the rest.
  Page*** m_pppPageTable = nullptr;
  Page** m_ppSortedPages = nullptr;  // ascending by address
  size_t m_nSortedCount = 0;
  size_t m_nSortedLimit = 0;
  AllocatePagesFunc m_pfnAllocatePages;
  FreePagesFunc m_pfnFreePages;
  bool m_bMisuseFatal;
  bool m_bRetired = false;
};

// Whether InitializeHeap points the hooks at the engine heap. The sanitizer
// build starts with false so that the sanitizers see every engine block.
extern bool g_bEngineHeapHooks;

// Creates the engine heap once and points the memory hooks at it.
ZORVIK_API void InitializeHeap();
// Destroys the engine heap and points the hooks back at the standard
// allocator. Pages that still hold blocks are kept, with hooks that send those
// blocks back to them and everything else to the standard allocator.
ZORVIK_API void FinalizeHeap();

// Called, under SSystem::g_csmutexGlobal, when the system refuses memory, so
// that caches can be released; the second argument is 0.
using LowMemoryCallback = void (*)(void* user, int reserved);
// Appends a callback; 0 on success.
ZORVIK_API int AddLowMemoryCallback(LowMemoryCallback callback, void* user);
// Removes the first record with this callback and user data; 0 when found.
// Not to be called from inside a callback.
ZORVIK_API int RemoveLowMemoryCallback(LowMemoryCallback callback, void* user);
// Calls every callback in order of addition. A call from inside a callback on
// the same thread returns at once.
ZORVIK_API void CallLowMemoryCallbacks();
ZORVIK_API void ReleaseLowMemoryCallbacks();

}  // namespace SSystem

// The hook functions of the engine heap.
extern "C" {
ZORVIK_API void* vkl_heap_malloc(size_t size);
ZORVIK_API void* vkl_heap_relloc(void* block, size_t size);
ZORVIK_API void vkl_heap_free(void* block);
}
