// SSystem::SXMLRecords: the memory of XML nodes, attribute value records and
// the texts of the strings a read makes (SString::AssignCarved).
// Internal: not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/system/s_array.h"

namespace SSystem::SXMLRecords {

// Memory for one record. While the calling thread reads a document (a
// ReadingScope is open), records are carved one after another from blocks of
// the memory hooks, so that a document's nodes stand side by side and cost no
// heap block each; otherwise each record is a block of its own. A record
// stands at alignment (8 or 16) or wider. Never null.
void* Allocate(size_t size, size_t alignment);
// Several records at once, side by side at alignment 8: records[i] gets
// sizes[i] bytes. Each is a record as Allocate gives it and is released on
// its own; carving them together checks and moves the open block once.
// Instantiated for the counts the reader uses (4: an attribute).
template <unsigned kCount>
void AllocateSeveral(void* (&records)[kCount], const size_t (&sizes)[kCount]);
// Releases a record that Allocate gave, from any thread. A carved record's
// block goes back to the hooks with the last record carved from it, wherever
// the records went (another document, a detached node).
void Release(void* record);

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
  ReleasingScope();
  ~ReleasingScope();
  ReleasingScope(const ReleasingScope&) = delete;
  ReleasingScope& operator=(const ReleasingScope&) = delete;
};

// Arrays of a tree whose buffer is a record: attached with limit 0
// (SArray::AttachBuffer), so that nothing mistakes it for a block of the hooks.
template <class T>
bool IsCarvedArray(const SArray<T>& array) {
  return array.GetLimit() == 0 && array.GetData() != nullptr;
}

// Gives an array without a buffer count elements in a record (none for 0).
template <class T>
void CarveArray(SArray<T>& array, const T* elements, unsigned count) {
  if (count == 0) {
    return;
  }
  auto* buffer = static_cast<T*>(Allocate(sizeof(T) * count, alignof(T) > 8 ? 16 : 8));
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
