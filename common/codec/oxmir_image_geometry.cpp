// Geometry of OXQ images and their placement in image buffers.
#include "common/codec/oxmir_image_geometry.h"

#include <climits>
#include <cstdlib>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace OXMIR {

namespace {

// The type sits in the low 16 bits of the format word and must be masked out before it is
// compared.
constexpr uint32_t kImageFormatTypeMask = 0xFFFF;
constexpr uint32_t kImageFormatGrey = 2;

// Width, height and pixel count within the caps; a height of INT_MIN has no
// absolute value.
bool IsCodableImageSize(const IMAGE_INFORMATION& info) {
  // This test has to precede std::abs, whose result for INT_MIN is undefined. Refusing zero sides
  // also guarantees at least one block in each direction later on.
  if (info.nHeight == INT_MIN || info.nWidth == 0 || info.nHeight == 0) {
    return false;
  }
  const uint32_t nHeight = static_cast<uint32_t>(std::abs(info.nHeight));
  // The product is taken in 64 bits, since two 32-bit sides can multiply past 32 bits and slip
  // under the cap.
  return info.nWidth <= SSystem::kMaxOXQImageSide && nHeight <= SSystem::kMaxOXQImageSide &&
         uint64_t{info.nWidth} * nHeight <= SSystem::kMaxOXQImagePixels;
}

// Expects nWidth, nHeight and nChannels to be set already. The bounds on the degree give an edge
// of at least 2 and limit the shift.
int ComputeLosslessGeometry(const IMAGE_INFORMATION& info, ImageGeometry& geometry) {
  if (info.nBlockDegree == 0 || info.nBlockDegree > SSystem::kMaxOXQBlockDegree) {
    return 1;
  }
  geometry.nDegree = info.nBlockDegree;
  geometry.nEdge = 1u << info.nBlockDegree;
  geometry.nArea = geometry.nEdge * geometry.nEdge;
  geometry.nUnit = geometry.nChannels * geometry.nArea;
  // Rounds up so that a partial block at the right or lower side counts: width 100 with degree 4
  // gives 115 >> 4 = 7 blocks, the last holding 4 image columns.
  geometry.nBlocksAcross = (geometry.nWidth + geometry.nEdge - 1) >> geometry.nDegree;
  geometry.nBlocksDown = (geometry.nHeight + geometry.nEdge - 1) >> geometry.nDegree;
  return 0;
}

int ComputeLossyGeometry(const IMAGE_INFORMATION& info, ImageGeometry& geometry) {
  if (info.nBlockDegree != 3) {
    return 1;
  }
  const unsigned C = geometry.nChannels;
  if (info.dwSampling == kImageFullSampling) {
    geometry.nBlocksPerMacroblock = 4 * C;
  } else if (info.dwSampling == kImageHalfChromaSampling) {
    geometry.bHalfChroma = C >= 3;
    // Halving leaves one block instead of four for each of the two colour differences: 12 blocks
    // become 6 with three channels, and 16 become 10 with four. A single channel has nothing to
    // halve and keeps its 4.
    geometry.nBlocksPerMacroblock = C == 1 ? 4 : C == 3 ? 6 : 10;
  } else {
    return 1;
  }
  geometry.nDegree = 3;
  geometry.nEdge = 8;
  geometry.nArea = 64;
  geometry.nUnit = 64 * C;
  // The lapped transform codes one macroblock more in each direction. An image of 640 x 480 has 40
  // x 30 macroblocks and is coded as 41 x 31, while nImageMacroblocks stays 1200.
  const unsigned nLapping = info.dwTransformation == kImageLappedTransform ? 1 : 0;
  const unsigned nImageAcross = (geometry.nWidth + 15) >> 4;
  const unsigned nImageDown = (geometry.nHeight + 15) >> 4;
  geometry.nMacroblocksAcross = nImageAcross + nLapping;
  geometry.nMacroblocksDown = nImageDown + nLapping;
  geometry.nImageMacroblocks = nImageAcross * nImageDown;
  return 0;
}

}  // namespace

