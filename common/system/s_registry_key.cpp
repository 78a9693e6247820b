// SSystem::SRegistryKey over the registry store.
#include "common/system/s_registry_key.h"

#include "common/system/s_string.h"

namespace SSystem {

// Wraps one registry handle, which is released before another is opened and on destruction;
// m_bOpen guards each use, so a key that is not open lists no names and yields empty text.
VKL_IMPLEMENT_RUNTIME_CLASS(SRegistryKey, "SSystem::SRegistryKey", VKLObject)

SRegistryKey::~SRegistryKey() { Close(); }

int SRegistryKey::Open(HKEY parent, const char16_t* subKey, uint32_t) {
  Close();
  m_hKey = OpenRegistryKey(parent, subKey);
  m_bOpen = m_hKey != nullptr;
  return m_bOpen ? 0 : 1;
}

void SRegistryKey::Close() {
  if (m_bOpen) {
    CloseRegistryKey(m_hKey);
  }
  m_hKey = nullptr;
  m_bOpen = false;
}

template <class Next>
void SRegistryKey::Enumerate(SObjectArray<SString>& names, Next next) {
  for (unsigned index = 0; m_bOpen; ++index) {
    const SString* name = next(m_hKey, index);
    // A null name marks the end; a name longer than MAX_NAME_LENGTH also stops the walk, so names
    // after it are left out, while those already added stay.
    if (name == nullptr || name->GetLength() > MAX_NAME_LENGTH) {
      return;
    }
    names.Add(new SString(*name));
  }
}

int SRegistryKey::EnumKeyNames(SObjectArray<SString>& names) {
  Enumerate(names, GetRegistryKeyName);
  return 0;
}

int SRegistryKey::EnumValueNames(SObjectArray<SString>& names) {
  Enumerate(names, GetRegistryValueName);
  return 0;
}

SString SRegistryKey::QueryValueText(const char16_t* valueName) {
  const SString* text = m_bOpen ? FindRegistryValue(m_hKey, valueName) : nullptr;
  return text != nullptr ? *text : SString();
}

}  // namespace SSystem
