// SSystem::SString: Base64 with the standard alphabet and '=' padding.
#include "common/system/s_string.h"

#include <cstdint>

namespace SSystem {

namespace {

constexpr char16_t kAlphabet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPadding = 64;
constexpr int kInvalid = -1;

int SymbolValue(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return unit - u'A';
  if (unit >= u'a' && unit <= u'z') return unit - u'a' + 26;
  if (unit >= u'0' && unit <= u'9') return unit - u'0' + 52;
  if (unit == u'+') return 62;
  if (unit == u'/') return 63;
  if (unit == u'=') return kPadding;
  return kInvalid;
}

}  // namespace

void SString::EncodeBase64(const void* data, unsigned size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t length = (size_t{size} + 2) / 3 * 4;
  if (length >= UINT32_MAX - 8) {
    FatalError("Base64 text longer than 32 bits");
  }
  Reserve(static_cast<unsigned>((4 * uint64_t{size} + 2) / 3 + 4));
  char16_t* text = PrepareLength(static_cast<unsigned>(length), false);
  unsigned i = 0;
  for (; size - i >= 3; i += 3) {
    unsigned group = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | bytes[i + 2];
    *text++ = kAlphabet[group >> 18];
    *text++ = kAlphabet[group >> 12 & 63];
    *text++ = kAlphabet[group >> 6 & 63];
    *text++ = kAlphabet[group & 63];
  }
  if (size - i == 2) {
    unsigned group = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8;
    *text++ = kAlphabet[group >> 18];
    *text++ = kAlphabet[group >> 12 & 63];
    *text++ = kAlphabet[group >> 6 & 63];
    *text++ = u'=';
  } else if (size - i == 1) {
    unsigned group = unsigned{bytes[i]} << 16;
    *text++ = kAlphabet[group >> 18];
    *text++ = kAlphabet[group >> 12 & 63];
    *text++ = u'=';
    *text++ = u'=';
  }
}

int SString::DecodeBase64(SArray<unsigned char>& out, const char16_t* text, int length) {
  size_t n = length < 0 ? StringLength(text) : static_cast<size_t>(length);
  if (text == nullptr) {
    n = 0;
  }
  out.SetLength(static_cast<unsigned>(n * 3 / 4));
  unsigned char* bytes = out.GetData();
  unsigned written = 0;
  size_t i = 0;
  int result = 0;
  bool ended = false;  // a padded group was read: only blanks may follow
  for (;;) {
    while (i < n && text[i] <= 0x20) {
      ++i;
    }
    if (i == n) {
      break;
    }
    if (ended || n - i < 4) {
      result = 1;
      break;
    }
    int values[4];
    for (int k = 0; k < 4; ++k) {
      values[k] = SymbolValue(text[i + k]);
    }
    // Padding may only close the group: "xx==" or "xxx=".
    int padding = values[3] != kPadding ? 0 : values[2] != kPadding ? 1 : 2;
    bool valid = values[0] >= 0 && values[0] < kPadding && values[1] >= 0 && values[1] < kPadding;
    if (padding < 2) {
      valid = valid && values[2] >= 0 && values[2] < kPadding;
    }
    if (padding < 1) {
      valid = valid && values[3] >= 0 && values[3] < kPadding;
    }
    if (!valid) {
      result = 1;
      break;
    }
    i += 4;
    unsigned group = unsigned(values[0]) << 18 | unsigned(values[1]) << 12 |
                     unsigned(values[2] & 63) << 6 | unsigned(values[3] & 63);
    bytes[written++] = static_cast<unsigned char>(group >> 16);
    if (padding < 2) {
      bytes[written++] = static_cast<unsigned char>(group >> 8);
    }
    if (padding < 1) {
      bytes[written++] = static_cast<unsigned char>(group);
    }
    ended = padding != 0;
  }
  out.SetLength(written);
  return result;
}

}  // namespace SSystem
