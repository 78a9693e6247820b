// Counted memory blocks of the image core and their usage counters.
#include "common/zorvikgl/zgl_image_memory.h"

#include <atomic>
#include <climits>
#include <cstddef>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/vkl_object.h"
#include "linux/platform/pf_memory.h"

namespace ZorvikGL {

int g_countUsedImageBuffer = 0;
int g_bytesUsedImageBuffer = 0;
int g_bytesMaxUsedImageBuffer = 0;

}  // namespace ZorvikGL

namespace {

// The header sits directly below the data. The memory hooks give 16-byte
// alignment; the block is taken kImageMemorySlack bytes longer, so that the
// data can start on the next 64-byte boundary behind a header.
struct ImageMemoryHeader {
  void* pAllocation;  // what the hooks returned
  int64_t nBytes;     // data bytes, as asked for
  int32_t nCount;     // references, changed atomically
  uint32_t nMark;     // kImageMemoryMark while the block lives
};
constexpr size_t kImageMemoryAlign = 64;
constexpr size_t kImageMemorySlack = sizeof(ImageMemoryHeader) + kImageMemoryAlign - 1;
constexpr uint32_t kImageMemoryMark = 0x494D4742;  // "BGMI"
static_assert(sizeof(ImageMemoryHeader) == 24, "header layout");

// A shared block is a segment of shared pages: the segment's id at its
// start, the header at the end of the first kImageMemoryAlign bytes, the
// data behind it. pAllocation is the segment's start.
constexpr uint32_t kSharedImageMemoryMark = 0x494D4753;  // "SGMI"
struct SharedImageMemoryPrefix {
  int32_t nId;
};
static_assert(sizeof(SharedImageMemoryPrefix) + sizeof(ImageMemoryHeader) <= kImageMemoryAlign,
              "shared block prefix and header fit below the data");

std::atomic<int64_t> s_imageMemoryBlocks{0};
std::atomic<int64_t> s_imageMemoryBytes{0};
std::atomic<int64_t> s_imageMemoryBytesMax{0};

int SaturateToInt(int64_t value) {
  return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
}

// Copies a 64-bit counter into its exported int. A thread that stored a
// stale value sees the counter differ afterwards and stores again, so the
// copy ends on the counter's value once updates stop.
void PublishImageCounter(const std::atomic<int64_t>& counter, int* exported) {
  int64_t value = counter.load(std::memory_order_relaxed);
  for (;;) {
    __atomic_store_n(exported, SaturateToInt(value), __ATOMIC_RELAXED);
    const int64_t now = counter.load(std::memory_order_relaxed);
    if (now == value) {
      return;
    }
    value = now;
  }
}

ImageMemoryHeader* HeaderOf(const void* data) {
  auto* header = reinterpret_cast<ImageMemoryHeader*>(const_cast<char*>(static_cast<const char*>(data)) -
                                                      sizeof(ImageMemoryHeader));
#if ZORVIK_CHECKED_BUILD
  if (header->nMark != kImageMemoryMark && header->nMark != kSharedImageMemoryMark) {
    SSystem::FatalError("image memory: not a live image memory block\n");
  }
#endif
  return header;
}

void CountImageMemory(int64_t blocks, int64_t bytes) {
  s_imageMemoryBlocks.fetch_add(blocks, std::memory_order_relaxed);
  const int64_t total = s_imageMemoryBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  int64_t max = s_imageMemoryBytesMax.load(std::memory_order_relaxed);
  while (total > max && !s_imageMemoryBytesMax.compare_exchange_weak(max, total, std::memory_order_relaxed)) {
  }
  PublishImageCounter(s_imageMemoryBlocks, &ZorvikGL::g_countUsedImageBuffer);
  PublishImageCounter(s_imageMemoryBytes, &ZorvikGL::g_bytesUsedImageBuffer);
  PublishImageCounter(s_imageMemoryBytesMax, &ZorvikGL::g_bytesMaxUsedImageBuffer);
}

// Makes the header of a new block below data and counts the block.
void* StartImageMemoryBlock(uintptr_t data, void* allocation, int64_t bytes, uint32_t mark) {
  auto* header = reinterpret_cast<ImageMemoryHeader*>(data - sizeof(ImageMemoryHeader));
  header->pAllocation = allocation;
  header->nBytes = bytes;
  header->nCount = 1;
  header->nMark = mark;
  CountImageMemory(1, bytes);
  return reinterpret_cast<void*>(data);
}

}  // namespace

extern "C" {

void* zglAllocImageMemory(int64_t bytes) {
  if (bytes < 0 || bytes >= SSystem::kMaxImageBlockBytes) {
    return nullptr;
  }
  void* allocation = SSystem::AllocateMemory(static_cast<size_t>(bytes) + kImageMemorySlack);
  const uintptr_t first = reinterpret_cast<uintptr_t>(allocation) + sizeof(ImageMemoryHeader);
  const uintptr_t data = (first + kImageMemoryAlign - 1) & ~(uintptr_t{kImageMemoryAlign} - 1);
  return StartImageMemoryBlock(data, allocation, bytes, kImageMemoryMark);
}

void zglReleaseImageMemory(void* data) {
  if (data == nullptr) {
    return;
  }
  ImageMemoryHeader* header = HeaderOf(data);
  if (__atomic_sub_fetch(&header->nCount, 1, __ATOMIC_ACQ_REL) > 0) {
    return;
  }
  const int64_t bytes = header->nBytes;
  const bool shared = header->nMark == kSharedImageMemoryMark;
  header->nMark = 0;
  if (shared) {
    ZPlatform::FreeSharedPages(header->pAllocation);
  } else {
    vkl_stub_free(header->pAllocation);
  }
  CountImageMemory(-1, -bytes);
}

void* zglAllocSharedImageMemory(int64_t bytes) {
  if (bytes < 0 || bytes >= SSystem::kMaxImageBlockBytes) {
    return nullptr;
  }
  int id = -1;
  auto* base = static_cast<char*>(ZPlatform::AllocateSharedPages(static_cast<size_t>(bytes) + kImageMemoryAlign, id));
  if (base == nullptr) {
    return zglAllocImageMemory(bytes);
  }
  reinterpret_cast<SharedImageMemoryPrefix*>(base)->nId = id;
  return StartImageMemoryBlock(reinterpret_cast<uintptr_t>(base + kImageMemoryAlign), base, bytes,
                               kSharedImageMemoryMark);
}

bool zglGetSharedImageMemory(const void* data, int* id, const void** base) {
  if (data == nullptr) {
    return false;
  }
  const ImageMemoryHeader* header = HeaderOf(data);
  if (header->nMark != kSharedImageMemoryMark) {
    return false;
  }
  *id = static_cast<const SharedImageMemoryPrefix*>(header->pAllocation)->nId;
  *base = header->pAllocation;
  return true;
}

void zglAddRefImageMemory(void* data) {
  if (data != nullptr) {
    __atomic_add_fetch(&HeaderOf(data)->nCount, 1, __ATOMIC_RELAXED);
  }
}

int64_t zglGetImageMemorySize(const void* data) { return data == nullptr ? 0 : HeaderOf(data)->nBytes; }

}  // extern "C"
