// Conversions between the engine's strings and the standard ones, and a stream
// read to its end: for comparisons in tests.
#pragma once

#include <string>

#include "common/system/s_array.h"
#include "common/system/s_stream.h"
#include "common/system/s_string.h"

namespace ZorvikTest {

// The UTF-16 units of a string, as they are.
inline std::u16string Text(const SSystem::SString& text) {
  return std::u16string(text.GetString(), text.GetLength());
}

inline std::string Utf8(const SSystem::SString& text) {
  SSystem::SArray<char> bytes;
  const char* data = text.ConvertToMultiByte(bytes);
  return data != nullptr ? std::string(data, bytes.GetLength()) : std::string();
}

inline SSystem::SString Utf16(const std::string& utf8) {
  SSystem::SString result;
  result.DecodeText(SSystem::SString::CHARSET_UTF8, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
  return result;
}

inline std::string Utf8(const std::u16string& text) {
  return Utf8(SSystem::SString(text.c_str(), static_cast<int>(text.size())));
}

inline std::string Utf8(const char16_t* text) { return Utf8(SSystem::SString(text)); }

// Everything a stream hands out until its first empty read.
inline std::string ReadAll(SSystem::SInputStream& stream) {
  std::string out;
  char buffer[4096];
  while (unsigned count = stream.Read(buffer, sizeof(buffer))) {
    out.append(buffer, count);
  }
  return out;
}

inline std::string ReadAll(SSystem::SInputStream* stream) { return ReadAll(*stream); }

}  // namespace ZorvikTest
