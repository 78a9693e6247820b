// Decodes arbitrary bytes as UTF-8: the decoded text is well-formed UTF-16,
// so it round-trips exactly.
#include "common/system/s_charset.h"
#include "fuzz/coder_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= 1 << 20) {
    ZorvikFuzz::CheckCoder(
        [](const unsigned char* bytes, int length, char16_t* out, unsigned capacity) {
          return SSystem::DecodeUTF8(out, capacity, bytes, length);
        },
        SSystem::EncodeUTF8, data, size, true);
  }
  return 0;
}
