// SSystem::SXMLRecords: the memory of XML nodes, attribute value records and
// the texts of the strings a read makes (SString::AssignCarved).
// Internal: not part of the library's interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/system/s_array.h"
#include "common/system/s_string.h"

// Builds with the address sanitizer poison released and unused records.
#if defined(__SANITIZE_ADDRESS__)
#define ZORVIK_XML_RECORD_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVIK_XML_RECORD_POISONING 1
#endif
#endif

namespace SSystem::SXMLRecords {

// In front of every record: where it stands in its block, or one of the
// marks of s_xml_records.cpp, and its length. Eight bytes: a read's records
// are mostly short strings and small objects, and a prefix is paid for each
// of them.
struct RecordPrefix {
  uint32_t nOffset;  // from the block's start to this prefix
  uint32_t nSize;
};

// A block's records hold one count each; the last release frees it. While
// the block is a thread's open block its count carries a bias besides, so
// that releases on any thread never bring it to 0, and carving counts its
// records in nCarved without an atomic operation; closing the block trades
// the bias for them.
struct RecordBlock {
  std::atomic<size_t> nLive;
  size_t nUsed;
  size_t nCarved;
};

// A little under the engine heap's 64 KiB pages: a block takes a page of its
// own (a mid-sized request would search the pages that small blocks fill),
// and it stays below the sizes that glibc maps apart.
constexpr size_t kRecordBlockBytes = 63 * 1024;
// Larger records (a node class of an application) are blocks of their own.
constexpr size_t kMaxCarvedRecord = 1024;

// The calling thread's open block, null outside a read; initial-exec, as the
// heap's thread caches: one %fs-relative load a record.
extern __thread RecordBlock* t_pOpenBlock __attribute__((tls_model("initial-exec")));

// Makes carved room accessible in a build that poisons unused room.
void UnpoisonCarvedRecord(const void* begin, size_t length);

// Carves a record from the thread's open block, its prefix written but for
// the length; null when the block is missing or short, and for a record too
// large to carve.
[[gnu::always_inline]] inline RecordPrefix* CarveFromOpenBlock(size_t size, size_t alignment) {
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
  auto* prefix = reinterpret_cast<RecordPrefix*>(reinterpret_cast<unsigned char*>(block) + at) - 1;
#ifdef ZORVIK_XML_RECORD_POISONING
  UnpoisonCarvedRecord(prefix, end - at + sizeof(RecordPrefix));
#endif
  prefix->nOffset = static_cast<uint32_t>(at - sizeof(RecordPrefix));
  return prefix;
}

// A record outside a read, a larger one, or the first of a new block.
[[gnu::noinline]] void* AllocateSlowly(size_t size, size_t alignment);

// Memory for one record. While the calling thread reads a document (a
// ReadingScope is open), records are carved one after another from blocks of
// the memory hooks, so that a document's nodes stand side by side and cost no
// heap block each; otherwise each record is a block of its own. A record
// stands at alignment (8 or 16) or wider. Never null. The common case, a
// record carved from the open block, makes no call.
[[gnu::always_inline]] inline void* Allocate(size_t size, size_t alignment) {
  RecordPrefix* prefix = CarveFromOpenBlock(size, alignment);
  if (prefix == nullptr) {
    return AllocateSlowly(size, alignment);
  }
  prefix->nSize = static_cast<uint32_t>(size);
  return prefix + 1;
}
// Several records at once, side by side at alignment 8: records[i] gets
// sizes[i] bytes, as RecordRun carves them.
void AllocateSeveral(void** records, const size_t* sizes, unsigned count);
template <unsigned kCount>
void AllocateSeveral(void* (&records)[kCount], const size_t (&sizes)[kCount]) {
  AllocateSeveral(records, sizes, kCount);
}
// Releases a record that Allocate gave, from any thread. A carved record's
// block goes back to the hooks with the last record carved from it, wherever
// the records went (another document, a detached node).
[[gnu::always_inline]] inline void Release(void* record);

// Copies bytes between ranges that do not overlap; up to 32 bytes (the
// names and values of a document, mostly) with two loads and two stores
// instead of a call.
inline void CopyShort(void* to, const void* from, size_t bytes) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  const auto copyEnds = [out, in, bytes](auto piece) {
    decltype(piece) head;
    decltype(piece) tail;
    std::memcpy(&head, in, sizeof(piece));
    std::memcpy(&tail, in + bytes - sizeof(piece), sizeof(piece));
    std::memcpy(out, &head, sizeof(piece));
    std::memcpy(out + bytes - sizeof(piece), &tail, sizeof(piece));
  };
  struct Sixteen {
    unsigned long long low, high;
  };
  if (bytes > 32) {
    std::memcpy(out, in, bytes);
  } else if (bytes >= 16) {
    copyEnds(Sixteen{});
  } else if (bytes >= 8) {
    copyEnds(0ULL);
  } else if (bytes >= 4) {
    copyEnds(0U);
  } else if (bytes != 0) {
    std::memcpy(out, in, bytes);
  }
}

