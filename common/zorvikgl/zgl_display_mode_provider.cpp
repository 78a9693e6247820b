// Display mode lists over the display stand-in.
#include "common/zorvikgl/zgl_display_mode_provider.h"

#include <cstring>

#include "common/system/s_charset.h"
#include "common/system/vkl_object.h"
#include "linux/platform/pf_display.h"

namespace ZorvikGL {
namespace {

// The device name as UTF-8; empty for null.
void DeviceNameOf(const char16_t* device, char (&name)[64]) {
  // Terminating first makes a null device an empty name, which stands for the primary monitor.
  name[0] = '\0';
  if (device != nullptr) {
    const unsigned length = SSystem::EncodeUTF8(device, -1, name, sizeof(name) - 1);
    // A length of 64 or more is cut to 63, so the terminator stays inside the buffer.
    name[length < sizeof(name) ? length : sizeof(name) - 1] = '\0';
  }
}

ZGLDisplayModeRecord RecordOf(const ZPlatform::DisplayModeInfo& info) {
  return {info.width, info.height, info.bits, info.frequency, displayModeFieldsAll, info.id};
}

}  // namespace

// The count stays at -1 until a list is read, so the first EnumDisplaySettings reads one whatever
// its index.
ZGLDisplayModeProviderRandR::ZGLDisplayModeProviderRandR()
    : m_pModes(static_cast<ZPlatform::DisplayModeInfo*>(
          SSystem::AllocateMemory(sizeof(ZPlatform::DisplayModeInfo) * ZPlatform::kMaxDisplayModes))) {}

ZGLDisplayModeProviderRandR::~ZGLDisplayModeProviderRandR() { vkl_stub_free(m_pModes); }

bool ZGLDisplayModeProviderRandR::ReadModes(const char* device) {
  // At most 63 bytes are copied, so the zero from the member's initializer still ends the name.
  std::strncpy(m_szDevice, device, sizeof(m_szDevice) - 1);
  m_nModes = ZPlatform::ReadDisplayModes(device, m_pModes, ZPlatform::kMaxDisplayModes, m_nCurrent);
  return m_nModes >= 0;
}

int ZGLDisplayModeProviderRandR::EnumDisplaySettings(const char16_t* device, int index, ZGLDisplayModeRecord& mode) {
  char name[64];
  DeviceNameOf(device, name);
  // Walking 0, 1, 2 on one device reads the display once, at 0; another device name or a failed
  // last read forces a new read.
  const bool fresh = index <= 0 || m_nModes < 0 || std::strcmp(name, m_szDevice) != 0;
  if (fresh && !ReadModes(name)) {
    return 1;
  }
  const int found = index == kCurrentDisplayMode ? m_nCurrent : index;
  if (found < 0 || found >= m_nModes || found >= ZPlatform::kMaxDisplayModes) {
    return 1;
  }
  mode = RecordOf(m_pModes[found]);
  return 0;
}

int ZGLDisplayModeProviderRandR::ChangeDisplaySettings(const char16_t* device, const ZGLDisplayModeRecord* mode) {
  if (mode == nullptr) {
    return ZPlatform::RestoreDisplayModes() ? 0 : 1;
  }
  char name[64];
  DeviceNameOf(device, name);
  // A record filled by RecordOf normally carries its id and skips the search below, which would
  // replace the cached list.
  uint64_t id = mode->id;
  // A mode given by its size and rate alone: the first listed that matches.
  const int listed = id == 0 && ReadModes(name) ? m_nModes : 0;
  for (int i = 0; id == 0 && i < listed && i < ZPlatform::kMaxDisplayModes; ++i) {
    const ZPlatform::DisplayModeInfo& m = m_pModes[i];
    // Bits are not compared, and the rate counts only when its field bit is set: 1920 by 1080
    // without that bit takes the first such mode at whatever rate.
    if (m.width == mode->width && m.height == mode->height &&
        ((mode->fields & displayModeFieldFrequency) == 0 || m.frequency == mode->frequency)) {
      id = m.id;
    }
  }
  return id != 0 && ZPlatform::SetDisplayMode(name, id) ? 0 : 1;
}

uint32_t ZGLDisplayModeProviderRandR::GetDesktopBits() { return ZPlatform::ReadDisplayPixelBits(); }

}  // namespace ZorvikGL
