// The settings of the program's profile, and the one check of their values
// that the settings dialog, the command line's --set and the start-up all
// use, with the dialog's messages.
//
// Profile document: root "profile"; element "server" with `password`,
// `tcp_port` (186), `udp_port` (187), `max_connection` (3) and `rec_device`;
// element "account" with `user_id`, `no_inquire` (0) and `service_url` (the
// account service's scheme and host, empty: no service).
#pragma once

#include <cstdint>

#include "common/system/s_string.h"

namespace ZorvikGL {
class ZGLAppProfile;
}

// The settings, in the order the dialog checks them.
enum BrimsolSetting : int {
  settingPassword = 0,
  settingTcpPort,
  settingUdpPort,
  settingMaxConnection,
  settingRecDevice,
  settingUserId,
  settingNoInquire,
  settingServiceUrl,
  settingCount
};

struct BrimsolSettingInfo {
  const char16_t* element;    // "server" or "account"
  const char16_t* attribute;  // the attribute's name in the element
  bool integer;
  int64_t minimum;  // integers: the range; text: the length in characters
  int64_t maximum;  // (a maximum of 0: any length)
  const char16_t* defaultText;
  int64_t defaultValue;
};

// Password lengths in characters (code points, not bytes).
constexpr int64_t kMinPasswordCharacters = 6;
constexpr int64_t kMaxPasswordCharacters = 256;

const BrimsolSettingInfo& GetBrimsolSettingInfo(int setting);
// The setting named by its attribute ("tcp_port") or its path
// ("server/tcp_port"); -1 when there is none.
int FindBrimsolSetting(const char16_t* name);

// Checks the text of a setting as the settings dialog does. 0 with the value
// (integers) in *value; 1 with the dialog's message:
//   password shorter than 6 characters: "パスワードは6文字以上必要です";
//   longer than 256: "Enter no more than 256 characters.";
//   integers that do not parse: "Enter a positive integer.";
//   out of range: "Enter an integer between 0 and 65535." (ports),
//   "... between 1 and 256." (connections), "... between 0 and 1." (no_inquire);
//   a service address other than empty or http(s)://HOST[:PORT][/]:
//   "Enter the service as http://HOST or https://HOST, with a port if needed.".
int CheckBrimsolSetting(int setting, const SSystem::SString& text, SSystem::SString& message,
                        int64_t* value = nullptr);
// The same for an integer already read (from the profile).
int CheckBrimsolSettingValue(int setting, int64_t value, SSystem::SString& message);

// "NAME=VALUE" of the command line's --set, checked: 0 with the setting and
// its text; 1 with a message (an unknown name, no "=", or the dialog's).
int ParseBrimsolAssignment(const char* assignment, int& setting, SSystem::SString& text,
                           SSystem::SString& message);

// The server's settings as the profile holds them.
struct SBrimsolServerSettings {
  SSystem::SString password;
  int64_t tcpPort = 186;
  int64_t udpPort = 187;
  int64_t maxConnection = 3;
  SSystem::SString recDevice;

  // From the profile's "server" element (created when missing), with the
  // defaults for what is missing.
  void Read(ZorvikGL::ZGLAppProfile& profile);
  // Into the "server" element; rec_device only when given.
  void Write(ZorvikGL::ZGLAppProfile& profile, bool withDevice = true) const;
  // The first setting (in the dialog's order) that does not hold, with its
  // message; -1 when all hold.
  int FindInvalid(SSystem::SString& message) const;
};

// Writes one checked setting into the profile.
void WriteBrimsolSetting(ZorvikGL::ZGLAppProfile& profile, int setting,
                         const SSystem::SString& text);

// A password of 12 random letters and digits, for a first start that cannot
// ask; false when no random bytes are to be had.
bool GenerateBrimsolPassword(SSystem::SString& out);
