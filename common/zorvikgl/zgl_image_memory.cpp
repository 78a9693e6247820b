// Counted memory blocks of the image core and their usage counters.
#include "common/zorvikgl/zgl_image_memory.h"

#include <atomic>
#include <climits>
#include <cstddef>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/vkl_object.h"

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
  if (header->nMark != kImageMemoryMark) {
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

}  // namespace

extern "C" {

void* zglAllocImageMemory(int64_t bytes) {
  if (bytes < 0 || bytes >= SSystem::kMaxImageBlockBytes) {
    return nullptr;
  }
  void* allocation = SSystem::AllocateMemory(static_cast<size_t>(bytes) + kImageMemorySlack);
  const uintptr_t first = reinterpret_cast<uintptr_t>(allocation) + sizeof(ImageMemoryHeader);
  const uintptr_t data = (first + kImageMemoryAlign - 1) & ~(uintptr_t{kImageMemoryAlign} - 1);
  auto* header = reinterpret_cast<ImageMemoryHeader*>(data - sizeof(ImageMemoryHeader));
  header->pAllocation = allocation;
  header->nBytes = bytes;
  header->nCount = 1;
  header->nMark = kImageMemoryMark;
  CountImageMemory(1, bytes);
  return reinterpret_cast<void*>(data);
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
  header->nMark = 0;
  vkl_stub_free(header->pAllocation);
  CountImageMemory(-1, -bytes);
}

void zglAddRefImageMemory(void* data) {
  if (data != nullptr) {
    __atomic_add_fetch(&HeaderOf(data)->nCount, 1, __ATOMIC_RELAXED);
  }
}

int64_t zglGetImageMemorySize(const void* data) { return data == nullptr ? 0 : HeaderOf(data)->nBytes; }

}  // extern "C"
