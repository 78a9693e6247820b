// Counted memory blocks of the image core (pixels and buffer names) and the
// engine-wide counters of what they hold.
//
// A block is a header {allocation, size, reference count} followed by the
// data; callers hold the data address. The data is 64-byte aligned, so that
// lines of pixels meet vector loads on whole cache lines.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// Live blocks, their data bytes (headers not counted) and the highest value
// the byte count reached. Kept in 64 bits behind the scenes; these exported
// copies saturate at INT_MAX. Read them without a lock; they settle on the
// exact values once no block is being made or freed.
ZORVIK_API extern int g_countUsedImageBuffer;
ZORVIK_API extern int g_bytesUsedImageBuffer;
ZORVIK_API extern int g_bytesMaxUsedImageBuffer;

}  // namespace ZorvikGL

extern "C" {

// A new block of bytes (not cleared) with one reference. Null for a negative
// size or one of SSystem::kMaxImageBlockBytes or more; a refusal of the memory
// hooks is fatal, as for every engine allocation.
ZORVIK_API void* zglAllocImageMemory(int64_t bytes);
// Drops one reference; the last frees the block. Null is ignored.
ZORVIK_API void zglReleaseImageMemory(void* data);
// Takes one more reference (an image lock keeps the locked pixels alive this
// way). Null is ignored.
ZORVIK_API void zglAddRefImageMemory(void* data);
// A block like zglAllocImageMemory's in pages that other processes of the
// machine can map: the display server writes captured pixels straight into
// it. A block of private memory when the system has no shared pages to give.
ZORVIK_API void* zglAllocSharedImageMemory(int64_t bytes);
// For a block of shared pages: the id other processes map it by and the
// first byte of the pages (the data lies inside them). False for a private
// block or null.
ZORVIK_API bool zglGetSharedImageMemory(const void* data, int* id, const void** base);
// The size the block was made with; 0 for null.
ZORVIK_API int64_t zglGetImageMemorySize(const void* data);

}  // extern "C"
