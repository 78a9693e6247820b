// The recording devices of the settings.
#include "app/brimsol_recording_devices.h"

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_sound_recorder.h"

using SSystem::SString;
using ZorvikGL::ZGLSoundRecorder;

std::vector<std::string> ListBrimsolRecordingDevices() {
  ZGLSoundRecorder recorder;
  SSystem::SObjectArray<SString> names;
  recorder.GetDeviceNames(names);
  std::vector<std::string> out;
  for (SString* name : names) {
    out.emplace_back(name->GetMultiByte());
  }
  return out;
}

int CheckBrimsolRecordingDevice(const SString& name, SString& message) {
  if (name.IsEmpty()) {
    return 0;
  }
  const std::vector<std::string> devices = ListBrimsolRecordingDevices();
  const std::string wanted = name.GetMultiByte();
  std::string known;
  for (const std::string& device : devices) {
    if (device == wanted) {
      return 0;
    }
    known += (known.empty() ? "\"" : ", \"") + device + "\"";
  }
  if (devices.empty()) {
    return 0;
  }
  message = SString(("No recording device is called \"" + wanted + "\"; the devices are " + known +
                     " (an empty name takes the first).")
                        .c_str());
  return 1;
}
