// The command line's --set NAME=VALUE over arbitrary bytes: the parse and
// check must end without reading outside the text, and what it accepts must
// be written to the profile and read back as the same setting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/brimsol_settings.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) {
    return 0;
  }
  // A copy of exactly the text and its terminator, so an overread is caught.
  const std::string assignment(reinterpret_cast<const char*>(data), size);
  int setting = -1;
  SSystem::SString text;
  SSystem::SString message;
  if (ParseBrimsolAssignment(assignment.c_str(), setting, text, message) != 0) {
    FUZZ_CHECK(!message.IsEmpty());
    return 0;
  }
  FUZZ_CHECK(setting >= 0 && setting < settingCount);
  const BrimsolSettingInfo& info = GetBrimsolSettingInfo(setting);
  ZorvikGL::ZGLAppProfile profile;
  profile.Reset(u"");
  WriteBrimsolSetting(profile, setting, text);
  SSystem::SXMLDocument* element = profile.GetElement(info.element);
  if (info.integer) {
    const int64_t value = element->GetAttrInteger(info.attribute, -1);
    FUZZ_CHECK(value >= info.minimum && value <= info.maximum);
    FUZZ_CHECK(CheckBrimsolSettingValue(setting, value, message) == 0);
  } else {
    FUZZ_CHECK(element->GetAttrString(info.attribute) == text);
  }
  if (setting <= settingRecDevice) {
    SBrimsolServerSettings settings;
    settings.Read(profile);
    const int invalid = settings.FindInvalid(message);
    FUZZ_CHECK(invalid != setting || setting == settingPassword);
  }
  return 0;
}
