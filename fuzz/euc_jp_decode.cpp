// Decodes arbitrary bytes as EUC-JP. No round trip: a lone byte at the end
// and the IBM rows decode to characters that EUC-JP cannot write back.
#include "common/system/s_charset.h"
#include "fuzz/coder_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= 1 << 20) {
    ZorvikFuzz::CheckCoder(SSystem::DecodeEUCJP, SSystem::EncodeEUCJP, data, size, false);
  }
  return 0;
}
