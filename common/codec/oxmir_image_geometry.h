// What the OXQ decoder and encoder derive from an image information record:
// the channel count, the lossless block grid or the lossy macroblock grid,
// the checks that refuse a record before anything is allocated, and the
// placement of the coded rows in a caller's image buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/codec/oxmir_image_information.h"

namespace ZorvikGL {
struct ZGLImageInfo;
}

namespace OXMIR {

// Flags of ZGLImageDecoder::DecodeImage and ZGLImageEncoder::EncodeImage.
inline constexpr uint32_t kImageReverseRows = 0x1;     // decoder: flips the row-order rule
inline constexpr uint32_t kImageDifference = 0x2;      // a difference frame
inline constexpr uint32_t kImageSearchNarrow = 0x10;   // encoder: a shorter lossless search
inline constexpr uint32_t kImageSearchFixed = 0x20;    // encoder: both predictions always
inline constexpr uint32_t kImageReduced = 0x1000;      // decoder, lossless: one pixel per block

// The image's side-by-side flag in a format code: the buffer holds two
// images of the record's width next to each other.
inline constexpr uint32_t kImageSideBySide = 0x10000000;

struct ImageGeometry {
  uint32_t nWidth = 0;     // pixels
  uint32_t nHeight = 0;    // |height|
  unsigned nChannels = 0;  // C: 1, 3 or 4
  bool bGrey = false;      // format type 2: one predicted channel
  // Lossless: blocks of B x B samples per channel.
  unsigned nDegree = 0;
  unsigned nEdge = 0;       // B
  unsigned nArea = 0;       // B^2
  unsigned nUnit = 0;       // C * B^2: the bytes of one block
  unsigned nBlocksAcross = 0;
  unsigned nBlocksDown = 0;
  // Lossy: macroblocks of 16 x 16 pixels holding nBlocksPerMacroblock 8 x 8 blocks.
  bool bHalfChroma = false;
  unsigned nBlocksPerMacroblock = 0;  // N
  unsigned nMacroblocksAcross = 0;    // MX
  unsigned nMacroblocksDown = 0;      // MY
  unsigned nImageMacroblocks = 0;     // D: macroblocks of the image itself (side information)
};

// C of a record: 3 (4 with the alpha bit) for format type 1 or 3 above 8
// bits per pixel, else 1.
unsigned ImageChannelCount(const IMAGE_INFORMATION& info);

bool IsImageArchitecture(int32_t nArchitecture);
bool IsLossyTransformation(uint32_t dwTransformation);

// A lossless record's version: 0x00020200, or 0x00020100 with the gamma
// coder (that version has no tree or model for the other coders).
bool IsLosslessVersionCodable(const IMAGE_INFORMATION& info);

// Fill geometry for the family of info's transformation: 0, or 1 when the
// record cannot be coded (unknown transformation or architecture, a size of
// 0 or beyond kMaxOXQImageSide / kMaxOXQImagePixels, a height of INT_MIN, a
// block degree of 0 or above kMaxOXQBlockDegree for lossless images, other
// than 3 or an unknown sampling for lossy ones). The version is the
// caller's to check.
int ComputeImageGeometry(const IMAGE_INFORMATION& info, ImageGeometry& geometry);

// Where the coded rows go in a caller's buffer: row r of the coded image
// (or of the reduced image) is pFirst + r * nPitch, and has room for
// nWidth pixels of nBytesPerPixel bytes.
struct ImagePlacement {
  uint8_t* pFirst = nullptr;
  ptrdiff_t nPitch = 0;
  unsigned nBytesPerPixel = 0;
};

// Places an image of nWidth x nHeight pixels in the buffer described by
// record at pBase: 0, or 1 when the buffer is smaller than the image (its
// width counted twice for side-by-side formats), has no pixels, steps by
// other than its depth's whole bytes per pixel, or has a line pitch that
// cannot hold a row. With bReverse the first coded row is the buffer's last
// and the pitch is negated.
int PlaceImage(const ZorvikGL::ZGLImageInfo& record, void* pBase, uint32_t nWidth, uint32_t nHeight,
               bool bReverse, ImagePlacement& placement);

}  // namespace OXMIR
