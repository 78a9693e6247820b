// The 68-byte OXQ image information record that describes every coded OXQ
// image (the media container's "ImageInf" and "PrevwInf" chunks): seventeen
// little-endian 32-bit fields, read and written field by field.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

// Transformations.
inline constexpr uint32_t kImageDCT = 1;               // lossy, 8x8 DCT
inline constexpr uint32_t kImageLappedTransform = 5;   // lossy, 8x8 lapped transform
inline constexpr uint32_t kImageLossless = 0x03020000;

// Entropy coders (the architecture field).
inline constexpr int32_t kImageGamma = -1;
inline constexpr int32_t kImageHuffman = -4;
inline constexpr int32_t kImageOXMIR = -16;

// Versions: the two lossless forms, and the one the coding presets write.
inline constexpr uint32_t kImageLosslessVersion1 = 0x00020100;
inline constexpr uint32_t kImageLosslessVersion2 = 0x00020200;
inline constexpr uint32_t kImageInformationVersion = 0x00020300;

// Sampling of lossy images: every channel at full resolution, or the
// colour-difference channels at half resolution in both directions.
inline constexpr uint32_t kImageFullSampling = 0x00040404;
inline constexpr uint32_t kImageHalfChromaSampling = 0x00040101;

// Format type: low 16 bits 1 or 3 colour (3 in reverse channel order), 2
// grey; this bit adds an alpha channel after the colour channels.
inline constexpr uint32_t kImageAlphaChannel = 0x04000000;

struct ZORVIK_API IMAGE_INFORMATION {
  static constexpr unsigned kSize = 68;

  uint32_t dwVersion;
  uint32_t dwTransformation;
  int32_t nArchitecture;
  uint32_t dwFormatType;
  uint32_t nWidth;
  int32_t nHeight;           // negative: rows stored in the opposite order
  uint32_t nBitsPerPixel;    // 8, 16, 24 or 32
  uint32_t dwReserved1;
  uint32_t dwSampling;       // lossy only
  uint32_t dwReserved2[4];
  uint32_t nBlockDegree;     // log2 of the block edge; lossy 3
  uint32_t dwReserved3[3];

  void Read(const uint8_t* pBytes);
  void Write(uint8_t* pBytes) const;
};

static_assert(sizeof(IMAGE_INFORMATION) == IMAGE_INFORMATION::kSize);

}  // namespace OXMIR
