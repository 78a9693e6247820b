// The 32-bit stream cipher: enciphering and deciphering throughput through
// the streams, in the write and read sizes that the profile and archives use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_cipher32.h"
#include "common/system/s_stream.h"

namespace {

// Both piece sizes below divide this evenly, into 256 and 16 pieces. BM_Encipher writes whole
// pieces only, so a new size must divide it too, or the last write would read past the data.
constexpr unsigned kDataBytes = 1 << 20;

class NullOutput : public SSystem::SOutputStream {
 public:
  unsigned Write(const void*, unsigned size) override { return size; }
};

class MemoryInput : public SSystem::SInputStream {
 public:
  explicit MemoryInput(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  // Hands out what is left and then 0, which is what ends BM_Decipher's read loop.
  unsigned Read(void* buffer, unsigned size) override {
    const size_t take = std::min<size_t>(size, m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, take);
    m_position += take;
    return static_cast<unsigned>(take);
  }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_position = 0;
};

std::vector<uint8_t> Data() {
  std::vector<uint8_t> bytes(kDataBytes);
  uint32_t seed = 1;
  for (auto& b : bytes) {
    // The unsigned product wraps modulo 2^32, so the bytes are the same on every run. The first
    // seed becomes 1103527590, whose bits 16 to 23 give 198.
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

void BM_Encipher(benchmark::State& state) {
  const std::vector<uint8_t> data = Data();
  const unsigned piece = static_cast<unsigned>(state.range(0));
  NullOutput sink;
  for (auto _ : state) {
    // A new stream each run puts the key setup inside the timed part.
    OXMIR::ZGLEncrypt32OutputStream encipher(&sink);
    encipher.SetKey(u"dintoFalck");
    encipher.PrepareEncryptionFromState(1);
    for (unsigned at = 0; at < kDataBytes; at += piece) {
      encipher.Write(data.data() + at, piece);
    }
    encipher.Flush();
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kDataBytes);
}
BENCHMARK(BM_Encipher)->Arg(4096)->Arg(65536);

void BM_Decipher(benchmark::State& state) {
  const std::vector<uint8_t> data = Data();
  std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The source is the raw noise, not enciphered data: only speed is measured and the output is
    // not compared. Rebuilding it restarts reading at byte 0.
    MemoryInput source(data);
    OXMIR::ZGLDecrypt32InputStream decipher(&source);
    decipher.SetKey(u"dintoFalck");
    decipher.PrepareDecryption(0x12345679);
    while (decipher.Read(out.data(), static_cast<unsigned>(out.size())) != 0) {
    }
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * kDataBytes);
}
BENCHMARK(BM_Decipher)->Arg(4096)->Arg(65536);

}  // namespace
