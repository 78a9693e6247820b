// The machine identifier text and environment variable values.
#include "common/system/s_machine_identifier.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "linux/platform/pf_machine.h"

namespace SSystem {

namespace {

constexpr unsigned kMachineIdDigits = 8;

void AppendHexByte(SString& out, uint8_t byte) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  out.Append(kDigits[byte >> 4]);
  out.Append(kDigits[byte & 0xF]);
}

}  // namespace

SString& GetMachineIdentifier(SString& out) {
  out.Empty();
  std::string digits;
  if (ZPlatform::ReadMachineId(digits) && digits.size() >= kMachineIdDigits) {
    out = SString(digits.substr(0, kMachineIdDigits).c_str());
    out.MakeUpper();
  }
  std::vector<uint8_t> address;
  if (ZPlatform::FirstHardwareAddress(address)) {
    if (!out.IsEmpty()) {
      out.Append(u'@');
    }
    for (uint8_t byte : address) {
      AppendHexByte(out, byte);
    }
  }
  return out;
}

const char16_t* GetEnvironmentVariableText(const char16_t* name, SString& out) {
  out.Empty();
  if (name == nullptr) {
    return nullptr;
  }
  const char* value = std::getenv(SString(name).GetMultiByte());
  if (value == nullptr || *value == 0) {
    return nullptr;
  }
  out = SString(value);
  return out.GetString();
}

}  // namespace SSystem
