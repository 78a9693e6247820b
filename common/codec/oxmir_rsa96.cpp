// RSA96: key schedule, key pair creation, block cipher and both streams.
#include "common/codec/oxmir_rsa96.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_buffered_read.h"
#include "common/codec/zcl_randomizer.h"
#include "common/system/s_array.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_string.h"
#include "common/system/zcl_crc32.h"

namespace OXMIR {

VKL_IMPLEMENT_INTERFACE_CLASS(RSA96CryptContext, "OXMIR::RSA96CryptContext")
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLEncryptRSA96OutputStream, "OXMIR::ZGLEncryptRSA96OutputStream",
                            SSystem::SOutputStream)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDecryptRSA96InputStream, "OXMIR::ZGLDecryptRSA96InputStream",
                            SSystem::SInputStream)

namespace {

// Every number that a key involves is below 2^96 (products below 2^192), so
// one 128-bit value holds it between the 192-bit steps.
using Rsa96Wide = unsigned __int128;
using Rsa96SignedWide = __int128;

constexpr unsigned kRsa96Words = 6;

RSA96_NUMBER Rsa96FromWide(Rsa96Wide value) {
  RSA96_NUMBER number = {};
  for (unsigned i = 0; i < 4; ++i) {
    number.w[i] = static_cast<uint32_t>(value >> (32 * i));
  }
  return number;
}

// The low 128 bits.
Rsa96Wide Rsa96ToWide(const RSA96_NUMBER& number) {
  Rsa96Wide value = 0;
  for (unsigned i = 4; i > 0; --i) {
    value = value << 32 | number.w[i - 1];
  }
  return value;
}

// a * b modulo 2^192.
RSA96_NUMBER Rsa96Multiply(const RSA96_NUMBER& a, const RSA96_NUMBER& b) {
  RSA96_NUMBER product = {};
  for (unsigned i = 0; i < kRsa96Words; ++i) {
    uint64_t carry = 0;
    for (unsigned j = 0; i + j < kRsa96Words; ++j) {
      const uint64_t t = uint64_t{a.w[i]} * b.w[j] + product.w[i + j] + carry;
      product.w[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  return product;
}

// x mod n, for 0 < n < 2^96: word by word from the top, the remainder
// staying below n, so that remainder * 2^32 + word fits 128 bits.
Rsa96Wide Rsa96Reduce(const RSA96_NUMBER& x, Rsa96Wide n) {
  Rsa96Wide remainder = 0;
  for (unsigned i = kRsa96Words; i > 0; --i) {
    remainder = (remainder << 32 | x.w[i - 1]) % n;
  }
  return remainder;
}

Rsa96Wide Rsa96MulMod(Rsa96Wide a, Rsa96Wide b, Rsa96Wide n) {
  return Rsa96Reduce(Rsa96Multiply(Rsa96FromWide(a), Rsa96FromWide(b)), n);
}

// base^exponent mod n by square-and-multiply, reducing after every product;
// 0 for a modulus of 0.
Rsa96Wide Rsa96PowMod(const RSA96_NUMBER& base, const RSA96_NUMBER& exponent, Rsa96Wide n) {
  if (n == 0) {
    return 0;
  }
  const Rsa96Wide b = Rsa96Reduce(base, n);
  Rsa96Wide result = 1 % n;
  bool started = false;  // squaring 1 changes nothing: skip the leading zeros
  for (unsigned bit = 32 * kRsa96Words; bit > 0; --bit) {
    const unsigned i = bit - 1;
    const bool set = (exponent.w[i / 32] >> (i % 32) & 1) != 0;
    if (started) {
      result = Rsa96MulMod(result, result, n);
    }
    if (set) {
      result = Rsa96MulMod(result, b, n);
      started = true;
    }
  }
  return result;
}

// The inverse of e modulo phi by the extended Euclidean algorithm on signed
// numbers (their magnitudes stay at most phi); false when e and phi are not
// coprime.
bool Rsa96Inverse(Rsa96Wide e, Rsa96Wide phi, Rsa96Wide& inverse) {
  Rsa96SignedWide r0 = static_cast<Rsa96SignedWide>(phi);
  Rsa96SignedWide r1 = static_cast<Rsa96SignedWide>(e % phi);
  Rsa96SignedWide t0 = 0;
  Rsa96SignedWide t1 = 1;
  while (r1 != 0) {
    const Rsa96SignedWide q = r0 / r1;
    const Rsa96SignedWide r2 = r0 - q * r1;
    r0 = r1;
    r1 = r2;
    const Rsa96SignedWide t2 = t0 - q * t1;
    t0 = t1;
    t1 = t2;
  }
  if (r0 != 1) {
    return false;
  }
  if (t0 < 0) {
    t0 += static_cast<Rsa96SignedWide>(phi);
  }
  inverse = static_cast<Rsa96Wide>(t0);
  return true;
}

uint64_t Rsa96PowMod64(uint64_t base, uint64_t exponent, uint64_t n) {
  uint64_t result = 1;
  base %= n;
  for (; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) {
      result = static_cast<uint64_t>(Rsa96Wide{result} * base % n);
    }
    base = static_cast<uint64_t>(Rsa96Wide{base} * base % n);
  }
  return result;
}

// The key generator: the engine's generator record, stirred before every
// advance by the performance counter or, without one, now and then by the
// millisecond clock.
class Rsa96Generator {
 public:
  Rsa96Generator(uint32_t state, bool stir) : m_bStir(stir) { m_randomizer.m_nState = state; }

  uint32_t Next() {
    if (m_bStir) {
      Stir();
    }
    m_randomizer.m_nState = m_randomizer.m_nState * RSA96CryptContext::kAdvanceMultiplier +
                            RSA96CryptContext::kAdvanceIncrement;
    return m_randomizer.m_nState;
  }

  // A random prime of 48 bits (its top bit set).
  uint64_t NextPrime() {
    const uint32_t a = Next();
    const uint32_t b = Next();
    const uint64_t low = (a ^ (b >> 16)) | 1;
    const uint64_t high = (b >> 16) | 0x8000;
    uint64_t candidate = high << 32 | low;
    while (!RSA96CryptContext::IsPrime(candidate)) {
      candidate += 2;
    }
    return candidate;
  }

 private:
  void Stir() {
    if (SSystem::g_pfnStopwatchFrequency() > 0) {
      m_randomizer.m_nState ^= static_cast<uint32_t>(SSystem::g_pfnStopwatchCounter());
      return;
    }
    const uint64_t ms = SSystem::CurrentMilliSec();
    if (++m_randomizer.m_nCounter >= (ms & 0xFF)) {
      m_randomizer.m_nState += static_cast<uint32_t>(ms);
      m_randomizer.m_nCounter = 0;
    }
  }

  ZorvikCL::SCLRandomizer m_randomizer;
  bool m_bStir;
};

void Rsa96LoadWords(const uint8_t* bytes, unsigned count, uint32_t* words) {
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* p = bytes + 4 * i;
    words[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
}

void Rsa96StoreWords(const uint32_t* words, unsigned count, uint8_t* bytes) {
  for (unsigned i = 0; i < count; ++i) {
    for (unsigned j = 0; j < 4; ++j) {
      bytes[4 * i + j] = static_cast<uint8_t>(words[i] >> (8 * j));
    }
  }
}

}  // namespace

void RSA96CryptContext::Clear() {
  std::memset(m_dwBlockMask, 0, sizeof(m_dwBlockMask));
  std::memset(m_dwKeyMask, 0, sizeof(m_dwKeyMask));
  m_e = {};
  m_d = {};
  m_n = {};
}

bool RSA96CryptContext::IsPrime(uint64_t value) {
  static constexpr uint64_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  if (value < 2) {
    return false;
  }
  for (const uint64_t p : kBases) {
    if (value % p == 0) {
      return value == p;
    }
  }
  uint64_t odd = value - 1;
  unsigned shifts = 0;
  while ((odd & 1) == 0) {
    odd >>= 1;
    ++shifts;
  }
  for (const uint64_t base : kBases) {
    uint64_t x = Rsa96PowMod64(base, odd, value);
    if (x == 1 || x == value - 1) {
      continue;
    }
    bool composite = true;
    for (unsigned i = 1; i < shifts && composite; ++i) {
      x = static_cast<uint64_t>(Rsa96Wide{x} * x % value);
      composite = x != value - 1;
    }
    if (composite) {
      return false;
    }
  }
  return true;
}

void RSA96CryptContext::SetKey(const char16_t* key) {
  uint32_t units = 0;
  for (const char16_t* p = key; p != nullptr && *p != 0; ++p) {
    units ^= *p;
  }
  uint64_t e = units | kExponentBase;
  while (!IsPrime(e)) {
    e += 2;
  }
  m_e = Rsa96FromWide(e);

  std::memset(m_dwBlockMask, 0, sizeof(m_dwBlockMask));
  std::memset(m_dwKeyMask, 0, sizeof(m_dwKeyMask));
  SSystem::SArray<unsigned char> bytes;
  if (key != nullptr) {
    SSystem::SString::EncodeText(bytes, SSystem::SString::CHARSET_UTF8, key);
  }
  if (bytes.GetLength() == 0) {
    return;
  }
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(bytes.GetData(), bytes.GetLength());
  const uint32_t c = crc.GetCRC32();
  for (unsigned i = 0; i < 3; ++i) {
    m_dwBlockMask[i] = c * kBlockMaskMultiplier[i] + kBlockMaskIncrement[i];
    m_dwKeyMask[i] = ~c * kKeyMaskMultiplier[i] + kKeyMaskIncrement[i];
  }
}

void RSA96CryptContext::CreateKey(uint8_t blob[kPublicKeyBytes]) {
  ZorvikCL::SCLRandomizer seed;
  seed.InitializeSeed();
  CreateKeyWith(blob, seed.m_nState, true);
}

void RSA96CryptContext::CreateKeyFromState(uint8_t blob[kPublicKeyBytes], uint32_t state) {
  CreateKeyWith(blob, state, false);
}

void RSA96CryptContext::CreateKeyWith(uint8_t blob[kPublicKeyBytes], uint32_t state, bool stir) {
  Rsa96Generator generator(state, stir);
  const Rsa96Wide e = Rsa96ToWide(m_e);
  for (;;) {
    const uint64_t p = generator.NextPrime();
    uint64_t q = generator.NextPrime();
    while (q == p) {
      q = generator.NextPrime();
    }
    const Rsa96Wide phi = Rsa96Wide{p - 1} * (q - 1);
    Rsa96Wide d = 0;
    if (!Rsa96Inverse(e, phi, d) || Rsa96MulMod(e, d, phi) != 1) {
      continue;
    }
    m_d = Rsa96FromWide(d);
    m_n = Rsa96FromWide(Rsa96Wide{p} * q);
    break;
  }
  uint32_t words[3];
  for (unsigned i = 0; i < 3; ++i) {
    words[i] = m_n.w[i] ^ m_dwKeyMask[i];
  }
  Rsa96StoreWords(words, 3, blob);
}

void RSA96CryptContext::SetPublicKey(const uint8_t blob[kPublicKeyBytes]) {
  uint32_t words[3];
  Rsa96LoadWords(blob, 3, words);
  m_n = {};
  for (unsigned i = 0; i < 3; ++i) {
    m_n.w[i] = words[i] ^ m_dwKeyMask[i];
  }
}

void RSA96CryptContext::EncryptBlock(const uint8_t plain[kPlainBlockBytes],
                                     uint8_t cipher[kCipherBlockBytes]) const {
  uint8_t bytes[kCipherBlockBytes] = {};
  std::memcpy(bytes, plain, kPlainBlockBytes);
  RSA96_NUMBER m = {};
  Rsa96LoadWords(bytes, 3, m.w);
  const RSA96_NUMBER y = Rsa96FromWide(Rsa96PowMod(m, m_e, Rsa96ToWide(m_n)));
  uint32_t words[3];
  for (unsigned i = 0; i < 3; ++i) {
    words[i] = y.w[i] ^ m_dwBlockMask[i];
  }
  Rsa96StoreWords(words, 3, cipher);
}

void RSA96CryptContext::DecryptBlock(const uint8_t cipher[kCipherBlockBytes],
                                     uint8_t plain[kPlainBlockBytes]) const {
  RSA96_NUMBER y = {};
  Rsa96LoadWords(cipher, 3, y.w);
  for (unsigned i = 0; i < 3; ++i) {
    y.w[i] ^= m_dwBlockMask[i];
  }
  const RSA96_NUMBER m = Rsa96FromWide(Rsa96PowMod(y, m_d, Rsa96ToWide(m_n)));
  uint8_t bytes[kCipherBlockBytes];
  Rsa96StoreWords(m.w, 3, bytes);
  std::memcpy(plain, bytes, kPlainBlockBytes);
}

unsigned ZGLEncryptRSA96OutputStream::Write(const void* data, unsigned size) {
  if (m_pOutput == nullptr || m_bFailed) {
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  for (unsigned left = size; left != 0;) {
    const unsigned take = std::min(unsigned{sizeof(m_plain)} - m_nBuffered, left);
    std::memcpy(m_plain + m_nBuffered, p, take);
    m_nBuffered += take;
    p += take;
    left -= take;
    if (m_nBuffered == sizeof(m_plain) && Flush() != 0) {
      return 0;
    }
  }
  return size;
}

int ZGLEncryptRSA96OutputStream::Flush() {
  if (m_pOutput == nullptr || m_bFailed) {
    return 1;
  }
  if (m_nBuffered == 0) {
    return 0;
  }
  const unsigned blocks = (m_nBuffered + kPlainBlockBytes - 1) / kPlainBlockBytes;
  std::memset(m_plain + m_nBuffered, 0xFF, blocks * kPlainBlockBytes - m_nBuffered);
  for (unsigned i = 0; i < blocks; ++i) {
    EncryptBlock(m_plain + i * kPlainBlockBytes, m_cipher + i * kCipherBlockBytes);
  }
  m_nBuffered = 0;
  const unsigned bytes = blocks * kCipherBlockBytes;
  if (m_pOutput->Write(m_cipher, bytes) != bytes) {
    m_bFailed = true;
    return 1;
  }
  return 0;
}

void ZGLDecryptRSA96InputStream::Refill() {
  m_nPlainAvailable = m_nPlainPosition = 0;
  const unsigned count = m_pInput->Read(m_cipher + m_nCipherFill, sizeof(m_cipher) - m_nCipherFill);
  if (count == 0) {
    m_bEnd = true;
    m_bTruncated = m_nCipherFill != 0;
    return;
  }
  m_nCipherFill += count;
  const unsigned blocks = m_nCipherFill / kCipherBlockBytes;
  for (unsigned i = 0; i < blocks; ++i) {
    DecryptBlock(m_cipher + i * kCipherBlockBytes, m_plain + i * kPlainBlockBytes);
  }
  m_nPlainAvailable = blocks * kPlainBlockBytes;
  const unsigned used = blocks * kCipherBlockBytes;
  std::memmove(m_cipher, m_cipher + used, m_nCipherFill - used);
  m_nCipherFill -= used;
}

unsigned ZGLDecryptRSA96InputStream::Read(void* buffer, unsigned size) {
  return ReadThroughBuffer(buffer, size, m_plain, m_nPlainPosition, m_nPlainAvailable, [this] {
    if (m_bEnd || m_pInput == nullptr) {
      return false;
    }
    Refill();
    return true;
  });
}

}  // namespace OXMIR
