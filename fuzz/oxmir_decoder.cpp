// OXMIR range decoder over arbitrary bytes. The first two bytes pick the
// mode, the buffer and piece sizes:
// - decode: bytes or 16-bit values read to the end; every read must stay
//   within its request;
// - round trip: the rest taken as bytes or 16-bit values, coded in write
//   pieces and decoded back in read buffers of another size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_range_coder.h"
#include "entropy_fuzz_support.h"

namespace {

using EntropyFuzz::Check;
using EntropyFuzz::Shared;
using Decoder = OXMIR::ZGLOXMIRDecodeContext;
using Encoder = OXMIR::ZGLOXMIREncodeContext;

template <class Value>
unsigned Decode(Decoder& decoder, Value* p, unsigned n) {
  if constexpr (sizeof(Value) == 1) {
    return decoder.Read(p, n);
  } else {
    return decoder.DecodeSymbols16(p, n);
  }
}

template <class Value>
unsigned Encode(Encoder& encoder, const Value* p, unsigned n) {
  if constexpr (sizeof(Value) == 1) {
    return encoder.Write(p, n);
  } else {
    return encoder.EncodeSymbols16(p, n);
  }
}

template <class Value>
void DecodeArbitrary(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  EntropyFuzz::CodeSource source(pData, nSize, 4 * (1 + nPieces % 16), 4 * (1 + nControl % 8));
  Decoder& decoder = Shared<Decoder>();
  decoder.AttachBitStream(&source.reader);
  decoder.PrepareToDecode();
  std::vector<Value> buffer(4096);
  auto read = [&](Value* p, unsigned n) { return Decode(decoder, p, n); };
  // A few kilobytes of valid code can stand for tens of megabytes of zero
  // runs: the cap only keeps each run of the target short.
  EntropyFuzz::ReadToTheEnd(read, buffer, nPieces, size_t{1} << 20);
}

template <class Value>
void RoundTrip(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  auto nCount = static_cast<unsigned>(nSize / sizeof(Value));
  std::vector<Value> values(nCount);
  if (nCount != 0) {
    std::memcpy(values.data(), pData, nCount * sizeof(Value));
  }
  EntropyFuzz::OutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4 * (1 + nControl % 8));
  writer.AttachOutputStream(&output);
  Encoder& encoder = Shared<Encoder>();
  encoder.AttachBitStream(&writer);
  encoder.PrepareToEncode();
  EntropyFuzz::InPieces(nCount, nPieces % 4 == 0 ? nCount : 1 + nPieces % 61,
                        [&](unsigned i, unsigned n) { return Encode(encoder, values.data() + i, n); });
  Check(encoder.Flush() == 0);
  Check(output.m_bytes.size() % 4 == 0);

  EntropyFuzz::CodeSource source(output.m_bytes.data(), output.m_bytes.size(), ~0u, 4 * (1 + nPieces % 8));
  Decoder& decoder = Shared<Decoder>();
  decoder.AttachBitStream(&source.reader);
  decoder.PrepareToDecode();
  std::vector<Value> decoded(nCount);
  EntropyFuzz::InPieces(nCount, 1 + nControl % 17,
                        [&](unsigned i, unsigned n) { return Decode(decoder, decoded.data() + i, n); });
  Check(decoded == values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  EntropyFuzz::Input in;
  if (!EntropyFuzz::SplitInput(pData, nSize, in)) {
    return 0;
  }
  switch (in.nControl >> 6) {
    case 0: DecodeArbitrary<uint8_t>(in.pData, in.nSize, in.nControl, in.nPieces); break;
    case 1: DecodeArbitrary<int16_t>(in.pData, in.nSize, in.nControl, in.nPieces); break;
    case 2: RoundTrip<uint8_t>(in.pData, in.nSize, in.nControl, in.nPieces); break;
    default: RoundTrip<int16_t>(in.pData, in.nSize, in.nControl, in.nPieces); break;
  }
  return 0;
}
