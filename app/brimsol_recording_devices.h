// The recording devices that the server can send to clients, as the settings
// dialog offers them and --set rec_device accepts them.
#pragma once

#include <string>
#include <vector>

#include "common/system/s_string.h"

// The names of the recorder's devices in its order (UTF-8); empty when there
// is no sound server.
std::vector<std::string> ListBrimsolRecordingDevices();

// Checks a rec_device value: 0 when it is empty (the first device), names a
// device, or there are no devices to check it against (the sound server may
// not run yet); 1 with a message naming the devices otherwise.
int CheckBrimsolRecordingDevice(const SSystem::SString& name, SSystem::SString& message);
