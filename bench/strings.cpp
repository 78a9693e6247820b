// Checksums, digests and text decoding against the libraries that set the
// pace: CRC-32 against zlib, MD5 against OpenSSL, UTF-8 against iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/system/s_charset.h"
#include "common/system/s_string.h"
#include "common/system/zcl_crc32.h"
#include "common/system/zcl_md5.h"

namespace {

// Measures checksums, digests, UTF-8 decoding and string building, mostly as pairs in which the
// engine and a library work on the same input. The binary input comes from one shared buffer that
// only grows, and the text input from two cached strings. Growing the buffer can move it, so a
// pointer from an earlier call may no longer hold; each benchmark therefore fetches its own once,
// before its loop. The buffer may also be longer than asked for, so callers go by the requested
// size and not by the vector's.
const std::vector<unsigned char>& RandomData(size_t size) {
  static std::vector<unsigned char> data;
  if (data.size() < size) {
    // The whole buffer is refilled from the same seed, so its leading bytes stay the same however
    // far it grows.
    std::mt19937 random(7);
    data.resize(size);
    for (unsigned char& byte : data) {
      byte = static_cast<unsigned char>(random());
    }
  }
  return data;
}

void SetBytes(benchmark::State& state, size_t size) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_CRC32Engine(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  const unsigned char* data = RandomData(size).data();
  for (auto _ : state) {
    // A new context for each pass, so no checksum carries on from the one before.
    ZorvikCL::CRC32Context context;
    context.UpdateCRC32(data, static_cast<unsigned>(size));
    benchmark::DoNotOptimize(context.GetCRC32());
  }
  SetBytes(state, size);
}
BENCHMARK(BM_CRC32Engine)->Arg(1400)->Arg(64 << 20);

void BM_CRC32Zlib(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  const unsigned char* data = RandomData(size).data();
  for (auto _ : state) {
    // 0 is the starting value zlib defines for a new CRC.
    benchmark::DoNotOptimize(crc32(0, data, static_cast<uInt>(size)));
  }
  SetBytes(state, size);
}
BENCHMARK(BM_CRC32Zlib)->Arg(1400)->Arg(64 << 20);

void BM_XOR32Engine(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  const unsigned char* data = RandomData(size).data();
  for (auto _ : state) {
    ZorvikCL::XOR32Context context;
    context.UpdateXOR32(data, static_cast<unsigned>(size));
    benchmark::DoNotOptimize(context.GetXOR32());
  }
  SetBytes(state, size);
}
BENCHMARK(BM_XOR32Engine)->Arg(1400)->Arg(64 << 20);

void BM_MD5Engine(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  const unsigned char* data = RandomData(size).data();
  for (auto _ : state) {
    ZorvikCL::MD5Context context;
    context.Update(data, static_cast<unsigned>(size));
    // MD5 pads the message and adds its length at the end, so the state is the digest only after
    // this call.
    context.Final();
    benchmark::DoNotOptimize(context.m_dwState);
  }
  SetBytes(state, size);
}
// 44 bytes plus MD5's 9 bytes of minimum padding fit one 64-byte block, so the small case costs a
// single block; the large one shows throughput.
BENCHMARK(BM_MD5Engine)->Arg(44)->Arg(1 << 20);

void BM_MD5OpenSSL(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  const unsigned char* data = RandomData(size).data();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  SetBytes(state, size);
}
BENCHMARK(BM_MD5OpenSSL)->Arg(44)->Arg(1 << 20);

// About 1 MiB of UTF-8: Japanese text with ASCII markup, or plain ASCII.
const std::string& Utf8Text(bool japanese) {
  static std::string texts[2];
  std::string& text = texts[japanese ? 1 : 0];
  if (text.empty()) {
    const char* line = japanese ? "<item name=\"日本語のテキスト\">画面を送ります。</item>\n"
                                : "<item name=\"some text\">sending the screen.</item>\n";
    // Whole lines are added, so the text ends a little over 1 MiB and never in the middle of a
    // UTF-8 sequence.
    while (text.size() < (1 << 20)) {
      text += line;
    }
  }
  return text;
}

void BM_Utf8DecodeEngine(benchmark::State& state) {
  const std::string& text = Utf8Text(state.range(0) != 0);
  // One unit per input byte is enough: UTF-8 sequences of one to three bytes give one UTF-16 unit,
  // and those of four bytes give two.
  std::vector<char16_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(SSystem::DecodeUTF8(out.data(), static_cast<unsigned>(out.size()),
                                                 reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<int>(text.size())));
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_Utf8DecodeEngine)->Arg(0)->Arg(1);

void BM_Utf8DecodeIconv(benchmark::State& state) {
  const std::string& text = Utf8Text(state.range(0) != 0);
  std::vector<char> out(text.size() * 2);
  // Naming the byte order keeps iconv from writing a byte order mark.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    // iconv advances both pointers and lowers both counts, so all four are set again for each
    // pass.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* put = out.data();
    size_t outLeft = out.size();
    // Puts the descriptor back into its initial state, as it is reused across passes.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &put, &outLeft));
  }
  iconv_close(cd);
  SetBytes(state, text.size());
}
BENCHMARK(BM_Utf8DecodeIconv)->Arg(0)->Arg(1);

void BM_SStringAppendChars(benchmark::State& state) {
  for (auto _ : state) {
    SSystem::SString text;
    for (int i = 0; i < 4096; ++i) {
      // Cycles through 'a' to 'p'. The string starts empty in each iteration, so its growth is
      // part of the time.
      text.Append(static_cast<char16_t>(u'a' + (i & 15)));
    }
    benchmark::DoNotOptimize(text.GetData());
  }
}
BENCHMARK(BM_SStringAppendChars);

void BM_SStringFromInteger(benchmark::State& state) {
  SSystem::SString text;
  int64_t value = 1234567890123;
  for (auto _ : state) {
    // The value changes each time, so no two conversions are the same; it starts at 13 digits.
    text.FromInteger(value++);
    benchmark::DoNotOptimize(text.GetData());
  }
}
BENCHMARK(BM_SStringFromInteger);

}  // namespace
