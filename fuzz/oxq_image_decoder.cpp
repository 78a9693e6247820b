// OXQ image decoder over arbitrary coded images, and lossless round trips
// of arbitrary pixels. The first four bytes steer:
//   byte 0, bits 0-1: coder (gamma, Huffman, OXMIR), or 3: a raw 68-byte
//           information record taken from the input; bits 2-3: format
//           type (1, 3, 2 grey, 1 with alpha); bits 4-5: bits per pixel
//           (8, 16, 24, 32); bit 6: the first lossless version; bit 7:
//           round trip (the rest of the input are the pixels);
//   byte 1: width - 1; byte 2: bits 0-6 height - 1, bit 7 a negative height;
//   byte 3: bits 0-1 block degree - 1; bits 2-4 the decoding flags bits
//           0, 1 and 12 (reverse rows, add, reduced image) or the
//           encoder's search flags; bit 5 a red-first destination; bit 6
//           reading in pieces of 3 bytes; bit 7 a destination one row short.
// Every decode must end in 0 or 1 and write only the destination's pixels
// (its pitch slack and a guard after it stay as they were); a round trip
// must give the pixels back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_encoder.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "entropy_fuzz_support.h"
#include "oxq_fuzz_support.h"

namespace {

using EntropyFuzz::Check;

constexpr int32_t kFuzzArchitectures[3] = {OXMIR::kImageGamma, OXMIR::kImageHuffman, OXMIR::kImageOXMIR};
constexpr uint32_t kFuzzFormats[4] = {1, 3, 2, 0x04000001};
constexpr uint32_t kFuzzBits[4] = {8, 16, 24, 32};
// Records from the input are decoded only up to this many pixels.
constexpr uint64_t kMaxFuzzPixels = 1u << 16;
constexpr size_t kSlackBytes = 5;

OXMIR::IMAGE_INFORMATION SteeredInformation(const uint8_t* pSteer) {
  OXMIR::IMAGE_INFORMATION info{};
  info.dwVersion = (pSteer[0] & 0x40) != 0 ? OXMIR::kImageLosslessVersion1 : OXMIR::kImageLosslessVersion2;
  info.dwTransformation = OXMIR::kImageLossless;
  info.nArchitecture = kFuzzArchitectures[(pSteer[0] & 3) % 3];
  info.dwFormatType = kFuzzFormats[(pSteer[0] >> 2) & 3];
  info.nBitsPerPixel = info.dwFormatType == 0x04000001 ? 32 : kFuzzBits[(pSteer[0] >> 4) & 3];
  info.nWidth = 1u + pSteer[1];
  info.nHeight = (1 + (pSteer[2] & 0x7F)) * ((pSteer[2] & 0x80) != 0 ? -1 : 1);
  info.nBlockDegree = 1 + (pSteer[3] & 3);
  return info;
}

uint32_t DecodeFlags(uint8_t nSteer) {
  return ((nSteer >> 2) & 3) | ((nSteer & 0x10) != 0 ? 0x1000u : 0u);
}

int DecodeInto(OXMIR::ZGLImageDecoder& decoder, OXQFuzz::Destination& destination, const uint8_t* pData, size_t nSize,
               unsigned nPiece, uint32_t nFlags) {
  EntropyFuzz::CodeSource source(pData, nSize, nPiece, 256);
  return decoder.DecodeImage(destination.record, destination.pixels.data(), source.reader, nFlags);
}

void Decode(const uint8_t* pSteer, const uint8_t* pData, size_t nSize) {
  OXMIR::IMAGE_INFORMATION info = SteeredInformation(pSteer);
  if ((pSteer[0] & 3) == 3) {
    if (nSize < OXMIR::IMAGE_INFORMATION::kSize) {
      return;
    }
    info.Read(pData);
    pData += OXMIR::IMAGE_INFORMATION::kSize;
    nSize -= OXMIR::IMAGE_INFORMATION::kSize;
  }
  OXMIR::ZGLImageDecoder decoder;
  if (decoder.Initialize(info) != 0) {
    return;
  }
  const OXMIR::ImageGeometry& geometry = decoder.GetGeometry();
  if (uint64_t{geometry.nWidth} * geometry.nHeight > kMaxFuzzPixels) {
    return;
  }
  const uint32_t nFlags = DecodeFlags(pSteer[3]);
  const bool bReduced = (nFlags & 0x1000) != 0;
  const uint32_t nWidth = bReduced ? geometry.nBlocksAcross : geometry.nWidth;
  uint32_t nHeight = bReduced ? geometry.nBlocksDown : geometry.nHeight;
  const bool bShort = (pSteer[3] & 0x80) != 0;
  const uint32_t nFormat = (info.dwFormatType & ~0xFFFFu) | ((pSteer[3] & 0x20) != 0 ? 3 : 1);
  // A record's own depth may be anything; the destination takes one that
  // the decoder stores.
  const bool bStoredDepth = std::find(kFuzzBits, kFuzzBits + 4, info.nBitsPerPixel) != kFuzzBits + 4;
  const uint32_t nBits = bStoredDepth ? info.nBitsPerPixel : 32;
  OXQFuzz::Destination destination(nFormat, nBits, nWidth, bShort ? nHeight - 1 : nHeight, kSlackBytes);
  if (destination.record.height == 0) {
    return;
  }
  const unsigned nPiece = (pSteer[3] & 0x40) != 0 ? 3 : ~0u;
  const int nResult = DecodeInto(decoder, destination, pData, nSize, nPiece, nFlags);
  Check(nResult == 0 || nResult == 1);
  Check(!bShort || nResult == 1);
  Check(destination.SlackUntouched());
  // The decoder is used again, as a movie does.
  const int nAgain = DecodeInto(decoder, destination, pData, nSize, nPiece, nFlags);
  Check(nAgain == nResult);
}

// What a lossless decode gives back for pixels that were encoded.
bool SamePixels(const OXMIR::IMAGE_INFORMATION& info, const uint8_t* pSource, const OXQFuzz::Destination& destination) {
  const unsigned nBytes = info.nBitsPerPixel / 8;
  const size_t nRow = size_t{info.nWidth} * nBytes;
  for (int32_t y = 0; y < destination.record.height; ++y) {
    const uint8_t* s = pSource + y * nRow;
    const uint8_t* d = destination.pixels.data() + static_cast<size_t>(y) * destination.record.pitchLine;
    for (size_t i = 0; i < nRow; ++i) {
      uint8_t nExpected = s[i];
      if (nBytes == 2 && i % 2 == 1) {
        nExpected &= 0x7F;
      } else if (nBytes == 4 && i % 4 == 3 && (info.dwFormatType & 0x04000000) == 0) {
        nExpected = 255;
      }
      if (d[i] != nExpected) {
        return false;
      }
    }
  }
  return true;
}

void RoundTrip(const uint8_t* pSteer, const uint8_t* pData, size_t nSize) {
  OXMIR::IMAGE_INFORMATION info = SteeredInformation(pSteer);
  info.nHeight = std::abs(info.nHeight);
  // Grey images code one channel: only 8-bit grey pixels come back whole.
  if ((info.dwFormatType & 0xFFFF) == 2) {
    info.nBitsPerPixel = 8;
  }
  // The first version has no tree or model: gamma-coded images only.
  if (info.nArchitecture != OXMIR::kImageGamma) {
    info.dwVersion = OXMIR::kImageLosslessVersion2;
  }
  const unsigned nBytes = info.nBitsPerPixel / 8;
  const size_t nRow = size_t{info.nWidth} * nBytes;
  if (nSize < nRow) {
    return;
  }
  info.nHeight = std::min<int32_t>(info.nHeight, static_cast<int32_t>(nSize / nRow));
  ZorvikGL::ZGLImageInfo record{};
  record.format = 1;
  record.depth = info.nBitsPerPixel;
  record.width = static_cast<int32_t>(info.nWidth);
  record.height = info.nHeight;
  record.pitchPixel = static_cast<int32_t>(nBytes);
  record.pitchLine = static_cast<int32_t>(nRow);
  OXMIR::ZGLImageEncoder encoder;
  Check(encoder.Initialize(info) == 0);
  EntropyFuzz::OutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4 * (1 + pSteer[3] % 16));
  writer.AttachOutputStream(&output);
  const uint32_t nSearch = (pSteer[3] << 2) & 0x30;
  Check(encoder.EncodeImage(record, pData, writer, nSearch) == 0);
  OXMIR::ZGLImageDecoder decoder;
  Check(decoder.Initialize(info) == 0);
  OXQFuzz::Destination destination(1 | (info.dwFormatType & 0x04000000), info.nBitsPerPixel, info.nWidth,
                          static_cast<uint32_t>(info.nHeight), 0);
  Check(DecodeInto(decoder, destination, output.m_bytes.data(), output.m_bytes.size(), ~0u, 0) == 0);
  Check(SamePixels(info, pData, destination));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 4) {
    return 0;
  }
  if ((pData[0] & 0x80) != 0 && (pData[0] & 3) != 3) {
    RoundTrip(pData, pData + 4, nSize - 4);
    return 0;
  }
  Decode(pData, pData + 4, nSize - 4);
  return 0;
}
