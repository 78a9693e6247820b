// CRC-32 by carry-less multiplication where the processor has it, else by
// slicing over sixteen tables; XOR-32 a word at a time; the checksum filters.
#include "common/system/zcl_crc32.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace ZorvikCL {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 16>;

// Table k advances the register over a byte followed by k zero bytes, so
// sixteen bytes take sixteen independent look-ups.
constexpr Tables MakeTables() {
  Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    tables[0][i] = crc;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 16; ++k) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == 0x77073096, "the standard CRC-32 table");

uint32_t Load32(const unsigned char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;  // the host is little-endian
}

uint32_t Slice(const std::array<uint32_t, 256>* t, uint32_t word) {
  return t[3][word & 0xFF] ^ t[2][word >> 8 & 0xFF] ^ t[1][word >> 16 & 0xFF] ^ t[0][word >> 24];
}

}  // namespace

VKL_IMPLEMENT_INTERFACE_CLASS(CRC32Context, "ZorvikCL::CRC32Context")
VKL_IMPLEMENT_RUNTIME_CLASS(CRC32InputStream, "ZorvikCL::CRC32InputStream", SSystem::SInputStream)
VKL_IMPLEMENT_RUNTIME_CLASS(CRC32OutputStream, "ZorvikCL::CRC32OutputStream", SSystem::SOutputStream)

uint32_t AdvanceCRC32Tables(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  const std::array<uint32_t, 256>* t = kTables.data();
  for (; size >= 16; p += 16, size -= 16) {
    crc = Slice(t + 12, Load32(p) ^ crc) ^ Slice(t + 8, Load32(p + 4)) ^
          Slice(t + 4, Load32(p + 8)) ^ Slice(t, Load32(p + 12));
  }
  for (; size != 0; ++p, --size) {
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  }
  return crc;
}

namespace {

constexpr uint64_t kPolynomial = 0x104C11DB7;  // the generator, x^32 included

constexpr uint64_t Reflect(uint64_t value, int bits) {
  uint64_t reflected = 0;
  for (int i = 0; i < bits; ++i) {
    reflected |= (value >> i & 1) << (bits - 1 - i);
  }
  return reflected;
}

// x^exponent modulo the polynomial, in the reflected order of the register
// and shifted for the 33-bit products of the folding steps.
constexpr uint64_t FoldConstant(int exponent) {
  uint64_t remainder = 1;
  for (int i = 0; i < exponent; ++i) {
    remainder <<= 1;
    if ((remainder & (uint64_t{1} << 32)) != 0) {
      remainder ^= kPolynomial;
    }
  }
  return Reflect(remainder, 32) << 1;
}

// The Barrett constant: x^64 divided by the polynomial, reflected.
constexpr uint64_t BarrettQuotient() {
  unsigned __int128 numerator = static_cast<unsigned __int128>(1) << 64;
  uint64_t quotient = 0;
  for (int bit = 64; bit >= 32; --bit) {
    if ((numerator >> bit & 1) != 0) {
      numerator ^= static_cast<unsigned __int128>(kPolynomial) << (bit - 32);
      quotient |= uint64_t{1} << (bit - 32);
    }
  }
  return Reflect(quotient, 33);
}

#define ZORVIK_CLMUL __attribute__((target("pclmul,sse4.1")))

ZORVIK_CLMUL inline __m128i Load128(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the two constants of k (low and high halves), plus next.
ZORVIK_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folds 16-byte blocks with carry-less multiplication by powers of x modulo
// the polynomial (bit-reflected), four blocks abreast, then reduces the last
// 128 bits to the 32-bit register by Barrett reduction. Needs size >= 64 and
// takes the multiple of 16 bytes; the caller runs the rest through the tables.
ZORVIK_CLMUL uint32_t FoldCRC32(uint32_t crc, const unsigned char* p, size_t size) {
  constexpr long long kFold4Low = FoldConstant(4 * 128 + 32);
  constexpr long long kFold4High = FoldConstant(4 * 128 - 32);
  constexpr long long kFold1Low = FoldConstant(128 + 32);
  constexpr long long kFold1High = FoldConstant(128 - 32);
  constexpr long long kFold64 = FoldConstant(64);
  constexpr long long kMu = BarrettQuotient();
  constexpr long long kReflectedPolynomial = Reflect(kPolynomial, 33);
  const __m128i k1k2 = _mm_set_epi64x(kFold4High, kFold4Low);
  const __m128i k3k4 = _mm_set_epi64x(kFold1High, kFold1Low);
  const __m128i k5 = _mm_set_epi64x(0, kFold64);
  const __m128i barrett = _mm_set_epi64x(kMu, kReflectedPolynomial);
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load128(p + 16);
  __m128i x3 = Load128(p + 32);
  __m128i x4 = Load128(p + 48);
  for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
    x1 = Fold(x1, k1k2, Load128(p));
    x2 = Fold(x2, k1k2, Load128(p + 16));
    x3 = Fold(x3, k1k2, Load128(p + 32));
    x4 = Fold(x4, k1k2, Load128(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; size >= 16; p += 16, size -= 16) {
    x1 = Fold(x1, k3k4, Load128(p));
  }
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  __m128i product = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, product), 1));
}

#undef ZORVIK_CLMUL

bool HasCarrylessMultiply() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") &&
                                                     __builtin_cpu_supports("sse4.1"));
  return has;
}

}  // namespace

uint32_t AdvanceCRC32(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (size >= 64 && HasCarrylessMultiply()) {
    size_t folded = size & ~size_t{15};
    crc = FoldCRC32(crc, p, folded);
    p += folded;
    size -= folded;
  }
  return AdvanceCRC32Tables(crc, p, size);
}

uint32_t AdvanceXOR32(uint32_t sum, uint32_t& phase, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (; size != 0 && phase != 0; ++p, --size) {
    sum ^= uint32_t{*p} << (8 * phase);
    phase = (phase + 1) & 3;
  }
  // Whole words: two at a time folded into one.
  uint64_t wide = 0;
  for (; size >= 8; p += 8, size -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    wide ^= word;
  }
  sum ^= static_cast<uint32_t>(wide) ^ static_cast<uint32_t>(wide >> 32);
  for (; size != 0; ++p, --size) {
    sum ^= uint32_t{*p} << (8 * phase);
    phase = (phase + 1) & 3;
  }
  return sum;
}

unsigned CRC32InputStream::Read(void* buffer, unsigned size) {
  if (size == 0 || m_pInner == nullptr) {
    return 0;
  }
  unsigned read = m_pInner->Read(buffer, size);
  if (read > size) {
    read = size;  // an inner stream never reports more than it was asked for
  }
  UpdateCRC32(buffer, read);
  UpdateXOR32(buffer, read);
  return read;
}

unsigned CRC32OutputStream::Write(const void* data, unsigned size) {
  if (size == 0 || m_pInner == nullptr) {
    return 0;
  }
  unsigned written = m_pInner->Write(data, size);
  if (written > size) {
    written = size;
  }
  UpdateCRC32(data, written);
  UpdateXOR32(data, written);
  return written;
}

}  // namespace ZorvikCL
