// The property check of the fuzz targets: a failed one ends the run with the
// file and line it stands on, and the fuzzer keeps the input as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ZorvikFuzz {

inline void CheckAt(bool condition, const char* file, int line) {
  if (!condition) {
    std::fprintf(stderr, "%s:%d: check failed\n", file, line);
    std::abort();
  }
}

// A form written again must be the form written first: ends the run with
// where they part, and the bytes around it in both.
inline void CheckSameBytes(const std::vector<uint8_t>& first, const std::vector<uint8_t>& again, const char* file,
                           int line) {
  if (first == again) {
    return;
  }
  size_t at = 0;
  while (at < first.size() && at < again.size() && first[at] == again[at]) {
    ++at;
  }
  std::fprintf(stderr, "%s:%d: written again, the bytes part at %zu (%zu and %zu bytes)\n", file, line, at,
               first.size(), again.size());
  for (const std::vector<uint8_t>* bytes : {&first, &again}) {
    for (size_t i = at > 64 ? at - 64 : 0; i < at + 64 && i < bytes->size(); ++i) {
      const uint8_t c = (*bytes)[i];
      std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
    }
    std::fprintf(stderr, "\n");
  }
  // ZORVIK_FUZZ_DUMP=<folder> keeps both forms there, first.bin and again.bin.
  if (const char* folder = std::getenv("ZORVIK_FUZZ_DUMP")) {
    const char* names[2] = {"/first.bin", "/again.bin"};
    const std::vector<uint8_t>* forms[2] = {&first, &again};
    for (int i = 0; i < 2; ++i) {
      if (FILE* out = std::fopen((std::string(folder) + names[i]).c_str(), "wb")) {
        std::fwrite(forms[i]->data(), 1, forms[i]->size(), out);
        std::fclose(out);
      }
    }
  }
  std::abort();
}

}  // namespace ZorvikFuzz

#define FUZZ_CHECK(condition) ZorvikFuzz::CheckAt((condition), __FILE__, __LINE__)
#define FUZZ_CHECK_SAME_BYTES(first, again) ZorvikFuzz::CheckSameBytes((first), (again), __FILE__, __LINE__)
