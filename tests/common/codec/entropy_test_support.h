// Helpers of the entropy coder tests: each byte coder behind one interface,
// coding in write pieces and decoding in read buffers of chosen sizes, and
// the machine's own files as sample data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_range_coder.h"
#include "common/codec/oxmirn_coder.h"

namespace CodecTest {

enum class ByteCoder { kOxmir, kHuffman0, kHuffman1, kOxmirn };

inline const char* CoderName(ByteCoder coder) {
  switch (coder) {
    case ByteCoder::kOxmir: return "OXMIR";
    case ByteCoder::kHuffman0: return "Huffman mode 0";
    case ByteCoder::kHuffman1: return "Huffman mode 1";
    case ByteCoder::kOxmirn: return "OXMIRN";
  }
  return "?";
}

constexpr ByteCoder kAllByteCoders[] = {ByteCoder::kOxmir, ByteCoder::kHuffman0, ByteCoder::kHuffman1,
                                        ByteCoder::kOxmirn};

// A prepared encoder of either kind over its own bit stream and sink.
class ByteEncoder {
 public:
  explicit ByteEncoder(ByteCoder coder, unsigned nBufferCapacity = 4096)
      : m_writer(nBufferCapacity) {
    m_writer.AttachOutputStream(&m_output);
    switch (coder) {
      case ByteCoder::kOxmir: {
        auto* p = new OXMIR::ZGLOXMIREncodeContext(&m_writer);
        p->PrepareToEncode();
        m_pContext.reset(p);
        break;
      }
      case ByteCoder::kHuffman0:
      case ByteCoder::kHuffman1: {
        auto* p = new OXMIR::ZGLHuffmanEncodeContext(&m_writer);
        p->PrepareToEncode(coder == ByteCoder::kHuffman0 ? 0 : 1);
        m_pContext.reset(p);
        break;
      }
      case ByteCoder::kOxmirn: {
        auto* p = new OXMIR::ZGLOXMIRNEncodeContext(&m_writer);
        p->PrepareToEncode();
        m_pContext.reset(p);
        break;
      }
    }
  }

  OXMIR::ZGLAbstractEncodeContext& Context() { return *m_pContext; }
  OXMIR::ZGLEncodeBitStream& Writer() { return m_writer; }
  OXMIR::ZGLOXMIRNEncodeContext* Oxmirn() { return vkl_cast<OXMIR::ZGLOXMIRNEncodeContext>(m_pContext.get()); }

  // Writes data in pieces of nPiece bytes; false when a piece was not
  // consumed whole.
  bool Write(const std::vector<uint8_t>& data, size_t nPiece = SIZE_MAX) {
    for (size_t i = 0; i < data.size();) {
      auto nTake = static_cast<unsigned>(std::min(nPiece, data.size() - i));
      if (m_pContext->Write(data.data() + i, nTake) != nTake) {
        return false;
      }
      i += nTake;
    }
    return true;
  }

  // Ends the code (with the end mark for OXMIRN when asked) and returns it.
  std::vector<uint8_t> Finish(bool bEndMark = false) {
    if (bEndMark && Oxmirn() != nullptr) {
      Oxmirn()->EncodeEndMark();
    }
    m_pContext->Flush();
    return m_output.Bytes();
  }

  uint64_t BitsWritten() const {
    return (m_output.Bytes().size() + m_writer.GetFillLength()) * 8 + static_cast<unsigned>(m_writer.GetBitCount());
  }

