// Display mode lists for ZGLDisplayMode: the record of one mode, the
// interface that lists and shows modes, and its implementation over the
// display (XRandR), which tests replace with lists of their own.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {
struct DisplayModeInfo;
}

namespace ZorvikGL {

// Which members of a mode record are set.
inline constexpr uint32_t displayModeFieldBits = 0x40000;
inline constexpr uint32_t displayModeFieldWidth = 0x80000;
inline constexpr uint32_t displayModeFieldHeight = 0x100000;
inline constexpr uint32_t displayModeFieldFlags = 0x200000;
inline constexpr uint32_t displayModeFieldFrequency = 0x400000;
inline constexpr uint32_t displayModeFieldsAll = 0x7C0000;

struct ZGLDisplayModeRecord {
  uint32_t width;
  uint32_t height;
  uint32_t bits;       // bits per pixel of the desktop in this mode
  int32_t frequency;   // refresh rate in Hz (0 when the display has no timings)
  uint32_t fields;     // displayModeField… bits; 0 for no mode
  uint64_t id;         // the display's own number of the mode, 0 when unknown
};

// Index of the mode in use for EnumDisplaySettings.
inline constexpr int kCurrentDisplayMode = -1;

class ZORVIK_API ZGLDisplayModeProvider {
 public:
  virtual ~ZGLDisplayModeProvider() = default;
  // Mode number index (0, 1, 2 …) of the device, or with kCurrentDisplayMode
  // the mode in use. A null or empty device is the primary monitor. 0 when
  // there is such a mode, else 1 (the list has ended).
  virtual int EnumDisplaySettings(const char16_t* device, int index, ZGLDisplayModeRecord& mode) = 0;
  // Shows mode on the device; a null mode restores the modes in use before
  // the first change. 0 on success, else 1 with nothing changed.
  virtual int ChangeDisplaySettings(const char16_t* device, const ZGLDisplayModeRecord* mode) = 0;
  // Bits per pixel of the desktop; 0 when unknown.
  virtual uint32_t GetDesktopBits() = 0;
};

// The display's monitors over XRandR. The list of a device is read when its
// mode 0 or its mode in use is asked for, and kept for the numbers after.
class ZORVIK_API ZGLDisplayModeProviderRandR : public ZGLDisplayModeProvider {
 public:
  ZGLDisplayModeProviderRandR();
  ~ZGLDisplayModeProviderRandR() override;
  ZGLDisplayModeProviderRandR(const ZGLDisplayModeProviderRandR&) = delete;
  ZGLDisplayModeProviderRandR& operator=(const ZGLDisplayModeProviderRandR&) = delete;

  int EnumDisplaySettings(const char16_t* device, int index, ZGLDisplayModeRecord& mode) override;
  int ChangeDisplaySettings(const char16_t* device, const ZGLDisplayModeRecord* mode) override;
  uint32_t GetDesktopBits() override;

 private:
  bool ReadModes(const char* device);

  char m_szDevice[64] = {};
  ZPlatform::DisplayModeInfo* m_pModes;  // kMaxDisplayModes entries
  int m_nModes = -1;
  int m_nCurrent = -1;
};

}  // namespace ZorvikGL
