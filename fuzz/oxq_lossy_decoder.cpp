// Lossy OXQ decoder over arbitrary coded images and difference frames, and
// lossy round trips of arbitrary pixels. The first four bytes steer:
//   byte 0, bit 0: lapped transform; bit 1: half-resolution colour; bits
//           2-3: format type (1, 3, 2 grey, 1 with alpha); bit 4: a raw
//           68-byte information record taken from the input; bit 5: a
//           difference frame; bit 6: a backward reference as well; bit 7:
//           round trip (the rest of the input are 32-bit pixels, coded with
//           the preset of byte 3's bits 4-6, as a difference frame of a
//           motion search when bit 5 is set);
//   byte 1: width - 1; byte 2: bits 0-6 height - 1, bit 7 a negative height;
//   byte 3: bit 0 the reverse-rows flag; bits 1-2 line workers - 1; bit 3
//           a 24-bit destination (8-bit for grey images); bits 4-6 preset.
// Every decode must end in 0 or 1 and write only the destination's pixels
// (its pitch slack and a guard after it stay as they were).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_encoder.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "entropy_fuzz_support.h"
#include "oxq_fuzz_support.h"

namespace {

using EntropyFuzz::Check;

constexpr uint32_t kLossyFormats[4] = {1, 3, 2, 0x04000001};
constexpr uint64_t kMaxLossyPixels = 1u << 16;
constexpr size_t kLossySlack = 7;

OXMIR::IMAGE_INFORMATION SteeredLossyInformation(const uint8_t* pSteer) {
  OXMIR::IMAGE_INFORMATION info{};
  info.dwVersion = OXMIR::kImageInformationVersion;
  info.dwTransformation = (pSteer[0] & 1) != 0 ? OXMIR::kImageLappedTransform : OXMIR::kImageDCT;
  info.nArchitecture = OXMIR::kImageGamma;
  info.dwFormatType = kLossyFormats[(pSteer[0] >> 2) & 3];
  info.nBitsPerPixel = info.dwFormatType == 2 ? 8 : 32;
  info.nWidth = 1u + pSteer[1];
  info.nHeight = (1 + (pSteer[2] & 0x7F)) * ((pSteer[2] & 0x80) != 0 ? -1 : 1);
  info.dwSampling = (pSteer[0] & 2) != 0 ? OXMIR::kImageHalfChromaSampling : OXMIR::kImageFullSampling;
  info.nBlockDegree = 3;
  return info;
}

void DecodeLossy(const uint8_t* pSteer, const uint8_t* pData, size_t nSize) {
  OXMIR::IMAGE_INFORMATION info = SteeredLossyInformation(pSteer);
  if ((pSteer[0] & 0x10) != 0) {
    if (nSize < OXMIR::IMAGE_INFORMATION::kSize) {
      return;
    }
    info.Read(pData);
    pData += OXMIR::IMAGE_INFORMATION::kSize;
    nSize -= OXMIR::IMAGE_INFORMATION::kSize;
  }
  OXMIR::ZGLImageDecoder decoder;
  decoder.SetLineWorkerLimit(1 + ((pSteer[3] >> 1) & 3));
  if (decoder.Initialize(info) != 0) {
    return;
  }
  const OXMIR::ImageGeometry& geometry = decoder.GetGeometry();
  if (uint64_t{geometry.nWidth} * geometry.nHeight > kMaxLossyPixels) {
    return;
  }
  const bool bDifference = (pSteer[0] & 0x20) != 0;
  const bool bGrey = (info.dwFormatType & 0xFFFF) == 2;
  const uint32_t nBits = (pSteer[3] & 8) == 0 ? 32 : bGrey ? 8 : 24;
  OXQFuzz::Destination destination(info.dwFormatType, nBits, geometry.nWidth, geometry.nHeight, kLossySlack,
                                   1u + pSteer[1]);
  OXQFuzz::Destination backward(1, 32, geometry.nWidth, geometry.nHeight, kLossySlack, 1u + pSteer[2]);
  ZorvikGL::ZGLImageBuffer backwardBuffer = backward.Buffer();
  if ((pSteer[0] & 0x40) != 0) {
    decoder.SetReferences(nullptr, &backwardBuffer);
  }
  EntropyFuzz::CodeSource source(pData, nSize, ~0u, 256);
  const uint32_t nFlags = (pSteer[3] & 1) | (bDifference ? 2u : 0u);
  const int nResult = decoder.DecodeImage(destination.record, destination.pixels.data(), source.reader, nFlags);
  Check(nResult == 0 || nResult == 1);
  Check(nResult == 1 || !bDifference || nBits == 32);
  Check(destination.SlackUntouched());
  Check(backward.SlackUntouched());
}

void RoundTripLossy(const uint8_t* pSteer, const uint8_t* pData, size_t nSize) {
  OXMIR::IMAGE_INFORMATION info = SteeredLossyInformation(pSteer);
  OXMIR::ZGLImageEncoder encoder;
  OXMIR::IMAGE_INFORMATION presetInfo = info;
  Check(OXMIR::SetImagePreset(((pSteer[3] >> 4) & 7) % OXMIR::kImagePresetCount, encoder.m_parameters,
                              presetInfo) == 0);
  // 32-bit colour, with or without alpha.
  info.nBitsPerPixel = 32;
  info.dwFormatType = (info.dwFormatType & 0x04000000) != 0 ? 0x04000001 : (pSteer[0] & 4) != 0 ? 3 : 1;
  const uint32_t nHeight = static_cast<uint32_t>(std::abs(info.nHeight));
  Check(encoder.Initialize(info) == 0);
  OXQFuzz::Destination current(info.dwFormatType, 32, info.nWidth, nHeight, kLossySlack);
  const size_t nRow = size_t{info.nWidth} * 4;
  for (uint32_t y = 0; y < nHeight; ++y) {
    for (size_t x = 0; x < nRow; ++x) {
      const size_t k = y * nRow + x;
      current.pixels[y * static_cast<size_t>(current.record.pitchLine) + x] = k < nSize ? pData[k] : 0;
    }
  }
  OXQFuzz::Destination previous(info.dwFormatType, 32, info.nWidth, nHeight, kLossySlack, 1u + pSteer[1]);
  const bool bDifference = (pSteer[0] & 0x20) != 0;
  ZorvikGL::ZGLImageBuffer currentBuffer = current.Buffer();
  ZorvikGL::ZGLImageBuffer previousBuffer = previous.Buffer();
  if (bDifference) {
    uint32_t nRoughness = 0;
    Check(encoder.SearchMotion(currentBuffer, previousBuffer, (pSteer[0] & 0x40) != 0 ? &previousBuffer : nullptr,
                               nRoughness) == 0);
  }
  EntropyFuzz::OutputStream output;
  OXMIR::ZGLEncodeBitStream writer(64);
  writer.AttachOutputStream(&output);
  Check(encoder.EncodeImage(current.record, current.pixels.data(), writer, bDifference ? 2 : 0) == 0);
  OXMIR::ZGLImageDecoder decoder;
  decoder.SetLineWorkerLimit(1 + ((pSteer[3] >> 1) & 3));
  Check(decoder.Initialize(info) == 0);
  EntropyFuzz::CodeSource source(output.m_bytes.data(), output.m_bytes.size(), ~0u, 256);
  Check(decoder.DecodeImage(previous.record, previous.pixels.data(), source.reader, bDifference ? 2 : 0) == 0);
  Check(previous.SlackUntouched());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 4) {
    return 0;
  }
  if ((pData[0] & 0x90) == 0x80) {
    RoundTripLossy(pData, pData + 4, nSize - 4);
    return 0;
  }
  DecodeLossy(pData, pData + 4, nSize - 4);
  return 0;
}
