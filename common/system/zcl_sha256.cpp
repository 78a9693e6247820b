// ZorvikCL::SHA256Context: the compression function and padding of FIPS 180-4.
#include "common/system/zcl_sha256.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "common/system/zcl_digest_blocks.h"

namespace ZorvikCL {

namespace {

// Computes SHA-256 over a message that arrives in pieces of any length, with either portable code
// or the processor's SHA instructions. Update and Final both reach the compression through
// CompressSHA256Block, which picks the path by g_bSHA256Instructions; both paths take and leave
// the state in the same a-to-h order, so they are interchangeable between blocks. The calls run
// Initialize, Update as often as needed, Final once, then the digest readers, which only read
// m_dwState.
constexpr uint32_t kSHA256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t RotateRight(uint32_t value, int shift) {
  return value >> shift | value << (32 - shift);
}

void CompressSHA256(uint32_t state[8], const unsigned char* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are big-endian in the message whatever the host's order: bytes 00 00 01 02 give
    // 0x00000102.
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // Reaches back 2, 7, 15 and 16 words, so the schedule has to be filled in ascending order.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                        ((e & f) ^ (~e & g)) + kSHA256Rounds[i] + w[i];
    const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) +
                        ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h down to a so that each variable is copied before it is overwritten; t1
    // and t2 are taken first because they need the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// The same with the processor's SHA instructions: four rounds a step, the
// message schedule by sha256msg1 and sha256msg2.
__attribute__((target("sha,sse4.1"))) void CompressSHA256Instructions(uint32_t state[8],
                                                                      const unsigned char* block) {
  // Reverses the four bytes inside each 32-bit lane, the vector counterpart of the big-endian load
  // in CompressSHA256.
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The round instruction wants the state as a, b, e, f and c, d, g, h, not in memory order.
  // Vector names here list lanes from highest to lowest: the shuffles give c d a b and e f g h,
  // then the align joins a b with e f and the blend joins c d with g h.
  const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  const __m128i abefSaved = abef;
  const __m128i cdghSaved = cdgh;
  __m128i words[16];
  for (int i = 0; i < 4; ++i) {
    words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteOrder);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    if (i >= 4) {
      // Builds four schedule words at once. For i = 4, these are words 16 to 19: msg1 supplies
      // words 0 to 3 plus their s0 terms, and the align picks out words 9 to 12, the ones seven
      // back. The s1 terms are left to msg2, because words 18 and 19 depend on 16 and 17 of the
      // same group.
      const __m128i mixed = _mm_add_epi32(_mm_sha256msg1_epu32(words[i - 4], words[i - 3]),
                                          _mm_alignr_epi8(words[i - 1], words[i - 2], 4));
      words[i] = _mm_sha256msg2_epu32(mixed, words[i - 1]);
    }
    __m128i message =
        _mm_add_epi32(words[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSHA256Rounds + 4 * i)));
    // Each call runs two rounds on the low two lanes of message and returns the new a, b, e, f;
    // the previous a, b, e, f serve as the new c, d, g, h. The variables therefore swap roles
    // here, and the second call, fed the upper two lanes, swaps them back, so the names hold again
    // at the end of each pass.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
    message = _mm_shuffle_epi32(message, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
  }
  abef = _mm_add_epi32(abef, abefSaved);
  cdgh = _mm_add_epi32(cdgh, cdghSaved);
  // Undoes the lane arrangement made on entry, so that a to d go back to state[0..3] and e to h to
  // state[4..7].
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

void CompressSHA256Block(uint32_t state[8], const unsigned char* block) {
  if (g_bSHA256Instructions) {
    CompressSHA256Instructions(state, block);
  } else {
    CompressSHA256(state, block);
  }
}

// The SHA extensions: CPUID leaf 7, EBX bit 29, asked directly since not
// every compiler's __builtin_cpu_supports knows the name.
bool Sha256ProcessorHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid_count returns 0 when the processor has no leaf 7, and then ebx is not consulted.
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 29)) != 0;
}

}  // namespace

// Zero until this initialiser has run, so a digest made earlier during static initialisation takes
// the portable path, with the same result. Setting it true on a processor without these
// instructions would raise an illegal-instruction fault.
bool g_bSHA256Instructions = Sha256ProcessorHasShaExtensions() && __builtin_cpu_supports("sse4.1");

VKL_IMPLEMENT_INTERFACE_CLASS(SHA256Context, "ZorvikCL::SHA256Context")

void SHA256Context::Initialize() {
  static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(m_dwState, kInitial, sizeof(kInitial));
  m_nFill = 0;
  m_nCount = 0;
}

void SHA256Context::Update(const void* data, unsigned size) {
  FeedDigestBlocks(m_bufBlock, m_nFill, m_nCount, data, size,
                   [this](const unsigned char* block) { CompressSHA256Block(m_dwState, block); });
}

void SHA256Context::Final() {
  std::memset(m_bufBlock + m_nFill, 0, 64 - m_nFill);
  m_bufBlock[m_nFill] = 0x80;
  // Beyond 55 waiting bytes the marker leaves fewer than eight for the length, so a second,
  // otherwise zero block has to carry it.
  if (m_nFill > 55) {
    CompressSHA256Block(m_dwState, m_bufBlock);
    std::memset(m_bufBlock, 0, 56);
  }
  const uint64_t bits = m_nCount * 8;
  for (int i = 0; i < 8; ++i) {
    // The length is stored big-endian, lowest byte last: a 3-byte message has 24 bits, so byte 63
    // becomes 0x18 and bytes 56 to 62 stay 0.
    m_bufBlock[63 - i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  CompressSHA256Block(m_dwState, m_bufBlock);
}

void SHA256Context::GetDigest(unsigned char digest[32]) const {
  for (int i = 0; i < 32; ++i) {
    // Highest byte of each word first: byte 5 is m_dwState[1] >> 16.
    digest[i] = static_cast<unsigned char>(m_dwState[i / 4] >> (24 - 8 * (i % 4)));
  }
}

const char16_t* SHA256Context::GetDigestString(SSystem::SString& out) const {
  unsigned char digest[32];
  GetDigest(digest);
  return WriteDigestText(out, digest, 32);
}

}  // namespace ZorvikCL