// Whether two ranges of bytes hold the same; up to 32 bytes, as CopyShort
// copies them, with a few loads instead of a call.
[[gnu::always_inline]] inline bool SameShort(const void* a, const void* b, size_t bytes) {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  // The pieces at at and at the end, which overlap for short ranges.
  const auto differ = [left, right, bytes](auto piece, size_t at) {
    decltype(piece) head[2];
    decltype(piece) tail[2];
    std::memcpy(&head[0], left + at, sizeof(piece));
    std::memcpy(&head[1], right + at, sizeof(piece));
    std::memcpy(&tail[0], left + bytes - at - sizeof(piece), sizeof(piece));
    std::memcpy(&tail[1], right + bytes - at - sizeof(piece), sizeof(piece));
    return ((head[0] ^ head[1]) | (tail[0] ^ tail[1])) != 0;
  };
  if (bytes > 32) {
    return std::memcmp(left, right, bytes) == 0;
  }
  if (bytes > 16) {
    return !differ(0ULL, 0) && !differ(0ULL, 8);
  }
  if (bytes >= 8) {
    return !differ(0ULL, 0);
  }
  if (bytes >= 4) {
    return !differ(0U, 0);
  }
  if (bytes >= 2) {
    return !differ(static_cast<unsigned short>(0), 0);
  }
  return bytes == 0 || *left == *right;
}

// Carved texts that the strings of a read share: the tag and attribute
// names of a document come back again and again, and a text carved once
// stands for every later string of the same units while its block is the
// calling thread's open one. Each string holds a
// count of the block, as a record of its own would; a shared text is never
// written in place (SString moves a carved text to a block of its own before
// changing it), so no string sees another's change. Released, a shared text
// is neither poisoned nor marked: its other strings may still read it.
class SharedTexts {
 public:
  // A carved text of length units and a terminator, for one string to take
  // (SString::AttachCarved).
  [[gnu::always_inline]] inline char16_t* Carve(const char16_t* text, unsigned length);

 private:
  struct Slot {
    const char16_t* pCarved = nullptr;
    unsigned long long nBlockSerial = 0;  // which open block holds the text
    unsigned nLength = 0;
  };
  static constexpr unsigned kSlots = 64;
  [[gnu::noinline]] static char16_t* CarveNew(Slot& slot, const char16_t* text, unsigned length);
  Slot m_slots[kSlots];
};

// The calling thread's open block as SharedTexts reads it: a serial that
// changes with every block the thread opens (a block's address comes back
// for a later one), and the block's count of carved records, null while no
// block is open.
struct OpenBlockShares {
  unsigned long long nSerial;
  size_t* pCarved;
};
extern __thread OpenBlockShares t_openBlockShares
    __attribute__((tls_model("initial-exec")));

