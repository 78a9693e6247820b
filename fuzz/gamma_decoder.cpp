// Gamma decoder and bit reader over arbitrary bytes. The first two bytes pick
// the mode, the buffer capacity and the piece sizes:
// - decode: blocks of bytes or 16-bit values read in pieces, with raw bit
//   reads in between; every read must end within its request;
// - round trip: the rest taken as values, coded and decoded back, with the
//   size estimate equal to the bits written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "entropy_fuzz_support.h"

namespace {

using EntropyFuzz::Check;
using FuzzInputStream = EntropyFuzz::InputStream;
using FuzzOutputStream = EntropyFuzz::OutputStream;

// Reads 64 blocks in four pieces each, whatever the input holds. Past the end of the data the loop
// goes on, so short and zero counts are accepted and only a count above the request fails.
void DecodeArbitrary(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  FuzzInputStream input(pData, nSize, 1 + nPieces % 64);
  OXMIR::ZGLDecodeBitStream reader(4 * (1 + nControl % 8));
  reader.AttachInputStream(&input);
  OXMIR::ZGLGammaDecodeContext decoder(&reader);
  std::vector<int16_t> values(4096);
  unsigned nRequest = 1 + nPieces;
  for (int nBlock = 0; nBlock < 64; ++nBlock) {
    decoder.PrepareToDecode();
    for (int nPiece = 0; nPiece < 4; ++nPiece) {
      // The remainder keeps a request within 0 to 4096, the length of values. With nPieces 255,
      // block 0 piece 0 asks for 256 * 3 * 1 = 768, and block 63 piece 3 for 67584 % 4097 = 2032.
      unsigned nAsk = (nRequest * (nBlock + 3) * (nPiece + 1)) % 4097;
      // The parity of block plus piece alternates the two element widths, and shifts by one each
      // block, so both widths get to start a block.
      unsigned nGot = (nBlock + nPiece) % 2 != 0 ? decoder.Read(values.data(), nAsk)
                                                 : decoder.DecodeSymbols16(values.data(), nAsk);
      Check(nGot <= nAsk);
    }
    decoder.DecodeGammaCode();
    // Widths run from 0 to 33 bits, so the next block can start off a byte boundary.
    reader.GetNBits((nBlock * 7 + nControl) % 34);
  }
}

// These overloads let RoundTrip choose the 8-bit or 16-bit calls from its element type alone.
unsigned Encode(OXMIR::ZGLGammaEncodeContext& encoder, const int8_t* p, unsigned n) {
  return encoder.Write(p, n);
}
unsigned Encode(OXMIR::ZGLGammaEncodeContext& encoder, const int16_t* p, unsigned n) {
  return encoder.EncodeSymbols16(p, n);
}
uint64_t Estimate(const int8_t* p, unsigned n) {
  return OXMIR::ZGLGammaEncodeContext::EstimateCodeLength(p, n);
}
uint64_t Estimate(const int16_t* p, unsigned n) {
  return OXMIR::ZGLGammaEncodeContext::EstimateCodeLength16(p, n);
}
unsigned Decode(OXMIR::ZGLGammaDecodeContext& decoder, int8_t* p, unsigned n) { return decoder.Read(p, n); }
unsigned Decode(OXMIR::ZGLGammaDecodeContext& decoder, int16_t* p, unsigned n) {
  return decoder.DecodeSymbols16(p, n);
}

template <class Value>
void RoundTrip(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  // An odd last byte is dropped for 16-bit values: 5 bytes give 2 values.
  unsigned nCount = static_cast<unsigned>(nSize / sizeof(Value));
  std::vector<Value> values(nCount);
  if (nCount != 0) {
    std::memcpy(values.data(), pData, nCount * sizeof(Value));
  }
  FuzzOutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4 * (1 + nControl % 8));
  writer.AttachOutputStream(&output);
  OXMIR::ZGLGammaEncodeContext encoder(&writer);
  Check(Encode(encoder, values.data(), nCount) == nCount);
  // Taken before Flush, while the code is still spread over the output, the writer's buffer and
  // its loose bits: 8 bytes, 3 bytes and 5 bits make 93.
  uint64_t nBits = (output.m_bytes.size() + writer.GetFillLength()) * 8 + writer.GetBitCount();
  Check(nBits == Estimate(values.data(), nCount));
  Check(encoder.Flush() == 0);

  FuzzInputStream input(output.m_bytes.data(), output.m_bytes.size(), ~0u);
  // The capacity comes from nPieces, the writer's from nControl, so the two sides can refill at
  // different points.
  OXMIR::ZGLDecodeBitStream reader(4 * (1 + nPieces % 8));
  reader.AttachInputStream(&input);
  OXMIR::ZGLGammaDecodeContext decoder(&reader);
  decoder.PrepareToDecode();
  std::vector<Value> decoded(nCount);
  EntropyFuzz::InPieces(nCount, 1 + nPieces % 17,
                        [&](unsigned nAt, unsigned nAsk) { return Decode(decoder, decoded.data() + nAt, nAsk); });
  Check(decoded == values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 2) {
    return 0;
  }
  uint8_t nControl = pData[0];
  uint8_t nPieces = pData[1];
  pData += 2;
  nSize -= 2;
  // The top two bits choose the mode, the low three the capacity: 0x85 runs the 8-bit round trip
  // with 4 * (1 + 5) = 24.
  switch (nControl >> 6) {
    case 0:
    case 1:
      DecodeArbitrary(pData, nSize, nControl, nPieces);
      break;
    case 2:
      RoundTrip<int8_t>(pData, nSize, nControl, nPieces);
      break;
    default:
      RoundTrip<int16_t>(pData, nSize, nControl, nPieces);
      break;
  }
  return 0;
}
