// Whether a JPEG file holds the coded data its headers promise, told from
// its markers alone, before anything is decoded or allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// True when the markers from the start-of-image marker reach the
// end-of-image marker with coded data in every scan, the first scan holding
// at least a bit for each block of its first component (every Huffman-coded
// block takes one; arithmetic coding has no such floor). A file that ends
// early, or headers alone, give false.
ZORVIK_API bool zglJPEGHoldsItsScans(const uint8_t* bytes, size_t size);

}  // namespace ZorvikGL
