// Decodes arbitrary bytes as ISO-2022-JP (and detects their charset): no
// overread, at most one unit per byte, and the text encodes back to bytes
// that decode to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  // A copy of exactly the input's size, so that a read past its end is seen
  // whatever the fuzzer's own buffer holds after it.
  const std::vector<unsigned char> bytes(data, data + size);
  const int length = static_cast<int>(size);
  int charset = SSystem::SString::DetectCharset(reinterpret_cast<const char*>(bytes.data()), length);
  if (charset < -1 || charset > 4) {
    std::abort();
  }
  SSystem::SString text;
  unsigned units = text.DecodeText(SSystem::SString::CHARSET_ISO2022JP, bytes.data(), length);
  if (units > size || units != text.GetLength()) {
    std::abort();
  }
  SSystem::SArray<unsigned char> encoded;
  SSystem::SString::EncodeText(encoded, SSystem::SString::CHARSET_ISO2022JP, text.GetString(),
                               static_cast<int>(units));
  SSystem::SString again;
  again.DecodeText(SSystem::SString::CHARSET_ISO2022JP, encoded.GetData(),
                   static_cast<int>(encoded.GetLength()));
  if (!(again == text)) {
    std::abort();
  }
  return 0;
}
