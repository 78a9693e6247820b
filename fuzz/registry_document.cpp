// Checks arbitrary bytes as a registry document, through the XML reader and
// the store's walk over its tree: the check must end without reading outside
// the input or leaking, however deep or broken the markup.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SSystem::IsRegistryDocument(bytes.data(), bytes.size());
  return 0;
}
