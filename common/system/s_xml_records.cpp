// SSystem::SXMLRecords: records carved from shared, counted blocks.
#include "common/system/s_xml_records.h"

#include <atomic>
#include <cstdint>

#include "common/system/s_platform_services.h"
#include "common/system/vkl_object.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_XML_RECORD_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_XML_RECORD_POISONING 1
#endif
#endif
#ifdef ZORVIK_XML_RECORD_POISONING
#include <sanitizer/asan_interface.h>
#endif

namespace SSystem::SXMLRecords {
namespace {

// A block's records hold one count each; the last release frees it. While
// the block is a thread's open block its count carries kOpenBias besides, so
// that releases on any thread never bring it to 0, and carving counts its
// records in nCarved without an atomic operation; closing the block trades
// the bias for them.
struct RecordBlock {
  std::atomic<size_t> nLive;
  size_t nUsed;
  size_t nCarved;
};

constexpr size_t kOpenBias = size_t{1} << 48;

// In front of every record: where it stands in its block, or one of the two
// marks below, and its length. Eight bytes: a read's records are mostly
// short strings and small objects, and a prefix is paid for each of them.
struct RecordPrefix {
  uint32_t nOffset;  // from the block's start to this prefix
  uint32_t nSize;
};

// Set in the length of a record that several holders may share
// (SharedTexts): a release neither marks nor poisons it.
constexpr uint32_t kSharedRecord = uint32_t{1} << 31;

// A record that is a block of its own.
constexpr uint32_t kOwnBlock = UINT32_MAX;
// Written over a carved record's offset when it is released, so that a second
// release is refused instead of freeing its block early. No prefix stands at
// the block's start.
constexpr uint32_t kReleasedRecord = 0;

// A little under the engine heap's 64 KiB pages: a block takes a page of its
// own (a mid-sized request would search the pages that small blocks fill),
// and it stays below the sizes that glibc maps apart.
constexpr size_t kRecordBlockBytes = 63 * 1024;
constexpr size_t kRecordBlockStart = (sizeof(RecordBlock) + 7) & ~size_t{7};
// Larger records (a node class of an application) are blocks of their own.
constexpr size_t kMaxCarvedRecord = 1024;
// A block of its own keeps its record at the hooks' 16-byte alignment.
constexpr size_t kOwnBlockHead = 16;

// Initial-exec, as the heap's thread caches: one %fs-relative load a record.
thread_local RecordBlock* t_pOpenBlock __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local unsigned t_nReadingScopes __attribute__((tls_model("initial-exec"))) = 0;
// Releases gathered by a ReleasingScope: the block and how many of its records.
thread_local RecordBlock* t_pReleasingBlock __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local size_t t_nReleasedRecords __attribute__((tls_model("initial-exec"))) = 0;
thread_local unsigned t_nReleasingScopes __attribute__((tls_model("initial-exec"))) = 0;

void PoisonRecordMemory([[maybe_unused]] const void* begin, [[maybe_unused]] size_t length) {
#ifdef ZORVIK_XML_RECORD_POISONING
  ASAN_POISON_MEMORY_REGION(begin, length);
#endif
}

void UnpoisonRecordMemory([[maybe_unused]] const void* begin, [[maybe_unused]] size_t length) {
#ifdef ZORVIK_XML_RECORD_POISONING
  ASAN_UNPOISON_MEMORY_REGION(begin, length);
#endif
}

void DropCounts(RecordBlock* block, size_t counts) {
  if (block->nLive.fetch_sub(counts, std::memory_order_acq_rel) == counts) {
    UnpoisonRecordMemory(block, kRecordBlockBytes);
    vkl_stub_free(block);
  }
}

void CloseOpenBlock() {
  if (RecordBlock* block = t_pOpenBlock) {
    t_pOpenBlock = nullptr;
    t_openBlockShares.pCarved = nullptr;
    DropCounts(block, kOpenBias - block->nCarved);
  }
}

void DropGatheredReleases() {
  if (RecordBlock* block = t_pReleasingBlock) {
    t_pReleasingBlock = nullptr;
    DropCounts(block, t_nReleasedRecords);
  }
}

void OpenNewBlock() {
  CloseOpenBlock();
  auto* block = static_cast<RecordBlock*>(AllocateMemory(kRecordBlockBytes));
  block->nLive.store(kOpenBias, std::memory_order_relaxed);
  block->nUsed = kRecordBlockStart;
  block->nCarved = 0;
  // Unused room and released records stay poisoned: a stray access shows.
  PoisonRecordMemory(reinterpret_cast<uint8_t*>(block) + kRecordBlockStart,
                     kRecordBlockBytes - kRecordBlockStart);
  t_pOpenBlock = block;
  ++t_openBlockShares.nSerial;
  t_openBlockShares.pCarved = &block->nCarved;
}

// Carves a record from the thread's open block; null when the block is
// missing or short, and for a record too large to carve.
inline RecordPrefix* CarveFromOpenBlock(size_t size, size_t alignment) {
  RecordBlock* block = t_pOpenBlock;
  if (block == nullptr || size > kMaxCarvedRecord) {
    return nullptr;
  }
  const size_t mask = alignment > 8 ? 15 : 7;
  const size_t at = (block->nUsed + sizeof(RecordPrefix) + mask) & ~mask;
  const size_t end = at + ((size + 7) & ~size_t{7});
  if (end > kRecordBlockBytes) {
    return nullptr;
  }
  block->nUsed = end;
  ++block->nCarved;
  auto* prefix = reinterpret_cast<RecordPrefix*>(reinterpret_cast<uint8_t*>(block) + at) - 1;
  UnpoisonRecordMemory(prefix, end - at + sizeof(RecordPrefix));
  prefix->nOffset = static_cast<uint32_t>(at - sizeof(RecordPrefix));
  return prefix;
}

// A record outside a read, a larger one, or the first of a new block.
[[gnu::noinline]] void* AllocateSlowly(size_t size, size_t alignment) {
  RecordPrefix* prefix = nullptr;
  if (t_nReadingScopes != 0 && size <= kMaxCarvedRecord) {
    OpenNewBlock();
    prefix = CarveFromOpenBlock(size, alignment);
  } else {
    auto* own = static_cast<uint8_t*>(AllocateMemory(kOwnBlockHead + size));
    prefix = reinterpret_cast<RecordPrefix*>(own + kOwnBlockHead) - 1;
    prefix->nOffset = kOwnBlock;
  }
  prefix->nSize = static_cast<uint32_t>(size);
  return prefix + 1;
}

}  // namespace

// The common case, a record carved from the open block, makes no call.
void* Allocate(size_t size, size_t alignment) {
  RecordPrefix* prefix = CarveFromOpenBlock(size, alignment);
  if (prefix == nullptr) {
    return AllocateSlowly(size, alignment);
  }
  prefix->nSize = static_cast<uint32_t>(size);
  return prefix + 1;
}

template <unsigned kCount>
void AllocateSeveral(void* (&records)[kCount], const size_t (&sizes)[kCount]) {
  constexpr unsigned count = kCount;
  RecordBlock* block = t_pOpenBlock;
  size_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    total += sizeof(RecordPrefix) + ((sizes[i] + 7) & ~size_t{7});
  }
  // The first prefix stands where Allocate would put it; the rest follow.
  const size_t start = block != nullptr ? (block->nUsed + 7) & ~size_t{7} : 0;
  if (block == nullptr || total > kMaxCarvedRecord || start + total > kRecordBlockBytes) {
    for (unsigned i = 0; i < count; ++i) {
      records[i] = Allocate(sizes[i], 8);
    }
    return;
  }
  auto* base = reinterpret_cast<uint8_t*>(block);
  UnpoisonRecordMemory(base + start, total);
  size_t at = start;
  for (unsigned i = 0; i < count; ++i) {
    auto* prefix = reinterpret_cast<RecordPrefix*>(base + at);
    prefix->nOffset = static_cast<uint32_t>(at);
    prefix->nSize = static_cast<uint32_t>(sizes[i]);
    records[i] = prefix + 1;
    at += sizeof(RecordPrefix) + ((sizes[i] + 7) & ~size_t{7});
  }
  block->nUsed = at;
  block->nCarved += count;
}

