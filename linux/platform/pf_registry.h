// The registry: a read-only store of keys and text values kept in XML files,
// one for the user ($XDG_CONFIG_HOME/Kelto soft/registry.xml) and one for the
// machine (/etc/kelto-soft/registry.xml).
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <registry>
//     <key name="Software">
//       <key name="Kelto soft">
//         <value name="InstallLocation">/opt/kelto</value>
//       </key>
//     </key>
//   </registry>
//
// Files are UTF-8. Key and value names compare without regard to ASCII case;
// keys and values are listed in file order. A file that is missing, larger
// than MAX_REGISTRY_FILE or not of this form opens no key.
#pragma once

#include <cstddef>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

constexpr size_t MAX_REGISTRY_FILE = 16 << 20;
// Deepest nesting of keys a file may have.
constexpr unsigned MAX_REGISTRY_DEPTH = 64;

// An open key, or one of the three roots below. A key holds the snapshot of
// its file taken when its root was opened, and shares it with the keys
// opened under it.
struct RegistryKey;

// The user's keys; the machine's keys; the machine's "Software\Classes".
ZORVIK_API extern RegistryKey g_registryCurrentUser;
ZORVIK_API extern RegistryKey g_registryLocalMachine;
ZORVIK_API extern RegistryKey g_registryClassesRoot;

// Opens subKey ('\' or '/' between names; empty: the parent itself) under
// parent; null when parent is null or the key does not exist. A root reads
// its file at this moment.
ZORVIK_API RegistryKey* OpenRegistryKey(RegistryKey* parent, const char* subKey);
// Closes a key from OpenRegistryKey (null and the roots are ignored).
ZORVIK_API void CloseRegistryKey(RegistryKey* key);
// The name of the index-th sub key or value; false past the last.
ZORVIK_API bool EnumRegistryKey(const RegistryKey* key, size_t index, std::string& name);
ZORVIK_API bool EnumRegistryValue(const RegistryKey* key, size_t index, std::string& name);
// The value's text; false when the key has no value of that name.
ZORVIK_API bool QueryRegistryValue(const RegistryKey* key, const char* name, std::string& text);

// Replaces the machine file (tests); null restores the default.
ZORVIK_API void SetMachineRegistryPath(const char* path);

// Whether text is a registry document (what the files are checked with).
ZORVIK_API bool IsRegistryDocument(const char* text, size_t length);

}  // namespace ZPlatform
