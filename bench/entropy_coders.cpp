// The engine's byte coders (OXMIR range coder, adaptive Huffman in both
// modes, OXMIRN) against zlib -9, xz -9 and zstd -19 on the machine's own
// text, XML, C++ and binary files: MB/s both ways, and the code size as a
// fraction of the input ("ratio").
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_range_coder.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Registers an encode and a decode benchmark for each pair of coder and sample file, after
// checking that the coder restores that file exactly. Every coder is wrapped as a Codec, a pair of
// functions from bytes to bytes, so one loop in RegisterAll handles them all. The engine's coders
// work through bit streams attached to MemorySink and MemorySource, while the libraries are called
// on whole buffers. RegisterAll runs during static initialization, and the timed lambdas run later
// on data it keeps alive.
constexpr unsigned kBitBuffer = 65536;

class MemorySink : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* pData, unsigned nSize) override {
    const auto* p = static_cast<const uint8_t*>(pData);
    m_bytes.insert(m_bytes.end(), p, p + nSize);
    return nSize;
  }
  Bytes m_bytes;
};

// Serves a byte vector as an input stream. It keeps a reference, so the vector must outlive it.
class MemorySource : public SSystem::SInputStream {
 public:
  explicit MemorySource(const Bytes& bytes) : m_bytes(bytes) {}
  unsigned Read(void* pBuffer, unsigned nSize) override {
    // A read near the end is cut short, and at the end it returns 0. With 10 bytes and the
    // position at 8, asking for 4 gives 2, then 0.
    size_t nTake = std::min<size_t>(nSize, m_bytes.size() - m_nPosition);
    std::memcpy(pBuffer, m_bytes.data() + m_nPosition, nTake);
    m_nPosition += nTake;
    return static_cast<unsigned>(nTake);
  }

 private:
  const Bytes& m_bytes;
  size_t m_nPosition = 0;
};

// Encoder and decoder of the engine over memory; nMode is the Huffman mode.
template <class Encoder, class Decoder>
struct EngineCodec {
  int nMode;
  // Read only for the OXMIRN encoder, as nMode is only for the Huffman coders; the other coders
  // ignore both.
  bool bEndMark;

  Bytes Encode(const Bytes& data) const {
    MemorySink sink;
    OXMIR::ZGLEncodeBitStream writer(kBitBuffer);
    writer.AttachOutputStream(&sink);
    Encoder encoder(&writer);
    // The choice has to be made at compile time: only the Huffman coder is prepared with a mode,
    // and a plain if would need both calls to compile for every encoder.
    if constexpr (std::is_same_v<Encoder, OXMIR::ZGLHuffmanEncodeContext>) {
      encoder.PrepareToEncode(nMode);
    } else {
      encoder.PrepareToEncode();
    }
    encoder.Write(data.data(), static_cast<unsigned>(data.size()));
    if constexpr (std::is_same_v<Encoder, OXMIR::ZGLOXMIRNEncodeContext>) {
      if (bEndMark) {
        encoder.EncodeEndMark();
      }
    }
    // Flush follows the last write and the end mark, and the sink's bytes are taken only after it,
    // so that code still held back gets into the result.
    encoder.Flush();
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // code would be copied inside the timed call.
    return std::move(sink.m_bytes);
  }

  Bytes Decode(const Bytes& code, size_t nSize) const {
    MemorySource source(code);
    OXMIR::ZGLDecodeBitStream reader(kBitBuffer);
    reader.AttachInputStream(&source);
    Decoder decoder(&reader);
    if constexpr (std::is_same_v<Decoder, OXMIR::ZGLHuffmanDecodeContext>) {
      decoder.PrepareToDecode(nMode);
    } else {
      decoder.PrepareToDecode();
    }
    Bytes bytes(nSize);
    // Cuts the buffer to the count the decoder reports, so a short decode differs in size from the
    // input and fails the comparison in RegisterAll.
    bytes.resize(decoder.Read(bytes.data(), static_cast<unsigned>(nSize)));
    return bytes;
  }
};

Bytes ZlibEncode(const Bytes& data) {
  // Goes in as the buffer's capacity and comes back as the length of the code; compressBound makes
  // room for the worst case.
  uLongf nSize = compressBound(data.size());
  Bytes code(nSize);
  compress2(code.data(), &nSize, data.data(), data.size(), 9);
  code.resize(nSize);
  return code;
}

Bytes ZlibDecode(const Bytes& code, size_t nSize) {
  Bytes bytes(nSize);
  uLongf nOut = nSize;
  uncompress(bytes.data(), &nOut, code.data(), code.size());
  bytes.resize(nOut);
  return bytes;
}

Bytes XzEncode(const Bytes& data) {
  Bytes code(lzma_stream_buffer_bound(data.size()));
  size_t nOut = 0;
  // Any failure leaves an empty result, which then fails the round trip. LZMA_CHECK_NONE leaves
  // the integrity check out of both the size and the time.
  if (lzma_easy_buffer_encode(9, LZMA_CHECK_NONE, nullptr, data.data(), data.size(), code.data(), &nOut,
                              code.size()) != LZMA_OK) {
    nOut = 0;
  }
  code.resize(nOut);
  return code;
}

Bytes XzDecode(const Bytes& code, size_t nSize) {
  Bytes bytes(nSize);
  // The largest possible value, so the decoder's memory limit never stops it.
  uint64_t nMemory = UINT64_MAX;
  size_t nIn = 0;
  size_t nOut = 0;
  if (lzma_stream_buffer_decode(&nMemory, 0, nullptr, code.data(), &nIn, code.size(), bytes.data(), &nOut, nSize) !=
      LZMA_OK) {
    nOut = 0;
  }
  bytes.resize(nOut);
  return bytes;
}

