// ZorvikCL::MD5Context: the compression function and padding of RFC 1321.
#include "common/system/zcl_md5.h"

#include <cstring>
#include <utility>

#include "common/system/zcl_digest_blocks.h"

namespace ZorvikCL {

namespace {

// Computes MD5 over a message that arrives in pieces of any length. Update passes its data to
// FeedDigestBlocks, which calls Compress for each full 64-byte block and leaves the remainder in
// m_bufBlock. Final pads that remainder and compresses it, after which GetDigest and
// GetDigestString only read m_dwState. Final neither resets the state nor clears the counters, so
// call it once per message and Initialize before the next.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t Rotate(uint32_t value, int shift) {
  // The shift must stay within 1 to 31, since a shift by 32 is undefined; the entries of kShifts
  // all do.
  return value << shift | value >> (32 - shift);
}

// Step i of the 64: the four words take turns as a, b, c, d; every choice
// is made at compile time so the steps unroll into straight code.
template <int I>
inline void Step(uint32_t (&v)[4], const uint32_t* x) {
  constexpr int kRound = I >> 4;
  // Instead of moving four values after each step, the roles move: step 0 writes v[0], step 1
  // writes v[3] with b in v[0], step 2 writes v[2].
  constexpr int a = (4 - I % 4) % 4;
  constexpr int b = (a + 1) % 4;
  constexpr int c = (a + 2) % 4;
  constexpr int d = (a + 3) % 4;
  // Each round reads all 16 words once in its own order: step 17 takes word (5 * 17 + 1) & 15 = 6.
  constexpr int k = kRound == 0   ? I
                    : kRound == 1 ? (5 * I + 1) & 15
                    : kRound == 2 ? (3 * I + 5) & 15
                                  : (7 * I) & 15;
  uint32_t f;
  if constexpr (kRound == 0) {
    // Selects bit by bit: c where b is set, d where it is clear. The next round uses the same form
    // with d selecting between b and c.
    f = v[d] ^ (v[b] & (v[c] ^ v[d]));
  } else if constexpr (kRound == 1) {
    f = v[c] ^ (v[d] & (v[b] ^ v[c]));
  } else if constexpr (kRound == 2) {
    f = v[b] ^ v[c] ^ v[d];
  } else {
    f = v[c] ^ (v[b] | ~v[d]);
  }
  v[a] = v[b] + Rotate(v[a] + f + kSines[I] + x[k], kShifts[kRound][I & 3]);
}

template <size_t... I>
inline void Steps(uint32_t (&v)[4], const uint32_t* x, std::index_sequence<I...>) {
  (Step<static_cast<int>(I)>(v, x), ...);
}

void Compress(uint32_t state[4], const unsigned char* block) {
  uint32_t x[16];
  std::memcpy(x, block, 64);  // the host is little-endian
  uint32_t v[4] = {state[0], state[1], state[2], state[3]};
  Steps(v, x, std::make_index_sequence<64>());
  for (int i = 0; i < 4; ++i) {
    state[i] += v[i];
  }
}

}  // namespace

VKL_IMPLEMENT_INTERFACE_CLASS(MD5Context, "ZorvikCL::MD5Context")

void MD5Context::Update(const void* data, unsigned size) {
  FeedDigestBlocks(m_bufBlock, m_nFill, m_nCount, data, size,
                   [this](const unsigned char* block) { Compress(m_dwState, block); });
}

void MD5Context::Final() {
  std::memset(m_bufBlock + m_nFill, 0, 64 - m_nFill);
  m_bufBlock[m_nFill] = 0x80;
  // The length needs bytes 56 to 63. With 55 bytes waiting, the 0x80 marker lands at 55 and all
  // fits; with 56 it lands at 56, so this block goes out alone and a zeroed one carries the
  // length.
  if (m_nFill > 55) {
    Compress(m_dwState, m_bufBlock);
    std::memset(m_bufBlock, 0, 56);
  }
  uint64_t bits = m_nCount * 8;
  for (int i = 0; i < 8; ++i) {
    m_bufBlock[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  Compress(m_dwState, m_bufBlock);
}

void MD5Context::GetDigest(unsigned char digest[16]) const {
  for (int i = 0; i < 16; ++i) {
    // Byte 5, for instance, is m_dwState[1] >> 8.
    digest[i] = static_cast<unsigned char>(m_dwState[i / 4] >> (8 * (i % 4)));
  }
}

const char16_t* MD5Context::GetDigestString(SSystem::SString& out) const {
  unsigned char digest[16];
  GetDigest(digest);
  return WriteDigestText(out, digest, 16);
}

}  // namespace ZorvikCL
