// ZorvikGL::S3DShaderBinaryLibrary: the process-wide program-binary cache.
// It keeps the program binaries that devices build, records which GL
// implementation produced them (its device records), and is loaded from and
// saved to one file:
//   u32 version, u32 device record count R, R device records
//   {u32 kind, vendor, renderer, version as u32 length + UTF-16 units},
//   then binary records (S3DShaderBinary) up to the end of the file.
// Every operation takes the cache's own lock.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"

namespace ZorvikGL {

class ZORVIK_API S3DShaderBinaryLibrary : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DShaderBinaryLibrary, VKLObject)

 public:
  struct DeviceRecord {
    uint32_t kind;
    SSystem::SString vendor;
    SSystem::SString renderer;
    SSystem::SString version;
  };

  // The start-up loader refuses cache files longer than this.
  static constexpr uint64_t kMaxFileBytes = 0x3FFFFF;

  S3DShaderBinaryLibrary() = default;
  ~S3DShaderBinaryLibrary() override;
  S3DShaderBinaryLibrary(const S3DShaderBinaryLibrary&) = delete;
  S3DShaderBinaryLibrary& operator=(const S3DShaderBinaryLibrary&) = delete;

  // The process-wide cache, or null: without one no binary is looked up or
  // stored. SetCache hands the previous one back to the caller.
  static S3DShaderBinaryLibrary* GetCache();
  static S3DShaderBinaryLibrary* SetCache(S3DShaderBinaryLibrary* cache);

  // A copy of the first device record of kind 1; false when there is none.
  bool FindDeviceRecord(DeviceRecord& out);
  // Index of the binary of that name and header kind, or -1.
  int FindBinaryIndex(const char16_t* name, uint32_t kind);
  // The binary of that name and kind (a reference of the caller's), or none.
  S3DShaderBinaryRef FindBinary(const char16_t* name, uint32_t kind);
  // Takes over the caller's reference of a binary with a header: it
  // replaces the binary of the same name and kind, or is appended; the
  // cache becomes modified. 1 for a binary without a header (still the
  // caller's).
  int AddBinary(S3DShaderBinary* binary);
  unsigned GetBinaryCount();
  S3DShaderBinaryRef GetBinaryAt(unsigned index);
  bool IsModified();

  // 0, or 1 for a short head or another version (the cache stays empty) or
  // short device records (those read stay). Binary records are read until
  // one cannot be, which ends the load ("failed to load shader binary.").
  int Load(SSystem::SFileInterface* file, uint32_t version);
  // 0, or 1 when the version and count cannot be written whole (the cache
  // stays modified).
  int Save(SSystem::SOutputStream* file, uint32_t version);

  // Drops the binaries of kind 1 when the kind-1 device record names
  // another implementation, then records this one.
  void AlignDevice(const SSystem::SString& vendor, const SSystem::SString& renderer,
                   const SSystem::SString& version);

 private:
  void Clear();

  SSystem::SCriticalSection m_lock;
  SSystem::SObjectArray<DeviceRecord> m_arrayDevices;
  SSystem::SPointerArray<S3DShaderBinary> m_arrayBinaries;
  uint8_t m_bModified = 0;
};

// The environment's "opengl" settings of the cache: the path (empty for
// none) and the expected version. SaveProgramCache writes there.
ZORVIK_API void zglSetProgramCacheSetting(const char16_t* path, uint32_t version);
// The start-up load: creates the process-wide cache when there is none,
// reads the file at path (refused beyond kMaxFileBytes) and keeps path and
// version for saving. 0 loaded, 1 refused or not loaded (the cache stays,
// empty).
ZORVIK_API int zglLoadProgramCache(const char16_t* path, uint32_t version);

// Writes a modified cache to the path of the settings: 0 written, 1 no
// cache, nothing changed, no path, or the file failed.
ZORVIK_API int zglSaveProgramCache();

}  // namespace ZorvikGL
