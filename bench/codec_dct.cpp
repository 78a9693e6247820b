// The streaming server's block path: each 16x16 block as four 8x8 luminance
// quarters and two half-resolution chroma blocks, each through the forward
// integer DCT, a quantiser and the 16-bit gamma encoder, in blocks per
// second; the viewer's reverse path; and the 8x8 transforms alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_int_dct.h"
#include "support/source_path.h"
#include "common/system/s_stream.h"

namespace {

using Block = std::array<int16_t, 64>;

constexpr int kSide = 128;
constexpr int kBlocksPerPacket = 16;

// A real photograph (the codec tests' fixture), 128x128 grey samples.
std::vector<uint8_t> LoadPhotograph() {
  std::ifstream file(ZorvikTest::SourcePath("tests/data/codec/photo_gray_128x128.raw"), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The six 8x8 blocks of the 16x16 block at (x, y): four quarters at full
// resolution, then two blocks of 2x2 averages standing in for the chroma
// planes (the fixture is grey; the second is mirrored so the two differ).
std::array<Block, 6> SplitBlock(const std::vector<uint8_t>& image, int x, int y) {
  std::array<Block, 6> blocks;
  for (int q = 0; q < 4; ++q) {
    for (int i = 0; i < 64; ++i) {
      int px = x + 8 * (q % 2) + i % 8;
      int py = y + 8 * (q / 2) + i / 8;
      blocks[q][i] = static_cast<int16_t>(image[py * kSide + px] - 128);
    }
  }
  for (int i = 0; i < 64; ++i) {
    int px = x + 2 * (i % 8);
    int py = y + 2 * (i / 8);
    int nSum = image[py * kSide + px] + image[py * kSide + px + 1] + image[(py + 1) * kSide + px] +
               image[(py + 1) * kSide + px + 1];
    blocks[4][i] = static_cast<int16_t>((nSum >> 2) - 128);
    blocks[5][63 - i] = static_cast<int16_t>(128 - (nSum >> 2));
  }
  return blocks;
}

// A dead-zone quantiser standing in for the server's.
void Quantise(Block& block) {
  for (int16_t& c : block) {
    c = static_cast<int16_t>(c / 16);
  }
}

class CountingSink : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* pData, unsigned nSize) override {
    m_nBytes += nSize;
    benchmark::DoNotOptimize(pData);
    return nSize;
  }
  size_t m_nBytes = 0;
};

std::vector<std::array<Block, 6>> PhotographBlocks(benchmark::State& state) {
  std::vector<uint8_t> image = LoadPhotograph();
  std::vector<std::array<Block, 6>> blocks;
  if (image.size() != kSide * kSide) {
    state.SkipWithError("photograph fixture missing");
    return blocks;
  }
  for (int y = 0; y < kSide; y += 16) {
    for (int x = 0; x < kSide; x += 16) {
      blocks.push_back(SplitBlock(image, x, y));
    }
  }
  return blocks;
}

void BM_Encode16x16Block(benchmark::State& state) {
  std::vector<std::array<Block, 6>> blocks = PhotographBlocks(state);
  if (blocks.empty()) {
    return;
  }
  CountingSink sink;
  OXMIR::ZGLEncodeBitStream writer(16384);
  writer.AttachOutputStream(&sink);
  OXMIR::ZGLGammaEncodeContext encoder(&writer);
  size_t nNext = 0;
  int64_t nBlocks = 0;
  for (auto _ : state) {
    std::array<Block, 6> work = blocks[nNext];
    nNext = (nNext + 1) % blocks.size();
    for (Block& block : work) {
      OXMIR::ForwardIntDCT8x8(block.data());
      Quantise(block);
      encoder.EncodeSymbols16(block.data(), 64);
    }
    if (++nBlocks % kBlocksPerPacket == 0) {
      encoder.Flush();
    }
  }
  state.SetItemsProcessed(nBlocks);
  state.counters["bytes/block"] = benchmark::Counter(double(sink.m_nBytes) / double(nBlocks));
}
BENCHMARK(BM_Encode16x16Block);

void BM_Decode16x16Block(benchmark::State& state) {
  std::vector<std::array<Block, 6>> blocks = PhotographBlocks(state);
  if (blocks.empty()) {
    return;
  }
  // Code every block once; the loop decodes them over and over.
  std::vector<uint8_t> coded;
  {
    struct Collect : SSystem::SOutputStream {
      std::vector<uint8_t>* pBytes;
      unsigned Write(const void* pData, unsigned nSize) override {
        const auto* p = static_cast<const uint8_t*>(pData);
        pBytes->insert(pBytes->end(), p, p + nSize);
        return nSize;
      }
    } collect;
    collect.pBytes = &coded;
    OXMIR::ZGLEncodeBitStream writer(16384);
    writer.AttachOutputStream(&collect);
    OXMIR::ZGLGammaEncodeContext encoder(&writer);
    for (auto work : blocks) {
      for (Block& block : work) {
        OXMIR::ForwardIntDCT8x8(block.data());
        Quantise(block);
        encoder.EncodeSymbols16(block.data(), 64);
      }
    }
    encoder.Flush();
  }
  struct Replay : SSystem::SInputStream {
    const std::vector<uint8_t>* pBytes;
    size_t nAt = 0;
    unsigned Read(void* pBuffer, unsigned nSize) override {
      size_t nTake = std::min<size_t>(nSize, pBytes->size() - nAt);
      std::copy_n(pBytes->data() + nAt, nTake, static_cast<uint8_t*>(pBuffer));
      nAt += nTake;
      return static_cast<unsigned>(nTake);
    }
  } replay;
  replay.pBytes = &coded;
  OXMIR::ZGLDecodeBitStream reader(16384);
  reader.AttachInputStream(&replay);
  OXMIR::ZGLGammaDecodeContext decoder(&reader);
  size_t nNext = 0;
  int64_t nBlocks = 0;
  for (auto _ : state) {
    if (nNext == 0) {
      replay.nAt = 0;
      reader.AttachInputStream(&replay);
    }
    for (int b = 0; b < 6; ++b) {
      Block block;
      decoder.PrepareToDecode();
      decoder.DecodeSymbols16(block.data(), 64);
      OXMIR::InverseIntDCT8x8(block.data());
      benchmark::DoNotOptimize(block);
    }
    nNext = (nNext + 1) % blocks.size();
    ++nBlocks;
  }
  state.SetItemsProcessed(nBlocks);
}
BENCHMARK(BM_Decode16x16Block);

template <void (*Transform)(int16_t*)>
void BM_Transform8x8(benchmark::State& state) {
  Block block;
  for (int i = 0; i < 64; ++i) {
    block[i] = static_cast<int16_t>((i * 37) % 255 - 128);
  }
  for (auto _ : state) {
    Block work = block;
    Transform(work.data());
    benchmark::DoNotOptimize(work);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Transform8x8<OXMIR::ForwardIntDCT8x8Plain>)->Name("BM_ForwardIntDCT8x8/plain");
BENCHMARK(BM_Transform8x8<OXMIR::ForwardIntDCT8x8SSE2>)->Name("BM_ForwardIntDCT8x8/SSE2");
BENCHMARK(BM_Transform8x8<OXMIR::InverseIntDCT8x8Plain>)->Name("BM_InverseIntDCT8x8/plain");
BENCHMARK(BM_Transform8x8<OXMIR::InverseIntDCT8x8SSE2>)->Name("BM_InverseIntDCT8x8/SSE2");

}  // namespace
