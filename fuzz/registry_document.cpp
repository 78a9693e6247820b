// Checks arbitrary bytes as a registry document: the check must end without
// reading outside the input, however deep or broken the markup.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "linux/platform/pf_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<char> text(data, data + size);
  ZPlatform::IsRegistryDocument(text.data(), text.size());
  return 0;
}
