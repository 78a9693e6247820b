// What the machine and the process have: memory, processor features and
// count, kernel version and the user's language.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct MemoryStatus {
  uint64_t totalPhysical;
  uint64_t availablePhysical;
  uint64_t totalVirtual;      // the process's address space (its limit when one is set)
  uint64_t availableVirtual;  // what the process has not mapped of it
};

// Fields that cannot be read are 0.
ZORVIK_API void ReadMemoryStatus(MemoryStatus& status);

// Processor features in the engine's bits.
constexpr uint64_t kCpuMMX = 0x2;
constexpr uint64_t kCpuSSE = 0x8;
constexpr uint64_t kCpuSSE2 = 0x10;
constexpr uint64_t kCpuSSE3 = 0x20;
ZORVIK_API uint64_t CpuFeatures();

// Processors the calling thread may run on (its affinity mask, which taskset
// sets for a whole process); 0 when it cannot be read.
ZORVIK_API unsigned AffinityProcessorCount();

// The running kernel's version, e.g. 6 and 1 for "6.1.0-18-amd64". False when
// uname fails.
ZORVIK_API bool KernelVersion(unsigned& major, unsigned& minor);

// The user's language as a language id: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; "ja..." gives 0x0411 (Japanese), anything else 0x0409.
ZORVIK_API unsigned UserLanguageId();

}  // namespace ZPlatform
