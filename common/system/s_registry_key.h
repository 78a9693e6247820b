// SSystem::SRegistryKey: reads keys and text values of the registry store.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_registry_store.h"
#include "common/system/vkl_object.h"

namespace SSystem {

class SString;

// A key handle: a root below or the handle of an open SRegistryKey.
using HKEY = RegistryStoreKey*;
inline const HKEY HKEY_CLASSES_ROOT = &g_registryClassesRoot;
inline const HKEY HKEY_CURRENT_USER = &g_registryCurrentUser;
inline const HKEY HKEY_LOCAL_MACHINE = &g_registryLocalMachine;

// Access rights a caller may ask for; the store is read-only and grants
// reading whatever is asked.
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Every failure is silent: Open returns 1, the listings stop, a value that
// cannot be read is an empty text. Nothing is ever written.
class ZORVIK_API SRegistryKey : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SRegistryKey, VKLObject)

 public:
  // Names longer than this end a listing.
  static constexpr unsigned MAX_NAME_LENGTH = 1023;

  SRegistryKey() = default;
  SRegistryKey(const SRegistryKey&) = delete;
  SRegistryKey& operator=(const SRegistryKey&) = delete;
  ~SRegistryKey() override;

  // Closes the open key, then opens subKey under parent. 0, or 1 with no key
  // open.
  int Open(HKEY parent, const char16_t* subKey, uint32_t access);
  void Close();
  bool IsOpen() const { return m_bOpen; }
  // Usable as the parent of another Open while this key is open.
  HKEY GetHandle() const { return m_hKey; }

  // Append the names of the sub keys (values) in store order; the array is
  // not emptied first. Return 0.
  int EnumKeyNames(SObjectArray<SString>& names);
  int EnumValueNames(SObjectArray<SString>& names);
  // The value's text (the store holds none with a zero character), or empty.
  SString QueryValueText(const char16_t* valueName);

 private:
  template <class Next>
  void Enumerate(SObjectArray<SString>& names, Next next);

  HKEY m_hKey = nullptr;
  bool m_bOpen = false;
};

}  // namespace SSystem
