#include "common/script_vm/qys_jit_code_arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "common/script_vm/qys_processor.h"

namespace QYSZorvik2JIT {

struct CodeArena::FreeRange {
  FreeRange* next;
  uint8_t* at;
  uint32_t size;
};

namespace {

std::mutex& ArenaLock(void* lock) { return *static_cast<std::mutex*>(lock); }

uint32_t RoundUpToPage(uint32_t size) {
  const uint32_t page = CodeArena::PageSize();
  return (size + page - 1) / page * page;
}

}  // namespace

uint32_t CodeArena::PageSize() {
  static const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return page;
}

CodeArena::CodeArena(uint32_t size) : m_lock(new std::mutex) {
  const uint32_t rounded = RoundUpToPage(size);
  void* at = mmap(nullptr, rounded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) {
    return;
  }
  m_base = static_cast<uint8_t*>(at);
  m_size = rounded;
}

CodeArena::~CodeArena() {
  while (m_free) {
    FreeRange* next = m_free->next;
    delete m_free;
    m_free = next;
  }
  if (m_base) {
    munmap(m_base, m_size);
  }
  delete static_cast<std::mutex*>(m_lock);
}

CodeArena& CodeArena::Process() {
  static CodeArena* arena = [] {
    // Never deleted: translated code may run until the process ends.
    CodeArena* made = new CodeArena(kProcessReserve);
    made->m_bPublished = true;
    made->Publish();
    return made;
  }();
  return *arena;
}

void CodeArena::Publish() {
  if (!m_bPublished) {
    return;
  }
  __atomic_store_n(&QYSZorvik2Processor::arenaNative.base, m_base, __ATOMIC_RELEASE);
  __atomic_store_n(&QYSZorvik2Processor::arenaNative.sizeUsed, m_used, __ATOMIC_RELEASE);
}

uint8_t* CodeArena::TakeFreeRange(uint32_t size) {
  for (FreeRange** link = &m_free; *link; link = &(*link)->next) {
    FreeRange* range = *link;
    if (range->size != size) {
      continue;
    }
    uint8_t* at = range->at;
    *link = range->next;
    delete range;
    return at;
  }
  return nullptr;
}

uint8_t* CodeArena::Commit(uint32_t size) {
  if (!m_base || size == 0 || size % PageSize() != 0) {
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(ArenaLock(m_lock));
  uint8_t* at = TakeFreeRange(size);
  const bool fresh = at == nullptr;
  if (fresh) {
    if (size > m_size - m_used) {
      return nullptr;
    }
    at = m_base + m_used;
  }
  if (mprotect(at, size, PROT_READ | PROT_WRITE) != 0) {
    if (!fresh) {
      m_free = new FreeRange{m_free, at, size};
    }
    return nullptr;
  }
  if (fresh) {
    __atomic_store_n(&m_used, m_used + size, __ATOMIC_RELEASE);
    Publish();
  }
  return at;
}

bool CodeArena::Seal(uint8_t* at, uint32_t size) {
  return mprotect(at, size, PROT_READ | PROT_EXEC) == 0;
}

void CodeArena::Release(uint8_t* at, uint32_t size) {
  // Fresh pages over the old ones: the code and its entry tags are gone, and
  // the 0xFF handler still reads the range (it lies below the high-water
  // mark) without a fault.
  void* fresh = mmap(at, size, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  if (fresh == MAP_FAILED) {
    mprotect(at, size, PROT_NONE);
    return;  // lost to the arena; its bytes stay unreadable rather than stale
  }
  std::lock_guard<std::mutex> guard(ArenaLock(m_lock));
  m_free = new FreeRange{m_free, at, size};
}

}  // namespace QYSZorvik2JIT
