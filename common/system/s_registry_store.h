// The registry store: read-only keys and text values kept in XML files, one
// for the user and one for the machine (linux/platform/pf_registry.h says
// where they live).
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
// Files are read as XML text by SXMLDocument. Key and value names compare
// without regard to ASCII case; keys and values are listed in file order. A
// file that is missing, larger than kMaxRegistryFileBytes, nested deeper than
// kMaxRegistryKeyDepth, not well formed (errors or warnings of the reader, an
// element left open) or not of this form opens no key. Names and values never
// hold U+0000 or an unpaired surrogate.
#pragma once

#include <cstddef>

#include "common/system/zorvik_api.h"

namespace SSystem {

class SString;

// An open key, or one of the three roots below. A key holds the snapshot of
// its file taken when its root was opened, and shares it with the keys
// opened under it.
struct RegistryStoreKey;

// The user's keys; the machine's keys; the machine's "Software\Classes".
ZORVIK_API extern RegistryStoreKey g_registryCurrentUser;
ZORVIK_API extern RegistryStoreKey g_registryLocalMachine;
ZORVIK_API extern RegistryStoreKey g_registryClassesRoot;

// Opens subKey ('\' or '/' between names; null or empty: the parent itself)
// under parent; null when parent is null or the key does not exist. A root
// reads its file at this moment.
RegistryStoreKey* OpenRegistryKey(RegistryStoreKey* parent, const char16_t* subKey);
// Closes a key from OpenRegistryKey (null and the roots are ignored).
void CloseRegistryKey(RegistryStoreKey* key);

// The name of the index-th sub key or value; null past the last. The text
// lives as long as the key stays open.
const SString* GetRegistryKeyName(const RegistryStoreKey* key, unsigned index);
const SString* GetRegistryValueName(const RegistryStoreKey* key, unsigned index);
// The text of the value of that name; null when the key has none.
const SString* FindRegistryValue(const RegistryStoreKey* key, const char16_t* name);

// Whether bytes are a registry document (what the files are checked with).
bool IsRegistryDocument(const void* bytes, size_t length);

}  // namespace SSystem
