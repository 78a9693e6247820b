// Where the registry store's files live: the user's in the config home
// ($XDG_CONFIG_HOME/Kelto soft/registry.xml), the machine's at
// /etc/kelto-soft/registry.xml. Reading them is the store's business.
#pragma once

#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

enum class RegistryFile { User, Machine };

// The UTF-8 path of the file; false when there is none (no config home).
ZORVIK_API bool RegistryFilePath(RegistryFile file, std::string& path);

// Replaces the machine file (tests); null restores the default.
ZORVIK_API void SetMachineRegistryPath(const char* path);

}  // namespace ZPlatform