 private:
  MemoryOutputStream m_output;
  OXMIR::ZGLEncodeBitStream m_writer;
  std::unique_ptr<OXMIR::ZGLAbstractEncodeContext> m_pContext;
};

inline std::vector<uint8_t> EncodeBytes(ByteCoder coder, const std::vector<uint8_t>& data, size_t nPiece = SIZE_MAX,
                                        bool bEndMark = false) {
  ByteEncoder encoder(coder);
  encoder.Write(data, nPiece);
  return encoder.Finish(bEndMark);
}

// A decoder of either kind over code delivered in input pieces (whole words
// but for the last, as the bit reader expects), prepared again for every new
// code without allocating its models anew.
class ByteDecoder {
 public:
  ByteDecoder(ByteCoder coder, std::vector<uint8_t> code, unsigned nInputPiece = ~0u, unsigned nBufferCapacity = 4096)
      : m_coder(coder), m_reader(nBufferCapacity) {
    switch (coder) {
      case ByteCoder::kOxmir:
        m_pContext = std::make_unique<OXMIR::ZGLOXMIRDecodeContext>(&m_reader);
        break;
      case ByteCoder::kHuffman0:
      case ByteCoder::kHuffman1:
        m_pContext = std::make_unique<OXMIR::ZGLHuffmanDecodeContext>(&m_reader);
        break;
      case ByteCoder::kOxmirn:
        m_pContext = std::make_unique<OXMIR::ZGLOXMIRNDecodeContext>(&m_reader);
        break;
    }
    Restart(std::move(code), nInputPiece);
  }

  void Restart(std::vector<uint8_t> code, unsigned nInputPiece = ~0u) {
    m_pInput = std::make_unique<MemoryInputStream>(std::move(code), nInputPiece);
    m_reader.AttachInputStream(m_pInput.get());
    switch (m_coder) {
      case ByteCoder::kOxmir:
        static_cast<OXMIR::ZGLOXMIRDecodeContext&>(*m_pContext).PrepareToDecode();
        break;
      case ByteCoder::kHuffman0:
      case ByteCoder::kHuffman1:
        static_cast<OXMIR::ZGLHuffmanDecodeContext&>(*m_pContext).PrepareToDecode(m_coder == ByteCoder::kHuffman0 ? 0 : 1);
        break;
      case ByteCoder::kOxmirn:
        static_cast<OXMIR::ZGLOXMIRNDecodeContext&>(*m_pContext).PrepareToDecode();
        break;
    }
  }

  OXMIR::ZGLAbstractDecodeContext& Context() { return *m_pContext; }
  OXMIR::ZGLOXMIRNDecodeContext* Oxmirn() { return vkl_cast<OXMIR::ZGLOXMIRNDecodeContext>(m_pContext.get()); }

  // Reads up to nWant bytes in reads of at most nBuffer bytes, stopping at
  // the first short read.
  std::vector<uint8_t> Read(size_t nWant, size_t nBuffer = SIZE_MAX) {
    std::vector<uint8_t> bytes(nWant);
    size_t nDone = 0;
    while (nDone < nWant) {
      auto nAsk = static_cast<unsigned>(std::min(nBuffer, nWant - nDone));
      unsigned nGot = m_pContext->Read(bytes.data() + nDone, nAsk);
      nDone += std::min(nGot, nAsk);
      if (nGot != nAsk) {
        break;
      }
    }
    bytes.resize(nDone);
    return bytes;
  }

 private:
  ByteCoder m_coder;
  std::unique_ptr<MemoryInputStream> m_pInput;
  OXMIR::ZGLDecodeBitStream m_reader;
  std::unique_ptr<OXMIR::ZGLAbstractDecodeContext> m_pContext;
};

inline std::vector<uint8_t> DecodeBytes(ByteCoder coder, const std::vector<uint8_t>& code, size_t nWant,
                                        size_t nBuffer = SIZE_MAX) {
  ByteDecoder decoder(coder, code);
  return decoder.Read(nWant, nBuffer);
}

// The whole file, or an empty vector when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first readable, non-empty file of the candidates, at most nMaxBytes of
// it; empty when none is there.
inline std::vector<uint8_t> ReadFirstFile(const std::vector<std::string>& candidates, size_t nMaxBytes,
                                          std::string& chosen) {
  for (const std::string& path : candidates) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    if (!bytes.empty()) {
      chosen = path;
      bytes.resize(std::min(bytes.size(), nMaxBytes));
      return bytes;
    }
  }
  chosen.clear();
  return {};
}

inline uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) {
    h = (h ^ b) * 0x100000001B3ull;
  }
  return h;
}

}  // namespace CodecTest
