// Runs a saver again and again with its 1st, 2nd, 3rd ... file write failing
// (ZPlatform::FailNthWrite), until a run meets no failed write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linux/platform/pf_file.h"

namespace ZorvikTest {

// Disarms the fault when the scope ends, whatever the saver did.
class InjectedWriteFault {
 public:
  explicit InjectedWriteFault(unsigned count) { ZPlatform::FailNthWrite(count); }
  ~InjectedWriteFault() { ZPlatform::FailNthWrite(0); }
  InjectedWriteFault(const InjectedWriteFault&) = delete;
  InjectedWriteFault& operator=(const InjectedWriteFault&) = delete;
  bool Failed() const { return ZPlatform::HasInjectedWriteFailed(); }
};

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// save() returns the saver's result (0 success). Each run whose injected
// write failed must return failure; check(failed) then looks at what the run
// left (the old file in place, say). Returns the number of failing runs, so
// that a caller can see that the saver wrote at all; gives up (a test
// failure) after limit runs.
template <class Save, class Check>
unsigned ForEachFailedWrite(Save save, Check check, unsigned limit = 4096) {
  for (unsigned n = 1; n <= limit; ++n) {
    int result;
    bool failed;
    {
      InjectedWriteFault fault(n);
      result = save();
      failed = fault.Failed();
    }
    if (!failed) {
      EXPECT_EQ(result, 0) << "the run without a failed write";
      check(false);
      return n - 1;
    }
    EXPECT_NE(result, 0) << "write " << n << " failed, and the saver reported success";
    check(true);
    if (result == 0) {
      return n;
    }
  }
  ADD_FAILURE() << "still writing after " << limit << " writes";
  return limit;
}

// The usual check: a file that held old before the save holds it still after
// a failed one (or is absent when old is empty and there was none), and holds
// what the saver writes once it succeeds (not checked here).
inline auto KeepsOldFile(const std::filesystem::path& path, std::vector<uint8_t> old) {
  return [path, old = std::move(old)](bool failed) {
    if (!failed) {
      return;
    }
    if (old.empty()) {
      EXPECT_FALSE(std::filesystem::exists(path)) << path << " left behind by a failed save";
    } else {
      EXPECT_EQ(FileBytes(path), old) << path << " changed by a failed save";
    }
  };
}

}  // namespace ZorvikTest
