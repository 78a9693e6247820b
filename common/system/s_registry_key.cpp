// SSystem::SRegistryKey over the registry store.
#include "common/system/s_registry_key.h"

#include <string>

#include "common/system/s_string.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SRegistryKey, "SSystem::SRegistryKey", VKLObject)

namespace {

std::string Utf8(const char16_t* text) {
  if (text == nullptr || *text == 0) {
    return std::string();
  }
  return SString(text).GetMultiByte();
}

}  // namespace

SRegistryKey::~SRegistryKey() { Close(); }

int SRegistryKey::Open(HKEY parent, const char16_t* subKey, uint32_t) {
  Close();
  m_hKey = ZPlatform::OpenRegistryKey(parent, Utf8(subKey).c_str());
  m_bOpen = m_hKey != nullptr;
  return m_bOpen ? 0 : 1;
}

void SRegistryKey::Close() {
  if (m_bOpen) {
    ZPlatform::CloseRegistryKey(m_hKey);
  }
  m_hKey = nullptr;
  m_bOpen = false;
}

template <class Next>
void SRegistryKey::Enumerate(SObjectArray<SString>& names, Next next) {
  std::string name;
  for (size_t index = 0; m_bOpen && next(m_hKey, index, name); ++index) {
    SString* text = new SString(name.c_str(), static_cast<int>(name.size()));
    if (text->GetLength() > MAX_NAME_LENGTH) {
      delete text;
      return;
    }
    names.Add(text);
  }
}

int SRegistryKey::EnumKeyNames(SObjectArray<SString>& names) {
  Enumerate(names, ZPlatform::EnumRegistryKey);
  return 0;
}

int SRegistryKey::EnumValueNames(SObjectArray<SString>& names) {
  Enumerate(names, ZPlatform::EnumRegistryValue);
  return 0;
}

SString SRegistryKey::QueryValueText(const char16_t* valueName) {
  std::string text;
  if (!m_bOpen || !ZPlatform::QueryRegistryValue(m_hKey, Utf8(valueName).c_str(), text)) {
    return SString();
  }
  return SString(text.c_str());  // up to the first zero byte
}

}  // namespace SSystem
