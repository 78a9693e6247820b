// Runs a fuzz target's entry point on the inputs named on the command line,
// outside the fuzzer: the findings a fuzz campaign kept as seeds stay
// regression tests of the ordinary test build, under its sanitizers and on
// both allocators.
//
//   seed_replay LIMIT_MIB FILE...
//
// Each input must come back from the target (a fault the target checks ends
// the process), and no single allocation that the engine's hooks see may ask
// for more than LIMIT_MIB mebibytes: an input that once made a buffer of
// gigabytes from a few header bytes fails here even where the system would
// have granted it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/allocation_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool ReadInput(const char* path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "use: %s LIMIT_MIB FILE...\n", argv[0]);
    return 2;
  }
  const size_t limit = std::strtoull(argv[1], nullptr, 10) << 20;
  if (LLVMFuzzerInitialize != nullptr) {
    LLVMFuzzerInitialize(&argc, &argv);
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<uint8_t> bytes;
    if (!ReadInput(argv[i], &bytes)) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      ++failures;
      continue;
    }
    size_t largest = 0;
    {
      AllocationMeter meter;
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      largest = meter.Largest();
    }
    const bool within = largest <= limit;
    std::printf("%s: %zu bytes, largest allocation %zu bytes%s\n", argv[i], bytes.size(), largest,
                within ? "" : " (past the limit)");
    failures += within ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
