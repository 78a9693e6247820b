// What identifies this machine: the system's machine identifier and the
// hardware address of its first network interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// The first line of the machine-id file (/etc/machine-id unless path is
// given): its leading hexadecimal digits, lower or upper case as written.
// False when the file cannot be read or begins with no hexadecimal digit.
ZORVIK_API bool ReadMachineId(std::string& digits, const char* path = nullptr);

// The hardware address of the non-loopback interface with the lowest
// interface index whose address is not all zero bytes. False when there is
// none (or the interfaces cannot be listed).
ZORVIK_API bool FirstHardwareAddress(std::vector<uint8_t>& address);

}  // namespace ZPlatform
