// Machine and process facts from /proc, sysinfo, cpuid, the affinity mask,
// uname and the locale variables.
#include "linux/platform/pf_system_info.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace ZPlatform {
namespace {

// The user half of the x86-64 address space with four-level page tables.
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// A "Name: value kB" line of /proc/meminfo, in bytes; 0 when missing.
uint64_t MemInfoBytes(const char* name) {
  FILE* file = std::fopen("/proc/meminfo", "re");
  if (file == nullptr) {
    return 0;
  }
  char line[256];
  uint64_t bytes = 0;
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      bytes = std::strtoull(line + length + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

uint64_t MappedBytes() {
  FILE* file = std::fopen("/proc/self/statm", "re");
  if (file == nullptr) {
    return 0;
  }
  unsigned long long pages = 0;
  if (std::fscanf(file, "%llu", &pages) != 1) {
    pages = 0;
  }
  std::fclose(file);
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

void ReadMemoryStatus(MemoryStatus& status) {
  status = MemoryStatus{};
  struct sysinfo info;
  if (sysinfo(&info) == 0) {
    status.totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    status.availablePhysical = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  }
  // MemAvailable counts reclaimable caches too, as the system's own "available" does.
  if (uint64_t available = MemInfoBytes("MemAvailable"); available != 0) {
    status.availablePhysical = available;
  }
  status.totalVirtual = kUserAddressSpace;
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < kUserAddressSpace) {
    status.totalVirtual = limit.rlim_cur;
  }
  const uint64_t mapped = MappedBytes();
  status.availableVirtual = mapped < status.totalVirtual ? status.totalVirtual - mapped : 0;
}

uint64_t CpuFeatures() {
  uint64_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("mmx")) features |= kCpuMMX;
  if (__builtin_cpu_supports("sse")) features |= kCpuSSE;
  if (__builtin_cpu_supports("sse2")) features |= kCpuSSE2;
  if (__builtin_cpu_supports("sse3")) features |= kCpuSSE3;
#endif
  return features;
}

unsigned AffinityProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) {
    return 0;
  }
  return static_cast<unsigned>(CPU_COUNT(&set));
}

bool KernelVersion(unsigned& major, unsigned& minor) {
  major = minor = 0;
  utsname names;
  if (uname(&names) != 0) {
    return false;
  }
  return std::sscanf(names.release, "%u.%u", &major, &minor) >= 1;
}

unsigned UserLanguageId() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return std::strncmp(value, "ja", 2) == 0 ? 0x0411 : 0x0409;
    }
  }
  return 0x0409;
}

}  // namespace ZPlatform
