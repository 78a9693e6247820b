// The profile's settings and their check.
#include "app/brimsol_settings.h"

#include <cstring>

#include "common/zorvikgl/zgl_app_profile.h"
#include "linux/platform/pf_random.h"

using SSystem::SString;
using SSystem::SXMLDocument;

namespace {

const BrimsolSettingInfo kSettings[settingCount] = {
    {u"server", u"password", false, kMinPasswordCharacters, kMaxPasswordCharacters, u"", 0},
    {u"server", u"tcp_port", true, 0, 65535, nullptr, 186},
    {u"server", u"udp_port", true, 0, 65535, nullptr, 187},
    {u"server", u"max_connection", true, 1, 256, nullptr, 3},
    {u"server", u"rec_device", false, 0, 0, u"", 0},
    {u"account", u"user_id", false, 0, 0, u"", 0},
    {u"account", u"no_inquire", true, 0, 1, nullptr, 0},
    {u"account", u"service_url", false, 0, 2048, u"", 0},
};

// Characters of a UTF-16 text: a surrogate pair counts once.
int64_t CountCharacters(const SString& text) {
  int64_t count = 0;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    const bool trailingHalf = text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 &&
                              text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    count += trailingHalf ? 0 : 1;
  }
  return count;
}

// An unsigned decimal number with optional blanks around it, below 2^32, as
// the dialog's integer fields take it.
bool ParseUnsigned(const SString& text, int64_t& value) {
  unsigned i = 0;
  const unsigned length = text.GetLength();
  while (i < length && (text[i] == u' ' || text[i] == u'\t')) {
    ++i;
  }
  const unsigned first = i;
  value = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 0xFFFFFFFFll) {
      return false;
    }
  }
  const unsigned digitsEnd = i;
  while (i < length && (text[i] == u' ' || text[i] == u'\t')) {
    ++i;
  }
  return digitsEnd > first && i == length;
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsHostCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'.' || c == u'-';
}

// Empty, or "http://" or "https://" (any case), a host of letters, digits,
// dots and hyphens (or an IPv6 address in brackets), an optional port and
// an optional final "/": the requests' path is appended to it, so nothing
// else may follow the host.
bool IsServiceAddress(const SString& text) {
  const unsigned length = text.GetLength();
  if (length == 0) {
    return true;
  }
  unsigned i;
  if (text.Left(7).CompareNoCase(u"http://") == 0) {
    i = 7;
  } else if (text.Left(8).CompareNoCase(u"https://") == 0) {
    i = 8;
  } else {
    return false;
  }
  const unsigned hostStart = i;
  if (i < length && text[i] == u'[') {
    ++i;
    while (i < length && (IsHexDigit(text[i]) || text[i] == u':' || text[i] == u'.')) {
      ++i;
    }
    if (i == length || text[i] != u']' || i == hostStart + 1) {
      return false;
    }
    ++i;
  } else {
    while (i < length && IsHostCharacter(text[i])) {
      ++i;
    }
  }
  if (i == hostStart) {
    return false;
  }
  if (i < length && text[i] == u':') {
    const unsigned portStart = ++i;
    int64_t port = 0;
    while (i < length && text[i] >= u'0' && text[i] <= u'9' && port <= 65535) {
      port = port * 10 + (text[i++] - u'0');
    }
    if (i == portStart || port < 1 || port > 65535) {
      return false;
    }
  }
  return i == length || (i + 1 == length && text[i] == u'/');
}

void RangeMessage(SString& message, const BrimsolSettingInfo& info) {
  message.Format(u"Enter an integer between %lld and %lld.", info.minimum, info.maximum);
}

}  // namespace

const BrimsolSettingInfo& GetBrimsolSettingInfo(int setting) { return kSettings[setting]; }

int FindBrimsolSetting(const char16_t* name) {
  if (name == nullptr) {
    return -1;
  }
  const SString text(name);
  for (int i = 0; i < settingCount; ++i) {
    const SString path = SString(kSettings[i].element) + u"/" + kSettings[i].attribute;
    if (text.Compare(kSettings[i].attribute) == 0 || text.Compare(path) == 0) {
      return i;
    }
  }
  return -1;
}

int CheckBrimsolSettingValue(int setting, int64_t value, SString& message) {
  const BrimsolSettingInfo& info = kSettings[setting];
  if (value < info.minimum || value > info.maximum) {
    RangeMessage(message, info);
    return 1;
  }
  return 0;
}