// The common case, a text met before in the open block, makes no call; a new
// text is carved apart.
char16_t* SharedTexts::Carve(const char16_t* text, unsigned length) {
  const unsigned hash = length == 0 ? 0 : length * 31 + text[0] * 7 + text[length - 1];
  Slot& slot = m_slots[hash % kSlots];
  const OpenBlockShares& open = t_openBlockShares;
  // The serial first: the text of a slot whose block went is never read.
  if (slot.nBlockSerial != open.nSerial || open.pCarved == nullptr || slot.nLength != length ||
      !SameShort(slot.pCarved, text, sizeof(char16_t) * length)) {
    return CarveNew(slot, text, length);
  }
  ++*open.pCarved;
  return const_cast<char16_t*>(slot.pCarved);
}

// Set in the length of a record that several holders may share
// (SharedTexts): a release neither marks nor poisons it.
constexpr uint32_t kSharedRecord = uint32_t{1} << 31;

// Whether a carved text is one that SharedTexts shares.
inline bool IsSharedText(const char16_t* carved) {
  return carved != nullptr &&
         (reinterpret_cast<const RecordPrefix*>(carved)[-1].nSize & kSharedRecord) != 0;
}

// Releases gathered by ReleasingScopes: the block and how many of its
// records, null and 0 outside a scope, and how many scopes are open.
struct GatheredReleases {
  void* pBlock;
  size_t nRecords;
  unsigned nScopes;
};
extern __thread GatheredReleases t_gatheredReleases
    __attribute__((tls_model("initial-exec")));

// Every release that the common case below does not cover.
[[gnu::noinline]] void ReleaseApart(RecordPrefix* prefix);

// The common case, a carved record of the block whose releases a scope
// gathers (a tree torn down), is counted here without a call: a tree's
// teardown releases a record for each string, value, entry and node. A
// build that poisons released records takes the call for each.
void Release(void* record) {
  if (record == nullptr) {
    return;
  }
  RecordPrefix* prefix = static_cast<RecordPrefix*>(record) - 1;
#ifndef ZORVIK_XML_RECORD_POISONING
  const uint32_t offset = prefix->nOffset;
  // A released record's offset is 0 and a block of its own's all ones.
  if (reinterpret_cast<const char*>(prefix) - offset == t_gatheredReleases.pBlock &&
      offset != 0 && offset != UINT32_MAX) {
    // A shared text stays as it is for the holders it has left.
    if ((prefix->nSize & kSharedRecord) == 0) {
      prefix->nOffset = 0;
    }
    ++t_gatheredReleases.nRecords;
    return;
  }
#endif
  ReleaseApart(prefix);
}

// Releases a carved text as Release does and leaves its string empty, so
// that the string's destructor has nothing left to release; a string of any
// other text is left as it is. True when the string holds nothing more (no
// text, no multibyte copy): a tree torn down, which holds a million such
// strings, may then leave its destructor out.
[[gnu::always_inline]] inline bool ReleaseCarvedText(SString& text) {
  if (text.m_nLimit != 0) {
    return false;
  }
  Release(text.m_pszText);
  text.m_pszText = nullptr;
  text.m_nLength = 0;
  text.Changed();
  return text.m_pMultiByte == nullptr;
}

// Records carved one after another from room taken at once: a start tag's
// attributes (each one's value record, text and entry) and the array of
// their entries. Each is a record as Allocate gives it, at alignment 8, and
// is released on its own; the open block is checked and moved once for
// all. A run that the open block cannot take goes to a new block; one that
// no block can take, one that holds a record too large to carve, and one
// outside a read are allocated record by record.
class RecordRun {
 public:
  // The room a record of size bytes takes in a run.
  static constexpr size_t Room(size_t size) {
    return sizeof(RecordPrefix) + ((size + 7) & ~size_t{7});
  }
  // bytes: the Room of the count records that follow, the largest of them
  // largest bytes. The common case, a run that the open block takes, makes
  // no call.
  [[gnu::always_inline]] RecordRun(size_t bytes, unsigned count, size_t largest) {
#ifndef ZORVIK_XML_RECORD_POISONING
    RecordBlock* block = t_pOpenBlock;
    if (block != nullptr && largest <= kMaxCarvedRecord) {
      // The first prefix stands where Allocate would put it; the rest follow.
      const size_t start = (block->nUsed + 7) & ~size_t{7};
      if (start + bytes <= kRecordBlockBytes) {
        block->nUsed = start + bytes;
        block->nCarved += count;
        m_pBase = reinterpret_cast<unsigned char*>(block);
        m_nAt = start;
        return;
      }
    }
#endif
    StartSlowly(bytes, count, largest);
  }
  RecordRun(const RecordRun&) = delete;
  RecordRun& operator=(const RecordRun&) = delete;

