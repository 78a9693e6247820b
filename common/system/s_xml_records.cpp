// SSystem::SXMLRecords: records carved from shared, counted blocks.
#include "common/system/s_xml_records.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "common/system/s_platform_services.h"
#include "common/system/vkl_object.h"

#ifdef ZORVIK_XML_RECORD_POISONING
#include <sanitizer/asan_interface.h>
#endif

namespace SSystem::SXMLRecords {
namespace {

constexpr size_t kOpenBias = size_t{1} << 48;

// A record that is a block of its own.
constexpr uint32_t kOwnBlock = UINT32_MAX;
// Written over a carved record's offset when it is released, so that a second
// release is refused instead of freeing its block early. No prefix stands at
// the block's start.
constexpr uint32_t kReleasedRecord = 0;
// Release's common case tells both marks by these values.
static_assert(kOwnBlock == UINT32_MAX && kReleasedRecord == 0);

constexpr size_t kRecordBlockStart = (sizeof(RecordBlock) + 7) & ~size_t{7};
// A block of its own keeps its record at the hooks' 16-byte alignment.
constexpr size_t kOwnBlockHead = 16;

thread_local unsigned t_nReadingScopes __attribute__((tls_model("initial-exec"))) = 0;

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
  if (void* gathering = t_gatheredReleases.pBlock) {
    t_gatheredReleases.pBlock = nullptr;
    DropCounts(static_cast<RecordBlock*>(gathering), t_gatheredReleases.nRecords);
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

}  // namespace

void UnpoisonCarvedRecord(const void* begin, size_t length) { UnpoisonRecordMemory(begin, length); }

void* AllocateSlowly(size_t size, size_t alignment) {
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

void RecordRun::StartSlowly(size_t bytes, unsigned count, size_t largest) {
  RecordBlock* block = t_pOpenBlock;
  if (block == nullptr || largest > kMaxCarvedRecord ||
      bytes > kRecordBlockBytes - kRecordBlockStart) {
    return;
  }
  // The first prefix stands where Allocate would put it; the rest follow.
  size_t start = (block->nUsed + 7) & ~size_t{7};
  if (start + bytes > kRecordBlockBytes) {
    OpenNewBlock();
    block = t_pOpenBlock;
    start = block->nUsed;
  }
  UnpoisonRecordMemory(reinterpret_cast<uint8_t*>(block) + start, bytes);
  block->nUsed = start + bytes;
  block->nCarved += count;
  m_pBase = reinterpret_cast<unsigned char*>(block);
  m_nAt = start;
}

void* RecordRun::NextApart(size_t size) { return Allocate(size, 8); }

void AllocateSeveral(void** records, const size_t* sizes, unsigned count) {
  size_t bytes = 0;
  size_t largest = 0;
  for (unsigned i = 0; i < count; ++i) {
    bytes += RecordRun::Room(sizes[i]);
    largest = std::max(largest, sizes[i]);
  }
  RecordRun run(bytes, count, largest);
  for (unsigned i = 0; i < count; ++i) {
    records[i] = run.Next(sizes[i]);
  }
}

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

}  // namespace

// A record of a block of its own, one released before, one outside a
// releasing scope's block, and in a build that poisons released records
// every one.
void ReleaseApart(RecordPrefix* prefix) {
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
  if (block == t_gatheredReleases.pBlock) {
    ++t_gatheredReleases.nRecords;
    return;
  }
  if (t_gatheredReleases.nScopes == 0) {
    DropCounts(block, 1);
    return;
  }
  DropGatheredReleases();
  t_gatheredReleases.pBlock = block;
  t_gatheredReleases.nRecords = 1;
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

__thread RecordBlock* t_pOpenBlock = nullptr;
__thread OpenBlockShares t_openBlockShares = {0, nullptr};
__thread GatheredReleases t_gatheredReleases = {nullptr, 0, 0};

ReadingScope::ReadingScope() { ++t_nReadingScopes; }

ReadingScope::~ReadingScope() {
  if (--t_nReadingScopes == 0) {
    CloseOpenBlock();
  }
}

void ReleasingScope::Close() { DropGatheredReleases(); }

}  // namespace SSystem::SXMLRecords