// Yields 1, 3 or 4 and nothing else, which the block counts of ComputeLossyGeometry rely on. At 8
// bits or fewer the result is 1 even if the alpha flag is set.
unsigned ImageChannelCount(const IMAGE_INFORMATION& info) {
  const uint32_t nType = info.dwFormatType & kImageFormatTypeMask;
  if ((nType == 1 || nType == 3) && info.nBitsPerPixel > 8) {
    return (info.dwFormatType & kImageAlphaChannel) != 0 ? 4 : 3;
  }
  return 1;
}

bool IsImageArchitecture(int32_t nArchitecture) {
  return nArchitecture == kImageGamma || nArchitecture == kImageHuffman || nArchitecture == kImageOXMIR;
}

bool IsLossyTransformation(uint32_t dwTransformation) {
  return dwTransformation == kImageDCT || dwTransformation == kImageLappedTransform;
}

// Version 2 goes with each architecture that ComputeImageGeometry admits, so the callers run that
// check first; version 1 goes with gamma coding alone.
bool IsLosslessVersionCodable(const IMAGE_INFORMATION& info) {
  return info.dwVersion == kImageLosslessVersion2 ||
         (info.dwVersion == kImageLosslessVersion1 && info.nArchitecture == kImageGamma);
}

// The size and channel count are filled in before the family's function runs, because it derives
// its block counts from them. After a result of 1 the geometry may be partly filled, so go by the
// result.
int ComputeImageGeometry(const IMAGE_INFORMATION& info, ImageGeometry& geometry) {
  geometry = ImageGeometry{};
  if (!IsImageArchitecture(info.nArchitecture) || !IsCodableImageSize(info)) {
    return 1;
  }
  geometry.nWidth = info.nWidth;
  geometry.nHeight = static_cast<uint32_t>(std::abs(info.nHeight));
  geometry.nChannels = ImageChannelCount(info);
  // One channel alone does not mean grey: a type 1 image of 8 bits has one channel too.
  geometry.bGrey = geometry.nChannels == 1 && (info.dwFormatType & kImageFormatTypeMask) == kImageFormatGrey;
  if (info.dwTransformation == kImageLossless) {
    return ComputeLosslessGeometry(info, geometry);
  }
  if (IsLossyTransformation(info.dwTransformation)) {
    return ComputeLossyGeometry(info, geometry);
  }
  return 1;
}

int PlaceImage(const ZorvikGL::ZGLImageInfo& record, void* pBase, uint32_t nWidth, uint32_t nHeight, bool bReverse,
               ImagePlacement& placement) {
  placement = ImagePlacement{};
  if (pBase == nullptr || record.depth % 8 != 0 || record.depth == 0 || record.height < 0) {
    return 1;
  }
  const unsigned nBytesPerPixel = record.depth / 8;
  // A side-by-side record counts double its stated width; the 64-bit product keeps the doubling
  // from overflowing.
  const int64_t nRecordWidth =
      int64_t{record.width} * ((record.format & kImageSideBySide) != 0 ? 2 : 1);
  const int64_t nPitch = record.pitchLine;
  if (record.pitchPixel != static_cast<int32_t>(nBytesPerPixel) || nRecordWidth < nWidth ||
      record.height < static_cast<int64_t>(nHeight)) {
    return 1;
  }
  // The absolute value admits bottom-up buffers with a negative pitch. A single row never uses the
  // pitch, so it is not checked then. At 3 bytes per pixel, 100 pixels need a pitch of 300 or
  // more.
  if (nHeight > 1 && std::llabs(nPitch) < int64_t{nWidth} * nBytesPerPixel) {
    return 1;
  }
  auto* pRow0 = static_cast<uint8_t*>(pBase);
  placement.nBytesPerPixel = nBytesPerPixel;
  placement.nPitch = static_cast<ptrdiff_t>(nPitch);
  placement.pFirst = pRow0;
  if (bReverse) {
    // Counts from the record's height, not the image's: 400 rows placed in a record of 480 start
    // at row 479 and end at row 80, leaving rows 0 to 79 alone.
    placement.pFirst = pRow0 + static_cast<ptrdiff_t>(nPitch) * (record.height - 1);
    placement.nPitch = -placement.nPitch;
  }
  return 0;
}

}  // namespace OXMIR
