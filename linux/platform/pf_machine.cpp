// The machine identifier file and the interfaces' hardware addresses, over
// getifaddrs.
#include "linux/platform/pf_machine.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ZPlatform {

bool ReadMachineId(std::string& digits, const char* path) {
  digits.clear();
  FILE* file = std::fopen(path != nullptr ? path : "/etc/machine-id", "re");
  if (file == nullptr) {
    return false;
  }
  for (int c; (c = std::fgetc(file)) != EOF && std::isxdigit(c) && digits.size() < 64;) {
    digits.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  return !digits.empty();
}

bool FirstHardwareAddress(std::vector<uint8_t>& address) {
  address.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return false;
  }
  int bestIndex = 0;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
        (entry->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    const unsigned length = std::min<unsigned>(link->sll_halen, sizeof(link->sll_addr));
    const bool zero = std::all_of(link->sll_addr, link->sll_addr + length,
                                  [](unsigned char b) { return b == 0; });
    if (length == 0 || zero || (bestIndex != 0 && link->sll_ifindex >= bestIndex)) {
      continue;
    }
    bestIndex = link->sll_ifindex;
    address.assign(link->sll_addr, link->sll_addr + length);
  }
  freeifaddrs(list);
  return !address.empty();
}

}  // namespace ZPlatform