Bytes ZstdEncode(const Bytes& data) {
  Bytes code(ZSTD_compressBound(data.size()));
  code.resize(ZSTD_compress(code.data(), code.size(), data.data(), data.size(), 19));
  return code;
}

Bytes ZstdDecode(const Bytes& code, size_t nSize) {
  Bytes bytes(nSize);
  bytes.resize(ZSTD_decompress(bytes.data(), nSize, code.data(), code.size()));
  return bytes;
}

// The decoder is also told the original length, which it uses to size its output. The
// std::function call happens once per whole buffer, so its cost hardly shows in the timing.
struct Codec {
  const char* name;
  std::function<Bytes(const Bytes&)> encode;
  std::function<Bytes(const Bytes&, size_t)> decode;
};

template <class Encoder, class Decoder>
Codec Engine(const char* name, int nMode = 0) {
  EngineCodec<Encoder, Decoder> codec{nMode, true};
  // The lambdas hold their own copy of the settings, so they stay usable after this function
  // returns. Each call sets up new coders, and that setup is part of the measured time.
  return {name, [codec](const Bytes& d) { return codec.Encode(d); },
          [codec](const Bytes& c, size_t n) { return codec.Decode(c, n); }};
}

struct Corpus {
  const char* name;
  Bytes bytes;
};

// Returns the first file that yields any bytes, cut to nMax. A missing file reads as empty, so the
// next path is tried, and an empty result means none was found.
Bytes ReadFirst(std::initializer_list<const char*> paths, size_t nMax) {
  for (const char* path : paths) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) {
      bytes.resize(std::min(bytes.size(), nMax));
      return bytes;
    }
  }
  return {};
}

void RegisterAll() {
  const Codec codecs[] = {
      Engine<OXMIR::ZGLOXMIREncodeContext, OXMIR::ZGLOXMIRDecodeContext>("OXMIR"),
      Engine<OXMIR::ZGLHuffmanEncodeContext, OXMIR::ZGLHuffmanDecodeContext>("Huffman0", 0),
      Engine<OXMIR::ZGLHuffmanEncodeContext, OXMIR::ZGLHuffmanDecodeContext>("Huffman1", 1),
      Engine<OXMIR::ZGLOXMIRNEncodeContext, OXMIR::ZGLOXMIRNDecodeContext>("OXMIRN"),
      {"zlib-9", ZlibEncode, ZlibDecode},
      {"xz-9", XzEncode, XzDecode},
      {"zstd-19", ZstdEncode, ZstdDecode},
  };
  // Static because the registered lambdas refer to these bytes and run after RegisterAll has
  // returned. The codecs above can be local, as each lambda copies its own.
  static const Corpus corpora[] = {
      {"text", ReadFirst({"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GPL-2"}, 1 << 20)},
      {"xml", ReadFirst({"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/X11/xkb/rules/evdev.xml"}, 1 << 20)},
      {"cpp", ReadFirst({"/usr/include/c++/12/bits/stl_algo.h", "/usr/include/stdio.h"}, 1 << 20)},
      {"binary", ReadFirst({"/bin/ls", "/usr/bin/ls"}, 1 << 20)},
  };
  for (const Corpus& corpus : corpora) {
    if (corpus.bytes.empty()) {
      std::fprintf(stderr, "no %s file on this machine: its benchmarks are left out\n", corpus.name);
      continue;
    }
    for (const Codec& codec : codecs) {
      // This untimed encode serves three purposes: the round-trip check, the ratio and the input
      // of the decode benchmark. A pair that fails the check is reported and gets no benchmark.
      Bytes code = codec.encode(corpus.bytes);
      if (codec.decode(code, corpus.bytes.size()) != corpus.bytes) {
        std::fprintf(stderr, "%s does not decode its own code of %s\n", codec.name, corpus.name);
        continue;
      }
      double dRatio = static_cast<double>(code.size()) / static_cast<double>(corpus.bytes.size());
      const Bytes& input = corpus.bytes;
      auto Finish = [&input, dRatio](benchmark::State& state) {
        // Counts the uncompressed size in both directions, so encode and decode speeds share one
        // scale however small the code is. A ratio of 0.25 means 250,000 bytes of code for
        // 1,000,000 of input.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
        state.counters["ratio"] = dRatio;
      };
      std::string suffix = std::string(codec.name) + "/" + corpus.name;
      benchmark::RegisterBenchmark(("encode/" + suffix).c_str(), [codec, &input, Finish](benchmark::State& state) {
        for (auto _ : state) {
          benchmark::DoNotOptimize(codec.encode(input));
        }
        Finish(state);
      })->Unit(benchmark::kMillisecond);
      // The code is captured by value since it is local to this pass of the loop, while the input
      // is static and can be captured by reference.
      benchmark::RegisterBenchmark(("decode/" + suffix).c_str(), [codec, &input, code, Finish](benchmark::State& state) {
        for (auto _ : state) {
          benchmark::DoNotOptimize(codec.decode(code, input.size()));
        }
        Finish(state);
      })->Unit(benchmark::kMillisecond);
    }
  }
}

// Initializing this constant is what calls RegisterAll, so the benchmarks exist before main looks
// for them. The files are therefore read and encoded at every start, even when a filter selects
// few benchmarks.
const bool g_bRegistered = (RegisterAll(), true);

}  // namespace