template void AllocateSeveral<3>(void* (&records)[3], const size_t (&sizes)[3]);

namespace {

// Carved memory is never handed out twice: a released record stays
// poisoned until its block goes. A shared one stays as it is for the
// holders it has left.
inline void MarkReleased(RecordPrefix* prefix) {
  if ((prefix->nSize & kSharedRecord) == 0) {
    prefix->nOffset = kReleasedRecord;
    PoisonRecordMemory(prefix, sizeof(RecordPrefix) + prefix->nSize);
  }
}

// A release that the common case below does not cover: a record of a block
// of its own, one released before, or one outside a releasing scope's block.
[[gnu::noinline]] void ReleaseApart(RecordPrefix* prefix) {
  const uint32_t offset = prefix->nOffset;
  if (offset == kOwnBlock) {
    vkl_stub_free(reinterpret_cast<uint8_t*>(prefix + 1) - kOwnBlockHead);
    return;
  }
  if (offset == kReleasedRecord) {
    Trace("XML record %p released twice\n", static_cast<void*>(prefix + 1));
#ifdef ZORVIK_CHECKED_BUILD
    FatalError("XML record released twice");
#endif
    return;
  }
  auto* block = reinterpret_cast<RecordBlock*>(reinterpret_cast<uint8_t*>(prefix) - offset);
  MarkReleased(prefix);
  if (t_nReleasingScopes == 0) {
    DropCounts(block, 1);
    return;
  }
  DropGatheredReleases();
  t_pReleasingBlock = block;
  t_nReleasedRecords = 1;
}

}  // namespace

