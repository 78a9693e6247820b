// Pages over mmap, mremap and munmap.
#include "linux/platform/pf_memory.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ZPlatform {
namespace {

size_t RoundUp(size_t value, size_t multiple) { return (value + multiple - 1) & ~(multiple - 1); }

void* MapAnonymous(size_t size) {
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

}  // namespace

size_t GetSystemPageSize() {
  static const size_t size = [] {
    long reported = ::sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<size_t>(reported) : size_t{0};
  }();
  return size;
}

void* AllocatePages(size_t size, size_t alignment) {
  const size_t page = GetSystemPageSize() ? GetSystemPageSize() : 4096;
  if (size == 0 || size > SIZE_MAX / 2 || alignment > SIZE_MAX / 4) {
    return nullptr;
  }
  size = RoundUp(size, page);
  if (alignment <= page) {
    return MapAnonymous(size);
  }
  // mmap aligns to pages only: map the slack as well and cut it off both ends.
  const size_t span = size + alignment - page;
  auto* raw = static_cast<uint8_t*>(MapAnonymous(span));
  if (raw == nullptr) {
    return nullptr;
  }
  auto* aligned = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(raw), alignment));
  if (aligned != raw) {
    ::munmap(raw, static_cast<size_t>(aligned - raw));
  }
  const size_t tail = static_cast<size_t>(raw + span - (aligned + size));
  if (tail != 0) {
    ::munmap(aligned + size, tail);
  }
  return aligned;
}

size_t GetHugePageSize() {
  static const size_t size = [] {
    unsigned long long bytes = 0;
    if (FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "r")) {
      if (std::fscanf(file, "%llu", &bytes) != 1) {
        bytes = 0;
      }
      std::fclose(file);
    }
    // Only a power of two above the page size can serve as an alignment.
    const size_t page = GetSystemPageSize() ? GetSystemPageSize() : 4096;
    const bool usable = bytes > page && (bytes & (bytes - 1)) == 0 && bytes <= (size_t{1} << 30);
    return usable ? static_cast<size_t>(bytes) : size_t{0};
  }();
  return size;
}

void AdviseHugePages(void* base, size_t size) {
  if (base != nullptr && size != 0) {
    ::madvise(base, size, MADV_HUGEPAGE);
  }
}

void DiscardPagesLazily(void* base, size_t size) {
  if (base != nullptr && size != 0) {
    ::madvise(base, size, MADV_FREE);
  }
}

void FreePages(void* base, size_t size) {
  if (base == nullptr || size == 0) {
    return;
  }
  const size_t page = GetSystemPageSize() ? GetSystemPageSize() : 4096;
  ::munmap(base, RoundUp(size, page));
}

void* ResizePages(void* base, size_t oldSize, size_t newSize, bool mayMove) {
  if (base == nullptr || oldSize == 0 || newSize == 0 || newSize > SIZE_MAX / 2) {
    return nullptr;
  }
  const size_t page = GetSystemPageSize() ? GetSystemPageSize() : 4096;
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see mremap: addresses that it hands to a mapping
  // would keep the access history of what lived there before, and it would
  // report races against that. Mapping, copying and unmapping it does see.
  oldSize = RoundUp(oldSize, page);
  newSize = RoundUp(newSize, page);
  auto* start = static_cast<uint8_t*>(base);
  if (newSize <= oldSize) {
    if (newSize < oldSize) {
      ::munmap(start + newSize, oldSize - newSize);
    }
    return base;
  }
  void* tail = ::mmap(start + oldSize, newSize - oldSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (tail == start + oldSize) {
    return base;
  }
  if (tail != MAP_FAILED) {
    ::munmap(tail, newSize - oldSize);  // a kernel without the flag placed it elsewhere
  }
  if (!mayMove) {
    return nullptr;
  }
  void* moved = MapAnonymous(newSize);
  if (moved != nullptr) {
    std::memcpy(moved, base, oldSize);
    ::munmap(base, oldSize);
  }
  return moved;
#else
  void* moved = ::mremap(base, RoundUp(oldSize, page), RoundUp(newSize, page),
                         mayMove ? MREMAP_MAYMOVE : 0);
  return moved == MAP_FAILED ? nullptr : moved;
#endif
}

void* AllocateSharedPages(size_t size, int& id) {
  id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) {
    return nullptr;
  }
  void* base = shmat(id, nullptr, 0);
  // Attached processes keep a removed segment; a new attachment by its id
  // still succeeds until the last one goes.
  shmctl(id, IPC_RMID, nullptr);
  if (base == reinterpret_cast<void*>(-1)) {
    id = -1;
    return nullptr;
  }
  return base;
}

void FreeSharedPages(void* base) {
  if (base != nullptr) {
    shmdt(base);
  }
}

}  // namespace ZPlatform
