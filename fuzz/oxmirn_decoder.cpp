// OXMIRN decoder over arbitrary bytes. The first two bytes pick the mode,
// the search mode, the buffer and piece sizes:
// - decode: bytes read to the end; every read must stay within its request,
//   and the context tree within its 2048 models;
// - round trip: the rest coded in write pieces, with or without the end
//   mark, decoded back in read buffers of another size, and coded again in
//   the same pieces to the same code.
#include <cstdint>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmirn_coder.h"
#include "entropy_fuzz_support.h"

namespace {

using EntropyFuzz::Check;
using EntropyFuzz::Shared;
using Decoder = OXMIR::ZGLOXMIRNDecodeContext;
using Encoder = OXMIR::ZGLOXMIRNEncodeContext;

void DecodeArbitrary(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  EntropyFuzz::CodeSource source(pData, nSize, 4 * (1 + nPieces % 16), 4 * (1 + nControl % 8));
  Decoder& decoder = Shared<Decoder>();
  decoder.AttachBitStream(&source.reader);
  decoder.PrepareToDecode();
  std::vector<uint8_t> buffer(4096);
  auto read = [&](uint8_t* p, unsigned n) { return decoder.Read(p, n); };
  // References copy up to 255 bytes for a few bits: the cap keeps each run
  // of the target short.
  EntropyFuzz::ReadToTheEnd(read, buffer, nPieces, size_t{1} << 20);
  Check(decoder.GetState().ModelCount() <= OXMIR::ZGLOXMIRNContextState::kMaxModels);
}

struct Settings {
  unsigned nPiece;
  uint32_t dwSearchMode;
  bool bEndMark;
  unsigned nCapacity;
};

std::vector<uint8_t> Encode(const uint8_t* pData, unsigned nCount, const Settings& settings) {
  EntropyFuzz::OutputStream output;
  OXMIR::ZGLEncodeBitStream writer(settings.nCapacity);
  writer.AttachOutputStream(&output);
  Encoder& encoder = Shared<Encoder>();
  encoder.AttachBitStream(&writer);
  encoder.PrepareToEncode();
  encoder.SetSearchMode(settings.dwSearchMode);
  EntropyFuzz::InPieces(nCount, settings.nPiece, [&](unsigned i, unsigned n) { return encoder.Write(pData + i, n); });
  if (settings.bEndMark) {
    encoder.EncodeEndMark();
  }
  Check(encoder.Flush() == 0);
  return output.m_bytes;
}

void RoundTrip(const uint8_t* pData, size_t nSize, uint8_t nControl, uint8_t nPieces) {
  auto nCount = static_cast<unsigned>(nSize);
  Settings settings{nPieces % 4 == 0 ? nCount + 1 : 1 + nPieces % 97, nControl & 3u, (nControl & 4) != 0,
                    4 * (1 + nControl % 8u)};
  std::vector<uint8_t> code = Encode(pData, nCount, settings);

  EntropyFuzz::CodeSource source(code.data(), code.size(), ~0u, 4 * (1 + nPieces % 8));
  Decoder& decoder = Shared<Decoder>();
  decoder.AttachBitStream(&source.reader);
  decoder.PrepareToDecode();
  std::vector<uint8_t> decoded(nCount);
  EntropyFuzz::InPieces(nCount, 1 + (nControl >> 3) % 17,
                        [&](unsigned i, unsigned n) { return decoder.Read(decoded.data() + i, n); });
  Check(std::vector<uint8_t>(pData, pData + nSize) == decoded);
  if (settings.bEndMark) {
    uint8_t more;
    Check(decoder.Read(&more, 1) == 0);
    Check(decoder.IsEnded());
  }
  Check(Encode(decoded.data(), nCount, settings) == code);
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