// The common case, a carved record of the block whose releases a scope
// gathers (a tree torn down), makes no call.
void Release(void* record) {
  if (record == nullptr) {
    return;
  }
  RecordPrefix* prefix = static_cast<RecordPrefix*>(record) - 1;
  const uint32_t offset = prefix->nOffset;
  // The gathering block is set only while a releasing scope is open.
  const auto* block =
      reinterpret_cast<const RecordBlock*>(reinterpret_cast<uintptr_t>(prefix) - offset);
  if (offset == kOwnBlock || offset == kReleasedRecord || block != t_pReleasingBlock) {
    ReleaseApart(prefix);
    return;
  }
  MarkReleased(prefix);
  ++t_nReleasedRecords;
}

char16_t* SharedTexts::CarveNew(Slot& slot, const char16_t* text, unsigned length) {
  const size_t bytes = sizeof(char16_t) * length;
  auto* carved = static_cast<char16_t*>(Allocate(bytes + sizeof(char16_t), alignof(char16_t)));
  CopyShort(carved, text, bytes);
  carved[length] = 0;
  auto* prefix = reinterpret_cast<RecordPrefix*>(carved) - 1;
  if (prefix->nOffset == kOwnBlock) {
    return carved;  // outside a read: a block of its own, for this string alone
  }
  prefix->nSize |= kSharedRecord;
  slot = {carved, t_openBlockShares.nSerial, length};
  return carved;
}

__thread OpenBlockShares t_openBlockShares = {0, nullptr};

ReadingScope::ReadingScope() { ++t_nReadingScopes; }

ReadingScope::~ReadingScope() {
  if (--t_nReadingScopes == 0) {
    CloseOpenBlock();
  }
}

ReleasingScope::ReleasingScope() { ++t_nReleasingScopes; }

ReleasingScope::~ReleasingScope() {
  if (--t_nReleasingScopes == 0) {
    DropGatheredReleases();
  }
}

}  // namespace SSystem::SXMLRecords
