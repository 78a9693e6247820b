// The property check of the fuzz targets: a failed one ends the run with the
// file and line it stands on, and the fuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ZorvikFuzz {

inline void CheckAt(bool condition, const char* file, int line) {
  if (!condition) {
    std::fprintf(stderr, "%s:%d: check failed\n", file, line);
    std::abort();
  }
}

}  // namespace ZorvikFuzz

#define FUZZ_CHECK(condition) ZorvikFuzz::CheckAt((condition), __FILE__, __LINE__)
