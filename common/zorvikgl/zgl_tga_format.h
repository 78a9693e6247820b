// What the TGA decoder and encoder share of the file layout.
#pragma once

namespace ZorvikGL {

// The fixed header before the image ID, the colour map and the pixels.
inline constexpr unsigned kTGAHeaderBytes = 18;
// Descriptor bits: rows stored top row first; the low four bits count the
// alpha bits of a pixel.
inline constexpr unsigned kTGATopFirst = 0x20;

}  // namespace ZorvikGL
