// Adaptive Huffman decoder over arbitrary bytes. The first two bytes pick
// the mode (0 or not 0), the buffer and piece sizes:
// - decode: bytes read to the end, or single symbols from trees picked by
//   the input; every read must stay within its request;
// - round trip: the rest coded in write pieces and decoded back in read
//   buffers of another size.
#include <cstdint>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "entropy_fuzz_support.h"

namespace {

using EntropyFuzz::Check;
using EntropyFuzz::Shared;
using Decoder = OXMIR::ZGLHuffmanDecodeContext;
using Encoder = OXMIR::ZGLHuffmanEncodeContext;

void DecodeArbitrary(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  EntropyFuzz::CodeSource source(pData, nSize, 4 * (1 + nPieces % 16), 4 * (1 + nControl % 8));
  Decoder& decoder = Shared<Decoder>();
  decoder.AttachBitStream(&source.reader);
  decoder.PrepareToDecode(nControl & 1);
  if ((nControl & 2) != 0) {
    // Symbols straight from the trees, as the sound and image codecs take
    // them: every walk ends at a leaf or at the end of the data.
    for (unsigned n = 0;; ++n) {
      uint32_t nValue = decoder.DecodeSymbol(decoder.GetTree((n * 131 + nPieces) % 256));
      if (nValue == OXMIR::HUFFMAN_TREE::kEscapeValue) {
        break;
      }
      Check(nValue < 256);
    }
    return;
  }
  std::vector<uint8_t> buffer(4096);
  auto read = [&](uint8_t* p, unsigned n) { return decoder.Read(p, n); };
  // Zero runs may be long (up to 2^31 - 1): the cap only keeps runs short.
  EntropyFuzz::ReadToTheEnd(read, buffer, nPieces, size_t{1} << 20);
}

void RoundTrip(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  auto nCount = static_cast<unsigned>(nSize);
  int nMode = nControl & 1;
  EntropyFuzz::OutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4 * (1 + nControl % 8));
  writer.AttachOutputStream(&output);
  Encoder& encoder = Shared<Encoder>();
  encoder.AttachBitStream(&writer);
  encoder.PrepareToEncode(nMode);
  EntropyFuzz::InPieces(nCount, nPieces % 4 == 0 ? nCount : 1 + nPieces % 61,
                        [&](unsigned i, unsigned n) { return encoder.Write(pData + i, n); });
  Check(encoder.Flush() == 0);

  EntropyFuzz::CodeSource source(output.m_bytes.data(), output.m_bytes.size(), ~0u, 4 * (1 + nPieces % 8));
  Decoder& decoder = Shared<Decoder>();
  decoder.AttachBitStream(&source.reader);
  decoder.PrepareToDecode(nMode);
  std::vector<uint8_t> decoded(nCount);
  EntropyFuzz::InPieces(nCount, 1 + (nControl >> 1) % 17,
                        [&](unsigned i, unsigned n) { return decoder.Read(decoded.data() + i, n); });
  Check(std::vector<uint8_t>(pData, pData + nSize) == decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  EntropyFuzz::Input in;
  if (!EntropyFuzz::SplitInput(pData, nSize, in)) {
    return 0;
  }
  ((in.nControl & 0x80) == 0 ? DecodeArbitrary : RoundTrip)(in.pData, in.nSize, in.nControl, in.nPieces);
  return 0;
}
