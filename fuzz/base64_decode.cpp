// Decodes arbitrary text as Base64 (each byte taken as one unit): no
// overread or overflow, and what decodes fully encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/system/s_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  std::vector<char16_t> text(data, data + size);
  SSystem::SArray<unsigned char> out;
  int result = SSystem::SString::DecodeBase64(out, text.data(), static_cast<int>(size));
  if (out.GetLength() > size * 3 / 4) {
    std::abort();
  }
  if (result != 0) {
    return 0;
  }
  SSystem::SString encoded;
  encoded.EncodeBase64(out.GetData(), out.GetLength());
  SSystem::SArray<unsigned char> again;
  if (SSystem::SString::DecodeBase64(again, encoded) != 0 ||
      again.GetLength() != out.GetLength() ||
      (out.GetLength() != 0 &&
       std::memcmp(again.GetData(), out.GetData(), out.GetLength()) != 0)) {
    std::abort();
  }
  return 0;
}
