// Decodes arbitrary bytes as Shift_JIS: every decoded character has a code
// that decodes back to it.
#include "common/system/s_charset.h"
#include "fuzz/coder_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= 1 << 20) {
    ZorvikFuzz::CheckCoder(SSystem::DecodeShiftJIS, SSystem::EncodeShiftJIS, data, size, true);
  }
  return 0;
}
