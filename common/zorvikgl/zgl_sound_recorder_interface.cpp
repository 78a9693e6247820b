// The recorder interface's record and the device-name list.
#include "common/zorvikgl/zgl_sound_recorder_interface.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundRecorderInterface, "ZorvikGL::ZGLSoundRecorderInterface",
                            SSystem::SObject)

bool ZGLSoundRecorderInterface::AppendDeviceName(char16_t* pwNameBuf, unsigned length,
                                                 unsigned& used, const char16_t* name,
                                                 unsigned nameLength) {
  if (pwNameBuf == nullptr || used >= length) {
    return false;
  }
  const unsigned room = length - used;
  const unsigned copied = std::min(nameLength, room);
  std::memcpy(pwNameBuf + used, name, copied * sizeof(char16_t));
  used += copied;
  if (copied == room) {
    return false;
  }
  pwNameBuf[used++] = 0;
  return true;
}

void ZGLSoundRecorderInterface::GetDeviceNames(SSystem::SObjectArray<SSystem::SString>& names) {
  SSystem::SArray<char16_t> buffer;
  buffer.SetLength(kDeviceNameBufferLength);
  const unsigned count = EnumerateDevices(buffer.GetData(), buffer.GetLength());
  SplitDeviceNames(buffer.GetData(), count, names);
}

int ZGLSoundRecorderInterface::FindDevice(const char16_t* name) {
  SSystem::SObjectArray<SSystem::SString> names;
  GetDeviceNames(names);
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    if (names[i]->Compare(name) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ZGLSoundRecorderInterface::SplitDeviceNames(const char16_t* pwNameBuf, unsigned count,
                                                 SSystem::SObjectArray<SSystem::SString>& names) {
  names.RemoveAll();
  const char16_t* name = pwNameBuf;
  for (unsigned i = 0; i < count; ++i) {
    auto* text = new SSystem::SString(name);
    name += text->GetLength() + 1;
    names.Add(text);
  }
}

}  // namespace ZorvikGL