int CheckBrimsolSetting(int setting, const SString& text, SString& message, int64_t* value) {
  const BrimsolSettingInfo& info = kSettings[setting];
  if (!info.integer) {
    const int64_t characters = CountCharacters(text);
    if (setting == settingPassword && characters < info.minimum) {
      message = u"パスワードは6文字以上必要です";
      return 1;
    }
    if (info.maximum != 0 && characters > info.maximum) {
      message.Format(u"Enter no more than %lld characters.", info.maximum);
      return 1;
    }
    if (setting == settingServiceUrl && !IsServiceAddress(text)) {
      message = u"Enter the service as http://HOST or https://HOST, with a port if needed.";
      return 1;
    }
    return 0;
  }
  int64_t number;
  if (!ParseUnsigned(text, number)) {
    message = u"Enter a positive integer.";
    return 1;
  }
  if (CheckBrimsolSettingValue(setting, number, message) != 0) {
    return 1;
  }
  if (value != nullptr) {
    *value = number;
  }
  return 0;
}

int ParseBrimsolAssignment(const char* assignment, int& setting, SString& text,
                           SString& message) {
  const char* equals = assignment != nullptr ? std::strchr(assignment, '=') : nullptr;
  if (equals == nullptr) {
    message = u"Give a setting as NAME=VALUE.";
    return 1;
  }
  const SString name(assignment, static_cast<int>(equals - assignment));
  setting = FindBrimsolSetting(name);
  if (setting < 0) {
    message.Format(u"Unknown setting: %s.", name.GetString());
    return 1;
  }
  text = SString(equals + 1);
  return CheckBrimsolSetting(setting, text, message);
}

void WriteBrimsolSetting(ZorvikGL::ZGLAppProfile& profile, int setting, const SString& text) {
  const BrimsolSettingInfo& info = kSettings[setting];
  SXMLDocument* element = profile.GetElement(info.element);
  int64_t value;
  SString ignored;
  if (info.integer && CheckBrimsolSetting(setting, text, ignored, &value) == 0) {
    element->SetAttrInteger(info.attribute, value);
  } else if (!info.integer) {
    element->SetAttrString(info.attribute, text);
  }
}

void SBrimsolServerSettings::Read(ZorvikGL::ZGLAppProfile& profile) {
  SXMLDocument* server = profile.GetElement(u"server");
  password = server->GetAttrString(u"password", u"");
  tcpPort = server->GetAttrInteger(u"tcp_port", 186);
  udpPort = server->GetAttrInteger(u"udp_port", 187);
  maxConnection = server->GetAttrInteger(u"max_connection", 3);
  recDevice = server->GetAttrString(u"rec_device", u"");
}

void SBrimsolServerSettings::Write(ZorvikGL::ZGLAppProfile& profile, bool withDevice) const {
  SXMLDocument* server = profile.GetElement(u"server");
  server->SetAttrString(u"password", password);
  server->SetAttrInteger(u"tcp_port", tcpPort);
  server->SetAttrInteger(u"udp_port", udpPort);
  server->SetAttrInteger(u"max_connection", maxConnection);
  if (withDevice) {
    server->SetAttrString(u"rec_device", recDevice);
  }
}

int SBrimsolServerSettings::FindInvalid(SString& message) const {
  if (CheckBrimsolSetting(settingPassword, password, message) != 0) {
    return settingPassword;
  }
  const struct {
    int setting;
    int64_t value;
  } numbers[] = {{settingTcpPort, tcpPort}, {settingUdpPort, udpPort},
                 {settingMaxConnection, maxConnection}};
  for (const auto& number : numbers) {
    if (CheckBrimsolSettingValue(number.setting, number.value, message) != 0) {
      return number.setting;
    }
  }
  return -1;
}

bool GenerateBrimsolPassword(SString& out) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1;
  // Bytes from this value up would favour the first letters: drawn again.
  constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;
  char password[13] = {};
  unsigned length = 0;
  while (length < 12) {
    unsigned char bytes[32];
    if (!ZPlatform::FillRandomBytes(bytes, sizeof(bytes))) {
      return false;
    }
    for (unsigned i = 0; i < sizeof(bytes) && length < 12; ++i) {
      if (bytes[i] < kUnbiasedLimit) {
        password[length++] = kAlphabet[bytes[i] % kAlphabetSize];
      }
    }
  }
  out = SString(password);
  return true;
}