  // The next record, of the size counted for it. Never null.
  void* Next(size_t size) {
    if (m_pBase == nullptr) {
      return NextApart(size);
    }
    auto* prefix = reinterpret_cast<RecordPrefix*>(m_pBase + m_nAt);
    prefix->nOffset = static_cast<uint32_t>(m_nAt);
    prefix->nSize = static_cast<uint32_t>(size);
    m_nAt += Room(size);
    return prefix + 1;
  }

 private:
  // A run in a new block, or record by record.
  [[gnu::noinline]] void StartSlowly(size_t bytes, unsigned count, size_t largest);
  static void* NextApart(size_t size);
  unsigned char* m_pBase = nullptr;  // the block; null: record by record
  size_t m_nAt = 0;                  // where the next record's prefix stands
};

// Opens carving for the calling thread while it lives; scopes nest.
class ReadingScope {
 public:
  ReadingScope();
  ~ReadingScope();
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;
};

// While it lives (scopes nest), the calling thread's releases of carved
// records from one block are counted together and dropped from the block's
// shared count at once, when a record of another block comes or the last
// scope closes: a tree torn down releases its records block after block, and
// one atomic operation a block replaces one a record.
class ReleasingScope {
 public:
  ReleasingScope() { ++t_gatheredReleases.nScopes; }
  ~ReleasingScope() {
    if (--t_gatheredReleases.nScopes == 0) {
      Close();
    }
  }
  ReleasingScope(const ReleasingScope&) = delete;
  ReleasingScope& operator=(const ReleasingScope&) = delete;

 private:
  // The last scope closed: the gathered releases are dropped.
  static void Close();
};

// Arrays of a tree whose buffer is a record: attached with limit 0
// (SArray::AttachBuffer), so that nothing mistakes it for a block of the hooks.
template <class T>
bool IsCarvedArray(const SArray<T>& array) {
  return array.GetLimit() == 0 && array.GetData() != nullptr;
}

// Gives an array without a buffer count elements in a record (none for 0):
// carved when given (a record of count elements, released for 0), else one
// carved here.
template <class T>
[[gnu::always_inline]] inline void CarveArray(SArray<T>& array, const T* elements, unsigned count,
                                              void* carved = nullptr) {
  if (count == 0) {
    Release(carved);
    return;
  }
  auto* buffer = static_cast<T*>(
      carved != nullptr ? carved : Allocate(sizeof(T) * count, alignof(T) > 8 ? 16 : 8));
  CopyShort(buffer, elements, sizeof(T) * count);
  array.AttachBuffer(buffer, count, 0);
}

// Moves a carved array's elements to a block of the hooks, where the array
// can grow and go as any other.
template <class T>
void MoveCarvedArray(SArray<T>& array) {
  if (!IsCarvedArray(array)) {
    return;
  }
  const unsigned length = array.GetLength();
  T* carved = array.DetachBuffer();
  if (length != 0) {
    array.SetLength(length);
    std::memcpy(static_cast<void*>(array.GetData()), carved, sizeof(T) * length);
  }
  Release(carved);
}

// Releases a carved array's record; the array is left empty.
template <class T>
void ReleaseCarvedArray(SArray<T>& array) {
  if (IsCarvedArray(array)) {
    Release(array.DetachBuffer());
  }
}

}  // namespace SSystem::SXMLRecords
