// Pages from the system: the stand-in for reserving and releasing committed
// read-write memory, private or shared with other processes.
#pragma once

#include <cstddef>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// The system's page size in bytes, or 0 when the system reports none.
ZORVIK_API size_t GetSystemPageSize();

// Maps size bytes of zero-filled read-write memory whose start is a multiple of
// alignment (a power of two; anything up to the page size means page
// alignment). size is rounded up to whole pages. Null when the system refuses.
ZORVIK_API void* AllocatePages(size_t size, size_t alignment);

// The size of the huge pages that AdviseHugePages asks for, or 0 when the
// system has none.
ZORVIK_API size_t GetHugePageSize();

// Asks that memory obtained from AllocatePages be backed by huge pages where
// the system has them; only a hint: nothing changes when it declines. Only
// the whole huge pages inside the range can be backed so.
ZORVIK_API void AdviseHugePages(void* base, size_t size);

// Lets the system take back the pages of memory obtained from AllocatePages
// when it runs short, while the range stays mapped: until then the pages keep
// their contents and writing to them costs no fault; taken back, they read as
// zero again. Only a hint: nothing changes where the system has no such
// advice.
ZORVIK_API void DiscardPagesLazily(void* base, size_t size);

// Returns memory obtained from AllocatePages with the same size.
ZORVIK_API void FreePages(void* base, size_t size);

// Resizes memory obtained from AllocatePages (or an earlier resize) from
// oldSize to newSize bytes, both rounded up to whole pages, keeping its
// contents. A region that cannot grow where it is moves when mayMove is set:
// the pages themselves move, nothing is copied. Shrinking never moves. The
// new start, or null when the system refuses; the old region is then intact.
ZORVIK_API void* ResizePages(void* base, size_t oldSize, size_t newSize, bool mayMove);

// Zero-filled pages that other processes of the machine may map by their id
// (a System V shared-memory segment): the display server writes captured
// pixels straight into them. The segment's name is removed at once, so it
// goes with its last user and never outlives the process. Null, with id -1,
// when the system refuses (no shared memory, limits reached).
ZORVIK_API void* AllocateSharedPages(size_t size, int& id);

// Returns pages obtained from AllocateSharedPages.
ZORVIK_API void FreeSharedPages(void* base);

}  // namespace ZPlatform
